// output.cpp - opening, committing and discarding the command's output.
#include "output.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tessaloc_tool {

namespace {

bool g_was_closed[3] = {false, false, false};

// The temporary file the signal handler removes: its name in the folder
// open on g_folder. Only unlinkat, sigaction and raise are called there,
// all async-signal-safe.
char g_temporary[NAME_MAX + 1];
volatile std::sig_atomic_t g_folder = -1;
volatile std::sig_atomic_t g_active = 0;

// Every signal whose default action ends the process and that a handler can
// catch: the temporary file must not outlive any of them.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,
                                 SIGABRT, SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV,
                                 SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU,
                                 SIGXFSZ, SIGSYS,  SIGVTALRM, SIGPROF};
struct sigaction g_previous[NSIG];

extern "C" void remove_temporary_and_stop(int signal_number) {
  if (g_active) unlinkat(g_folder, g_temporary, 0);
  g_active = 0;
  // The action in place before (the default, or a sanitizer's report) runs
  // once this handler returns: the signal is blocked until then.
  sigaction(signal_number, &g_previous[signal_number], nullptr);
  raise(signal_number);
}

void remove_temporary_on_signals(int folder, const std::string& temporary) {
  std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
  g_folder = folder;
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

namespace {

// Whether info is the file open on standard descriptor fd (1 or 2).
bool is_standard_descriptor(int fd, const struct stat& info) {
  struct stat open_on {};
  return fstat(fd, &open_on) == 0 && open_on.st_dev == info.st_dev &&
         open_on.st_ino == info.st_ino;
}

// A name for a new file in a folder, different on every call: "." + base +
// ".tmp-" and six random letters or digits, or, where that would be longer
// than the folder allows a name to be, ".tessaloc.tmp-" and the six.
std::string temporary_name(int folder, const std::string& base) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr std::size_t kRandom = 6;
  long name_max = fpathconf(folder, _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  name_max = std::min<long>(name_max, NAME_MAX);  // g_temporary holds it
  std::string name = "." + base + ".tmp-";
  if (static_cast<long>(name.size() + kRandom) > name_max) {
    name = ".tessaloc.tmp-";
  }
  unsigned char bytes[kRandom];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) !=
      static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet (early boot): the clock, the process and a count,
    // which O_EXCL makes safe whatever they give.
    static unsigned count = 0;
    std::uint64_t mix =
        static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(getpid()) << 32) ^
        ++count * 0x9E3779B97F4A7C15u;
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(mix);
      mix = (mix >> 8) | (mix << 56);
      mix *= 0x9E3779B97F4A7C15u;
    }
  }
  for (unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
  return name;
}

// The stream of a temporary file: every write goes straight to the file,
// and each kWritebackBytes written are handed to the disk at once
// (sync_file_range starts their writeback and returns without waiting), so
// that the disk writes while the run goes on and the fsync before the
// rename finds little left to write. The data are written once, by the
// writing thread, which never waits for the disk here.
class WritebackFile {
 public:
  explicit WritebackFile(int fd) : fd_(fd) {}

  static FILE* open(int fd) {
    auto* file = new (std::nothrow) WritebackFile(fd);
    if (!file) {
      errno = ENOMEM;
      return nullptr;
    }
    cookie_io_functions_t functions{};
    functions.write = &WritebackFile::write;
    functions.close = &WritebackFile::close;
    FILE* stream = fopencookie(file, "wb", functions);
    if (!stream) delete file;
    return stream;
  }

 private:
  // 8 MiB: with a quarter of it or 32 MiB, the wait of the final fsync
  // stayed within a millisecond or two of this; without any, it took 80 ms
  // of a 0.19 s run (4 million rows, 154 MB, docs/performance.md).
  static constexpr off_t kWritebackBytes = off_t{8} << 20;

  static ssize_t write(void* cookie, const char* data, std::size_t size) {
    auto& file = *static_cast<WritebackFile*>(cookie);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(file.fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = EIO;  // no progress, no error: not a regular file
      if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
      done += static_cast<std::size_t>(n);
    }
    file.written_ += static_cast<off_t>(done);
    if (file.written_ - file.started_ >= kWritebackBytes) {
      // Where it is not supported, the final fsync writes everything.
      (void)sync_file_range(file.fd_, file.started_,
                            file.written_ - file.started_,
                            SYNC_FILE_RANGE_WRITE);
      file.started_ = file.written_;
    }
    return static_cast<ssize_t>(done);
  }

  static int close(void* cookie) {
    auto* file = static_cast<WritebackFile*>(cookie);
    const int result = ::close(file->fd_);
    delete file;
    return result;
  }

  int fd_;
  off_t written_ = 0;  // bytes written
  off_t started_ = 0;  // bytes whose writeback has been started
};

}  // namespace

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
  if (exists) {
    // The file standard output or error already is (-o /dev/stdout >>
    // log.csv, -o /proc/self/fd/2): written through that descriptor as it
    // was opened, appending where it appends, never replaced.
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (!is_standard_descriptor(fd, info)) continue;
      if (standard_descriptor_was_closed(fd)) {
        // What is open there is the /dev/null put in the closed one's place.
        error = path + ": cannot write: " + reason(EBADF);
        return false;
      }
      if (fd == STDOUT_FILENO) {
        stream_ = stdout;
        return true;
      }
      const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      stream_ = copy >= 0 ? fdopen(copy, "wb") : nullptr;  // no truncation
      if (!stream_) {
        error = path + ": " + reason(errno);
        if (copy >= 0) close(copy);
        return false;
      }
      return true;
    }
  }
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
  // The file itself, whatever links lead to it: its folder holds the
  // temporary file. The folder is opened once and every later step names
  // files relative to it, so that no name longer than the path is formed.
  std::string target;
  if (!follow_links(path, target, error)) return false;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos
                                 ? std::string(".")
                                 : target.substr(0, slash + 1);
  base_ = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base_.empty()) {
    error = path + ": not a file name";
    return false;
  }
  // Read access lets the folder be synced after the rename; a folder the
  // user may enter and write but not list is still used, unsynced.
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folder_synced_ = folder_ >= 0;
  if (folder_ < 0 && errno == EACCES) {
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder_ < 0) {
    error = path + ": " + reason(errno);
    return false;
  }
  // A regular file is replaced only where the user could have written it.
  if (exists && faccessat(folder_, base_.c_str(), W_OK, AT_EACCESS) != 0) {
    error = path + ": cannot write: " + reason(errno);
    discard();
    return false;
  }
  // The fatal signals wait while the file is created and its name handed to
  // their handler: none may end the run in between and leave the file.
  sigset_t fatal, mask;
  sigemptyset(&fatal);
  for (int s : kFatalSignals) sigaddset(&fatal, s);
  pthread_sigmask(SIG_BLOCK, &fatal, &mask);
  int fd = -1;
  std::string name;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    name = temporary_name(folder_, base_);
    fd = openat(folder_, name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  const int create_error = errno;
  if (fd >= 0) {
    temporary_ = name;
    remove_temporary_on_signals(folder_, temporary_);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if (fd < 0) {
    error =
        path + ": cannot create a file in its folder: " + reason(create_error);
    discard();
    return false;
  }
  // The file was created for its owner only: give it the permission bits
  // of the file it replaces (and its owner, where allowed), or those any
  // new file gets.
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
  stream_ = WritebackFile::open(fd);
  if (!stream_) {
    error = path + ": " + reason(errno);
    close(fd);
    discard();
    return false;
  }
  temporary_fd_ = fd;
  return true;
}

bool Output::commit(std::string& error) {
  if (!stream_) {
    error = name_ + ": not open";
    return false;
  }
  errno = 0;
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (ok && !temporary_.empty()) ok = fsync(temporary_fd_) == 0;
  int failure = ok ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  stream_ = nullptr;
  temporary_fd_ = -1;
  if (ok && !temporary_.empty()) {
    if (renameat(folder_, temporary_.c_str(), folder_, base_.c_str()) == 0) {
      g_active = 0;
      temporary_.clear();
      // The rename itself reaches the disk: the folder's entry is synced.
      if (folder_synced_ && fsync(folder_) != 0) {
        ok = false;
        failure = errno;
      }
    } else {
      ok = false;
      failure = errno;
    }
  }
  if (!ok) {
    error = name_ + ": cannot write: " + reason(failure);
  }
  discard();
  return ok;
}

void Output::discard() {
  if (stream_ && stream_ != stdout) std::fclose(stream_);
  stream_ = nullptr;
  temporary_fd_ = -1;
  if (!temporary_.empty()) {
    unlinkat(folder_, temporary_.c_str(), 0);
    g_active = 0;  // after the unlink: a signal in between unlinks again
    temporary_.clear();
  }
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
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
