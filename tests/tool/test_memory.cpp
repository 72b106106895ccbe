// The tessaloc command's memory stays within a fixed budget whatever the
// lines hold and however many threads are asked for, and a process that
// cannot start threads still converts everything. A small-scale version of
// bench/tool-memory.sh, which runs 2 GB inputs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tool_runner.hpp"

namespace {

using namespace tool_test;

const std::vector<std::string> kArgs = {"--params", kAgd66, "--input", "grid"};

unsigned processors() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// The budget: 64 MB, and 4 MB for each converting thread (never more than
// the processors).
long budget_kib(unsigned threads) {
  return 64 * 1024 +
         4 * 1024 * static_cast<long>(std::min(threads, processors()));
}

struct Input {
  const char* what;
  std::string line;
  std::size_t count;
  int status;  // 0 every row converted, 1 rows failed
};

TEST(ToolMemory, PeakResidentMemoryStaysWithinTheBudget) {
#if defined(TESSALOC_TOOL_SANITIZED)
  GTEST_SKIP() << "sanitizers' shadow memory and quarantine are not the budget";
#endif
  const Input inputs[] = {
      {"valid points", "273628.679 5796305.617 55 11.949\n", 400000, 0},
      {"short garbage lines", "y\n", 4000000, 1},
      {"overlong lines", std::string(3 << 20, '7') + "\n", 4, 1},
  };
  for (const Input& in : inputs) {
    Scratch dir("memory");
    {
      std::ofstream file(dir / "in", std::ios::binary);
      for (std::size_t i = 0; i < in.count; ++i) file << in.line;
    }
    for (const unsigned threads : {1u, 64u}) {
      // Standard output is a pipe read slowly: rows wait in the command,
      // within its budget.
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      std::vector<std::string> args = kArgs;
      args.insert(args.end(), {"--threads", std::to_string(threads),
                               (dir / "in").string()});
      const pid_t pid = start(args, [&] {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        redirect(2, "/dev/null", O_WRONLY);
      });
      close(fds[1]);
      std::size_t received = 0;
      char buffer[1 << 16];
      for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        received += static_cast<std::size_t>(n);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      close(fds[0]);
      long peak = 0;
      EXPECT_EQ(finish(pid, &peak), in.status) << in.what;
      EXPECT_GT(received, in.count) << in.what;
      EXPECT_LT(peak, budget_kib(threads))
          << in.what << ", " << threads << " threads: " << peak << " KiB";
    }
  }
}

// When no thread can be started (a limit of one process or thread for its
// user: as root, the run is that of an unprivileged user), the command runs
// on its own thread and finishes the job.
TEST(ToolMemory, ThreadsThatCannotStartAreDoneWithout) {
#if defined(TESSALOC_TOOL_SANITIZED)
  GTEST_SKIP() << "the sanitizers' own threads cannot start either";
#endif
#if defined(TESSALOC_TOOL_EMULATED)
  GTEST_SKIP() << "the emulator's own threads cannot start either";
#endif
  Scratch dir("threads");
  std::string points;
  for (int i = 0; i < 50000; ++i) {
    points += std::to_string(200000 + i) + " 5796305.617 55\n";
  }
  write_file(dir / "in", points);
  std::vector<std::string> one = kArgs, many = kArgs;
  one.insert(one.end(), {"--threads", "1", (dir / "in").string()});
  const std::string expected = run(one).out;
  many.insert(many.end(), {"--threads", "64", "-o", (dir / "out.csv").string(),
                           (dir / "in").string()});
  // That user may not reach the build tree: the command and its parameters
  // are copied into the folder, which it may write.
  fs::permissions(dir.dir, fs::perms::all);
  const fs::path tool = dir / "tessaloc", params = dir / "agd66.params";
  fs::copy_file(kTool, tool);
  fs::copy_file(kAgd66, params);
  fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  fs::permissions(params, fs::perms::owner_read | fs::perms::owner_write |
                              fs::perms::group_read | fs::perms::others_read);
  many[1] = params.string();
  const Outcome r = run(
      many, "",
      [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
          _exit(125);
        }
        const rlimit limit{1, 1};  // processes and threads of the user
        setrlimit(RLIMIT_NPROC, &limit);
      },
      tool.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(dir / "out.csv"), expected);
  EXPECT_EQ(
      listing(dir.dir),
      (std::vector<std::string>{"agd66.params", "in", "out.csv", "tessaloc"}));
}

// With too little address space for what the threads need, the command
// either finishes or fails cleanly (out of memory, exit status 3, no
// temporary file left), at any thread count: it never aborts.
TEST(ToolMemory, TooLittleAddressSpaceIsNeverAnAbort) {
#if defined(TESSALOC_TOOL_SANITIZED)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
  Scratch dir("address-space");
  std::string points;
  for (int i = 0; i < 50000; ++i) {
    points += std::to_string(200000 + i) + " 5796305.617 55\n";
  }
  write_file(dir / "in", points);
  for (const char* threads : {"2", "3", "8", "64"}) {
    std::vector<std::string> args = kArgs;
    args.insert(args.end(),
                {"--threads", threads, "-o", (dir / "out.csv").string(),
                 (dir / "in").string()});
    const Outcome r = run(args, "", [] {
      const rlimit limit{32 << 20, 32 << 20};  // bytes of address space
      setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_TRUE(r.status == 0 || r.status == 3) << threads << ": " << r.status;
    if (r.status == 3) {
      EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
      EXPECT_EQ(listing(dir.dir), (std::vector<std::string>{"in"}));
    }
    fs::remove(dir / "out.csv");
  }
}

}  // namespace
