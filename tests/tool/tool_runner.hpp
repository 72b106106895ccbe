// tool_runner.hpp - runs the tessaloc command as a separate process, with
// its standard descriptors set up as a test needs, and collects what it
// wrote and how it ended.
#ifndef TESSALOC_TESTS_TOOL_RUNNER_HPP
#define TESSALOC_TESTS_TOOL_RUNNER_HPP

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tool_test {

namespace fs = std::filesystem;

inline const std::string kTool = TESSALOC_TOOL;
inline const std::string kExamples = TESSALOC_EXAMPLES;
inline const std::string kData = TESSALOC_TOOL_DATA;
inline const std::string kAgd66 = kExamples + "/agd66-to-gda94.params";

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  long peak_kib = 0;  // the child's peak resident memory
};

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh empty folder for one test, removed by its destructor.
struct Scratch {
  fs::path dir;
  explicit Scratch(const std::string& name)
      : dir(fs::temp_directory_path() /
            ("tessaloc-tool-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
  fs::path operator/(const std::string& name) const { return dir / name; }
};

// Starts the command; in the child, setup runs just before exec (it may
// open, close or redirect descriptors and set limits).
inline pid_t start(const std::vector<std::string>& args,
                   const std::function<void()>& setup,
                   const std::string& tool = kTool) {
  std::vector<std::string> all{tool};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setup();
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits for the child; peak_kib (when not null) receives its peak resident
// memory.
inline int finish(pid_t pid, long* peak_kib = nullptr) {
  int raw = 0;
  struct rusage usage {};
  wait4(pid, &raw, 0, &usage);
  if (peak_kib) *peak_kib = usage.ru_maxrss;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Opens path on descriptor fd in the child.
inline void redirect(int fd, const fs::path& path, int flags) {
  const int opened = open(path.c_str(), flags, 0644);
  if (opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

// Runs the command with the given standard input; standard output and
// error go to files whose contents the outcome holds. extra (in the child,
// after that set-up) may change any of it; tool is the program started.
inline Outcome run(
    const std::vector<std::string>& args, const std::string& input = "",
    const std::function<void()>& extra = [] {},
    const std::string& tool = kTool) {
  Scratch dir("run");
  write_file(dir / "in", input);
  Outcome r;
  const pid_t pid = start(
      args,
      [&] {
        redirect(0, dir / "in", O_RDONLY);
        redirect(1, dir / "out", O_WRONLY | O_CREAT | O_TRUNC);
        redirect(2, dir / "err", O_WRONLY | O_CREAT | O_TRUNC);
        extra();
      },
      tool);
  r.status = finish(pid, &r.peak_kib);
  r.out = slurp(dir / "out");
  r.err = slurp(dir / "err");
  return r;
}

inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator && separator == ',') {
    parts.emplace_back();
  }
  return parts;
}

// Files in a folder, the output file and any temporary ones.
inline std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tool_test

#endif  // TESSALOC_TESTS_TOOL_RUNNER_HPP
