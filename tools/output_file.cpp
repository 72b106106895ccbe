// output_file.cpp - temporary file, rename, and removal on signals.
#include "output_file.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace tessaloc_tool {

namespace {

// The temporary file the signal handler removes; only unlink() and raise()
// are called there, both async-signal-safe.
char g_temporary[4096];
volatile std::sig_atomic_t g_active = 0;

extern "C" void remove_temporary_and_stop(int signal_number) {
  if (g_active) unlink(g_temporary);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

bool OutputFile::open(const std::string& path, std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base =
      slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) {
    error = path + ": not a file name";
    return false;
  }
  std::string name = folder + "." + base + ".tmp-XXXXXX";
  if (name.size() >= sizeof g_temporary) {
    error = path + ": path too long";
    return false;
  }
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // The stopping signals wait from before the file exists until the
  // handler knows its name: one arriving in between would leave the file
  // behind. The command has one thread here, so this thread's mask is the
  // process's, and the threads started later inherit the restored one.
  sigset_t stopping, previous;
  sigemptyset(&stopping);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopping, s);
  pthread_sigmask(SIG_BLOCK, &stopping, &previous);
  const int fd = mkstemp(buffer.data());
  if (fd < 0) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    error =
        path + ": cannot create a file in its folder: " + std::strerror(errno);
    return false;
  }
  temporary_ = buffer.data();
  path_ = path;
  // mkstemp creates the file for its owner only; give it the permissions
  // any new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, 0666 & ~mask);
  std::memcpy(g_temporary, temporary_.c_str(), temporary_.size() + 1);
  // The name is complete before the handler may read it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_active = 1;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    std::signal(s, remove_temporary_and_stop);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    discard();
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  bool ok = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (ok && std::rename(temporary_.c_str(), path_.c_str()) == 0) {
    g_active = 0;
    temporary_.clear();
    return true;
  }
  error = path_ + ": cannot write: " + std::strerror(errno);
  discard();
  return false;
}

void OutputFile::discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  g_active = 0;
}

}  // namespace tessaloc_tool
