// rows.cpp - reading points from text, converting them, and writing rows
// of results.
//
// Numbers are read and written exactly as std::from_chars and std::to_chars
// do (numbers.hpp): locale-free and without allocation. Decimals per
// quantity are fixed so that rounding stays below 0.1 mm:
//   metres (easting, northing, height)  4 decimals   rounding <= 0.05 mm
//   decimal degrees                      9 decimals   rounding <= 0.056 mm
//   seconds of arc                       6 decimals   cut, error < 0.031 mm
#include "rows.hpp"

#include <tessaloc.h>
#include <tessaloc_array.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "crs_rows.hpp"
#include "numbers.hpp"
#include "transformations.hpp"

namespace tessaloc_tool {

namespace {

constexpr int kMetreDecimals = 4;
constexpr int kDegreeDecimals = 9;
constexpr int kSecondDecimals = 6;
constexpr int kMaxFields = 4;

// Fields of a line: split at commas when the line has one, else at tabs
// when it has one (fields trimmed of spaces), else at runs of spaces.
int split_fields(std::string_view content, std::string_view* fields,
                 int max_fields) {
  char separator = ' ';
  if (content.find(',') != std::string_view::npos) {
    separator = ',';
  } else if (content.find('\t') != std::string_view::npos) {
    separator = '\t';
  }
  int count = 0;
  std::size_t pos = 0;
  while (pos <= content.size()) {
    if (separator == ' ') {
      pos = content.find_first_not_of(' ', pos);
      if (pos == std::string_view::npos) break;
    }
    std::size_t end = content.find(separator, pos);
    if (end == std::string_view::npos) end = content.size();
    if (count == max_fields) return max_fields + 1;
    std::string_view field = content.substr(pos, end - pos);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    fields[count++] = field;
    pos = end + 1;
  }
  return count;
}

// The longest row: five numbers with decimals, five whole numbers (zone,
// degrees and minutes), two seconds of arc, twelve commas and the '\n'.
constexpr std::size_t kMaxIntegerLength = 11;  // "-2147483648"
constexpr std::size_t kMaxSecondsLength = 2 + 1 + kSecondDecimals;
constexpr std::size_t kMaxRowLength = 5 * kMaxFixedLength +
                                      5 * kMaxIntegerLength +
                                      2 * kMaxSecondsLength + 12 + 1;

// Each writer below writes one field and the comma after it at p and
// returns the end.
template <int kDecimals>
char* write_field(char* p, double value) {
  p = write_fixed<kDecimals>(p, value);
  *p = ',';
  return p + 1;
}

char* write_integer(char* p, std::int32_t value) {
  p = std::to_chars(p, p + kMaxIntegerLength, value).ptr;
  *p = ',';
  return p + 1;
}

// Degrees, minutes and seconds from the library's split (whole degree below
// the angle, minutes and seconds counted up from it). The seconds, in
// [0, 60], are cut, not rounded, so that they stay below 60 as the split
// leaves them.
char* write_dms(char* p, double angle) {
  p = write_integer(p, DD_Deg(angle));
  p = write_integer(p, DD_Min(angle));
  constexpr double kScale = 1e6;  // 10^kSecondDecimals
  double micro = std::floor(DD_Sec(angle) * kScale);
  if (!(micro >= 0)) micro = 0;
  if (micro > 59999999.0) micro = 59999999.0;
  const auto whole = static_cast<std::uint32_t>(micro);
  p = detail::write_unsigned(p, whole / 1000000);
  *p = '.';
  p += 1 + kSecondDecimals;
  detail::write_digits(p, whole % 1000000, kSecondDecimals);
  *p = ',';
  static_assert(kSecondDecimals == 6, "kScale and the digits above");
  return p + 1;
}

// The results of a point that has no reason to fail, each field followed
// by its comma: the columns in the order of the header (grid, decimal
// degrees, degrees minutes seconds, each where the form has them, and the
// height last). At most kMaxRowLength - 1 bytes.
template <OutputForm kForm>
inline char* write_results(char* p, const Results& r) {
  constexpr bool kAll = kForm == OutputForm::kAll;
  if constexpr (kAll || kForm == OutputForm::kGrid) {
    p = write_field<kMetreDecimals>(p, r.easting);
    p = write_field<kMetreDecimals>(p, r.northing);
    p = write_integer(p, r.zone);
  }
  if constexpr (kAll || kForm == OutputForm::kGeographic) {
    p = write_field<kDegreeDecimals>(p, r.longitude);
    p = write_field<kDegreeDecimals>(p, r.latitude);
  }
  if constexpr (kAll || kForm == OutputForm::kDms) {
    p = write_dms(p, r.longitude);
    p = write_dms(p, r.latitude);
  }
  return write_field<kMetreDecimals>(p, r.height);
}

// RowConverter::append_rows for rows without comments, one form out.
template <OutputForm kForm>
std::size_t append_rows_of(const ResultArrays& r, std::size_t k,
                           const std::size_t end, TextBuffer& out) {
  // Room for the longest rows, reserved for a few rows at a time.
  constexpr std::size_t kRowsAtOnce = 64;
  while (k < end) {
    const std::size_t stop = std::min(end, k + kRowsAtOnce);
    char* p = out.reserve((stop - k) * kMaxRowLength);
    for (; k < stop; ++k) {
      if (r.status[k] >= TESSALOC_STATUS_FIRST_FAILURE) {
        out.commit(p);
        return k;
      }
      const Results results{
          r.longitude[k], r.latitude[k], r.height[k], r.easting[k],
          r.northing[k],  r.zone[k],     r.status[k], 0};
      p = write_results<kForm>(p, results);
      *p++ = '\n';  // the empty error field follows the last comma
    }
    out.commit(p);
  }
  return k;
}

// The fields a point needs (its coordinates); a height may follow.
int required_fields(InputForm input) {
  return input == InputForm::kGrid ? 3 : 2;
}

// ",comment": the field as CSV writes it, quoted when it holds a comma or
// a quote (each quote doubled).
void append_comment(std::string_view comment, TextBuffer& out) {
  out.push_back(',');
  if (comment.find_first_of(",\"") == std::string_view::npos) {
    out.append(comment);
    return;
  }
  out.push_back('"');
  for (std::size_t quote; (quote = comment.find('"')) != std::string_view::npos;
       comment.remove_prefix(quote + 1)) {
    out.append(comment.substr(0, quote + 1));
    out.push_back('"');
  }
  out.append(comment);
  out.push_back('"');
}

// Where the fields of a line go: values[0], values[1], the zone, values[3].
constexpr int kZoneField = 2;  // of a grid position
constexpr int kGeographicSlots[] = {0, 1, 3};
constexpr int kGridSlots[] = {0, 1, kZoneField, 3};

// Why a field gives no point, by input form and field. Any number the
// field holds (0, infinities and NaN among them) goes to the library, which
// gives the point's status; the reader names only what it cannot pass on.
struct FieldReasons {
  const char* not_a_number;
  const char* underflow;  // a decimal other than 0 that reads as 0
};
constexpr FieldReasons kGeographicReasons[] = {
    {"longitude is not a number",
     "longitude underflows to 0 (the library reads 0 as not given)"},
    {"latitude is not a number",
     "latitude underflows to 0 (the library reads 0 as not given)"},
    {"height is not a number", nullptr}};
constexpr FieldReasons kGridReasons[] = {
    {"easting is not a number",
     "easting underflows to 0 (the library reads 0 as not given)"},
    {"northing is not a number",
     "northing underflows to 0 (the library reads 0 as not given)"},
    {"zone is not a whole number", nullptr},
    {"height is not a number", nullptr}};
// The longest reason above or of the library for a point (with " of
// EPSG:" and a code for the area of use), and of a CRS run's (the zone's
// "more than 3.5 degrees from ...", 65 bytes): a bound on failed rows.
constexpr std::size_t kMaxReasonLength = 72;

bool parse_zone(std::string_view text, int& zone) {
  if (!drop_plus_sign(text)) return false;
  const char* end = text.data() + text.size();
  std::int32_t value = 0;
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return false;
  zone = value;
  return true;
}

// A zone of one to nine digits at p, as parse_zone reads it, followed by a
// character other than a digit: returns that character, or nullptr.
const char* read_plain_zone(const char* p, int& zone) {
  constexpr int kMaxDigits = 9;  // below 2^31
  const char* const first = p;
  std::int32_t value = 0;
  for (unsigned d; p - first < kMaxDigits && (d = digit_value(*p)) <= 9; ++p) {
    value = value * 10 + static_cast<std::int32_t>(d);
  }
  if (p == first || digit_value(*p) <= 9) return nullptr;
  zone = value;
  return p;
}

// The fields of a plain line in the order of the input form; see
// RowConverter::read_plain_point.
// kZeroGiven: a coordinate of 0 is a coordinate (the CRS conversions read
// it so), not one left out.
template <bool kGrid, bool kZeroGiven = false>
const char* read_plain_fields(const char* p, RowConverter::Point& point) {
  double* v = point.values;
  p = read_plain_number(p, v[0]);
  if (!p) return nullptr;
  const char separator = *p;
  if (separator != ',' && separator != '\t' && separator != ' ') {
    return nullptr;
  }
  // From a separator to the start of the next field.
  auto next = [&] {
    ++p;
    if (separator == ' ') {
      while (*p == ' ') ++p;
    }
  };
  next();
  p = read_plain_number(p, v[1]);
  if (!p) return nullptr;
  if (kGrid) {
    if (*p != separator) return nullptr;
    next();
    p = read_plain_zone(p, point.zone);
    if (!p) return nullptr;
  }
  v[3] = 0;  // no height
  if (*p == separator) {
    next();
    p = read_plain_number(p, v[3]);
    if (!p) return nullptr;
  }
  if (*p == '\r' && p[1] == '\n') ++p;
  // Anything else, or a 0 that the library would read as not given:
  // convert says why.
  if (*p != '\n' ||
      (!kZeroGiven && (v[0] == 0 || v[1] == 0 || (kGrid && point.zone == 0)))) {
    return nullptr;
  }
  return p;
}

}  // namespace

std::string_view line_content(std::string_view line) {
  line = line.substr(0, line.find('#'));
  const char* space = " \t\r";
  std::size_t first = line.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(space) - first + 1);
}

std::string_view line_comment(std::string_view line) {
  const std::size_t hash = line.find('#');
  if (hash == std::string_view::npos) return {};
  line.remove_prefix(hash + 1);
  const char* space = " \t\r";
  const std::size_t first = line.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(space) - first + 1);
}

bool is_header(std::string_view content, InputForm input) {
  const int max_fields = required_fields(input) + 1;
  std::string_view fields[kMaxFields + 1];
  const int count = split_fields(content, fields, max_fields);
  if (count > max_fields) return false;
  for (int i = 0; i < count; ++i) {
    if (fields[i].empty() ||
        std::strchr("0123456789+-.", fields[i].front()) != nullptr) {
      return false;
    }
  }
  return true;
}

std::string_view number_in_header(std::string_view content) {
  std::string_view fields[kMaxFields + 1];
  const int count = split_fields(content, fields, kMaxFields);
  for (int i = 0; i < count && i < kMaxFields; ++i) {
    double value = 0;
    const char* end = fields[i].data() + fields[i].size();
    const auto [stop, error] = std::from_chars(fields[i].data(), end, value);
    if (error == std::errc() && stop == end) return fields[i];
  }
  return {};
}

void ResultArrays::resize(std::size_t n) {
  longitude.resize(n);
  latitude.resize(n);
  height.resize(n);
  easting.resize(n);
  northing.resize(n);
  zone.resize(n);
  transformation.resize(n);
  status.resize(n);
}

RowConverter::RowConverter(const CrsRows& crs, bool comments)
    : shift_{},
      input_(InputForm::kGeographic),  // two or three fields, as x y [z]
      output_(OutputForm::kAll),
      checked_(true),
      area_(nullptr),
      crs_(&crs),
      comments_(comments),
      header_(crs.columns()) {
  for (char c : header_) {
    if (c == ',') empty_results_ += ',';
  }
  empty_results_ += ',';
  header_ += comments ? ",error,comment\n" : ",error\n";
}

RowConverter::RowConverter(const tessaloc_shift& shift, InputForm input,
                           OutputForm output, bool checked,
                           const AreaCheck* area, bool comments, bool inverse)
    : shift_(shift),
      input_(input),
      output_(output),
      checked_(checked),
      inverse_(inverse),
      area_(area),
      comments_(comments) {
  switch (output) {
    case OutputForm::kGeographic:
      header_ = "longitude,latitude,height";
      break;
    case OutputForm::kGrid:
      header_ = "easting,northing,zone,height";
      break;
    case OutputForm::kDms:
      header_ = "lon_deg,lon_min,lon_sec,lat_deg,lat_min,lat_sec,height";
      break;
    case OutputForm::kAll:
      header_ =
          "easting,northing,zone,longitude,latitude,lon_deg,lon_min,lon_sec,"
          "lat_deg,lat_min,lat_sec,height";
      break;
  }
  for (char c : header_) {
    if (c == ',') empty_results_ += ',';
  }
  empty_results_ += ',';
  header_ += comments ? ",error,comment\n" : ",error\n";
}

std::size_t RowConverter::max_row_length() {
  return kMaxRowLength > 12 + kMaxReasonLength + 1 ? kMaxRowLength
                                                   : 12 + kMaxReasonLength + 1;
}

void RowConverter::append_failure(std::string_view reason, TextBuffer& out,
                                  std::string_view comment) const {
  out.append(empty_results_);
  out.append(reason);
  if (comments_) append_comment(comment, out);
  out.push_back('\n');
}

const char* RowConverter::read(std::string_view content, Point& point) const {
  const bool grid = input_ == InputForm::kGrid;
  const FieldReasons* reasons = grid ? kGridReasons : kGeographicReasons;
  const int required = required_fields(input_);
  std::string_view fields[kMaxFields + 1];
  const int count = split_fields(content, fields, required + 1);
  if (crs_) {  // x y [height], 0 a coordinate like any other
    if (count < 2 || count > 3) return crs_->wrong_field_count();
    point.values[3] = 0;
    for (int i = 0; i < count; ++i) {
      if (i == 2 && fields[i].empty()) break;
      // 0 is a coordinate here, so a decimal beyond the doubles' range
      // near 0 reads as the (signed) 0 it rounds to, as strtod and PROJ's
      // cct read it; no finite number (NaN, infinite, overflowing) fails.
      double& value = point.values[kGeographicSlots[i]];
      if (parse_coordinate(fields[i], value) == FieldValue::kNotANumber ||
          !std::isfinite(value)) {
        return crs_->not_a_number(i);
      }
    }
    return nullptr;
  }
  if (count < required || count > required + 1) {
    return grid ? "expected easting northing zone and optional height"
                : "expected longitude latitude and optional height";
  }
  const int* slots = grid ? kGridSlots : kGeographicSlots;
  point.values[3] = 0;  // a missing or empty height is zero
  for (int i = 0; i < count; ++i) {
    const bool is_zone = grid && i == kZoneField;
    if (i == required && fields[i].empty()) break;
    if (is_zone) {
      if (!parse_zone(fields[i], point.zone)) return reasons[i].not_a_number;
      continue;
    }
    switch (parse_coordinate(fields[i], point.values[slots[i]])) {
      case FieldValue::kNumber:
        break;
      case FieldValue::kNotANumber:
        return reasons[i].not_a_number;
      case FieldValue::kUnderflow:
        // A height that underflows is as good as 0; a coordinate would be
        // read as not given although its text is not 0: say so.
        if (i == required) break;
        return reasons[i].underflow;
    }
  }
  return nullptr;
}

const char* RowConverter::read_plain_point(const char* line,
                                           Point& point) const {
  if (crs_) return read_plain_fields<false, true>(line, point);
  return input_ == InputForm::kGrid ? read_plain_fields<true>(line, point)
                                    : read_plain_fields<false>(line, point);
}

namespace {

template <bool kGrid, bool kZeroGiven>
std::size_t read_plain_lines_of(const char*& line, const char* end,
                                std::size_t max_lines, PointArrays& points,
                                std::size_t first) {
  double* const x = points.x.data() + first;
  double* const y = points.y.data() + first;
  double* const height = points.height.data() + first;
  std::int32_t* const zone = points.zone.data() + first;
  std::size_t k = 0;
  for (; k < max_lines && line != end; ++k) {
    RowConverter::Point point;
    const char* const newline =
        read_plain_fields<kGrid, kZeroGiven>(line, point);
    if (!newline) break;
    x[k] = point.values[0];
    y[k] = point.values[1];
    height[k] = point.values[3];
    zone[k] = point.zone;
    line = newline + 1;
  }
  return k;
}

}  // namespace

std::size_t RowConverter::read_plain_lines(const char*& line, const char* end,
                                           std::size_t max_lines,
                                           PointArrays& points,
                                           std::size_t first) const {
  if (crs_) {
    return read_plain_lines_of<false, true>(line, end, max_lines, points,
                                            first);
  }
  return input_ == InputForm::kGrid ? read_plain_lines_of<true, false>(
                                          line, end, max_lines, points, first)
                                    : read_plain_lines_of<false, false>(
                                          line, end, max_lines, points, first);
}

std::size_t RowConverter::append_rows(const ResultArrays& r, std::size_t k,
                                      std::size_t end, TextBuffer& out) const {
  if (crs_) {
    for (; k < end && r.status[k] < TESSALOC_STATUS_FIRST_FAILURE; ++k) {
      append_row({r.longitude[k], r.latitude[k], r.height[k], r.easting[k],
                  r.northing[k], r.zone[k], r.status[k], r.transformation[k]},
                 out);
    }
    return k;
  }
  switch (output_) {
    case OutputForm::kGeographic:
      return append_rows_of<OutputForm::kGeographic>(r, k, end, out);
    case OutputForm::kGrid:
      return append_rows_of<OutputForm::kGrid>(r, k, end, out);
    case OutputForm::kDms:
      return append_rows_of<OutputForm::kDms>(r, k, end, out);
    case OutputForm::kAll:
      return append_rows_of<OutputForm::kAll>(r, k, end, out);
  }
  return k;
}

void RowConverter::convert(const PointArrays& points,
                           ResultArrays& results) const {
  if (crs_) {
    crs_->convert(points, results);
    return;
  }
  const std::size_t n = points.size();
  results.resize(n);
  if (n == 0) return;
  const bool grid = input_ == InputForm::kGrid;
  tessaloc_request request;
  TESSALOC_REQUEST_INIT(request);
  request.shift = &shift_;
  request.count = n;
  // The arrays of the other input form are not given (NULL: all zeros).
  if (grid) {
    request.easting = points.x.data();
    request.northing = points.y.data();
    request.zone = points.zone.data();
  } else {
    request.longitude = points.x.data();
    request.latitude = points.y.data();
  }
  request.height = points.height.data();
  request.out_longitude = results.longitude.data();
  request.out_latitude = results.latitude.data();
  request.out_height = results.height.data();
  request.out_easting = results.easting.data();
  request.out_northing = results.northing.data();
  request.out_zone = results.zone.data();
  request.status = results.status.data();
  request.flags = checked_ ? TESSALOC_CHECK_DOMAIN : 0u;
  if (inverse_) request.flags |= TESSALOC_INVERSE;
  if (area_) {
    request.area = &area_->area();
    if (area_->strict()) request.flags |= TESSALOC_STRICT_AREA;
  }
  // One thread: the command's own threads each convert their own batches.
  request.threads = 1;
  if (const int error = tessaloc_convert(&request); error != 0) {
    // The options were checked when they were read (tessaloc_shift_check):
    // a library that refuses the call anyway stops the run (exit status 3).
    throw std::runtime_error("the library refused the conversion (error " +
                             std::to_string(error) + ")");
  }
  if (area_) {
    std::uint64_t outside = 0;
    for (const std::uint8_t status : results.status) {
      outside += status == TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA ||
                 status == TESSALOC_STATUS_OUTSIDE_AREA;
    }
    area_->count_outside(outside);
  }
}

const char* RowConverter::reason(const Results& r) const {
  if (r.status < TESSALOC_STATUS_FIRST_FAILURE) return nullptr;
  if (r.status == TESSALOC_STATUS_OUTSIDE_AREA && area_) {
    return area_->reason().c_str();
  }
  return tessaloc_status_text(r.status);
}

void RowConverter::append_row(const Results& r, TextBuffer& out,
                              std::string_view comment) const {
  char* p = out.reserve(kMaxRowLength);
  if (crs_) {  // the target's two axes, height, transformation, status
    if (crs_->target_geographic()) {
      p = write_field<kDegreeDecimals>(p, r.easting);
      p = write_field<kDegreeDecimals>(p, r.northing);
    } else {
      p = write_field<kMetreDecimals>(p, r.easting);
      p = write_field<kMetreDecimals>(p, r.northing);
    }
    p = write_field<kMetreDecimals>(p, r.height);
    p = write_integer(p, r.transformation);
    out.commit(p);
    // Empty for a point converted inside an area of use.
    if (r.status != TESSALOC_STATUS_CONVERTED) {
      out.append(tessaloc_status_text(r.status));
    }
    out.push_back(',');
    if (comments_) append_comment(comment, out);
    out.push_back('\n');
    return;
  }
  switch (output_) {
    case OutputForm::kGeographic:
      p = write_results<OutputForm::kGeographic>(p, r);
      break;
    case OutputForm::kGrid:
      p = write_results<OutputForm::kGrid>(p, r);
      break;
    case OutputForm::kDms:
      p = write_results<OutputForm::kDms>(p, r);
      break;
    case OutputForm::kAll:
      p = write_results<OutputForm::kAll>(p, r);
      break;
  }
  if (comments_) {  // the empty error field, then the comment
    out.commit(p);
    append_comment(comment, out);
    out.push_back('\n');
    return;
  }
  *p++ = '\n';  // the empty error field follows the last comma
  out.commit(p);
}

}  // namespace tessaloc_tool
