// tessaloc - converts files of points between two datums with libTessaloc.
//
// Exit status: 0 every row converted, 1 some rows failed (all rows are
// still written), 2 usage error (nothing read, nothing written), 3 reading
// or writing failed or the run stopped (with -o, no output file is left).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datums.hpp"
#include "output.hpp"
#include "rows.hpp"
#include "pipeline.hpp"
#include "transformations.hpp"

namespace tessaloc_tool {
namespace {

constexpr int kExitConverted = 0;
constexpr int kExitSomeRowsFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitIoFailure = 3;

const char kUsage[] =
    "Usage: tessaloc --from ELLIPSOID --to ELLIPSOID\n"
    "                (--helmert tx,ty,tz,rx,ry,rz,ppm | --params FILE)\n"
    "                --input geo|grid [--output geo|grid|dms|all]\n"
    "                [--point P]... [-o FILE] [--threads N] [--unchecked]\n"
    "                [FILE]...\n"
    "       tessaloc --transformation EPSG:CODE [--reverse] [--strict-area]\n"
    "                --input geo|grid [--output ...] [--point P]... [FILE]...\n"
    "       tessaloc --list-transformations [WORD]...\n";

void print_help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "Moves points from one datum to another with libTessaloc: a seven-\n"
      "parameter (Helmert) shift through geocentric coordinates, with grid\n"
      "positions on 6-degree Transverse Mercator zones (k0 0.9996, false\n"
      "easting 500000 m, false northing 10000000 m in both hemispheres).\n"
      "\n"
      "Datums\n"
      "  --from E, --to E   source and target ellipsoid: a name below, or\n"
      "                     'a,1/f' (semi-major axis in metres, inverse\n"
      "                     flattening), e.g. --to 6378137,298.257222101\n"
      "  --helmert tx,ty,tz,rx,ry,rz,ppm\n"
      "                     translations in metres, rotations in arc-seconds\n"
      "                     (coordinate frame, EPSG method 9607), scale "
      "change\n"
      "                     in parts per million\n"
      "  --params FILE      the seven parameters from a file of 'key = value'\n"
      "                     lines: tx ty tz (m), rx ry rz (arc-seconds), ppm,\n"
      "                     all required; optional 'from = E' and 'to = E'\n"
      "                     (--from and --to override them) and 'convention =\n"
      "                     coordinate-frame' (default) or 'position-vector'\n"
      "                     (EPSG 9606, rotations of opposite sign); '#' "
      "starts\n"
      "                     a comment. See examples/*.params.\n"
      "\n",
      stdout);
  std::printf(
      "EPSG transformations, from the EPSG Geodetic Parameter Dataset %s,\n"
      "(c) IOGP, used under its terms of use (epsg.org/terms-of-use.html);\n"
      "see docs/epsg.md\n",
      epsg_version().c_str());
  std::fputs(
      "  --transformation EPSG:CODE\n"
      "                     both ellipsoids and the seven parameters of an\n"
      "                     EPSG geocentric-translation (9603), position-\n"
      "                     vector (9606) or coordinate-frame (9607)\n"
      "                     transformation, in place of --from, --to and\n"
      "                     --helmert/--params\n"
      "  --reverse          the other direction: ellipsoids swapped and the\n"
      "                     seven parameters negated (EPSG's reverse; exact\n"
      "                     for translations alone, otherwise within the\n"
      "                     figures of docs/epsg.md)\n"
      "  --strict-area      points outside the transformation's area of use\n"
      "                     become error rows (otherwise standard error says\n"
      "                     once how many lay outside)\n"
      "  --list-transformations [WORD]...\n"
      "                     print code,name,method,accuracy,area of every\n"
      "                     transformation whose name or area holds all the\n"
      "                     words (case ignored), and exit\n"
      "\n"
      "Ellipsoids\n",
      stdout);
  for (const NamedEllipsoid* e = kEllipsoids; e->name; ++e) {
    std::printf("  %-18s a %.4f m, 1/f %.9f\n  %18s %s\n", e->name,
                e->ellipsoid.a, e->ellipsoid.rf, "", e->source);
  }
  std::fputs(
      "\n"
      "Input, one point a line (ended by LF, CR LF or CR), fields separated\n"
      "by commas, tabs or spaces; '#' starts a comment; a first line of\n"
      "words, no more than a row has, is a header and skipped\n"
      "  --input geo        longitude latitude [height]: decimal degrees\n"
      "                     east and north (negative west and south), height\n"
      "                     in metres above the source ellipsoid (default 0)\n"
      "  --input grid       easting northing zone [height]: metres, metres,\n"
      "                     zone number, metres\n"
      "  --point P          convert the point P (same fields, commas) and "
      "read\n"
      "                     no files; may be repeated\n"
      "  FILE...            files to read in turn; '-' or none: standard "
      "input\n"
      "  A coordinate or zone of 0 counts as not given, as in the library: a\n"
      "  point on the equator or the prime meridian needs --input grid.\n"
      "\n"
      "Bounds: a point outside them, or whose result is not finite or has a\n"
      "latitude outside -90..90, gives an error row instead of a result\n"
      "  zone 1..76, easting 0..1000000 m, northing 0..20000000 m,\n"
      "  longitude -180..360, latitude -90..90 (degrees)\n"
      "  --unchecked        pass every point to the library as it is (results\n"
      "                     that are not finite still give error rows)\n"
      "\n"
      "Output, CSV with a header row, one row per input point, in order\n"
      "  --output geo       longitude,latitude,height\n"
      "  --output grid      easting,northing,zone,height\n"
      "  --output dms       lon_deg,lon_min,lon_sec,lat_deg,lat_min,lat_sec,\n"
      "                     height (degrees are the whole degree below the\n"
      "                     angle: -37.5 is -38 deg 30 min 0 sec)\n"
      "  --output all       easting,northing,zone,longitude,latitude,\n"
      "                     lon_deg,...,lat_sec,height (default)\n"
      "  every row ends with an 'error' field: empty, or why the point\n"
      "  failed (its results are then empty).\n"
      "  Decimals: metres 4, degrees 9, seconds 6 (cut, not rounded): all\n"
      "  under 0.1 mm. Longitudes lie in [-90, 270], zones in 16 to 76.\n"
      "  -o FILE            write to FILE (default: standard output). A file\n"
      "                     is replaced complete or not at all and keeps its\n"
      "                     permissions; a symbolic link is followed; a FIFO\n"
      "                     or device is written in place. An output that is\n"
      "                     also an input is refused.\n"
      "\n"
      "Other\n"
      "  --threads N        converting threads (default and most: the\n"
      "                     processors the command may run on)\n"
      "  --help, --version\n"
      "\n"
      "Exit status: 0 all rows converted, 1 some rows failed (each named on\n"
      "standard error with file and line), 2 usage error (nothing read or\n"
      "written), 3 reading or writing failed (with -o, no file is written).\n"
      "\n"
      "Example (AGD66 AMG zone 55 to GDA94, EPSG:15979):\n"
      "  tessaloc --transformation EPSG:15979 --input grid --output grid \\\n"
      "           --point 273628.679,5796305.617,55,11.949\n"
      "  (the same with --params examples/agd66-to-gda94.params)\n",
      stdout);
}

struct Settings {
  std::optional<Ellipsoid> from, to;
  std::optional<Shift> shift;
  std::optional<InputForm> input;
  OutputForm output = OutputForm::kAll;
  unsigned threads = 0;
  bool checked = true;
  std::vector<std::string> points, files;
  std::string output_path, params_path;
  // EPSG transformation by code (transformations.hpp).
  std::string transformation;
  bool reverse = false, strict_area = false;
  std::optional<ChosenTransformation> epsg;
};

enum class Parsed { kRun, kHelp, kVersion, kUsage };

Parsed usage_error(const std::string& message) {
  std::fprintf(stderr, "tessaloc: %s\n%sTry 'tessaloc --help'.\n",
               message.c_str(), kUsage);
  return Parsed::kUsage;
}

Parsed parse_arguments(int argc, char** argv, Settings& s) {
  std::optional<ParameterFile> params;
  bool helmert_given = false, only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (only_files || option == "-" || option.empty() || option[0] != '-') {
      s.files.push_back(option);
      continue;
    }
    if (option == "--") {
      only_files = true;
      continue;
    }
    if (option == "--help" || option == "-h") return Parsed::kHelp;
    if (option == "--version") return Parsed::kVersion;
    // Every other option: its name, and whether a value follows (as the
    // next argument, or after '=' for the long ones).
    static const struct {
      const char* name;
      bool takes_value;
    } kOptions[] = {{"--from", true},        {"--to", true},
                    {"--helmert", true},     {"--params", true},
                    {"--input", true},       {"--output", true},
                    {"--point", true},       {"-o", true},
                    {"--threads", true},     {"--transformation", true},
                    {"--unchecked", false},  {"--reverse", false},
                    {"--strict-area", false}};
    const std::size_t equals = option.find('=');
    const std::string name = option.substr(0, equals);
    const auto known =
        std::find_if(std::begin(kOptions), std::end(kOptions),
                     [&](const auto& o) { return name == o.name; });
    if (known == std::end(kOptions)) {
      return usage_error("unknown option " + name);
    }
    std::string value;
    if (!known->takes_value) {
      if (equals != std::string::npos) {
        return usage_error(name + " takes no value");
      }
    } else if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return usage_error(option + " needs a value");
    }
    if (option == "--unchecked") {
      s.checked = false;
    } else if (option == "--reverse") {
      s.reverse = true;
    } else if (option == "--strict-area") {
      s.strict_area = true;
    } else if (option == "--transformation") {
      s.transformation = value;
    } else if (option == "--from" || option == "--to") {
      std::optional<Ellipsoid> e = parse_ellipsoid(value);
      if (!e) return usage_error("unknown ellipsoid '" + value + "'");
      (option == "--from" ? s.from : s.to) = e;
    } else if (option == "--helmert") {
      s.shift = parse_shift(value);
      if (!s.shift) {
        return usage_error("--helmert needs seven numbers separated by commas");
      }
      helmert_given = true;
    } else if (option == "--params") {
      std::string error;
      params = read_parameter_file(value, error);
      if (!params) return usage_error(error);
      s.params_path = value;
    } else if (option == "--input") {
      if (value == "geo") {
        s.input = InputForm::kGeographic;
      } else if (value == "grid") {
        s.input = InputForm::kGrid;
      } else {
        return usage_error("--input must be geo or grid");
      }
    } else if (option == "--output") {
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
      if (!known) return usage_error("--output must be geo, grid, dms or all");
    } else if (option == "--point") {
      if (line_content(value).empty()) {
        return usage_error("--point '" + value + "' holds no point");
      }
      // A line end inside it (an LF, or a CR but at its end) would make it
      // two lines.
      const std::size_t cr = value.find('\r');
      if (value.find('\n') != std::string::npos ||
          (cr != std::string::npos && cr + 1 != value.size())) {
        return usage_error("--point holds one point, on one line");
      }
      s.points.push_back(value);
    } else if (option == "-o") {
      if (value.empty()) return usage_error("-o needs a file name");
      s.output_path = value;
    } else if (option == "--threads") {
      double n = 0;
      if (!parse_number(value, n) || n < 1 || n > 1024 ||
          n != static_cast<unsigned>(n)) {
        return usage_error("--threads needs a whole number from 1 to 1024");
      }
      s.threads = static_cast<unsigned>(n);
    } else {
      return usage_error("unknown option " + option);
    }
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
    s.from = s.epsg->from;
    s.to = s.epsg->to;
    s.shift = s.epsg->shift;
  } else if (s.strict_area) {
    return usage_error("--strict-area needs --transformation");
  }
  if (params) {
    if (helmert_given)
      return usage_error("give --helmert or --params, not both");
    s.shift = params->shift;
    if (!s.from) s.from = params->from;
    if (!s.to) s.to = params->to;
  }
  if (!s.from || !s.to) return usage_error("both ellipsoids are needed");
  if (!s.shift) return usage_error("the seven parameters are needed");
  if (s.reverse && !s.epsg) {  // the reverse of explicit parameters
    std::swap(s.from, s.to);
    s.shift = reverse_shift(*s.shift);
  }
  if (!s.input) return usage_error("--input geo or --input grid is needed");
  if (!s.points.empty() && !s.files.empty()) {
    return usage_error("give --point or files, not both");
  }
  if (s.threads == 0) s.threads = available_processors();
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
    print_help();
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
  const RowConverter converter(*s.from, *s.to, *s.shift, *s.input, s.output,
                               s.checked, area ? &*area : nullptr);
  const RunTotals totals = convert_inputs(
      inputs, converter, out, s.threads,
      !standard_descriptor_was_closed(STDERR_FILENO) && isatty(STDERR_FILENO));
  if (area && totals.io_error.empty()) area->report(stderr, totals.rows);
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
  // Out of memory: reported, and the output file (whose destructor runs
  // during unwinding) is not left behind.
  try {
    return tessaloc_tool::run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("tessaloc: out of memory\n", stderr);
    return 3;
  }
}
