// output.hpp - where the rows go, and the descriptors and files around it.
//
// Every output of the command is opened here, one way:
//   - standard output is written as it is, and so is a path naming the
//     file standard output or error already is (-o /dev/stdout >> log
//     appends to the log);
//   - a path naming a regular file, or nothing yet (symbolic links are
//     followed to the file they name), gets a temporary file in that file's
//     folder, renamed over it on commit: the file appears complete or not
//     at all, keeps its permission bits, and is refused when the user could
//     not write it; the temporary file's name fits wherever the file's does,
//     and the rename is synced to the disk;
//   - a path naming anything else (a FIFO, a terminal, a device) is opened
//     and written in place, as a stream;
//   - an output that is the same file as an input is refused before
//     anything is read.
#ifndef TESSALOC_TOOL_OUTPUT_HPP
#define TESSALOC_TOOL_OUTPUT_HPP

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tessaloc_tool {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file opened later can take their place. Call first thing in main.
void make_standard_descriptors_valid();
// True when descriptor fd (0, 1 or 2) was closed when the program started.
bool standard_descriptor_was_closed(int fd);

// A file by device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode;
  }
};

// The identity of the regular file open on fd; false for anything else.
bool regular_file_identity(int fd, FileIdentity& identity);

// The rows' destination.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { discard(); }

  // The regular file that path (empty: standard output) writes to, when it
  // is one and exists: the output that open() would replace or write.
  static bool existing_regular_file(const std::string& path,
                                    FileIdentity& identity);

  // Opens the output (see the top of this file). On failure returns false
  // and sets error to a message naming the path and the reason.
  bool open(const std::string& path, std::string& error);
  std::FILE* stream() const { return stream_; }
  // Flushes and closes the output (and syncs and renames a replaced file);
  // on failure returns false, sets error and leaves no temporary file.
  bool commit(std::string& error);
  // Closes the output; a temporary file is removed.
  void discard();

 private:
  std::string name_;            // as messages name it
  int folder_ = -1;             // the folder of a replaced file, or -1
  bool folder_synced_ = false;  // folder_ can be synced (opened for reading)
  std::string base_;            // the replaced file's name in folder_
  std::string temporary_;  // in folder_; empty unless writing a temporary file
  std::FILE* stream_ = nullptr;
  int temporary_fd_ = -1;  // the temporary file's descriptor (stream_'s)
};

// Flushes and closes standard output (after --help and --version); false,
// with error set, when that fails.
bool close_standard_output(std::string& error);

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_OUTPUT_HPP
