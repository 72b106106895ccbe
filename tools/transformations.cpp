// transformations.cpp - EPSG transformations by code: look-up, listing and
// the area-of-use message, over the library's table.
#include "transformations.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "crs_rows.hpp"

namespace tessaloc_tool {

namespace {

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

// Changes only the bytes A to Z, whatever the locale; bytes of multi-byte characters pass through
// untouched.
std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string describe(const tessaloc_epsg_transformation& row) {
  return "EPSG:" + std::to_string(row.code) + " (" + row.name + ")";
}

}  // namespace

// Takes a bare number or one after "epsg:" in any mix of case, so "15979" and "Epsg:15979" both
// give 15979. "EPSG:" alone is not longer than the prefix, keeps it and then fails as a number.
std::optional<int> parse_epsg_code(std::string_view text) {
  if (text.size() > 5 && lower_ascii(text.substr(0, 5)) == "epsg:") {
    text.remove_prefix(5);
  }
  int code = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, code);
  // from_chars stops at the first byte that is no digit, so stop != end turns away "15979x"; a
  // value too large for int comes back as an error. It does read a minus sign, which is why code
  // <= 0 is tested too.
  if (error != std::errc() || stop != end || text.empty() || code <= 0) {
    return {};
  }
  return code;
}

// On an empty result error says why; on success error is left as it was.
std::optional<ChosenTransformation> choose_transformation(std::string_view text,
                                                          bool reverse,
                                                          std::string& error) {
  const std::optional<int> code = parse_epsg_code(text);
  if (!code) {
    error = "--transformation needs an EPSG code, e.g. EPSG:15979";
    return {};
  }
  const tessaloc_epsg_transformation* row = tessaloc_epsg_find(*code);
  if (!row) {
    error = "EPSG:" + std::to_string(*code) +
            " is unknown: no EPSG transformation has this code (EPSG "
            "dataset " +
            tessaloc_epsg_version() + ")";
    return {};
  }
  // Tested before the general status check below, which would otherwise call a deprecated row
  // unsupported.
  if (row->status == TESSALOC_EPSG_DEPRECATED) {
    error = describe(*row) + " is deprecated (" + row->reason + ")";
    return {};
  }
  if (row->status != TESSALOC_EPSG_SUPPORTED) {
    error = describe(*row) + " is unsupported (" + row->reason + ")";
    return {};
  }
  ChosenTransformation chosen;
  chosen.row = row;
  chosen.reversed = reverse;
  // Taken from the row as it stands even when reverse is set: the direction is carried by reversed
  // alone.
  chosen.shift = row->shift;
  return chosen;
}

// The pointers borrow the strings' own storage: words must outlive the result and stay unchanged
// while it is used.
std::vector<const char*> word_pointers(const std::vector<std::string>& words) {
  std::vector<const char*> pointers;
  pointers.reserve(words.size());
  for (const std::string& w : words) pointers.push_back(w.c_str());
  return pointers;
}

std::string list_transformations(const std::vector<std::string>& words) {
  const std::vector<const char*> word = word_pointers(words);
  std::string out = "code,name,method,accuracy,area\n";
  const std::size_t count = tessaloc_epsg_count();
  for (std::size_t i = 0; i < count; ++i) {
    const tessaloc_epsg_transformation& r = *tessaloc_epsg_at(i);
    // The same status choose_transformation insists on, so no code listed here is refused there
    // for its status.
    if (r.status != TESSALOC_EPSG_SUPPORTED) continue;
    if (!tessaloc_epsg_matches(&r, word.data(), nullptr, word.size())) continue;
    out += std::to_string(r.code);
    out += ',';
    append_csv_field(out, r.name);
    out += ',';
    out += std::to_string(r.method);
    out += ',';
    // Written without quoting, so the columns hold only while this text has no comma, quote or
    // line break.
    out += r.accuracy_text;
    out += ',';
    append_csv_field(out, r.area_name);
    out += '\n';
  }
  return out;
}

// False means no listing was asked for, with status and out untouched. True means the run is dealt
// with and status is set: 0 when listed, 2 for a wrong argument, 3 when writing failed.
bool run_listing(int argc, char** argv, std::FILE* out, int& status) {
  int option = 0;
  bool crs = false;  // --list-crs
  // The search ends at "--", after which "--list-crs" is just a word. The first listing option
  // wins; a second one is refused below like any other option.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    crs = std::strcmp(argv[i], "--list-crs") == 0;
    if (crs || std::strcmp(argv[i], "--list-transformations") == 0) {
      option = i;
      break;
    }
  }
  if (option == 0) return false;
  const char* name = argv[option];
  std::vector<std::string> words;
  bool only_words = false;
  // Starts again from the first argument, so words before the option count as well as those after
  // it.
  for (int i = 1; i < argc; ++i) {
    if (i == option) continue;
    // Only the first "--" is dropped; a later one is a word.
    if (!only_words && std::strcmp(argv[i], "--") == 0) {
      only_words = true;
      continue;
    }
    if (!only_words && argv[i][0] == '-') {
      std::fprintf(stderr,
                   "tessaloc: %s takes words only, no option such as %s\n"
                   "Usage: tessaloc %s [WORD]...\n",
                   name, argv[i], name);
      status = 2;
      return true;
    }
    words.emplace_back(argv[i]);
  }
  const std::string listing =
      crs ? list_crs(words) : list_transformations(words);
  // The flush brings out a failure of buffered output here, while status can still report it.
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

AreaCheck::AreaCheck(const tessaloc_epsg_transformation& row, bool strict)
    : row_(row),
      strict_(strict),
      reason_(std::string(tessaloc_status_text(TESSALOC_STATUS_OUTSIDE_AREA)) +
              " of EPSG:" + std::to_string(row.code)) {}

// Silent when no point lay outside; strict_ changes only the end of the message.
void AreaCheck::report(std::FILE* err, std::uint64_t rows) const {
  const std::uint64_t n = outside();
  if (n == 0) return;
  const tessaloc_area& a = row_.area;
  std::fprintf(
      err,
      "tessaloc: %llu of %llu points lay outside the area of use of "
      "EPSG:%d (%s: longitude %g to %g, latitude %g to %g)%s\n",
      static_cast<unsigned long long>(n), static_cast<unsigned long long>(rows),
      static_cast<int>(row_.code), row_.area_name, a.west, a.east, a.south,
      a.north, strict_ ? "; with --strict-area they are error rows" : "");
}

}  // namespace tessaloc_tool
