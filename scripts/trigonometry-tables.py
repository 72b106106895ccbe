#!/usr/bin/python3
"""Writes src/geodesy/trigonometry_tables.hpp, the tables of the core's own
sine, cosine and arctangent (src/geodesy/trigonometry.hpp), in 300-bit
arithmetic:

  sin(k pi/128), k = 0..255, and atan(k/64), k = 0..64, each as the double
  nearest the exact value and the double nearest the rest (value + rest
  carries about 107 bits); sin(k pi/128) is taken as sinpi(k/128), so that
  sin(0), sin(pi/2) and sin(pi) are exactly 0, 1 and 0;
  128/pi, pi/128 split into two 33-bit parts and a rest (Cody and Waite's
  reduction), and pi/2 as a double and its rest.

    /usr/bin/python3 scripts/trigonometry-tables.py > src/geodesy/trigonometry_tables.hpp
    /usr/bin/python3 scripts/trigonometry-tables.py --check src/geodesy/trigonometry_tables.hpp

--check compares the header with the regenerated text and exits 1 where
they differ; without python3-mpmath the script exits 77 (a skipped test).
"""
import sys

try:
    import mpmath as mp
except ImportError:
    sys.stderr.write("python3-mpmath is not installed\n")
    sys.exit(77)

mp.mp.prec = 300


def nearest(x):
    """The double nearest an mpf (mpmath rounds to nearest, ties to even)."""
    return float(x)


def rounded_to_bits(x, bits):
    exponent = mp.floor(mp.log(abs(x), 2))
    scale = mp.mpf(2) ** (bits - 1 - exponent)
    return mp.nint(x * scale) / scale


def table(name, comment, exact_values):
    highs = [nearest(v) for v in exact_values]
    rests = [nearest(v - h) for v, h in zip(exact_values, highs)]
    out = []
    for suffix, what, numbers in (("VALUE", "the double nearest", highs),
                                  ("REST", "the rest, rounded", rests)):
        out.append("// %s: %s." % (comment, what))
        out.append("constexpr double %s_%s[%d] = {" % (name, suffix,
                                                       len(numbers)))
        out.extend("    %r," % x for x in numbers)
        out.append("};")
    return out


def header():
    step = mp.pi / 128
    step_1 = rounded_to_bits(step, 33)
    step_2 = rounded_to_bits(step - step_1, 33)
    step_3 = nearest(step - step_1 - step_2)
    half_pi = nearest(mp.pi / 2)
    lines = [
        "// trigonometry_tables.hpp - tables of the core's sine, cosine and",
        "// arctangent. Written by scripts/trigonometry-tables.py (300-bit",
        "// arithmetic); a test regenerates it and compares. Do not edit.",
        "// clang-format off",
        "#ifndef TESSALOC_TRIGONOMETRY_TABLES_HPP",
        "#define TESSALOC_TRIGONOMETRY_TABLES_HPP",
        "",
        "namespace tessaloc {",
        "namespace trigonometry {",
        "",
        "// 128/pi rounded to a double: radians to steps of pi/128.",
        "constexpr double STEPS_PER_RADIAN = %r;" % nearest(128 / mp.pi),
        "// pi/128 = STEP_1 + STEP_2 + STEP_3: two 33-bit parts, whose products",
        "// with a whole number of steps below 2^20 are exact, and the rest.",
        "constexpr double STEP_1 = %s;" % float.hex(nearest(step_1)),
        "constexpr double STEP_2 = %s;" % float.hex(nearest(step_2)),
        "constexpr double STEP_3 = %s;" % float.hex(step_3),
        "// pi/2 as the double nearest it, and the rest.",
        "constexpr double HALF_PI = %r;" % half_pi,
        "constexpr double HALF_PI_REST = %r;" % nearest(mp.pi / 2 - half_pi),
        "",
    ]
    lines += table("SINE_OF_STEP", "sin(k pi/128), k = 0..255",
                   [mp.sinpi(mp.mpf(k) / 128) for k in range(256)])
    lines.append("")
    lines += table("ARCTANGENT_OF_STEP", "atan(k/64), k = 0..64",
                   [mp.atan(mp.mpf(k) / 64) for k in range(65)])
    lines += [
        "",
        "}  // namespace trigonometry",
        "}  // namespace tessaloc",
        "",
        "#endif  // TESSALOC_TRIGONOMETRY_TABLES_HPP",
    ]
    return "\n".join(lines) + "\n"


def main(argv):
    text = header()
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as f:
            existing = f.read()
        if existing != text:
            old, new = existing.splitlines(), text.splitlines()
            for i in range(max(len(old), len(new))):
                a = old[i] if i < len(old) else "<missing>"
                b = new[i] if i < len(new) else "<missing>"
                if a != b:
                    sys.stderr.write("line %d: header has %s, regenerated %s\n"
                                     % (i + 1, a, b))
            return 1
        return 0
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
