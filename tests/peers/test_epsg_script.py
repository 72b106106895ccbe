"""scripts/epsg-transformations.py on a copy of proj.db altered where the
real dataset gives no case: a datum on a sphere (given by a = b, or by an
inverse flattening of 0), a prime meridian other than Greenwich, units
other than the library's, a position-vector row and a deprecation. Each
must come out as the unit conversion or the convention says, or as an
`unsupported` row with its reason, listed on standard error.

Usage: test_epsg_script.py SCRIPT PROJ_DB WORK_DIR (exit 77: skipped)
"""

import csv
import io
import os
import shutil
import sqlite3
import subprocess
import sys
import unittest

SCRIPT, DB, WORK = sys.argv[1:4]


def run(db):
    """The table the script writes from db, by code, and its stderr."""
    done = subprocess.run(
        [sys.executable, SCRIPT, "--db", db, "-o", "-"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True,
        encoding="utf-8")
    rows = list(csv.DictReader(io.StringIO(done.stdout, newline="")))
    return dict((int(r["code"]), r) for r in rows), done.stderr


class AlteredDataset(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.original, _ = run(DB)
        altered = os.path.join(WORK, "proj-altered.db")
        shutil.copyfile(DB, altered)
        db = sqlite3.connect(altered)
        db.executescript("""
            -- Ain el Abd (EPSG:1055 and others) on a sphere given by a = b.
            UPDATE geodetic_datum SET ellipsoid_code = '7035'
              WHERE auth_name = 'EPSG' AND code = '6204';
            -- Krassowsky 1940 (Pulkovo 1942(58), EPSG:15999) with 1/f = 0.
            UPDATE ellipsoid SET inv_flattening = 0
              WHERE auth_name = 'EPSG' AND code = '7024';
            -- KOC (EPSG:1059) counted from the Paris meridian.
            UPDATE geodetic_datum SET prime_meridian_code = '8903'
              WHERE auth_name = 'EPSG' AND code = '6246';
            -- AGD66 to GDA94 (12) in millimetres, milliarc-seconds and
            -- parts per billion: the same values.
            UPDATE helmert_transformation_table SET
              tx = -117808, ty = -51536, tz = 137784,
              translation_uom_code = '1025',
              rx = -303, ry = -446, rz = -234, rotation_uom_code = '1031',
              scale_difference = -290, scale_difference_uom_code = '1028'
              WHERE auth_name = 'EPSG' AND code = '15979';
            -- AGD66 to GDA94 (2) as the position-vector rotation it is.
            UPDATE helmert_transformation_table SET method_code = '9606',
              rx = 0.246, ry = 0.374, rz = 0.329
              WHERE auth_name = 'EPSG' AND code = '1458';
            -- AGD66 to GDA94 (3) withdrawn.
            UPDATE helmert_transformation_table SET deprecated = 1
              WHERE auth_name = 'EPSG' AND code = '1459';
        """)
        db.commit()
        db.close()
        cls.altered, cls.stderr = run(altered)

    def test_spheres_and_other_meridians_are_unsupported_and_listed(self):
        cases = {
            1055: "source ellipsoid Sphere is a sphere",
            15999: "source ellipsoid Krassowsky 1940 is a sphere",
            1059: "source CRS KOC counts longitudes from a meridian other "
                  "than Greenwich",
        }
        for code, reason in cases.items():
            row = self.altered[code]
            self.assertEqual(row["status"], "unsupported", code)
            self.assertEqual(row["reason"], reason, code)
            self.assertEqual(row["src_a"], "", code)
            self.assertIn("EPSG:%d %s: left out: %s" % (code, row["name"],
                                                        reason),
                          self.stderr)

    def test_units_are_converted_to_the_published_values(self):
        self.assertEqual(self.altered[15979], self.original[15979])
        self.assertEqual(self.original[15979]["rx"], "-0.303")
        self.assertEqual(self.original[15979]["scale"], "-0.29")

    def test_position_vector_rotations_are_negated(self):
        before, after = self.original[1458], self.altered[1458]
        self.assertEqual(after["method"], "9606")
        self.assertEqual(before["rx"], "-0.246")
        for key in before:
            if key != "method":
                self.assertEqual(after[key], before[key], key)

    def test_deprecated_rows_keep_only_code_name_and_method(self):
        row = self.altered[1459]
        self.assertEqual(row["status"], "deprecated")
        self.assertTrue(row["reason"].startswith("deprecated by EPSG"))
        self.assertEqual(row["name"], "AGD66 to GDA94 (3)")
        self.assertEqual(row["method"], "9607")
        self.assertEqual(row["tx"], "")

    def test_other_rows_are_untouched(self):
        for code in (1024, 1278, 1964, 8048):
            self.assertEqual(self.altered[code], self.original[code], code)


if __name__ == "__main__":
    if not os.path.exists(DB):
        print("skipped: %s not found (Debian package proj-data)" % DB)
        sys.exit(77)
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=sys.argv[:1])
