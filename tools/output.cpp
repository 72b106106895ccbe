// output.cpp - opening, committing and discarding the command's output.
#include "output.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tessaloc_tool {

namespace {

bool g_was_closed[3] = {false, false, false};

// The temporary file the signal handler removes. Only unlink, sigaction and
// raise are called there, all async-signal-safe.
char g_temporary[4096];
volatile std::sig_atomic_t g_active = 0;

// Every signal whose default action ends the process and that a handler can
// catch: the temporary file must not outlive any of them.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,
                                 SIGABRT, SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV,
                                 SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU,
                                 SIGXFSZ, SIGSYS,  SIGVTALRM, SIGPROF};
struct sigaction g_previous[NSIG];

extern "C" void remove_temporary_and_stop(int signal_number) {
  if (g_active) unlink(g_temporary);
  g_active = 0;
  // The action in place before (the default, or a sanitizer's report) runs
  // once this handler returns: the signal is blocked until then.
  sigaction(signal_number, &g_previous[signal_number], nullptr);
  raise(signal_number);
}

void remove_temporary_on_signals(const std::string& temporary) {
  std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
  // The name is complete before the handler may read it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_active = 1;
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : kFatalSignals) {
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) != 0) continue;
    // An ignored signal (nohup) stays ignored.
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
      continue;
    }
    g_previous[s] = previous;
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_stop;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
}

std::string reason(int error_number) { return std::strerror(error_number); }

// The file a path that names nothing yet creates: every symbolic link on
// its last component followed (up to 40, as the kernel allows), so that a
// dangling link's target is created and the link stays.
bool follow_links(std::string path, std::string& target, std::string& error) {
  for (int links = 0; links <= 40; ++links) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        error = path + ": " + reason(errno);
        return false;
      }
      target = path;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::string link(4096, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
      error = path +
              ": cannot read the link: " + reason(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (link.front() != '/' && slash != std::string::npos) {
      link.insert(0, path, 0, slash + 1);  // relative to the link's folder
    }
    path = link;
  }
  error = path + ": " + reason(ELOOP);
  return false;
}

}  // namespace

void make_standard_descriptors_valid() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    g_was_closed[fd] = true;
    // The lowest free descriptor: fd itself.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) _exit(3);  // nothing could report this
  }
}

bool standard_descriptor_was_closed(int fd) {
  return fd >= 0 && fd <= 2 && g_was_closed[fd];
}

bool regular_file_identity(int fd, FileIdentity& identity) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity = {info.st_dev, info.st_ino};
  return true;
}

bool Output::existing_regular_file(const std::string& path,
                                   FileIdentity& identity) {
  if (path.empty()) {
    return !standard_descriptor_was_closed(STDOUT_FILENO) &&
           regular_file_identity(STDOUT_FILENO, identity);
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity = {info.st_dev, info.st_ino};
  return true;
}

bool Output::open(const std::string& path, std::string& error) {
  if (path.empty()) {
    name_ = "standard output";
    if (standard_descriptor_was_closed(STDOUT_FILENO)) {
      error = "cannot write to standard output: " + reason(EBADF);
      return false;
    }
    stream_ = stdout;
    return true;
  }
  name_ = path;
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    // A FIFO, terminal or device (or a pipe, as /dev/stdout may name):
    // written in place, never replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = path + ": cannot write: " + reason(errno);
      return false;
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
      error = path + ": " + reason(errno);
      close(fd);
      return false;
    }
    return true;
  }
  if (exists) {
    // The file itself, whatever links lead to it: its folder holds the
    // temporary file.
    char* const resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
      error = path + ": " + reason(errno);
      return false;
    }
    final_ = resolved;
    std::free(resolved);
  } else if (!follow_links(path, final_, error)) {
    return false;
  }
  // A regular file is replaced only where the user could have written it.
  if (exists && faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0) {
    error = path + ": cannot write: " + reason(errno);
    return false;
  }
  const std::size_t slash = final_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : final_.substr(0, slash + 1);
  const std::string base =
      slash == std::string::npos ? final_ : final_.substr(slash + 1);
  if (base.empty()) {
    error = path + ": not a file name";
    return false;
  }
  std::string name = folder + "." + base + ".tmp-XXXXXX";
  if (name.size() >= sizeof g_temporary) {
    error = path + ": " + reason(ENAMETOOLONG);
    return false;
  }
  // The fatal signals wait while the file is created and its name handed to
  // their handler: none may end the run in between and leave the file.
  sigset_t fatal, mask;
  sigemptyset(&fatal);
  for (int s : kFatalSignals) sigaddset(&fatal, s);
  pthread_sigmask(SIG_BLOCK, &fatal, &mask);
  const int fd = mkstemp(name.data());
  const int create_error = errno;
  if (fd >= 0) {
    temporary_ = name;
    remove_temporary_on_signals(temporary_);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if (fd < 0) {
    error =
        path + ": cannot create a file in its folder: " + reason(create_error);
    return false;
  }
  // mkstemp creates the file for its owner only: give it the permission
  // bits of the file it replaces (and its owner, where allowed), or those
  // any new file gets.
  mode_t mode = 0;
  if (exists) {
    mode = info.st_mode & 0777;
    (void)fchown(fd, info.st_uid, info.st_gid);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) {
    error = path + ": " + reason(errno);
    close(fd);
    discard();
    return false;
  }
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    error = path + ": " + reason(errno);
    close(fd);
    discard();
    return false;
  }
  return true;
}

bool Output::commit(std::string& error) {
  if (!stream_) {
    error = name_ + ": not open";
    return false;
  }
  errno = 0;
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (ok && !temporary_.empty()) ok = fsync(fileno(stream_)) == 0;
  int failure = ok ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  stream_ = nullptr;
  if (ok && !temporary_.empty()) {
    if (std::rename(temporary_.c_str(), final_.c_str()) == 0) {
      g_active = 0;
      temporary_.clear();
    } else {
      ok = false;
      failure = errno;
    }
  }
  if (!ok) {
    error = name_ + ": cannot write: " + reason(failure);
    discard();
  }
  return ok;
}

void Output::discard() {
  if (stream_ && stream_ != stdout) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    g_active = 0;  // after the unlink: a signal in between unlinks again
    temporary_.clear();
  }
}

bool close_standard_output(std::string& error) {
  if (standard_descriptor_was_closed(STDOUT_FILENO)) {
    error = "cannot write to standard output: " + reason(EBADF);
    return false;
  }
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int failure = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(stdout) == 0;
  if (flushed && closed) return true;
  error =
      "cannot write to standard output: " + reason(flushed ? errno : failure);
  return false;
}

}  // namespace tessaloc_tool
