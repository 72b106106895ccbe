// Where the tessaloc command's rows go: every kind of output path and
// standard descriptor, one row of the table each. No run may replace
// anything but a regular file it was asked to write, leave a temporary file
// behind, or report a failed write as success.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tool_runner.hpp"

namespace {

using namespace tool_test;

// The arguments shared by the reference run and by the cases that go through with(). They read
// grid points and write grid rows, and leave out -o and the input files, so that each case adds
// its own.
const std::vector<std::string> kArgs = {"--params", kAgd66,     "--input",
                                        "grid",     "--output", "grid"};
// Two points and a line that fails: rows and a message.
const std::string kInput =
    "easting northing zone\n273628.679 5796305.617 55\n"
    "bad\n273628.679 5796305.617 55 11.949\n";

const char kBadRow[] = "in.csv:3: expected easting northing zone";

// Works on a copy, so kArgs stays the same for the next case. The extra arguments go last, in the
// order given.
std::vector<std::string> with(std::vector<std::string> extra) {
  std::vector<std::string> all = kArgs;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

// Root passes over permission bits and may create device nodes, so this decides both which cases
// run and what the read-only case expects.
bool is_root() { return geteuid() == 0; }

// Follows symbolic links. The mask drops the file type and keeps the permission, set-id and sticky
// bits. If stat fails, info is still all zeros and the result is 0, which matches none of the
// modes expected below.
mode_t mode_of(const fs::path& p) {
  struct stat info {};
  stat(p.c_str(), &info);
  return info.st_mode & 07777;
}

// Uses lstat, so a symbolic link counts as a link and not as the file it names. That is how the
// cases tell a link that stayed from one replaced by a regular file. A missing path gives false.
bool is_kind(const fs::path& p, mode_t kind) {
  struct stat info {};
  return lstat(p.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// A file of points whose rows fill more than the output's buffer, so that
// a converting run's writes fail on its writing thread.
std::string many_points() {
  // Each line is 26 bytes, so the text is 520000 bytes. It has no header and no failing line, so
  // in the cases that use it a failure comes from the writing and not from a row.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "273628.679 5796305.617 55\n";
  return text;
}

// One row of the table. The loop at the end of the test calls prepare, then args, then runs the
// command with child as its set-up, then check. The rows are initialised by position, so a new
// field or a changed order affects all of them.
struct Case {
  const char* what;
  // Set for the cases whose prepare calls mknod for a device, which an ordinary user may not do.
  // Without root they are skipped with a printed line and do not fail.
  bool root_only;
  // Creates the files of the case in dir (in.csv holds kInput already).
  std::function<void(const fs::path& dir)> prepare;
  // The command's arguments, after kArgs.
  std::function<std::vector<std::string>(const fs::path& dir)> args;
  // Descriptor set-up in the child, after standard input from in.csv and
  // standard output and error to files.
  std::function<void(const fs::path& dir)> child;
  // In this table 1 means that the rows were written but a line failed, 2 that an input is also
  // the output, and 3 that opening, reading or writing failed.
  int status;
  const char* message;  // in standard error; nullptr: standard error empty
  // What must hold afterwards; rows is what a plain run writes.
  std::function<void(const fs::path& dir, const std::string& rows)> check;
};

// Stands in for prepare or child where a case needs neither. The loop calls both without a test,
// and calling an empty std::function would throw.
void nothing(const fs::path&) {}
// For cases where the status and the message are the whole result and no file is left to look at.
void nothing_check(const fs::path&, const std::string&) {}

TEST(ToolOutputs, EveryKindOfOutputIsOpenedTheOneSafeWay) {
  // The reference that each check gets as rows: the same points, read from standard input and
  // written to standard output. The count of 4 is one row for each line of kInput, so the failing
  // line leaves a row too.
  const std::string rows = run(kArgs, kInput).out;
  ASSERT_EQ(std::count(rows.begin(), rows.end(), '\n'), 4) << rows;
  const std::string kept = "kept\n";
  const Case cases[] = {
      {"new regular file", false, nothing,
       [](const fs::path& d) {
         return with({"-o", d / "out.csv", d / "in.csv"});
       },
       nothing, 1, kBadRow,
       [](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / "out.csv"), r);
         // Comparing the whole listing, and not only looking for out.csv, is what shows a
         // temporary file left behind.
         EXPECT_EQ(listing(d), (std::vector<std::string>{"in.csv", "out.csv"}));
       }},
      {"existing file keeps its permission bits", false,
       [&](const fs::path& d) {
         write_file(d / "out.csv", kept);
         // Set by chmod after the file exists, so the umask has no say in it. A replacement
         // created with the usual 0644 would not match.
         chmod((d / "out.csv").c_str(), 0640);
       },
       [](const fs::path& d) {
         return with({"-o", d / "out.csv", d / "in.csv"});
       },
       nothing, 1, kBadRow,
       [](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / "out.csv"), r);
         EXPECT_EQ(mode_of(d / "out.csv"), 0640u);
       }},
      // Replaced where the user could have written it (root can), refused
      // elsewhere.
      {"read-only file", false,
       [&](const fs::path& d) {
         write_file(d / "out.csv", kept);
         chmod((d / "out.csv").c_str(), 0444);
       },
       [](const fs::path& d) {
         return with({"-o", d / "out.csv", d / "in.csv"});
       },
       nothing, is_root() ? 1 : 3, is_root() ? kBadRow : "Permission denied",
       [&](const fs::path& d, const std::string& r) {
         // The one case with two outcomes. Root is not held back by the missing write bits, so the
         // file is replaced; another user is refused and the old text stays. The mode is 0444
         // either way, because a replacement takes over the old file's bits.
         EXPECT_EQ(slurp(d / "out.csv"), is_root() ? r : kept);
         EXPECT_EQ(mode_of(d / "out.csv"), 0444u);
         EXPECT_EQ(listing(d), (std::vector<std::string>{"in.csv", "out.csv"}));
       }},
      {"symbolic link: the file it names is replaced, the link stays", false,
       [&](const fs::path& d) {
         write_file(d / "target.csv", kept);
         // The link's text is relative, so it is resolved from the folder that holds the link and
         // not from the command's working folder.
         fs::create_symlink("target.csv", d / "link.csv");
       },
       [](const fs::path& d) {
         return with({"-o", d / "link.csv", d / "in.csv"});
       },
       nothing, 1, kBadRow,
       [](const fs::path& d, const std::string& r) {
         EXPECT_TRUE(is_kind(d / "link.csv", S_IFLNK));
         EXPECT_EQ(slurp(d / "target.csv"), r);
       }},
      {"dangling symbolic link: the file it names is created", false,
       [](const fs::path& d) { fs::create_symlink("new.csv", d / "link.csv"); },
       [](const fs::path& d) {
         return with({"-o", d / "link.csv", d / "in.csv"});
       },
       nothing, 1, kBadRow,
       [](const fs::path& d, const std::string& r) {
         EXPECT_TRUE(is_kind(d / "link.csv", S_IFLNK));
         EXPECT_EQ(slurp(d / "new.csv"), r);
       }},
      // -o /dev/stdout names the pipe standard output is (the tool keeps
      // the pipe's read end open, so the small output just waits in it).
      {"/dev/stdout naming a pipe", false, nothing,
       [](const fs::path& d) {
         return with({"-o", "/dev/stdout", d / "in.csv"});
       },
       [](const fs::path&) {
         int fds[2];
         // _exit leaves the child at once, without the test program's exit handlers. No case
         // expects status 99, so a failed set-up shows as a wrong status.
         if (pipe(fds) != 0) _exit(99);
         dup2(fds[1], 1);
         close(fds[1]);
       },
       1, kBadRow,
       [](const fs::path& d, const std::string&) {
         EXPECT_EQ(listing(d), std::vector<std::string>{"in.csv"});
       }},
      // -o naming the file standard output (or error) already is: written
      // through it as it was opened, never replaced by another file.
      {"/dev/stdout appending to a log", false,
       [&](const fs::path& d) { write_file(d / "log.csv", kept); },
       [](const fs::path& d) {
         return with({"-o", "/dev/stdout", d / "in.csv"});
       },
       [](const fs::path& d) {
         // With O_APPEND each write goes to the end of the file, so the kept text has to come
         // first and the rows after it.
         redirect(1, d / "log.csv", O_WRONLY | O_APPEND);
       },
       1, kBadRow,
       [&](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / "log.csv"), kept + r);
         EXPECT_EQ(listing(d), (std::vector<std::string>{"in.csv", "log.csv"}));
       }},
      {"/proc/self/fd/1 appending to a log", false,
       [&](const fs::path& d) { write_file(d / "log.csv", kept); },
       [](const fs::path& d) {
         return with({"-o", "/proc/self/fd/1", d / "in.csv"});
       },
       [](const fs::path& d) {
         redirect(1, d / "log.csv", O_WRONLY | O_APPEND);
       },
       1, kBadRow,
       [&](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / "log.csv"), kept + r);
         EXPECT_EQ(listing(d), (std::vector<std::string>{"in.csv", "log.csv"}));
       }},
      {"the log's own name while standard output appends to it", false,
       [&](const fs::path& d) { write_file(d / "log.csv", kept); },
       [](const fs::path& d) {
         return with({"-o", d / "log.csv", d / "in.csv"});
       },
       [](const fs::path& d) {
         // Here -o gives the file's ordinary name, with nothing in the path that points to a
         // descriptor. Only comparing the file itself with the one open as standard output shows
         // that they are the same.
         redirect(1, d / "log.csv", O_WRONLY | O_APPEND);
       },
       1, kBadRow,
       [&](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / "log.csv"), kept + r);
       }},
      {"/dev/stdout at the offset standard output was opened at", false,
       [&](const fs::path& d) { write_file(d / "log.csv", kept + kept); },
       [](const fs::path& d) {
         return with({"-o", "/dev/stdout", d / "in.csv"});
       },
       [&](const fs::path& d) {
         redirect(1, d / "log.csv", O_WRONLY);
         // The log holds "kept\n" twice, 10 bytes, and writing starts at byte 5, so the rows
         // overwrite the second copy. Starting at 0 would lose the first copy and appending would
         // keep both; only the inherited offset gives kept + r.
         lseek(1, static_cast<off_t>(kept.size()), SEEK_SET);
       },
       1, kBadRow,
       [&](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / "log.csv"), kept + r);
       }},
      {"/dev/stderr appending to a log", false,
       [&](const fs::path& d) { write_file(d / "log.csv", kept); },
       [](const fs::path& d) {
         return with({"-o", "/dev/stderr", d / "in.csv"});
       },
       [](const fs::path& d) {
         // Descriptor 2 now leads to the log, so the file from which the run's standard error is
         // read stays empty. The case therefore has no message and looks for kBadRow in the log.
         redirect(2, d / "log.csv", O_WRONLY | O_APPEND);
       },
       1, nullptr,
       [&](const fs::path& d, const std::string& r) {
         // The rows and the messages, each line whole, after what was kept.
         std::string rows_only;
         // Rows and messages share the log and may come in either order, so the message lines are
         // taken out by their prefix before comparing. A message that broke into a row would leave
         // a damaged line and fail the comparison.
         for (const std::string& line : split(slurp(d / "log.csv"), '\n')) {
           if (line.rfind("tessaloc: ", 0) != 0) rows_only += line + "\n";
         }
         EXPECT_EQ(rows_only, kept + r);
         EXPECT_NE(slurp(d / "log.csv").find(kBadRow), std::string::npos);
       }},
      {"/dev/stdout appending to an input", false, nothing,
       [](const fs::path& d) {
         return with({"-o", "/dev/stdout", d / "in.csv"});
       },
       [](const fs::path& d) {
         redirect(1, d / "in.csv", O_WRONLY | O_APPEND);
       },
       2, "input file is output file",
       [](const fs::path& d, const std::string&) {
         EXPECT_EQ(slurp(d / "in.csv"), kInput);
       }},
      {"/dev/stdout with standard output closed", false, nothing,
       [](const fs::path& d) {
         return with({"-o", "/dev/stdout", d / "in.csv"});
       },
       [](const fs::path&) { close(1); }, 3, "Bad file descriptor",
       nothing_check},
      // The temporary name fits wherever the file's own name does: the
      // longest name the folder allows, a name that leaves less room than
      // the temporary's suffix takes, and a relative path.
      {"name of 255 bytes", false, nothing,
       [](const fs::path& d) {
         return with({"-o", d / std::string(255, 'n'), d / "in.csv"});
       },
       nothing, 1, kBadRow,
       [](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / std::string(255, 'n')), r);
         EXPECT_EQ(listing(d),
                   (std::vector<std::string>{"in.csv", std::string(255, 'n')}));
       }},
      {"existing file with a name of 250 bytes", false,
       [&](const fs::path& d) { write_file(d / std::string(250, 'e'), kept); },
       [](const fs::path& d) {
         return with({"-o", d / std::string(250, 'e'), d / "in.csv"});
       },
       nothing, 1, kBadRow,
       [](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / std::string(250, 'e')), r);
         EXPECT_EQ(listing(d),
                   (std::vector<std::string>{std::string(250, 'e'), "in.csv"}));
       }},
      {"relative name of 255 bytes in the working folder", false, nothing,
       [](const fs::path& d) {
         // The name has no folder part, so the temporary file's place has to come from the working
         // folder.
         return with({"-o", std::string(255, 'r'), d / "in.csv"});
       },
       [](const fs::path& d) {
         // Changes the folder of the child only; the test program stays where it was. The input is
         // still given through d, which therefore has to be an absolute path.
         if (chdir(d.c_str()) != 0) _exit(99);
       },
       1, kBadRow,
       [](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / std::string(255, 'r')), r);
         EXPECT_EQ(listing(d),
                   (std::vector<std::string>{"in.csv", std::string(255, 'r')}));
       }},
      {"name of 256 bytes is refused as > name refuses it", false, nothing,
       [](const fs::path& d) {
         // One byte over the 255 that the folder takes for a name. The error has to be about the
         // name the user gave, and nothing may be created on the way.
         return with({"-o", d / std::string(256, 'n'), d / "in.csv"});
       },
       nothing, 3, "File name too long",
       [](const fs::path& d, const std::string&) {
         EXPECT_EQ(listing(d), std::vector<std::string>{"in.csv"});
       }},
      {"symbolic link of a short name to a long one", false,
       [&](const fs::path& d) {
         // Of the 255 bytes allowed, a name of 252 leaves 3. The link's own 8 bytes would leave
         // plenty, so room worked out from the link's name would be wrong for the file that is
         // really replaced.
         write_file(d / std::string(252, 't'), kept);
         fs::create_symlink(std::string(252, 't'), d / "link.csv");
       },
       [](const fs::path& d) {
         return with({"-o", d / "link.csv", d / "in.csv"});
       },
       nothing, 1, kBadRow,
       [](const fs::path& d, const std::string& r) {
         EXPECT_TRUE(is_kind(d / "link.csv", S_IFLNK));
         EXPECT_EQ(slurp(d / std::string(252, 't')), r);
       }},
      {"directory", false,
       [](const fs::path& d) { fs::create_directory(d / "out"); },
       [](const fs::path& d) {
         return with({"-o", d / "out", d / "in.csv"});
       },
       nothing, 3, "Is a directory",
       [](const fs::path& d, const std::string&) {
         // The folder must still be empty, so no temporary file was put inside it either.
         EXPECT_TRUE(fs::is_empty(d / "out"));
       }},
      // Device nodes made like /dev/null and /dev/full: written in place.
      {"device written in place", true,
       [](const fs::path& d) {
         // The node is in the scratch folder, so a run that wrongly replaced it as root would not
         // touch the machine's own /dev/null. A failed ASSERT here leaves only this lambda; the
         // loop checks for it afterwards.
         ASSERT_EQ(mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)),
                   0);
       },
       [](const fs::path& d) {
         return with({"-o", d / "null", d / "in.csv"});
       },
       nothing, 1, kBadRow,
       [](const fs::path& d, const std::string&) {
         EXPECT_TRUE(is_kind(d / "null", S_IFCHR));
         EXPECT_EQ(listing(d), (std::vector<std::string>{"in.csv", "null"}));
       }},
      {"full device: the error of the writing thread", true,
       [](const fs::path& d) {
         ASSERT_EQ(mknod((d / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)),
                   0);
         write_file(d / "many.csv", many_points());
       },
       [](const fs::path& d) {
         return with({"--threads", "4", "-o", d / "full", d / "many.csv"});
       },
       nothing, 3, "No space left on device",
       [](const fs::path& d, const std::string&) {
         EXPECT_TRUE(is_kind(d / "full", S_IFCHR));
       }},
      // A write of the temporary file that fails (here past the file size
      // limit, SIGXFSZ ignored) leaves the old file as it was.
      {"temporary file that cannot grow, four threads", false,
       [&](const fs::path& d) {
         write_file(d / "out.csv", kept);
         write_file(d / "many.csv", many_points());
       },
       [](const fs::path& d) {
         return with({"--threads", "4", "-o", d / "out.csv", d / "many.csv"});
       },
       [](const fs::path&) {
         signal(SIGXFSZ, SIG_IGN);
         // Soft and hard limit are both 100000 bytes, well below the 520000 bytes of points. With
         // the signal ignored, the write that passes the limit returns an error; by default
         // SIGXFSZ would end the process before it could report anything.
         const struct rlimit limit = {100000, 100000};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       3, "File too large; no output file written",
       [&](const fs::path& d, const std::string&) {
         EXPECT_EQ(slurp(d / "out.csv"), kept);
         EXPECT_EQ(listing(d),
                   (std::vector<std::string>{"in.csv", "many.csv", "out.csv"}));
       }},
      {"same file as input", false, nothing,
       [](const fs::path& d) {
         return with({"-o", d / "in.csv", d / "in.csv"});
       },
       nothing, 2, "input file is output file",
       [](const fs::path& d, const std::string&) {
         EXPECT_EQ(slurp(d / "in.csv"), kInput);
       }},
      {"same file as input through a link", false,
       [](const fs::path& d) { fs::create_symlink("in.csv", d / "link.csv"); },
       [](const fs::path& d) {
         // The output and the input have different names here, so comparing the paths as text
         // would miss the clash. Which file each one leads to has to decide.
         return with({"-o", d / "link.csv", "-", d / "in.csv"});
       },
       nothing, 2, "input file is output file",
       [](const fs::path& d, const std::string&) {
         EXPECT_EQ(slurp(d / "in.csv"), kInput);
       }},
      {"parameter file as output", false,
       [](const fs::path& d) { fs::copy_file(kAgd66, d / "p.params"); },
       [](const fs::path& d) {
         // Does not use with(), because kArgs already names kAgd66 as the parameter file. Here the
         // copy in the scratch folder has to be both the parameters and the output, and the
         // original stays out of reach.
         return std::vector<std::string>{
             "--params", d / "p.params", "--input",   "grid",
             "-o",       d / "p.params", d / "in.csv"};
       },
       nothing, 2, "input file is output file",
       [](const fs::path& d, const std::string&) {
         EXPECT_EQ(slurp(d / "p.params"), slurp(kAgd66));
       }},
      // tessaloc in.csv >> in.csv read its own error rows back for ever.
      {"standard output appended onto an input", false, nothing,
       [](const fs::path& d) { return with({d / "in.csv"}); },
       [](const fs::path& d) {
         redirect(1, d / "in.csv", O_WRONLY | O_APPEND);
       },
       2, "input file is output file",
       [](const fs::path& d, const std::string&) {
         EXPECT_EQ(slurp(d / "in.csv"), kInput);
       }},
      {"standard input and output the same file", false, nothing,
       [](const fs::path&) { return kArgs; },
       [](const fs::path& d) {
         // The two descriptors are opened separately on one file and no path is among the
         // arguments, so the clash can only be found from the descriptors. That is why the message
         // says stdin.
         redirect(0, d / "in.csv", O_RDONLY);
         redirect(1, d / "in.csv", O_WRONLY | O_APPEND);
       },
       2, "stdin: input file is output file",
       [](const fs::path& d, const std::string&) {
         EXPECT_EQ(slurp(d / "in.csv"), kInput);
       }},
      // Closed standard descriptors: nothing lands on them.
      {"standard error closed", false, nothing,
       [](const fs::path& d) {
         // open gives the lowest free number, so with 2 closed a file the command opens could
         // become descriptor 2 and receive the messages. Comparing out.csv with the plain rows
         // would show such a message among them.
         return with({"-o", d / "out.csv", d / "in.csv"});
       },
       [](const fs::path&) { close(2); }, 1, nullptr,
       [](const fs::path& d, const std::string& r) {
         EXPECT_EQ(slurp(d / "out.csv"), r);
       }},
      {"standard input closed", false, nothing,
       [](const fs::path& d) {
         // No input file is named, so the points come from standard input, which the child has
         // closed. The listing afterwards must show neither out.csv nor a temporary file.
         return with({"-o", d / "out.csv"});
       },
       [](const fs::path&) { close(0); }, 3,
       "stdin: cannot read: Bad file descriptor; no output file written",
       [](const fs::path& d, const std::string&) {
         EXPECT_EQ(listing(d), std::vector<std::string>{"in.csv"});
       }},
      {"standard output closed", false, nothing,
       [](const fs::path& d) { return with({d / "in.csv"}); },
       [](const fs::path&) { close(1); }, 3, "Bad file descriptor",
       nothing_check},
      {"input that cannot be read leaves the old file", false,
       [&](const fs::path& d) { write_file(d / "out.csv", kept); },
       [](const fs::path& d) {
         // The input is the scratch folder itself. Linux lets a folder be opened for reading and
         // fails the read, so the error comes from reading and not from opening.
         return with({"-o", d / "out.csv", d.string()});
       },
       nothing, 3, "cannot read: Is a directory; no output file written",
       [&](const fs::path& d, const std::string&) {
         EXPECT_EQ(slurp(d / "out.csv"), kept);
         EXPECT_EQ(listing(d), (std::vector<std::string>{"in.csv", "out.csv"}));
       }},
      // Failed writes are exit status 3 with their own reason.
      {"--help to a full device", false, nothing,
       [](const fs::path&) { return std::vector<std::string>{"--help"}; },
       [](const fs::path&) { redirect(1, "/dev/full", O_WRONLY); }, 3,
       "No space left on device", nothing_check},
      {"--version to a full device", false, nothing,
       [](const fs::path&) { return std::vector<std::string>{"--version"}; },
       [](const fs::path&) { redirect(1, "/dev/full", O_WRONLY); }, 3,
       "No space left on device", nothing_check},
      {"--list-transformations to a full device", false, nothing,
       [](const fs::path&) {
         // /dev/full opens normally and fails each write, so these cases need no root. Short text
         // held in a buffer may not fail until it is flushed, so the result of that last step has
         // to reach the exit status.
         return std::vector<std::string>{"--list-transformations", "agd66"};
       },
       [](const fs::path&) { redirect(1, "/dev/full", O_WRONLY); }, 3,
       "No space left on device", nothing_check},
      {"standard output on a full device, four threads", false,
       [](const fs::path& d) { write_file(d / "many.csv", many_points()); },
       [](const fs::path& d) {
         return with({"--threads", "4", d / "many.csv"});
       },
       [](const fs::path&) { redirect(1, "/dev/full", O_WRONLY); }, 3,
       "cannot write the output: No space left on device", nothing_check},
      {"broken pipe with SIGPIPE ignored, four threads", false,
       [](const fs::path& d) { write_file(d / "many.csv", many_points()); },
       [](const fs::path& d) {
         return with({"--threads", "4", d / "many.csv"});
       },
       [](const fs::path&) {
         int fds[2];
         if (pipe(fds) != 0) _exit(99);
         // Both original ends are closed after this, so descriptor 1 is a pipe with no reader and
         // writing to it fails with EPIPE. If fds[0] stayed open, as in the /dev/stdout case
         // above, the writes would succeed or wait. SIGPIPE has to be ignored, or it would end the
         // process before it could report the error.
         dup2(fds[1], 1);
         close(fds[0]);
         close(fds[1]);
         signal(SIGPIPE, SIG_IGN);
       },
       3, "cannot write the output: Broken pipe", nothing_check},
  };
  for (const Case& c : cases) {
    if (c.root_only && !is_root()) {
      std::printf("skipped (needs root): %s\n", c.what);
      continue;
    }
    // A new folder for each case, so that the listings hold only what this case made.
    Scratch dir("outputs");
    // Written before prepare, which may link to it or add files beside it.
    write_file(dir / "in.csv", kInput);
    c.prepare(dir.dir);
    // A fatal failure inside prepare returns only from that lambda, so the test has to stop here
    // itself. Otherwise the command would run on a half-made case.
    if (::testing::Test::HasFatalFailure()) return;
    // The arguments are built here, before the run, while c.child is handed over to run in the
    // child, where it may change descriptors, limits and the working folder without affecting
    // later cases.
    const Outcome r = run(c.args(dir.dir), kInput, [&] { c.child(dir.dir); });
    // From here on the checks are EXPECT, so one failed case does not keep the others from
    // running.
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    if (c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos)
          << c.what << ": expected '" << c.message << "' in: " << r.err;
    } else {
      // No message expected means nothing at all in the captured standard error, so an unexpected
      // warning fails the case too.
      EXPECT_EQ(r.err, "") << c.what;
    }
    c.check(dir.dir, rows);
  }
}

// A FIFO is written in place as a stream, never replaced by a file.
TEST(ToolOutputs, FifoIsWrittenInPlace) {
  Scratch dir("fifo");
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string received;
  // Opening a FIFO for writing waits until somebody opens it for reading, so the reader must be on
  // its own thread and started before the command. slurp gets to the end of the stream once the
  // writer has closed it.
  std::thread reader([&] { received = slurp(fifo); });
  // The points come from standard input, so no in.csv is written and the folder should hold
  // nothing but the FIFO afterwards.
  const Outcome r = run(with({"-o", fifo.string()}), kInput);
  // received belongs to the reader thread until this join, so it must not be looked at earlier.
  reader.join();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(received, run(kArgs, kInput).out);
  // With a regular file in its place the rows might still look right, so the type is checked as
  // well.
  EXPECT_TRUE(is_kind(fifo, S_IFIFO));
  EXPECT_EQ(listing(dir.dir), std::vector<std::string>{"fifo"});
}

}  // namespace
