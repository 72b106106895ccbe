// tessaloc - converts files of points between two datums with libTessaloc.
//
// Exit status: 0 every row converted, 1 some rows failed (all rows are
// still written), 2 usage error (nothing read, nothing written), 3 reading
// or writing failed or the run stopped (with -o, no output file is left).
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crs_rows.hpp"
#include "datums.hpp"
#include "help.hpp"
#include "output.hpp"
#include "pipeline.hpp"
#include "rows.hpp"
#include "transformations.hpp"

namespace tessaloc_tool {
namespace {

constexpr int kExitConverted = 0;
constexpr int kExitSomeRowsFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitIoFailure = 3;

struct Settings {
  std::optional<Ellipsoid> from, to;
  std::optional<tessaloc_shift> seven;  // the seven parameters alone
  std::optional<InputForm> input;
  OutputForm output = OutputForm::kAll;
  unsigned threads = 0;
  bool checked = true;
  bool comments = false;  // rows end in their line's comment
  std::vector<std::string> points, files;
  std::string output_path, params_path;
  // EPSG transformation by code (transformations.hpp).
  std::string transformation;
  bool reverse = false, strict_area = false;
  std::optional<ChosenTransformation> epsg;
  // Of the run: ellipsoids and seven parameters, converted forwards or, with
  // --reverse, by their exact inverse (TESSALOC_INVERSE).
  tessaloc_shift shift{};
  // Coordinate reference systems by EPSG code (crs_rows.hpp).
  std::string source_crs, target_crs;
  bool always_xy = false;
  std::shared_ptr<const CrsRows> crs;
};

enum class Parsed { kRun, kHelp, kVersion, kUsage };

Parsed usage_error(const std::string& message) {
  std::fprintf(stderr, "tessaloc: %s\n%sTry 'tessaloc --help'.\n",
               message.c_str(), kUsage);
  return Parsed::kUsage;
}

// The options other than --list-transformations (run_listing), by
// getopt_long: a long option's value follows as the next argument or after
// '='; any argument that is not an option is a file, in order, and every
// argument after "--" is one.
enum OptionCode : int {
  kFile = 1,  // what getopt_long gives for an argument that is no option
  kHelp = 'h',
  kOutputFile = 'o',
  kFrom = 256,  // the long options, past every character
  kTo,
  kHelmert,
  kParams,
  kInput,
  kOutput,
  kPoint,
  kThreads,
  kTransformation,
  kUnchecked,
  kReverse,
  kStrictArea,
  kComments,
  kVersion,
  kSourceCrs,
  kTargetCrs,
  kAlwaysXy
};
const struct option kOptions[] = {
    {"from", required_argument, nullptr, kFrom},
    {"to", required_argument, nullptr, kTo},
    {"helmert", required_argument, nullptr, kHelmert},
    {"params", required_argument, nullptr, kParams},
    {"input", required_argument, nullptr, kInput},
    {"output", required_argument, nullptr, kOutput},
    {"point", required_argument, nullptr, kPoint},
    {"threads", required_argument, nullptr, kThreads},
    {"transformation", required_argument, nullptr, kTransformation},
    {"unchecked", no_argument, nullptr, kUnchecked},
    {"reverse", no_argument, nullptr, kReverse},
    {"strict-area", no_argument, nullptr, kStrictArea},
    {"comments", no_argument, nullptr, kComments},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"source-crs", required_argument, nullptr, kSourceCrs},
    {"target-crs", required_argument, nullptr, kTargetCrs},
    {"always-xy", no_argument, nullptr, kAlwaysXy},
    {nullptr, 0, nullptr, 0}};
// '-': arguments that are no option come back in order (as kFile), whatever
// POSIXLY_CORRECT says; ':': a missing value is told apart.
const char kShortOptions[] = "-:ho:";

// An option as the user wrote it, from its code: "--from", "-o".
std::string option_name(int code) {
  for (const struct option* o = kOptions; o->name; ++o) {
    if (o->val == code) return std::string("--") + o->name;
  }
  return std::string("-") + static_cast<char>(code);
}

Parsed parse_arguments(int argc, char** argv, Settings& s) {
  std::optional<ParameterFile> params;
  bool helmert_given = false;
  bool form_given = false;  // --input or --output
  opterr = 0;               // messages of our own, below
  optind = 1;
  for (;;) {
    const int code = getopt_long(argc, argv, kShortOptions, kOptions, nullptr);
    if (code == -1) {  // at "--" or the end: the rest are files
      s.files.insert(s.files.end(), argv + optind, argv + argc);
      break;
    }
    const std::string value = optarg ? optarg : "";
    switch (code) {
      case kFile:
        s.files.push_back(value);
        break;
      case '?':
        // An option not known, or a value given to one that takes none.
        if (optopt == 0) {
          const std::string given = argv[optind - 1];
          return usage_error("unknown option " +
                             given.substr(0, given.find('=')));
        }
        if (optopt < kFrom) {  // a short option
          return usage_error("unknown option -" +
                             std::string(1, static_cast<char>(optopt)));
        }
        return usage_error(option_name(optopt) + " takes no value");
      case ':':
        return usage_error(option_name(optopt) + " needs a value");
      case kHelp:
        return Parsed::kHelp;
      case kVersion:
        return Parsed::kVersion;
      case kUnchecked:
        s.checked = false;
        break;
      case kReverse:
        s.reverse = true;
        break;
      case kStrictArea:
        s.strict_area = true;
        break;
      case kComments:
        s.comments = true;
        break;
      case kTransformation:
        s.transformation = value;
        break;
      case kSourceCrs:
      case kTargetCrs:
        if (value.empty()) {
          return usage_error(option_name(code) + " needs an EPSG code");
        }
        (code == kSourceCrs ? s.source_crs : s.target_crs) = value;
        break;
      case kAlwaysXy:
        s.always_xy = true;
        break;
      case kFrom:
      case kTo: {
        std::optional<Ellipsoid> e = parse_ellipsoid(value);
        if (!e) return usage_error("unknown ellipsoid '" + value + "'");
        (code == kFrom ? s.from : s.to) = e;
        break;
      }
      case kHelmert:
        s.seven = parse_shift(value);
        if (!s.seven) {
          return usage_error(
              "--helmert needs seven numbers separated by commas");
        }
        helmert_given = true;
        break;
      case kParams: {
        std::string error;
        params = read_parameter_file(value, error);
        if (!params) return usage_error(error);
        s.params_path = value;
        break;
      }
      case kInput:
        form_given = true;
        if (value == "geo") {
          s.input = InputForm::kGeographic;
        } else if (value == "grid") {
          s.input = InputForm::kGrid;
        } else {
          return usage_error("--input must be geo or grid");
        }
        break;
      case kOutput: {
        form_given = true;
        static const struct {
          const char* name;
          OutputForm form;
        } kForms[] = {{"geo", OutputForm::kGeographic},
                      {"grid", OutputForm::kGrid},
                      {"dms", OutputForm::kDms},
                      {"all", OutputForm::kAll}};
        bool known = false;
        for (const auto& f : kForms) {
          if (value == f.name) {
            s.output = f.form;
            known = true;
          }
        }
        if (!known) {
          return usage_error("--output must be geo, grid, dms or all");
        }
        break;
      }
      case kPoint: {
        if (line_content(value).empty()) {
          return usage_error("--point '" + value + "' holds no point");
        }
        // A line end inside it (an LF, or a CR but at its end) would make
        // it two lines.
        const std::size_t cr = value.find('\r');
        if (value.find('\n') != std::string::npos ||
            (cr != std::string::npos && cr + 1 != value.size())) {
          return usage_error("--point holds one point, on one line");
        }
        s.points.push_back(value);
        break;
      }
      case kOutputFile:
        if (value.empty()) return usage_error("-o needs a file name");
        s.output_path = value;
        break;
      case kThreads: {
        double n = 0;
        if (!parse_number(value, n) || n < 1 || n > 1024 ||
            n != static_cast<unsigned>(n)) {
          return usage_error("--threads needs a whole number from 1 to 1024");
        }
        s.threads = static_cast<unsigned>(n);
        break;
      }
      default:
        return usage_error("unknown option " + option_name(code));
    }
  }
  // Coordinate reference systems by EPSG code: the columns are the CRSs'
  // own, the transformation the library's choice unless one is given.
  if (!s.source_crs.empty() || !s.target_crs.empty()) {
    if (s.source_crs.empty() || s.target_crs.empty()) {
      return usage_error("--source-crs and --target-crs go together");
    }
    if (s.from || s.to || helmert_given || params) {
      return usage_error(
          "give --source-crs/--target-crs or --from/--to/--helmert/--params, "
          "not both");
    }
    if (s.reverse) {
      return usage_error(
          "--reverse does not go with --source-crs/--target-crs (swap them)");
    }
    if (form_given) {
      return usage_error(
          "--input and --output do not go with --source-crs/--target-crs: "
          "the columns are the CRSs' own");
    }
    if (!s.points.empty() && !s.files.empty()) {
      return usage_error("give --point or files, not both");
    }
    std::string error;
    s.crs = CrsRows::create(s.source_crs, s.target_crs, s.transformation,
                            s.always_xy, s.strict_area, s.checked, error);
    if (!s.crs) return usage_error(error);
    if (s.threads == 0) s.threads = tessaloc_cores();
    return Parsed::kRun;
  }
  if (s.always_xy) {
    return usage_error("--always-xy needs --source-crs and --target-crs");
  }
  // EPSG transformation by code in place of the ellipsoids and parameters.
  if (!s.transformation.empty()) {
    if (s.from || s.to || helmert_given || params) {
      return usage_error(
          "give --transformation or --from/--to/--helmert/--params, not both");
    }
    std::string error;
    s.epsg = choose_transformation(s.transformation, s.reverse, error);
    if (!s.epsg) return usage_error(error);
    s.shift = s.epsg->shift;  // --reverse converts by its exact inverse
  } else if (s.strict_area) {
    return usage_error("--strict-area needs --transformation or --source-crs");
  }
  if (params) {
    if (helmert_given)
      return usage_error("give --helmert or --params, not both");
    s.seven = params->shift;
    if (!s.from) s.from = params->from;
    if (!s.to) s.to = params->to;
  }
  if (!s.epsg) {
    if (!s.from || !s.to) return usage_error("both ellipsoids are needed");
    if (!s.seven) return usage_error("the seven parameters are needed");
    // With --reverse, as for a code, the shift's exact inverse: from the
    // --to datum to the --from datum.
    s.shift = with_ellipsoids(*s.seven, *s.from, *s.to);
  }
  // The library's rule for a shift (the readers take no value it refuses).
  if (const int fault = tessaloc_shift_check(&s.shift); fault != 0) {
    return usage_error(tessaloc_status_text(fault));
  }
  if (!s.input) return usage_error("--input geo or --input grid is needed");
  if (!s.points.empty() && !s.files.empty()) {
    return usage_error("give --point or files, not both");
  }
  if (s.threads == 0) s.threads = tessaloc_cores();
  return Parsed::kRun;
}

// Closes standard output after --help, --version or the listing; a failed
// write or close is exit status 3.
int close_and_report() {
  std::string error;
  if (!close_standard_output(error)) {
    std::fprintf(stderr, "tessaloc: %s\n", error.c_str());
    return kExitIoFailure;
  }
  return kExitConverted;
}

int print_and_close(bool help) {
  errno = 0;
  if (help) {
    print_help(stdout);
  } else {
    std::printf("tessaloc %s\n", TESSALOC_VERSION);
  }
  return close_and_report();
}

// Opens every input, and refuses an output that is one of them, before
// anything is read or written: a usage error leaves no output.
bool open_inputs(const Settings& s, std::vector<Input>& inputs) {
  if (!s.points.empty()) {
    Input points;
    points.name = "--point";
    for (const std::string& p : s.points) points.text += p + "\n";
    inputs.push_back(std::move(points));
  }
  std::vector<std::string> files = s.files;
  if (s.points.empty() && files.empty()) files.push_back("-");
  bool ok = true;
  for (const std::string& name : files) {
    Input in;
    if (name == "-") {
      in.name = "stdin";
      in.fd = STDIN_FILENO;
      in.closed = standard_descriptor_was_closed(STDIN_FILENO);
    } else {
      in.name = name;
      in.fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (in.fd < 0) {
        std::fprintf(stderr, "tessaloc: %s: %s\n", name.c_str(),
                     std::strerror(errno));
        ok = false;
      }
    }
    inputs.push_back(std::move(in));
  }
  FileIdentity output;
  if (!ok || !Output::existing_regular_file(s.output_path, output)) return ok;
  auto refuse = [&](const std::string& input) {
    std::fprintf(stderr, "tessaloc: %s: input file is output file%s\n",
                 input.c_str(),
                 s.output_path.empty() ? " (standard output)" : "");
    return false;
  };
  for (const Input& in : inputs) {
    FileIdentity identity;
    if (in.fd >= 0 && !in.closed && regular_file_identity(in.fd, identity) &&
        identity == output) {
      return refuse(in.name);
    }
  }
  struct stat info {};
  if (!s.params_path.empty() && stat(s.params_path.c_str(), &info) == 0 &&
      FileIdentity{info.st_dev, info.st_ino} == output) {
    return refuse(s.params_path);
  }
  return true;
}

int convert(const Settings& s, std::vector<Input>& inputs) {
  Output output;
  std::string error;
  if (!output.open(s.output_path, error)) {
    std::fprintf(stderr, "tessaloc: %s\n", error.c_str());
    return kExitIoFailure;
  }
  std::FILE* out = output.stream();
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  std::optional<AreaCheck> area;  // of an EPSG transformation
  if (s.epsg) area.emplace(*s.epsg->row, s.strict_area);
  const RowConverter converter =
      s.crs ? RowConverter(*s.crs, s.comments)
            : RowConverter(s.shift, *s.input, s.output, s.checked,
                           area ? &*area : nullptr, s.comments, s.reverse);
  const RunTotals totals = convert_inputs(
      inputs, converter, out, s.threads,
      !standard_descriptor_was_closed(STDERR_FILENO) && isatty(STDERR_FILENO));
  if (area && totals.io_error.empty()) area->report(stderr, totals.rows);
  if (s.crs && totals.io_error.empty()) s.crs->report(stderr, totals.rows);
  if (!totals.io_error.empty()) {
    output.discard();
    std::fprintf(stderr, "tessaloc: %s%s\n", totals.io_error.c_str(),
                 s.output_path.empty() ? "" : "; no output file written");
    return kExitIoFailure;
  }
  if (!output.commit(error)) {
    std::fprintf(stderr, "tessaloc: %s\n", error.c_str());
    return kExitIoFailure;
  }
  if (totals.failed > 0) {
    std::fprintf(stderr, "tessaloc: %llu of %llu points failed\n",
                 static_cast<unsigned long long>(totals.failed),
                 static_cast<unsigned long long>(totals.rows));
    return kExitSomeRowsFailed;
  }
  return kExitConverted;
}

int run(int argc, char** argv) {
  make_standard_descriptors_valid();
  if (int listed = 0; run_listing(argc, argv, stdout, listed)) {
    return listed == kExitConverted ? close_and_report() : listed;
  }
  Settings s;
  switch (parse_arguments(argc, argv, s)) {
    case Parsed::kHelp:
      return print_and_close(true);
    case Parsed::kVersion:
      return print_and_close(false);
    case Parsed::kUsage:
      return kExitUsage;
    case Parsed::kRun:
      break;
  }
  std::vector<Input> inputs;
  const int status = open_inputs(s, inputs) ? convert(s, inputs) : kExitUsage;
  for (Input& in : inputs) {
    if (in.fd > STDERR_FILENO) close(in.fd);
  }
  return status;
}

}  // namespace
}  // namespace tessaloc_tool

int main(int argc, char** argv) {
  // Out of memory, or a call the library refuses: reported, exit status 3,
  // and the output file (whose destructor runs during unwinding) is not
  // left behind.
  try {
    return tessaloc_tool::run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("tessaloc: out of memory\n", stderr);
    return tessaloc_tool::kExitIoFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaloc: %s\n", e.what());
    return tessaloc_tool::kExitIoFailure;
  }
}
