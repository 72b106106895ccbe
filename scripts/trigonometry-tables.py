#!/usr/bin/env python3
"""Prints the tables of src/geodesy/trigonometry.hpp: sin(k pi/128) for
k = 0..255 and atan(k/64) for k = 0..64, each as the double nearest the
exact value and the double nearest the rest, and pi/128 split for Cody and
Waite's reduction (300-bit arithmetic).

    python3 scripts/trigonometry-tables.py      (needs python3-mpmath)
"""
import mpmath as mp

mp.mp.prec = 300


def nearest(x):
    return float(x)  # mpf to the nearest double


def rounded_to_bits(x, bits):
    exponent = mp.floor(mp.log(abs(x), 2))
    scale = mp.mpf(2) ** (bits - 1 - exponent)
    return mp.nint(x * scale) / scale


step = mp.pi / 128
step_1 = rounded_to_bits(step, 33)
step_2 = rounded_to_bits(step - step_1, 33)
step_3 = nearest(step - step_1 - step_2)
print("STEPS_PER_RADIAN =", repr(nearest(128 / mp.pi)))
print("STEP_1 =", float.hex(nearest(step_1)))
print("STEP_2 =", float.hex(nearest(step_2)))
print("STEP_3 =", float.hex(step_3))


def pairs(exact_values):
    lines, line = [], "   "
    for exact in exact_values:
        high = nearest(exact)
        item = " {%r, %r}," % (high, nearest(exact - high))
        if len(line) + len(item) > 80:
            lines.append(line)
            line = "   "
        line += item
    lines.append(line)
    return "\n".join(lines)


print("SINE_OF_STEP[256] = {")
print(pairs([mp.sin(k * step) for k in range(256)]) + "};")
print("ARCTANGENT_OF_STEP[65] = {")
print(pairs([mp.atan(mp.mpf(k) / 64) for k in range(65)]) + "};")
print("HALF_PI =", repr(nearest(mp.pi / 2)),
      "HALF_PI_REST =", repr(nearest(mp.pi / 2 - nearest(mp.pi / 2))))
