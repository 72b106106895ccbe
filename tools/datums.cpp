// datums.cpp - the readers of ellipsoid, shift and parameter-file texts.
#include "datums.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace tessaloc_tool {

namespace {

// Splits text at commas into exactly N numbers.
template <std::size_t N>
bool parse_numbers(std::string_view text, std::array<double, N>& values) {
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t comma = text.find(',');
    // A comma must follow every number but the last. With N = 2, "6378137,298.25" passes; "1"
    // fails at i = 0 for want of a comma, and "1,2,3" fails at i = 1 because one is left over.
    if ((comma == std::string_view::npos) != (i + 1 == N)) return false;
    // For the last number comma is npos, so substr takes the whole rest. On failure values may be
    // partly filled, so callers must drop it.
    if (!parse_number(text.substr(0, comma), values[i])) return false;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  return true;
}

// The result is a view into the caller's text, which must outlive it. '\r' is trimmed so that
// lines ended by CR LF read like those ended by LF.
std::string_view trim(std::string_view text) {
  const char* space = " \t\r";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  // A character that is not space exists here, so the last search cannot fail. For "  tx " first
  // is 2 and last is 3, giving length 2.
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

std::optional<Ellipsoid> parse_ellipsoid(std::string_view text) {
  // c_str() below would end at an embedded NUL, so a known name followed by NUL and other bytes
  // would pass as that name.
  if (text.find('\0') != std::string_view::npos) return {};  // no C string
  // Names are tried first; only text that matches none is read as two numbers.
  if (const tessaloc_ellipsoid* named =
          tessaloc_ellipsoid_find(std::string(text).c_str())) {
    return Ellipsoid{named->a, named->rf};
  }
  std::array<double, 2> v{};
  if (!parse_numbers(text, v)) return {};
  // The library's rule for an ellipsoid, asked of a shift between two
  // copies of it.
  const Ellipsoid e{v[0], v[1]};
  // The seven parameters are zero, leaving the ellipsoid as the only input that varies in the
  // check.
  const tessaloc_shift between_copies = with_ellipsoids(tessaloc_shift{}, e, e);
  if (tessaloc_shift_check(&between_copies) != 0) return {};
  return e;
}

std::optional<tessaloc_shift> parse_shift(std::string_view text) {
  std::array<double, 7> v{};
  if (!parse_numbers(text, v)) return {};
  tessaloc_shift s{};
  s.tx = v[0];
  s.ty = v[1];
  s.tz = v[2];
  s.rx = v[3];
  s.ry = v[4];
  s.rz = v[5];
  s.scale = v[6];
  return s;
}

// seven comes by value, so the caller's shift keeps its own ellipsoid fields; only the copy is
// filled in and returned.
tessaloc_shift with_ellipsoids(tessaloc_shift seven, const Ellipsoid& from,
                               const Ellipsoid& to) {
  seven.src_a = from.a;
  seven.src_rf = from.rf;
  seven.dst_a = to.a;
  seven.dst_rf = to.rf;
  return seven;
}

std::optional<ParameterFile> read_parameter_file(const std::string& path,
                                                 std::string& error) {
  // Opened without waiting for a writer (a FIFO) and read only when it is a
  // file or a pipe, and then at most kMaxParameterFileBytes.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot open parameter file: " + std::strerror(errno);
    return {};
  }
  struct stat info {};
  std::string text;
  // Each failure in this chain only sets error and falls through, so the descriptor is closed at
  // one place below.
  if (fstat(fd, &info) != 0) {
    error = path + ": cannot read parameter file: " + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    error = path + ": not a parameter file (" +
            (S_ISDIR(info.st_mode) ? "a directory" : "a device or socket") +
            ")";
  } else if (S_ISREG(info.st_mode) &&
             info.st_size > static_cast<off_t>(kMaxParameterFileBytes)) {
    error = path + ": parameter file larger than " +
            std::to_string(kMaxParameterFileBytes) + " bytes";
  } else {
    // O_NONBLOCK served the open alone. Left on, a read from a pipe whose writer has sent nothing
    // yet would fail with EAGAIN instead of waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = path + ": cannot read parameter file: " + std::strerror(errno);
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      // Checked again while reading, since a pipe has no size to test beforehand and a file can
      // grow. 65536 bytes pass, 65537 do not, and text never exceeds the limit by more than one
      // buffer.
      if (text.size() > kMaxParameterFileBytes) {
        error = path + ": parameter file larger than " +
                std::to_string(kMaxParameterFileBytes) + " bytes";
        break;
      }
    }
  }
  close(fd);
  // error doubles as the failure flag, so the caller must pass it in empty.
  if (!error.empty()) return {};
  std::istringstream in(text);
  ParameterFile file;
  struct Key {
    const char* name;
    double* value;
    bool seen;
  };
  // The pointers lead into file.shift, so file must stay in place while keys is in use. The key
  // "ppm" fills the field scale.
  std::array<Key, 7> keys{{{"tx", &file.shift.tx, false},
                           {"ty", &file.shift.ty, false},
                           {"tz", &file.shift.tz, false},
                           {"rx", &file.shift.rx, false},
                           {"ry", &file.shift.ry, false},
                           {"rz", &file.shift.rz, false},
                           {"ppm", &file.shift.scale, false}}};
  bool position_vector = false, convention_seen = false;
  std::string line;
  // Blank and comment lines are counted too, so the number in a message is the line's place in the
  // file.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = path + ":" + std::to_string(number) + ": ";
    std::string_view text = trim(
        std::string_view(line).substr(0, std::string_view(line).find('#')));
    if (text.empty()) continue;
    // Only the first '=' splits the line; a later one stays in the value.
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      error = where + "expected 'key = value'";
      return {};
    }
    const std::string_view key = trim(text.substr(0, equals));
    const std::string_view value = trim(text.substr(equals + 1));
    bool known = false;
    for (Key& k : keys) {
      if (key != k.name) continue;
      known = true;
      if (k.seen) {
        error = where + "'" + std::string(key) + "' given twice";
        return {};
      }
      // Writes straight into file.shift through the key's pointer.
      if (!parse_number(value, *k.value)) {
        error = where + "'" + std::string(key) + "' is not a finite number";
        return {};
      }
      k.seen = true;
    }
    if (key == "from" || key == "to") {
      known = true;
      std::optional<Ellipsoid>& slot = key == "from" ? file.from : file.to;
      if (slot) {
        error = where + "'" + std::string(key) + "' given twice";
        return {};
      }
      slot = parse_ellipsoid(value);
      if (!slot) {
        error = where + "unknown ellipsoid '" + std::string(value) + "'";
        return {};
      }
    } else if (key == "convention") {
      known = true;
      if (convention_seen ||
          (value != "coordinate-frame" && value != "position-vector")) {
        error = where +
                "convention must be given once, as coordinate-frame or "
                "position-vector";
        return {};
      }
      // Only noted here and applied after the loop, so the convention line may stand before or
      // after the rotations.
      convention_seen = true;
      position_vector = value == "position-vector";
    }
    if (!known) {
      error = where + "unknown key '" + std::string(key) + "'";
      return {};
    }
  }
  // from and to are not in keys, so they may be missing; the caller then has to supply the
  // ellipsoids.
  for (const Key& k : keys) {
    if (!k.seen) {
      error = path + ": '" + k.name +
              "' missing (all seven parameters are "
              "required)";
      return {};
    }
  }
  // A position-vector rotation (EPSG method 9606) is the coordinate-frame
  // rotation with the opposite sign.
  if (position_vector) {
    // With 'rx = 0.5' and position-vector, the returned shift holds rx = -0.5, so callers need not
    // know the file's convention.
    file.shift.rx = -file.shift.rx;
    file.shift.ry = -file.shift.ry;
    file.shift.rz = -file.shift.rz;
  }
  return file;
}

}  // namespace tessaloc_tool
