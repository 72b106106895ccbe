// batch.cpp - the conversion of one batch: lines to points, points to
// results in one call of the array engine, results to rows.
#include "batch.hpp"

#include <cstring>
#include <string_view>

namespace tessaloc_tool {

namespace {

const char kOverlongReason[] = "line longer than 1048576 bytes";
static_assert(kMaxLine == 1048576, "kOverlongReason");

}  // namespace

void Batch::clear() {
  text.clear();
  overlong.clear();
  header = -1;
  bytes = 0;
  rows.clear();
  points.clear();
  out.clear();
  err.clear();
  row_count = failed = 0;
}

void convert_batch(Batch& b, const RowConverter& converter) {
  const char* const text = b.text.data();
  const char* const end = text + b.text.size();
  std::size_t next_overlong = 0;
  const char* line = text;
  for (std::uint32_t index = 0; line != end; ++index) {
    const bool overlong =
        next_overlong < b.overlong.size() && b.overlong[next_overlong] == index;
    const bool header = static_cast<std::int64_t>(index) == b.header;
    // Most lines take the plain path, which reads them in one pass; the
    // others are taken apart field by field.
    RowConverter::Point point;
    const char* newline =
        overlong || header ? nullptr : converter.read_plain_point(line, point);
    const char* reason = nullptr;
    std::string_view comment;  // a plain line has none
    if (!newline) {
      newline = static_cast<const char*>(
          std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
      const std::string_view whole(line,
                                   static_cast<std::size_t>(newline - line));
      const std::string_view content = line_content(whole);
      if (converter.comments()) comment = line_comment(whole);
      line = newline + 1;
      if (overlong) {
        ++next_overlong;
        b.rows.push_back({index, kOverlongReason, {}});
        continue;
      }
      if (content.empty() || header) continue;
      reason = converter.read(content, point);
    } else {
      line = newline + 1;
    }
    if (!reason) converter.add(point, b.points);
    b.rows.push_back({index, reason, comment});
  }
  converter.convert(b.points, b.results);
  const ResultArrays& r = b.results;
  std::size_t k = 0;
  for (const Row& row : b.rows) {
    const char* reason = row.reason;
    if (!reason) {
      const Results results{r.longitude[k], r.latitude[k],      r.height[k],
                            r.easting[k],   r.northing[k],      r.zone[k],
                            r.status[k],    r.transformation[k]};
      ++k;
      reason = converter.reason(results);
      if (!reason) {
        converter.append_row(results, b.out, row.comment);
        continue;
      }
    }
    converter.append_failure(reason, b.out, row.comment);
    ++b.failed;
    b.err += "tessaloc: ";
    b.err += *b.name;
    b.err += ':';
    b.err += std::to_string(b.first_line + row.line);
    b.err += ": ";
    b.err += reason;
    b.err += '\n';
  }
  b.row_count = b.rows.size();
}

}  // namespace tessaloc_tool
