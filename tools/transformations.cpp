// transformations.cpp - the EPSG transformation table compiled into the
// command, its look-up, listing and area-of-use check.
#include "transformations.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tessaloc_tool {

// The bytes of data/epsg-transformations.csv (generated at build time by
// embed_epsg_table.cmake), followed by a zero byte.
extern const unsigned char kEpsgTableCsv[];
extern const std::size_t kEpsgTableCsvSize;

namespace {

// The columns of the table, in order (docs/epsg.md).
const char kTableHeader[] =
    "code,status,reason,name,method,source_crs,source_crs_name,target_crs,"
    "target_crs_name,src_a,src_rf,dst_a,dst_rf,tx,ty,tz,rx,ry,rz,scale,"
    "accuracy,area_name,west,south,east,north,epsg_version";
constexpr std::size_t kColumns = 27;
enum Column : std::size_t {
  kCode,
  kStatus,
  kReason,
  kName,
  kMethod,
  kSourceCrs,
  kSourceCrsName,
  kTargetCrs,
  kTargetCrsName,
  kSrcA,
  kSrcRf,
  kDstA,
  kDstRf,
  kTx,
  kTy,
  kTz,
  kRx,
  kRy,
  kRz,
  kScale,
  kAccuracy,
  kAreaName,
  kWest,
  kSouth,
  kEast,
  kNorth,
  kEpsgVersion
};

// Splits one RFC 4180 record off the front of text into fields. Returns
// false on a record that ends inside a quoted field.
bool read_record(std::string_view& text, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  std::size_t i = 0;
  bool quoted = false;
  for (;;) {
    if (i == text.size()) {
      if (quoted) return false;
      fields.push_back(field);
      text.remove_prefix(i);
      return true;
    }
    const char c = text[i++];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i < text.size() && text[i] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c == '\n') {
      fields.push_back(field);
      text.remove_prefix(i);
      return true;
    } else {
      field += c;
    }
  }
}

bool read_int(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty();
}

// An RFC 4180 field: quoted when it holds a comma, a quote or a line break.
void append_csv_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

struct Table {
  std::vector<EpsgTransformation> rows;
  std::string version;
};

const Table& table() {
  static const Table compiled = [] {
    Table t;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(kEpsgTableCsv),
                                kEpsgTableCsvSize);
    if (!read_epsg_table(text, t.rows, t.version, error)) {
      std::fprintf(stderr, "tessaloc: built-in EPSG table: %s\n",
                   error.c_str());
      std::exit(3);
    }
    return t;
  }();
  return compiled;
}

std::string describe(const EpsgTransformation& row) {
  return "EPSG:" + std::to_string(row.code) + " (" + row.name + ")";
}

}  // namespace

void AreaOfUse::centre(double& longitude, double& latitude) const {
  const double east_across = east < west ? east + 360 : east;
  longitude = (west + east_across) / 2;
  if (longitude > 180) longitude -= 360;
  latitude = (south + north) / 2;
  if (longitude == 0) longitude = 1e-7;
  if (latitude == 0) latitude = 1e-7;
}

bool AreaOfUse::contains(double longitude, double latitude) const {
  if (!(latitude >= south && latitude <= north)) return false;
  double l = std::fmod(longitude, 360.0);  // exact, in (-360, 360)
  if (l > 180) l -= 360;
  if (l < -180) l += 360;
  auto inside = [this](double lon) {
    return west <= east ? lon >= west && lon <= east
                        : lon >= west || lon <= east;
  };
  // -180 and 180 are one meridian.
  return inside(l) || (l == -180 && inside(180)) || (l == 180 && inside(-180));
}

bool read_epsg_table(std::string_view csv,
                     std::vector<EpsgTransformation>& rows,
                     std::string& version, std::string& error) {
  rows.clear();
  version.clear();
  std::vector<std::string> f;
  if (!read_record(csv, f) || f.size() != kColumns) {
    error = "line 1: not the table's header";
    return false;
  }
  {
    std::string header;
    for (std::size_t i = 0; i < f.size(); ++i) {
      header += (i ? "," : "") + f[i];
    }
    if (header != kTableHeader) {
      error = "line 1: not the table's header";
      return false;
    }
  }
  for (int line = 2; !csv.empty(); ++line) {
    const std::string where = "line " + std::to_string(line) + ": ";
    if (!read_record(csv, f) || f.size() != kColumns) {
      error = where + "expected " + std::to_string(kColumns) + " fields";
      return false;
    }
    EpsgTransformation r;
    if (!read_int(f[kCode], r.code) ||
        (!rows.empty() && r.code <= rows.back().code)) {
      error = where + "code missing or out of order";
      return false;
    }
    if (f[kStatus] == "supported") {
      r.status = EpsgStatus::kSupported;
    } else if (f[kStatus] == "deprecated") {
      r.status = EpsgStatus::kDeprecated;
    } else if (f[kStatus] == "unsupported") {
      r.status = EpsgStatus::kUnsupported;
    } else {
      error = where + "unknown status '" + f[kStatus] + "'";
      return false;
    }
    r.reason = f[kReason];
    r.name = f[kName];
    if (!f[kMethod].empty() && !read_int(f[kMethod], r.method)) {
      error = where + "method is not a code";
      return false;
    }
    if (version.empty()) version = f[kEpsgVersion];
    if (f[kEpsgVersion] != version) {
      error = where + "a second EPSG version";
      return false;
    }
    if (r.status == EpsgStatus::kSupported) {
      // The same reader as --from a,rf and --helmert: the same bits.
      double* const numbers[] = {&r.from.a,     &r.from.rf,   &r.to.a,
                                 &r.to.rf,      &r.shift.tx,  &r.shift.ty,
                                 &r.shift.tz,   &r.shift.rx,  &r.shift.ry,
                                 &r.shift.rz,   &r.shift.ppm, &r.area.west,
                                 &r.area.south, &r.area.east, &r.area.north};
      const Column columns[] = {kSrcA,  kSrcRf, kDstA,  kDstRf, kTx,
                                kTy,    kTz,    kRx,    kRy,    kRz,
                                kScale, kWest,  kSouth, kEast,  kNorth};
      for (std::size_t i = 0; i < std::size(columns); ++i) {
        if (!parse_number(f[columns[i]], *numbers[i])) {
          error = where + "column " + std::to_string(columns[i] + 1) +
                  " is not a finite number";
          return false;
        }
      }
      if (!read_int(f[kSourceCrs], r.source_crs) ||
          !read_int(f[kTargetCrs], r.target_crs) ||
          (r.method != kGeocentricTranslations && r.method != kPositionVector &&
           r.method != kCoordinateFrame)) {
        error = where + "CRS or method missing";
        return false;
      }
      r.source_crs_name = f[kSourceCrsName];
      r.target_crs_name = f[kTargetCrsName];
      r.accuracy = f[kAccuracy];
      r.area.name = f[kAreaName];
    }
    rows.push_back(std::move(r));
  }
  if (rows.empty()) {
    error = "no rows";
    return false;
  }
  return true;
}

const std::vector<EpsgTransformation>& epsg_transformations() {
  return table().rows;
}

const std::string& epsg_version() { return table().version; }

const EpsgTransformation* find_epsg_transformation(int code) {
  const std::vector<EpsgTransformation>& rows = table().rows;
  std::size_t low = 0, high = rows.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (rows[mid].code < code) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < rows.size() && rows[low].code == code ? &rows[low] : nullptr;
}

std::optional<int> parse_epsg_code(std::string_view text) {
  if (text.size() > 5 && lower_ascii(text.substr(0, 5)) == "epsg:") {
    text.remove_prefix(5);
  }
  int code = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, code);
  if (error != std::errc() || stop != end || text.empty() || code <= 0) {
    return {};
  }
  return code;
}

Shift reverse_shift(const Shift& s) {
  // 0 - x rather than -x: a zero stays +0, as a user would type it.
  return Shift{0.0 - s.tx, 0.0 - s.ty, 0.0 - s.tz, 0.0 - s.rx,
               0.0 - s.ry, 0.0 - s.rz, 0.0 - s.ppm};
}

std::optional<ChosenTransformation> choose_transformation(std::string_view text,
                                                          bool reverse,
                                                          std::string& error) {
  const std::optional<int> code = parse_epsg_code(text);
  if (!code) {
    error = "--transformation needs an EPSG code, e.g. EPSG:15979";
    return {};
  }
  const EpsgTransformation* row = find_epsg_transformation(*code);
  if (!row) {
    error = "EPSG:" + std::to_string(*code) +
            " is unknown: no EPSG transformation has this code (EPSG "
            "dataset " +
            epsg_version() + ")";
    return {};
  }
  if (row->status == EpsgStatus::kDeprecated) {
    error = describe(*row) + " is deprecated (" + row->reason + ")";
    return {};
  }
  if (row->status == EpsgStatus::kUnsupported) {
    error = describe(*row) + " is unsupported (" + row->reason + ")";
    return {};
  }
  ChosenTransformation chosen;
  chosen.row = row;
  chosen.reversed = reverse;
  chosen.from = reverse ? row->to : row->from;
  chosen.to = reverse ? row->from : row->to;
  chosen.shift = reverse ? reverse_shift(row->shift) : row->shift;
  return chosen;
}

std::string list_transformations(const std::vector<std::string>& words) {
  std::vector<std::string> lower_words;
  lower_words.reserve(words.size());
  for (const std::string& w : words) lower_words.push_back(lower_ascii(w));
  std::string out = "code,name,method,accuracy,area\n";
  for (const EpsgTransformation& r : epsg_transformations()) {
    if (r.status != EpsgStatus::kSupported) continue;
    const std::string name = lower_ascii(r.name);
    const std::string area = lower_ascii(r.area.name);
    bool all = true;
    for (const std::string& w : lower_words) {
      if (name.find(w) == std::string::npos &&
          area.find(w) == std::string::npos) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    out += std::to_string(r.code);
    out += ',';
    append_csv_field(out, r.name);
    out += ',';
    out += std::to_string(r.method);
    out += ',';
    out += r.accuracy;
    out += ',';
    append_csv_field(out, r.area.name);
    out += '\n';
  }
  return out;
}

bool run_listing(int argc, char** argv, std::FILE* out, int& status) {
  int option = 0;
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--list-transformations") == 0) {
      option = i;
      break;
    }
  }
  if (option == 0) return false;
  std::vector<std::string> words;
  bool only_words = false;
  for (int i = 1; i < argc; ++i) {
    if (i == option) continue;
    if (!only_words && std::strcmp(argv[i], "--") == 0) {
      only_words = true;
      continue;
    }
    if (!only_words && argv[i][0] == '-') {
      std::fprintf(stderr,
                   "tessaloc: --list-transformations takes words only, no "
                   "option such as %s\n"
                   "Usage: tessaloc --list-transformations [WORD]...\n",
                   argv[i]);
      status = 2;
      return true;
    }
    words.emplace_back(argv[i]);
  }
  const std::string listing = list_transformations(words);
  if (std::fwrite(listing.data(), 1, listing.size(), out) != listing.size() ||
      std::fflush(out) != 0) {
    std::fprintf(stderr, "tessaloc: writing the listing failed: %s\n",
                 std::strerror(errno));
    status = 3;
    return true;
  }
  status = 0;
  return true;
}

AreaCheck::AreaCheck(const EpsgTransformation& row, bool strict)
    : area_(row.area),
      code_(row.code),
      strict_(strict),
      reason_("outside the area of use of EPSG:" + std::to_string(row.code)) {}

bool AreaCheck::admits(double longitude, double latitude) const {
  if (area_.contains(longitude, latitude)) return true;
  outside_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void AreaCheck::report(std::FILE* err, std::uint64_t rows) const {
  const std::uint64_t n = outside();
  if (n == 0) return;
  std::fprintf(err,
               "tessaloc: %llu of %llu points lay outside the area of use of "
               "EPSG:%d (%s: longitude %g to %g, latitude %g to %g)%s\n",
               static_cast<unsigned long long>(n),
               static_cast<unsigned long long>(rows), code_, area_.name.c_str(),
               area_.west, area_.east, area_.south, area_.north,
               strict_ ? "; with --strict-area they are error rows" : "");
}

}  // namespace tessaloc_tool
