// batch.cpp - the conversion of one batch: lines to points, points to
// results in one call of the array engine, results to rows.
#include "batch.hpp"

#include <cstring>
#include <string>
#include <string_view>

namespace tessaloc_tool {

namespace {

const char kOverlongReason[] = "line longer than 1048576 bytes";
static_assert(kMaxLine == 1048576, "kOverlongReason");

}  // namespace

void Batch::clear() {
  text.clear();
  lines = 0;
  overlong.clear();
  header = -1;
  bytes = 0;
  failed_lines.clear();
  out.clear();
  err.clear();
  row_count = failed = 0;
}

namespace {

// A row that fails: its empty results and reason in the rows, and the
// message on standard error.
void add_failure(Batch& b, const RowConverter& converter, std::uint32_t line,
                 const char* reason, std::string_view comment) {
  converter.append_failure(reason, b.out, comment);
  ++b.failed;
  b.err += "tessaloc: ";
  b.err += *b.name;
  b.err += ':';
  b.err += std::to_string(b.first_line + line);
  b.err += ": ";
  b.err += reason;
  b.err += '\n';
}

}  // namespace

void convert_batch(Batch& b, const RowConverter& converter) {
  const char* const text = b.text.data();
  const char* const end = text + b.text.size();
  const bool comments = converter.comments();
  // Room for a point a line: the points are stored by index. (The arrays
  // keep their size from batch to batch, so that they are not filled anew.)
  std::size_t room = b.lines;
  auto make_room = [&](std::size_t n) {
    b.points.resize(n);
    b.point_lines.resize(n);
    if (comments) b.point_comments.resize(n);
  };
  make_room(room);
  std::size_t k = 0;  // points read
  std::size_t next_overlong = 0;
  const char* line = text;
  for (std::uint32_t index = 0; line != end;) {
    // The header and the overlong lines are taken apart below; the lines
    // before them most often take the plain path, which reads each in one
    // pass.
    std::size_t special = b.lines;
    if (next_overlong < b.overlong.size()) special = b.overlong[next_overlong];
    if (b.header >= index && static_cast<std::size_t>(b.header) < special) {
      special = static_cast<std::size_t>(b.header);
    }
    if (special > index) {
      if (room < k + (special - index)) make_room(room = k + (special - index));
      const std::size_t read =
          converter.read_plain_lines(line, end, special - index, b.points, k);
      for (std::size_t i = 0; i < read; ++i) {
        b.point_lines[k + i] = static_cast<std::uint32_t>(index + i);
      }
      if (comments) {  // a plain line has none
        for (std::size_t i = 0; i < read; ++i) b.point_comments[k + i] = {};
      }
      k += read;
      index += static_cast<std::uint32_t>(read);
      if (line == end) break;
    }
    const bool overlong =
        next_overlong < b.overlong.size() && b.overlong[next_overlong] == index;
    const bool header = static_cast<std::int64_t>(index) == b.header;
    RowConverter::Point point;
    const char* newline = static_cast<const char*>(
        std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    const std::string_view whole(line,
                                 static_cast<std::size_t>(newline - line));
    const std::string_view content = line_content(whole);
    std::string_view comment;
    if (comments) comment = line_comment(whole);
    line = newline + 1;
    const std::uint32_t this_line = index++;
    if (overlong) {
      ++next_overlong;
      b.failed_lines.push_back({k, this_line, kOverlongReason, {}});
      continue;
    }
    if (content.empty() || header) continue;
    if (const char* reason = converter.read(content, point)) {
      b.failed_lines.push_back({k, this_line, reason, comment});
      continue;
    }
    if (room == k) make_room(room = k + 1 + b.lines / 8);
    b.points.x[k] = point.values[0];
    b.points.y[k] = point.values[1];
    b.points.height[k] = point.values[3];
    b.points.zone[k] = point.zone;
    b.point_lines[k] = this_line;
    if (comments) b.point_comments[k] = comment;
    ++k;
  }
  make_room(k);
  converter.convert(b.points, b.results);
  const ResultArrays& r = b.results;
  // The rows in the order of their lines: the points', each failed line's
  // among them.
  std::size_t point = 0;
  for (std::size_t f = 0;; ++f) {
    const std::size_t stop =
        f < b.failed_lines.size() ? b.failed_lines[f].points_before : k;
    while (point < stop) {
      if (!comments) {
        point = converter.append_rows(r, point, stop, b.out);
        if (point == stop) break;
      }
      // A point that fails, or a row with its line's comment.
      const Results results{r.longitude[point], r.latitude[point],
                            r.height[point],    r.easting[point],
                            r.northing[point],  r.zone[point],
                            r.status[point],    r.transformation[point]};
      const std::string_view comment =
          comments ? b.point_comments[point] : std::string_view();
      if (const char* reason = converter.reason(results)) {
        add_failure(b, converter, b.point_lines[point], reason, comment);
      } else {
        converter.append_row(results, b.out, comment);
      }
      ++point;
    }
    if (f == b.failed_lines.size()) break;
    const FailedLine& failed = b.failed_lines[f];
    add_failure(b, converter, failed.line, failed.reason, failed.comment);
  }
  b.row_count = k + b.failed_lines.size();
}

}  // namespace tessaloc_tool
