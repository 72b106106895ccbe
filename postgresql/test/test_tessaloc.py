"""The extensions tessaloc and tessaloc_postgis against a real server.

Run by scripts/test-postgresql.sh, which starts a throwaway cluster (PGHOST,
PGPORT, PGUSER set), installs the extensions and names the libraries the
oracle calls in TESSALOC_LIBRARY and TESSALOC_ARRAY_LIBRARY. The oracle is
libTessaloc itself, called through ctypes: every float8 the server returns
is compared with it as bits (float8send), NaN payloads and the sign of zero
included; statuses, reasons and the EPSG table are libTessalocArray's."""
import csv
import ctypes
import math
import os
import random
import struct
import subprocess
import tempfile

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATABASE = "tessaloc_test"
NAN, INF = float("nan"), float("inf")

# The ellipsoids and parameters of EPSG:15979 (AGD66 to GDA94, coordinate
# frame), the shift most examples use.
AGD66_GDA94 = (6378160.0, 298.25, 6378137.0, 298.257222101, -117.808,
               -51.536, 137.784, -0.303, -0.446, -0.234, -0.29)
SHIFT_FIELDS = ("src_a", "src_rf", "dst_a", "dst_rf", "tx", "ty", "tz", "rx",
                "ry", "rz", "scale")


# ---------------------------------------------------------------- helpers

def psql(sql, database=DATABASE, check=True, user=None):
    """Runs SQL in psql (as user, when given); returns the rows of the last
    result as lists of strings (NULL as None)."""
    result = subprocess.run(
        ["psql", "-X", "-q", "-A", "-t", "-F", "\t", "-P", "null=\\N", "-v",
         "ON_ERROR_STOP=1", "-d", database, "-f", "-"] +
        (["-U", user] if user else []),
        input="SET extra_float_digits = 3;\n" + sql, capture_output=True,
        text=True)
    if check and result.returncode != 0:
        raise AssertionError("psql failed:\n%s\n%s" % (sql[:1500], result.stderr))
    if not check:
        return result
    return [[None if f == "\\N" else f for f in line.split("\t")]
            for line in result.stdout.splitlines() if line != ""]


def psql_error(sql, user=None):
    """The error message of SQL that must fail."""
    result = psql(sql, check=False, user=user)
    assert result.returncode != 0, "no error from:\n" + sql
    return result.stderr


def sql_float(x):
    """A float8 literal that reads back as exactly x."""
    if math.isnan(x):
        return "'NaN'::float8"
    if math.isinf(x):
        return "'%sInfinity'::float8" % ("-" if x < 0 else "")
    return "%r::float8" % x


def copy_text(x):
    if isinstance(x, float):
        if math.isnan(x):
            return "NaN"
        if math.isinf(x):
            return "-Infinity" if x < 0 else "Infinity"
        return repr(x)
    return str(x)


def load_table(name, columns, rows):
    """Creates table name(columns) and fills it with rows through psql's
    client-side copy."""
    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as f:
        for row in rows:
            f.write("\t".join(copy_text(v) for v in row) + "\n")
        path = f.name
    try:
        psql("DROP TABLE IF EXISTS %s;\nCREATE TABLE %s (%s);\n"
             "\\copy %s FROM '%s'\nANALYZE %s;\n"
             % (name, name, columns, name, path, name))
    finally:
        os.unlink(path)


def shift_sql(values=AGD66_GDA94):
    return "ROW(%s)::tessaloc.shift" % ", ".join(map(repr, values))


def bits(x):
    return struct.pack(">d", x).hex()


def same_bits(hex_text, x):
    """A float8 sent as hex equals x bit for bit; any NaN equals any NaN (the
    array engine and the nine functions may give NaNs of other signs)."""
    if x != x:
        sent = struct.unpack(">d", bytes.fromhex(hex_text))[0]
        return sent != sent
    return hex_text == bits(x)


def hex_of(column):
    return "encode(float8send(%s), 'hex')" % column


# ---------------------------------------------------------------- fixtures

class Library:
    """libTessaloc's nine functions through ctypes."""

    def __init__(self, path):
        lib = ctypes.CDLL(path)
        d, i = ctypes.c_double, ctypes.c_int32
        args = [d, d, d, d, i] + [d] * 12
        for name in ("londd", "latdd", "eheight", "east", "north"):
            f = getattr(lib, name)
            f.argtypes, f.restype = args, d
        lib.zone.argtypes, lib.zone.restype = args, i
        for name, restype in (("DD_Deg", i), ("DD_Min", i), ("DD_Sec", d)):
            f = getattr(lib, name)
            f.argtypes, f.restype = [d], restype
        self.lib = lib

    def __getattr__(self, name):
        return getattr(self.lib, name)

    def all_six(self, *args):
        return (self.londd(*args), self.latdd(*args), self.eheight(*args),
                self.east(*args), self.north(*args), self.zone(*args))


class Shift(ctypes.Structure):
    _fields_ = [(name, ctypes.c_double) for name in SHIFT_FIELDS]


class Area(ctypes.Structure):
    _fields_ = [(name, ctypes.c_double) for name in ("west", "south", "east", "north")]


class PointResult(ctypes.Structure):
    _fields_ = [(name, ctypes.c_double) for name in ("longitude", "latitude", "height", "easting", "northing")] + \
        [("zone", ctypes.c_int32), ("status", ctypes.c_int)]


class EpsgTransformation(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int32), ("status", ctypes.c_int), ("reason", ctypes.c_char_p),
                ("name", ctypes.c_char_p), ("method", ctypes.c_int32), ("source_crs", ctypes.c_int32),
                ("target_crs", ctypes.c_int32), ("source_crs_name", ctypes.c_char_p),
                ("target_crs_name", ctypes.c_char_p), ("source_ellipsoid_code", ctypes.c_int32),
                ("target_ellipsoid_code", ctypes.c_int32), ("source_ellipsoid", ctypes.c_char_p),
                ("target_ellipsoid", ctypes.c_char_p), ("shift", Shift), ("accuracy", ctypes.c_double),
                ("accuracy_text", ctypes.c_char_p), ("area", Area), ("area_name", ctypes.c_char_p)]


FIRST_FAILURE = 16
CHECK_DOMAIN, STRICT_AREA = 1, 2


class ArrayLibrary:
    """libTessalocArray's rule book through ctypes: statuses and their texts,
    the shift check, the one-point call and the EPSG table."""

    def __init__(self, path):
        lib = ctypes.CDLL(path)
        lib.tessaloc_status_text.argtypes, lib.tessaloc_status_text.restype = [ctypes.c_int], ctypes.c_char_p
        lib.tessaloc_status_name.argtypes, lib.tessaloc_status_name.restype = [ctypes.c_int], ctypes.c_char_p
        lib.tessaloc_shift_check.argtypes = [ctypes.POINTER(Shift)]
        d = ctypes.c_double
        lib.tessaloc_convert_point.argtypes = [ctypes.POINTER(Shift), d, d, d, d, ctypes.c_int32, d,
                                               ctypes.c_uint, ctypes.POINTER(Area), ctypes.POINTER(PointResult)]
        lib.tessaloc_epsg_count.restype = ctypes.c_size_t
        lib.tessaloc_epsg_at.argtypes = [ctypes.c_size_t]
        lib.tessaloc_epsg_at.restype = ctypes.POINTER(EpsgTransformation)
        lib.tessaloc_epsg_version.restype = ctypes.c_char_p
        self.lib = lib

    def status_text(self, status):
        return self.lib.tessaloc_status_text(status).decode()

    def shift_check(self, shift):
        return self.lib.tessaloc_shift_check(ctypes.byref(Shift(*shift)))

    def convert_point(self, lon, lat, e, n, zone, h, shift, flags=0, area=None):
        out = PointResult()
        rc = self.lib.tessaloc_convert_point(ctypes.byref(Shift(*shift)), lon, lat, e, n, zone, h, flags,
                                             ctypes.byref(Area(*area)) if area else None, ctypes.byref(out))
        assert rc == 0
        return out

    def reason(self, *args, **kwargs):
        """The reason column SQL gives for the point: None when converted
        with status 0."""
        status = self.convert_point(*args, **kwargs).status
        return None if status == 0 else self.status_text(status)

    def epsg(self):
        return [self.lib.tessaloc_epsg_at(i).contents for i in range(self.lib.tessaloc_epsg_count())]


@pytest.fixture(scope="session")
def lib():
    return Library(os.environ["TESSALOC_LIBRARY"])


@pytest.fixture(scope="session")
def rules():
    return ArrayLibrary(os.environ["TESSALOC_ARRAY_LIBRARY"])


@pytest.fixture(scope="session", autouse=True)
def database():
    psql("DROP DATABASE IF EXISTS %s;\nCREATE DATABASE %s;" % (DATABASE, DATABASE),
         database="postgres")
    psql("CREATE EXTENSION tessaloc;")
    yield
    psql("DROP DATABASE %s;" % DATABASE, database="postgres")


def postgis_available():
    return bool(psql("SELECT 1 FROM pg_available_extensions WHERE name = 'tessaloc_postgis'"))


@pytest.fixture(scope="session")
def postgis():
    if not postgis_available():
        pytest.skip("PostGIS is not installed")
    psql("CREATE EXTENSION IF NOT EXISTS tessaloc_postgis CASCADE;")


def random_rows(count, seed):
    """Rows of the seventeen arguments: geographic and grid positions, odd
    ellipsoids and parameters, and zeros, NaNs and infinities where the
    source-position rule looks."""
    rng = random.Random(seed)
    specials = [0.0, -0.0, NAN, INF, -INF, 1e-300, -1e300]

    def maybe_special(x):
        return rng.choice(specials) if rng.random() < 0.08 else x

    rows = []
    for k in range(count):
        geographic = rng.random() < 0.5
        lon = rng.uniform(-180, 360) if geographic else rng.choice([0.0, -0.0, NAN, 0.0])
        lat = rng.uniform(-85, 85) if geographic else 0.0
        e = rng.uniform(-2e5, 1.2e6)
        n = rng.uniform(0, 1.1e7)
        zone = rng.choice([rng.randint(46, 76), rng.randint(-70, 70), 0, 55])
        h = rng.uniform(-500, 9000)
        src_a, dst_a = rng.uniform(6377000, 6378400), rng.uniform(6377000, 6378400)
        src_rf, dst_rf = rng.uniform(290, 301), rng.uniform(290, 301)
        tx, ty, tz = (rng.uniform(-600, 600) for _ in range(3))
        rx, ry, rz = (rng.uniform(-20, 20) for _ in range(3))
        scale = rng.uniform(-30, 30)
        lon, lat, e, n, h = map(maybe_special, (lon, lat, e, n, h))
        if rng.random() < 0.02:
            src_rf = rng.choice([0.0, INF, NAN])
        rows.append((k, lon, lat, e, n, zone, h, src_a, src_rf, dst_a, dst_rf,
                     tx, ty, tz, rx, ry, rz, scale))
    return rows


ARGUMENT_COLUMNS = ("lon float8, lat float8, e float8, n float8, zone int4, "
                    "h float8, src_a float8, src_rf float8, dst_a float8, "
                    "dst_rf float8, tx float8, ty float8, tz float8, rx float8, "
                    "ry float8, rz float8, scale float8")
ARGUMENTS = ("lon, lat, e, n, zone, h, src_a, src_rf, dst_a, dst_rf, tx, ty, "
             "tz, rx, ry, rz, scale")
SHIFT_OF_ROW = ("ROW(src_a, src_rf, dst_a, dst_rf, tx, ty, tz, rx, ry, rz, "
                "scale)::tessaloc.shift")


def shift_accepted(random_table, rules):
    """The SQL condition that leaves out the random rows whose shift the
    library refuses (some have an inverse flattening of 0, infinity or NaN),
    and the rows it keeps."""
    refused = [row[0] for row in random_table if rules.shift_check(row[7:]) != 0]
    assert 50 < len(refused) < 500
    return ("id NOT IN (%s)" % ", ".join(map(str, refused)),
            [row for row in random_table if row[0] not in refused])


@pytest.fixture(scope="session")
def random_table():
    rows = random_rows(10000, 20261230)
    load_table("random_rows", "id int4 PRIMARY KEY, " + ARGUMENT_COLUMNS, rows)
    return rows


# ---------------------------------------------------------------- the nine functions

def test_nine_functions_bit_identical_over_ten_thousand_random_rows(lib, random_table):
    query = "SELECT id, %s FROM random_rows ORDER BY id;" % ", ".join(
        [hex_of("tessaloc.%s(%s)" % (f, ARGUMENTS))
         for f in ("londd", "latdd", "eheight", "east", "north")] +
        ["tessaloc.zone(%s)" % ARGUMENTS] +
        [f % c for c in ("lon", "e") for f in
         ("tessaloc.DD_Deg(%s)", "tessaloc.DD_Min(%s)", hex_of("tessaloc.DD_Sec(%s)"))])
    got = psql(query)
    assert len(got) == len(random_table)
    no_result = 0
    for row, line in zip(random_table, got):
        args = row[1:]
        want = [bits(v) for v in lib.all_six(*args)[:5]] + [str(lib.zone(*args))]
        for x in (row[1], row[3]):
            want += [str(lib.DD_Deg(x)), str(lib.DD_Min(x)), bits(lib.DD_Sec(x))]
        assert line == [str(row[0])] + want, row
        no_result += lib.zone(*args) == 9999
    # The rows reach every branch of the source-position rule.
    assert 500 < no_result < 5000


def test_null_argument_gives_null(lib):
    args = ["500000", "6000000", "55", "0"] + [repr(v) for v in AGD66_GDA94]
    for k in range(17):
        call = ["0", "0"] + args[:]
        call[k] = "NULL"
        assert psql("SELECT tessaloc.north(%s) IS NULL;" % ", ".join(call)) == [["t"]]
    assert psql("SELECT tessaloc.DD_Sec(NULL) IS NULL, tessaloc.from_grid(1, 1, 1, 1, NULL) IS NULL;") == [["t", "t"]]


def test_every_function_is_parallel_safe_and_the_conversions_immutable_strict():
    rows = psql("""SELECT p.proname, p.provolatile, p.proisstrict, p.proparallel
                   FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                   WHERE n.nspname = 'tessaloc' ORDER BY 1;""")
    properties = {name: (volatile, strict, parallel) for name, volatile, strict, parallel in rows}
    nine = ["londd", "latdd", "eheight", "east", "north", "zone", "dd_deg", "dd_min", "dd_sec"]
    for name in nine + ["from_grid", "from_geographic", "epsg_shift", "epsg_transformations",
                        "epsg_version", "status_text"]:
        assert properties.pop(name) == ("i", "t", "s"), name
    # NULL for its area means no area.
    assert properties.pop("convert") == ("i", "f", "s")
    # The geometry functions, when tessaloc_postgis is installed.
    assert all(v == ("i", "t", "s") for v in properties.values()), properties


# ---------------------------------------------------------------- from_grid / from_geographic

def test_one_pass_rows_equal_the_six_functions(lib, rules, random_table):
    where, accepted = shift_accepted(random_table, rules)
    query = """
        SELECT id, %s, (r).zone, (r).converted
        FROM (SELECT id, tessaloc.from_grid(e, n, zone, h, %s) AS r,
                     tessaloc.from_geographic(lon, lat, h, %s) AS g
              FROM random_rows WHERE %s) s ORDER BY id;""" % (
        ", ".join([hex_of("(r).%s" % c) for c in ("longitude", "latitude", "height", "easting", "northing")]),
        SHIFT_OF_ROW, SHIFT_OF_ROW, where)
    grid = psql(query)
    geo = psql(query.replace("(r)", "(g)"))
    assert len(grid) == len(geo) == len(accepted) > 9500
    failed = 0
    for row, g_line, p_line in zip(accepted, grid, geo):
        (_, lon, lat, e, n, zone, h), shift = row[:7], row[7:]
        for line, args in ((g_line, (0.0, 0.0, e, n, zone, h) + shift),
                           (p_line, (lon, lat, 0.0, 0.0, 0, h) + shift)):
            six = lib.all_six(*args)
            if rules.convert_point(*args[:6], shift).status >= FIRST_FAILURE:
                # No source position or no finite result: NULLs, converted false.
                assert line == [str(row[0])] + [None] * 6 + ["f"], row
                failed += 1
            else:
                zone_out = None if six[5] == -2**31 else str(six[5])
                assert line[0] == str(row[0]) and line[6:] == [zone_out, "t"], row
                assert all(same_bits(t, w) for t, w in zip(line[1:6], six[:5])), (row, line)
    assert 1000 < failed < 10000


SPECIAL_CASES = [
    # (source form, longitude, latitude, easting, northing, zone, height)
    ("grid", 0.0, 0.0, 0.0, 6e6, 55, 0.0),      # no position
    ("grid", 0.0, 0.0, NAN, 6e6, 55, 0.0),
    ("grid", 0.0, 0.0, 5e5, -0.0, 55, 0.0),
    ("grid", 0.0, 0.0, 5e5, 6e6, 0, 0.0),
    ("geographic", 0.0, -36.0, 0.0, 0.0, 0, 0.0),
    ("geographic", 147.0, NAN, 0.0, 0.0, 0, 0.0),
    # An infinity counts as given, and gives no finite result.
    ("geographic", INF, -36.0, 0.0, 0.0, 0, 0.0),
    ("grid", 0.0, 0.0, -INF, 6e6, 55, 0.0),
    ("geographic", 147.0, -36.0, 0.0, 0.0, 0, NAN),
    # Converted: outside the domain, but unchecked.
    ("grid", 0.0, 0.0, 5e5, 6e6, -3, 1e300),
    ("geographic", 147.0, -96.0, 0.0, 0.0, 0, 0.0),
]


@pytest.mark.parametrize("form,lon,lat,e,n,zone,h", SPECIAL_CASES)
def test_special_values_and_the_no_result_rule(lib, rules, form, lon, lat, e, n, zone, h):
    if form == "grid":
        call = "tessaloc.from_grid(%s, %s, %d, %s, %s)" % (sql_float(e), sql_float(n), zone, sql_float(h), shift_sql())
    else:
        call = "tessaloc.from_geographic(%s, %s, %s, %s)" % (sql_float(lon), sql_float(lat), sql_float(h), shift_sql())
    args = (lon, lat, e, n, zone, h) + AGD66_GDA94
    nine = ", ".join([sql_float(x) for x in args[:4]] + [str(zone)] + [sql_float(x) for x in args[5:]])
    (row,) = psql("SELECT %s, r.zone, r.converted, r.reason, tessaloc.north(%s), tessaloc.zone(%s) FROM %s r;"
                  % (", ".join(hex_of("r." + c) for c in ("longitude", "latitude", "height", "easting", "northing")),
                     nine, nine, call))
    six = lib.all_six(*args)
    status = rules.convert_point(*args[:6], AGD66_GDA94).status
    if status >= FIRST_FAILURE:
        assert row[:8] == [None] * 6 + ["f", rules.status_text(status)]
    else:
        assert row[5:8] == [str(six[5]), "t", None]
        assert all(same_bits(t, w) for t, w in zip(row[:5], six[:5])), row
    # The nine functions stay the library's, no-result values included.
    assert row[9] == str(six[5]) and (six[5] != 9999 or row[8] == "9999.9999")


def test_shift_with_a_null_field_gives_null():
    assert psql("SELECT tessaloc.from_grid(500000, 6000000, 55, 0, "
                "ROW(6378160, 298.25, 6378137, 298.257222101, 0, 0, 0, 0, 0, NULL, 0)::tessaloc.shift) IS NULL;") == [["t"]]


def test_join_with_a_table_of_parameter_sets(lib):
    sets = [("agd66_gda94", AGD66_GDA94),
            ("identity", (6378137.0, 298.257222101, 6378137.0, 298.257222101) + (0.0,) * 7),
            ("odd", (6377397.155, 299.1528128, 6378137.0, 298.257223563, 601.705,
                     84.263, 485.227, -4.7354, -1.3145, -5.393, -2.3887))]
    psql("DROP TABLE IF EXISTS parameter_set; CREATE TABLE parameter_set (name text PRIMARY KEY, shift tessaloc.shift);\n" +
         "".join("INSERT INTO parameter_set VALUES ('%s', ROW(%s));\n" % (name, ", ".join(map(repr, v)))
                 for name, v in sets))
    rng = random.Random(7)
    points = [(k, rng.choice(sets)[0], rng.uniform(2e5, 8e5), rng.uniform(5e6, 8e6),
               rng.randint(49, 56), rng.uniform(0, 2000)) for k in range(300)]
    load_table("agd_point", "id int4, datum text, e float8, n float8, zone int4, h float8", points)
    got = psql("""SELECT p.id, %s, r.zone FROM agd_point p JOIN parameter_set s ON s.name = p.datum,
                  LATERAL tessaloc.from_grid(p.e, p.n, p.zone, p.h, s.shift) r ORDER BY p.id;"""
               % ", ".join(hex_of("r." + c) for c in ("longitude", "latitude", "height", "easting", "northing")))
    shifts = dict(sets)
    assert len(got) == len(points)
    for (k, datum, e, n, zone, h), line in zip(points, got):
        six = lib.all_six(0.0, 0.0, e, n, zone, h, *shifts[datum])
        assert line == [str(k)] + [bits(v) for v in six[:5]] + [str(six[5])]


def test_fields_taken_one_call_each_equal_the_row(rules, random_table):
    """(from_grid(...)).easting, (from_grid(...)).northing, ... are separate
    calls, which may be answered from the last point converted: they must
    give the row's own values, row after row."""
    fields = ("longitude", "latitude", "height", "easting", "northing")
    call = "tessaloc.from_grid(e, n, zone, h, %s)" % SHIFT_OF_ROW
    where, _ = shift_accepted(random_table, rules)
    separate = psql("SELECT id, %s, (%s).zone, (%s).converted FROM random_rows WHERE %s ORDER BY id;"
                    % (", ".join(hex_of("(%s).%s" % (call, f)) for f in fields), call, call, where))
    whole = psql("SELECT id, %s, r.zone, r.converted FROM random_rows, LATERAL %s r WHERE %s ORDER BY id;"
                 % (", ".join(hex_of("r." + f) for f in fields), call, where))
    assert separate == whole and len(whole) > 9500


# ---------------------------------------------------------------- parallel query

PARALLEL_SETTINGS = """
SET max_parallel_workers_per_gather = 4;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
"""


@pytest.fixture(scope="session")
def big_table():
    """300 000 grid points of zones 53 to 55, enough for a parallel plan."""
    psql("""DROP TABLE IF EXISTS big;
            CREATE TABLE big AS SELECT k AS id, (200000 + (k % 6000) * 100 + k * 1e-4)::float8 AS e,
              (5000000 + (k / 6000) * 300)::float8 AS n, 55 - (k % 3) AS zone, (k % 900)::float8 AS h
            FROM generate_series(1, 300000) k;
            ANALYZE big;""")


def test_parallel_plan_used_and_equal_to_serial(big_table):
    query = ("SELECT id, tessaloc.from_grid(e, n, zone, h, tessaloc.epsg_shift(15979)) AS r FROM big")
    plan = psql(PARALLEL_SETTINGS + "EXPLAIN (ANALYZE, COSTS OFF, FORMAT JSON) " + query + ";")
    plan_text = "\n".join(line[0] for line in plan)
    assert '"Node Type": "Gather"' in plan_text, plan_text
    launched = [int(line.split(":")[1].strip().rstrip(","))
                for line in plan_text.splitlines() if '"Workers Launched"' in line]
    assert launched and launched[0] >= 1, plan_text
    psql(PARALLEL_SETTINGS + "DROP TABLE IF EXISTS big_parallel; CREATE TABLE big_parallel AS " + query + ";\n"
         "SET max_parallel_workers_per_gather = 0;\n"
         "DROP TABLE IF EXISTS big_serial; CREATE TABLE big_serial AS " + query + ";")
    assert psql("SELECT count(*) FROM big_parallel;") == [["300000"]]
    differing = psql("""SELECT count(*) FROM big_parallel p JOIN big_serial s USING (id)
        WHERE float8send((p.r).easting) <> float8send((s.r).easting)
           OR float8send((p.r).northing) <> float8send((s.r).northing)
           OR float8send((p.r).longitude) <> float8send((s.r).longitude)
           OR float8send((p.r).latitude) <> float8send((s.r).latitude)
           OR float8send((p.r).height) <> float8send((s.r).height)
           OR (p.r).zone <> (s.r).zone OR (p.r).converted <> (s.r).converted;""")
    assert differing == [["0"]]
    assert psql("SELECT count(*) FROM big_serial JOIN big USING (id) WHERE (r).converted;") == [["300000"]]


# ---------------------------------------------------------------- EPSG

EPSG_STATUS = {0: "supported", 1: "deprecated", 2: "unsupported"}


def text_or_none(value):
    return value.decode() if value else None


def test_epsg_view_is_the_library_table_exactly(rules):
    """Every code, with its status, reason, names, method, CRSs, accuracy,
    area and shift, as libTessalocArray holds it, every double as bits."""
    got = psql("SELECT code, status, reason, name, method, source_crs, source_crs_name, target_crs, "
               "target_crs_name, area_name, %s FROM tessaloc.epsg_transformation;"
               % ", ".join([hex_of(c) for c in ("accuracy", "west", "south", "east", "north")] +
                           [hex_of("(shift).%s" % c) for c in SHIFT_FIELDS]))
    table = rules.epsg()
    assert len(got) == len(table) > 1000
    for t, line in zip(table, got):
        supported = t.status == 0
        box = [t.accuracy, t.area.west, t.area.south, t.area.east, t.area.north]
        want = [str(t.code), EPSG_STATUS[t.status], text_or_none(t.reason), t.name.decode(),
                str(t.method) if t.method else None]
        if supported:
            want += [str(t.source_crs), text_or_none(t.source_crs_name), str(t.target_crs),
                     text_or_none(t.target_crs_name), text_or_none(t.area_name)] + \
                [None if math.isnan(x) else bits(x) for x in box] + \
                [bits(getattr(t.shift, c)) for c in SHIFT_FIELDS]
        else:  # the library holds nothing more of such a row
            want += [None] * 21
        assert line == want
    assert psql("SELECT tessaloc.epsg_version(), obj_description('tessaloc.epsg_transformation'::regclass) "
                "LIKE '%' || tessaloc.epsg_version() || '%';") == \
        [[rules.lib.tessaloc_epsg_version().decode(), "t"]]


def test_epsg_shift_of_every_code_is_the_library_s(rules):
    """Every supported code's shift, bit for bit; every other code an error
    naming the code, its status and the library's reason; codes alternating
    row by row each get their own."""
    table = rules.epsg()
    supported = [t for t in table if t.status == 0]
    got = psql("SELECT %s FROM unnest(ARRAY[%s]) WITH ORDINALITY AS c(code, k) ORDER BY k;"
               % (", ".join(hex_of("(tessaloc.epsg_shift(code)).%s" % c) for c in SHIFT_FIELDS),
                  ", ".join(str(t.code) for t in supported)))
    assert got == [[bits(getattr(t.shift, c)) for c in SHIFT_FIELDS] for t in supported]
    for t in [t for t in table if t.status != 0][:40]:
        message = psql_error("SELECT tessaloc.epsg_shift(%d);" % t.code)
        assert "EPSG:%d is %s: %s" % (t.code, EPSG_STATUS[t.status], t.reason.decode()) in message
    assert "EPSG:999999 is not an EPSG transformation" in psql_error("SELECT tessaloc.epsg_shift(999999);")
    assert psql("SELECT tessaloc.epsg_shift(NULL) IS NULL;") == [["t"]]


def test_epsg_shift_with_a_conversion(lib):
    (line,) = psql("SELECT %s FROM tessaloc.from_grid(500000, 6000000, 55, 0, tessaloc.epsg_shift(15979));"
                   % hex_of("northing"))
    assert line == [bits(lib.north(0.0, 0.0, 500000.0, 6000000.0, 55, 0.0, *AGD66_GDA94))]


def test_epsg_shift_keeps_the_plan_parallel(big_table):
    plan = psql(PARALLEL_SETTINGS + "EXPLAIN (COSTS OFF) SELECT tessaloc.from_grid(e, n, zone, h, tessaloc.epsg_shift(15979)) FROM big;")
    assert any("Gather" in line[0] for line in plan), plan


# ---------------------------------------------------------------- PostGIS

def test_postgis_points_equal_the_nine_functions(lib, postgis):
    rng = random.Random(11)
    cases = []
    for k in range(200):
        e, n, h = rng.uniform(3e5, 7e5), rng.uniform(5.5e6, 8.5e6), rng.uniform(-50, 2200)
        cases.append((e, n, h))
    values = ", ".join("(%d, %r, %r, %r)" % ((k,) + c) for k, c in enumerate(cases))
    got = psql("""
        WITH p(id, e, n, h) AS (VALUES %s),
        g AS (SELECT id, tessaloc.grid_to_grid(ST_SetSRID(ST_MakePoint(e, n, h), 20255), 55, %s, 28355) AS gg,
                     tessaloc.grid_to_geographic(ST_SetSRID(ST_MakePoint(e, n), 20255), 55, %s, 4283) AS gp
              FROM p)
        SELECT id, %s, %s, %s, %s, %s, ST_SRID(gg), ST_SRID(gp), ST_NDims(gg), ST_NDims(gp) FROM g ORDER BY id;"""
               % (values, shift_sql(), shift_sql(), hex_of("ST_X(gg)"), hex_of("ST_Y(gg)"), hex_of("ST_Z(gg)"),
                  hex_of("ST_X(gp)"), hex_of("ST_Y(gp)")))
    mismatched_zone = 0
    for k, ((e, n, h), line) in enumerate(zip(cases, got)):
        args = (0.0, 0.0, e, n, 55, h) + AGD66_GDA94
        args2d = (0.0, 0.0, e, n, 55, 0.0) + AGD66_GDA94
        assert line[4:] == [bits(lib.londd(*args2d)), bits(lib.latdd(*args2d)), "28355", "4283", "3", "2"]
        assert line[1:4] == [bits(lib.east(*args)), bits(lib.north(*args)), bits(lib.eheight(*args))]
        mismatched_zone += lib.zone(*args) != 55
    assert mismatched_zone == 0


def test_postgis_geographic_and_multipoints(lib, postgis):
    (line,) = psql("""SELECT %s, %s, %s, ST_SRID(g), ST_M(g) FROM (SELECT tessaloc.geographic_to_grid(
                        'SRID=4202;POINT ZM(147.25 -35.5 120 42)', %s, 55, 28355) g) s;"""
                   % (hex_of("ST_X(g)"), hex_of("ST_Y(g)"), hex_of("ST_Z(g)"), shift_sql()))
    args = (147.25, -35.5, 0.0, 0.0, 0, 120.0) + AGD66_GDA94
    assert line == [bits(lib.east(*args)), bits(lib.north(*args)), bits(lib.eheight(*args)), "28355", "42"]
    (line,) = psql("SELECT %s, %s FROM (SELECT tessaloc.geographic_to_geographic('POINT(147.25 -35.5)', %s, 4283) g) s;"
                   % (hex_of("ST_X(g)"), hex_of("ST_Y(g)"), shift_sql()))
    args = (147.25, -35.5, 0.0, 0.0, 0, 0.0) + AGD66_GDA94
    assert line == [bits(lib.londd(*args)), bits(lib.latdd(*args))]
    # A multipoint: each member as the point alone would be, in order; and
    # the same from big-endian WKB.
    points = [(321000.5, 5812345.25, 10.0), (654321.0, 6000000.0, -3.5), (500000.0, 7000000.0, 800.0)]
    mp = "'SRID=20255;MULTIPOINT Z(%s)'::geometry" % ", ".join("%r %r %r" % p for p in points)
    got = psql("""SELECT (d).path[1], %s, %s, %s FROM (SELECT ST_DumpPoints(tessaloc.grid_to_grid(%s, 55, %s, 28355)) d) s;"""
               % (hex_of("ST_X((d).geom)"), hex_of("ST_Y((d).geom)"), hex_of("ST_Z((d).geom)"), mp, shift_sql()))
    assert len(got) == 3
    for k, ((e, n, h), line) in enumerate(zip(points, got)):
        args = (0.0, 0.0, e, n, 55, h) + AGD66_GDA94
        assert line == [str(k + 1), bits(lib.east(*args)), bits(lib.north(*args)), bits(lib.eheight(*args))]
    assert psql("SELECT ST_AsEWKB(tessaloc.grid_to_grid(%s, 55, %s, 28355)) = "
                "ST_AsEWKB(ST_GeomFromEWKB(tessaloc.postgis_convert(ST_AsEWKB(%s, 'XDR'), true, 55, %s, true, 55, 28355)));"
                % (mp, shift_sql(), mp, shift_sql())) == [["t"]]


POSTGIS_ERRORS = [
    ("tessaloc.grid_to_grid('LINESTRING(500000 6000000, 500100 6000100)', 55, %s, 28355)", "LineString is not a point"),
    ("tessaloc.grid_to_grid('POLYGON((0 0, 1 0, 1 1, 0 0))', 55, %s, 28355)", "Polygon is not a point"),
    ("tessaloc.grid_to_grid('GEOMETRYCOLLECTION(POINT(500000 6000000))', 55, %s, 28355)", "GeometryCollection is not a point"),
    ("tessaloc.grid_to_grid('POINT EMPTY', 55, %s, 28355)", "the point is empty"),
    ("tessaloc.grid_to_grid('MULTIPOINT EMPTY', 55, %s, 28355)", "the multipoint is empty"),
    ("tessaloc.grid_to_grid('POINT(0 6000000)', 55, %s, 28355)", "the point (0 6e+06) has no usable source position"),
    ("tessaloc.grid_to_grid('MULTIPOINT(500000 6000000, 500000 0)', 55, %s, 28355)", "point 2 of the multipoint"),
    ("tessaloc.grid_to_grid('POINT(500000 6000000)', 0, %s, 28355)", "no usable source position"),
    ("tessaloc.geographic_to_grid('POINT(147.2 -36)', %s, 56, 28356)", "falls in zone 55 of the target grid, not in zone 56"),
    ("tessaloc.geographic_to_geographic('POINT(0 -36)', %s, 4283)", "no usable source position"),
    ("tessaloc.geographic_to_grid(ST_MakePoint('Infinity', -36), %s, 55, 28355)", "longitude outside -180..360"),
    ("tessaloc.postgis_convert('\\x0101'::bytea, true, 55, %s, true, 55, 28355)", "truncated"),
    ("tessaloc.postgis_convert('\\x0204'::bytea, true, 55, %s, true, 55, 28355)", "bad byte order"),
    ("tessaloc.postgis_convert('\\x0104000000ffffffff'::bytea, true, 55, %s, true, 55, 28355)", "truncated"),
    ("tessaloc.postgis_convert(ST_AsEWKB('POINT(500000 6000000)'::geometry) || '\\x00'::bytea, true, 55, %s, true, 55, 28355)", "trailing bytes"),
]


@pytest.mark.parametrize("call,message", POSTGIS_ERRORS)
def test_postgis_errors(postgis, call, message):
    assert message in psql_error("SELECT %s;" % (call % shift_sql()))


def test_postgis_functions_do_not_depend_on_search_path(lib, postgis):
    (line,) = psql("SET search_path = pg_catalog;\n"
                   "SELECT %s FROM (SELECT public.ST_Y(tessaloc.grid_to_grid("
                   "'SRID=20255;POINT(500000 6000000)'::public.geometry, 55, %s, 28355)) AS y) s;"
                   % (hex_of("y"), shift_sql()))
    assert line == [bits(lib.north(0.0, 0.0, 5e5, 6e6, 55, 0.0, *AGD66_GDA94))]


def test_postgis_null_in_null_out(postgis):
    assert psql("SELECT tessaloc.grid_to_grid(NULL, 55, %s, 28355) IS NULL, "
                "tessaloc.geographic_to_grid('POINT(147 -36)', NULL, 55, 28355) IS NULL, "
                "tessaloc.grid_to_geographic('POINT(500000 6000000)', 55, %s, NULL) IS NULL;"
                % (shift_sql(), shift_sql())) == [["t", "t", "t"]]


# ---------------------------------------------------------------- what is refused

# Shifts that no conversion can mean: (field, value).
REFUSED_SHIFTS = [("src_rf", 0.0), ("src_a", -6378160.0), ("dst_rf", 0.5), ("dst_a", 0.0),
                  ("tx", NAN), ("scale", INF), ("src_a", -INF), ("rz", NAN), ("dst_rf", INF)]

# Every function that takes a shift, called on a point that converts with a
# good shift ("%s" is the shift).
SHIFT_CALLS = [
    "tessaloc.from_grid(273628.679, 5796305.617, 55, 11.949, %s)",
    "tessaloc.from_geographic(144.4, -37.9, 0, %s, checked => true)",
]
POSTGIS_SHIFT_CALLS = [
    "tessaloc.grid_to_grid('POINT(273628.679 5796305.617)', 55, %s, 28355)",
    "tessaloc.grid_to_geographic('POINT(273628.679 5796305.617)', 55, %s, 4283)",
    "tessaloc.geographic_to_grid('POINT(144.4 -37.9 10)', %s, 55, 28355)",
    "tessaloc.geographic_to_geographic('POINT(144.4 -37.9)', %s, 4283)",
]


def pg_g(x):
    """x as the server's messages write a double with %g."""
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "-Infinity" if x < 0 else "Infinity"
    return "%g" % x


def shift_with(field, value):
    values = list(AGD66_GDA94)
    values[SHIFT_FIELDS.index(field)] = value
    return "ROW(%s)::tessaloc.shift" % ", ".join(sql_float(v) for v in values)


@pytest.mark.parametrize("field,value", REFUSED_SHIFTS)
def test_a_shift_the_library_refuses_is_an_error_with_its_reason(rules, field, value):
    shift = list(AGD66_GDA94)
    shift[SHIFT_FIELDS.index(field)] = value
    status = rules.shift_check(shift)
    assert status != 0
    message = "tessaloc: the datum shift is refused: " + rules.status_text(status)
    calls = SHIFT_CALLS + (POSTGIS_SHIFT_CALLS if postgis_available() else [])
    if postgis_available():
        psql("CREATE EXTENSION IF NOT EXISTS tessaloc_postgis CASCADE;")
    for call in calls:
        assert psql("SELECT 1 FROM (SELECT %s AS v) s;" % (call % shift_sql())) == [["1"]], call
        error = psql_error("SELECT %s;" % (call % shift_with(field, value)))
        assert message in error and pg_g(value) in error, (call, error)


# Points outside the domain, or whose result is not finite or beyond the
# poles: (source form, x, y, zone, height, the reason). The reasons and
# their order are the library's (and the command's error rows').
OUT_OF_DOMAIN = [
    ("grid", 273628.679, 5796305.617, 77, 0.0, "zone outside 1..76"),
    ("grid", 273628.679, 5796305.617, -55, 0.0, "zone outside 1..76"),
    ("grid", 2e6, 5796305.617, 55, 0.0, "easting outside 0..1000000 m"),
    ("grid", -1.0, 5796305.617, 55, 0.0, "easting outside 0..1000000 m"),
    ("grid", INF, 5796305.617, 55, 0.0, "easting outside 0..1000000 m"),
    ("grid", 273628.679, -5.0, 55, 0.0, "northing outside 0..20000000 m"),
    ("grid", 273628.679, 2.5e7, 55, 0.0, "northing outside 0..20000000 m"),
    ("grid", 2e6, 2.5e7, 77, 0.0, "zone outside 1..76"),  # three bounds: the first
    ("grid", 2e6, -INF, 55, 0.0, "easting outside 0..1000000 m"),  # two bounds
    ("grid", 273628.679, 5796305.617, 55, 1e308, "conversion gave no finite result"),
    ("grid", 273628.679, 5796305.617, 55, -INF, "conversion gave no finite result"),
    ("geographic", 144.0, -100.0, 0, 0.0, "latitude outside -90..90"),
    ("geographic", 400.0, -37.0, 0, 0.0, "longitude outside -180..360"),
    ("geographic", -INF, -37.0, 0, 0.0, "longitude outside -180..360"),
    ("geographic", 400.0, 100.0, 0, 0.0, "longitude outside -180..360"),
    ("geographic", 144.0, -37.0, 0, 1e308, "conversion gave no finite result"),
    ("geographic", 144.0, -37.0, 0, NAN, "conversion gave no finite result"),
    ("geographic", 144.0, 0.0, 0, 0.0, "no usable source position"),
    ("grid", NAN, 5796305.617, 55, 0.0, "no usable source position"),
]


@pytest.mark.parametrize("form,x,y,zone,h,reason", OUT_OF_DOMAIN)
def test_checked_rows_give_the_reason_and_nulls(lib, rules, form, x, y, zone, h, reason):
    if form == "grid":
        call = "tessaloc.from_grid(%s, %s, %d, %s, %s" % (sql_float(x), sql_float(y), zone, sql_float(h), shift_sql())
        args = (0.0, 0.0, x, y, zone, h) + AGD66_GDA94
    else:
        call = "tessaloc.from_geographic(%s, %s, %s, %s" % (sql_float(x), sql_float(y), sql_float(h), shift_sql())
        args = (x, y, 0.0, 0.0, 0, h) + AGD66_GDA94
    (checked,) = psql("SELECT r.* FROM %s, checked => true) r;" % call)
    assert checked == [None] * 6 + ["f", reason]
    assert rules.reason(*args[:6], AGD66_GDA94, flags=CHECK_DOMAIN) == reason
    # Unchecked: the library's status, and a converted point's numbers.
    (unchecked,) = psql("SELECT %s, r.converted, r.reason FROM %s) r;"
                        % (hex_of("r.northing"), call))
    unchecked_reason = rules.reason(*args[:6], AGD66_GDA94)
    if unchecked_reason is not None:
        assert unchecked == [None, "f", unchecked_reason]
    else:
        assert unchecked[1:] == ["t", None] and same_bits(unchecked[0], lib.north(*args))


def test_checked_rows_in_the_domain_equal_the_unchecked_ones(rules, random_table):
    where, _ = shift_accepted(random_table, rules)
    fields = "r.longitude, r.latitude, r.height, r.easting, r.northing, r.zone"
    checked = psql("""SELECT id, %s, r.converted, r.reason FROM random_rows,
                      LATERAL tessaloc.from_grid(e, n, zone, h, %s, checked => true) r
                      WHERE %s ORDER BY id;""" % (fields, SHIFT_OF_ROW, where))
    unchecked = psql("""SELECT id, %s FROM random_rows,
                        LATERAL tessaloc.from_grid(e, n, zone, h, %s) r
                        WHERE %s ORDER BY id;""" % (fields, SHIFT_OF_ROW, where))
    reasons = {}
    for c, u in zip(checked, unchecked):
        if c[7] == "t":
            assert c[:7] == u and c[8] is None
        reasons[c[8]] = reasons.get(c[8], 0) + 1
    # The random rows reach the pass and most reasons.
    assert reasons[None] > 500 and len(reasons) >= 5, reasons


@pytest.mark.parametrize("form,x,y,zone,h,reason", OUT_OF_DOMAIN)
def test_postgis_refuses_points_outside_the_domain_by_name(postgis, form, x, y, zone, h, reason):
    point = "ST_MakePoint(%s, %s, %s)" % (sql_float(x), sql_float(y), sql_float(h))
    if form == "grid":
        calls = ["tessaloc.grid_to_grid(%s, %d, %s, 28355)", "tessaloc.grid_to_geographic(%s, %d, %s, 4283)"]
        calls = [c % (point, zone, shift_sql()) for c in calls]
    else:
        calls = ["tessaloc.geographic_to_geographic(%s, %s, 4283)", "tessaloc.geographic_to_grid(%s, %s, 55, 28355)"]
        calls = [c % (point, shift_sql()) for c in calls]
    for call in calls:
        error = psql_error("SELECT ST_AsText(%s);" % call)
        assert "the point (%s %s" % (pg_g(x), pg_g(y)) in error, error
        assert reason in error, (call, error)
        multi = call.replace(point, "ST_Collect(ARRAY[ST_MakePoint(273628.679, 5796305.617, 0), %s])"
                             % point if form == "grid" else
                             "ST_Collect(ARRAY[ST_MakePoint(144.4, -37.9, 0), %s])" % point)
        error = psql_error("SELECT ST_AsText(%s);" % multi)
        # The zone is every point's: then the first point fails.
        where = "point %d of the multipoint" % (1 if reason.startswith("zone") else 2)
        assert where in error and reason in error, (multi, error)


def domain_cases():
    with open(os.path.join(ROOT, "tests", "data", "domain-cases.csv"), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def test_the_shared_table_of_points_gets_the_library_s_reasons(rules):
    """Each row of tests/data/domain-cases.csv through tessaloc.convert,
    checked or not, with its area and strictness: the reason is the row's,
    and the library's for the same call."""
    cases = domain_cases()
    assert len(cases) > 50
    shifts = {t.code: tuple(getattr(t.shift, f) for f in SHIFT_FIELDS) for t in rules.epsg()}
    calls, wanted = [], []
    for k, c in enumerate(cases):
        number = {f: float(c[f]) for f in ("longitude", "latitude", "easting", "northing", "height")}
        area = None
        if c["west"] != "":
            area = tuple(float(c[f]) for f in ("west", "south", "east", "north"))
        args = (number["longitude"], number["latitude"], number["easting"], number["northing"],
                int(c["zone"]), number["height"])
        calls.append("SELECT %d, r.converted, coalesce(r.reason, 'converted') FROM tessaloc.convert(%s, %s, %s, %s, "
                     "%s, %s, tessaloc.epsg_shift(%s), checked => %s, area => %s, strict_area => %s) r;"
                     % ((k,) + tuple(sql_float(x) for x in args[:4]) + (args[4], sql_float(args[5]), c["transformation"],
                        "true" if c["checked"] == "1" else "false",
                        "ROW(%s)::tessaloc.area" % ", ".join(sql_float(x) for x in area) if area else "NULL",
                        "true" if c["strict"] == "1" else "false")))
        shift = shifts[int(c["transformation"])]
        flags = (CHECK_DOMAIN if c["checked"] == "1" else 0) | (STRICT_AREA if c["strict"] == "1" else 0)
        status = rules.convert_point(*args, shift, flags=flags, area=area).status
        assert rules.status_text(status) == c["reason"], c
        assert rules.lib.tessaloc_status_name(status).decode() == c["status"], c
        wanted.append([str(k), "t" if status < FIRST_FAILURE else "f", c["reason"]])
    assert psql("\n".join(calls)) == wanted


WKB_TYPES = [
    # (WKT or hex EWKB, the name the error gives)
    ("'CIRCULARSTRING(0 0, 1 1, 2 0)'", "a CircularString is not"),
    ("'POLYHEDRALSURFACE(((0 0 0, 0 1 0, 1 1 0, 0 0 0)))'", "a PolyhedralSurface is not"),
    ("'TIN(((0 0 0, 0 1 0, 1 1 0, 0 0 0)))'", "a TIN is not"),
    ("'TRIANGLE((0 0, 0 1, 1 1, 0 0))'", "a Triangle is not"),
    ("'MULTIPOLYGON(((0 0, 1 0, 1 1, 0 0)))'", "a MultiPolygon is not"),
    ("'CURVEPOLYGON(CIRCULARSTRING(0 0, 1 1, 2 0, 1 -1, 0 0))'", "a CurvePolygon is not"),
]


@pytest.mark.parametrize("geometry,message", WKB_TYPES)
def test_postgis_names_geometry_types_by_their_wkb_code(postgis, geometry, message):
    assert message + " a point or a multipoint" in psql_error(
        "SELECT tessaloc.grid_to_grid(%s, 55, %s, 28355);" % (geometry, shift_sql()))


def test_postgis_names_an_unknown_wkb_type_by_its_number(postgis):
    error = psql_error("SELECT tessaloc.postgis_convert('\\x0163000000'::bytea, true, 55, %s, true, 55, 28355);"
                       % shift_sql())
    assert "a geometry of well-known binary type 99 is not a point or a multipoint" in error


# ---------------------------------------------------------------- privileges

NOBODY = "tessaloc_nobody"

# Every call the documentation shows, as a role with no privilege of its
# own: (SQL, the rows it gives, or None for any rows).
DOCUMENTED_CALLS = [
    ("SELECT %s;" % ", ".join(
        "tessaloc.%s(0, 0, 273628.679, 5796305.617, 55, 11.949, 6378160, 298.25, 6378137, 298.257222101, "
        "-117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29) IS NOT NULL" % f
        for f in ("londd", "latdd", "eheight", "east", "north", "zone")), [["t"] * 6]),
    ("SELECT tessaloc.DD_Deg(-37.95), tessaloc.DD_Min(-37.95) IN (2, 3), tessaloc.DD_Sec(-37.95) < 60;",
     [["-38", "t", "t"]]),
    ("SELECT (shift).tx FROM (SELECT tessaloc.epsg_shift(15979) AS shift) s;", [["-117.808"]]),
    ("CREATE TEMP TABLE datum_shift (name text PRIMARY KEY, shift tessaloc.shift);\n"
     "INSERT INTO datum_shift VALUES ('AGD66 to GDA94', tessaloc.epsg_shift(15979));\n"
     "SELECT r.zone, r.converted FROM datum_shift s, LATERAL tessaloc.from_grid("
     "273628.679, 5796305.617, 55, 11.949, s.shift) r;", [["55", "t"]]),
    ("SELECT (r).zone, (r).reason FROM (SELECT tessaloc.from_geographic(144.4, -37.9, 0, "
     "tessaloc.epsg_shift(15979), checked => true) AS r) s;", [["55", None]]),
    ("SELECT reason FROM tessaloc.from_grid(2e6, 5796305.617, 55, 0, tessaloc.epsg_shift(15979), true);",
     [["easting outside 0..1000000 m"]]),
    ("SELECT count(*) > 100 FROM tessaloc.epsg_transformation;", [["t"]]),
    ("SELECT count(*) > 100 FROM tessaloc.epsg_transformations();", [["t"]]),
    ("SELECT r.converted, r.reason FROM tessaloc.convert(0, 0, 273628.679, 5796305.617, 55, 11.949, "
     "tessaloc.epsg_shift(15979), checked => true, area => ROW(140.96, -39.2, 150.2, -33.98)::tessaloc.area) r;",
     [["t", None]]),
    ("SELECT tessaloc.status_text(17), tessaloc.epsg_version() LIKE 'v%';", [["zone outside 1..76", "t"]]),
    ("SELECT code, accuracy FROM tessaloc.epsg_transformation WHERE name LIKE 'AGD66 to GDA94%' "
     "AND status = 'supported' AND code = 15979;", [["15979", "3"]]),
    ("SELECT round(x::numeric, 3), round(y::numeric, 3), z, transformation, converted, reason "
     "FROM tessaloc.transform(273628.679, 5796305.617, 11.949, 20255, 28355);",
     [["273740.734", "5796490.365", "11.949", "1460", "t", None]]),
    ("SELECT code, kind, zone, false_northing, base FROM tessaloc.crs WHERE code IN (20255, 4326) ORDER BY code;",
     [["4326", "geographic 2D", None, None, "4326"], ["20255", "projected", "55", "10000000", "4202"]]),
    ("SELECT count(*) > 1000 FROM tessaloc.crs_systems();", [["t"]]),
]
POSTGIS_DOCUMENTED_CALLS = [
    ("SELECT ST_AsText(tessaloc.grid_to_grid('SRID=20255;POINT Z(273628.679 5796305.617 11.949)', 55, "
     "tessaloc.epsg_shift(15979), 28355), 3);", [["POINT Z (273741.297 5796489.776 0)"]]),
    ("SELECT ST_SRID(tessaloc.grid_to_geographic('POINT(273628.679 5796305.617)', 55, tessaloc.epsg_shift(15979), 4283));",
     [["4283"]]),
    ("SELECT ST_SRID(tessaloc.geographic_to_grid('POINT(144.4 -37.9)', tessaloc.epsg_shift(15979), 55, 28355));",
     [["28355"]]),
    ("SELECT ST_SRID(tessaloc.geographic_to_geographic('POINT(144.4 -37.9)', tessaloc.epsg_shift(15979), 4283));",
     [["4283"]]),
    ("SELECT ST_SRID(ST_GeomFromEWKB(tessaloc.postgis_convert(ST_AsEWKB('POINT(273628.679 5796305.617)'::geometry), "
     "true, 55, tessaloc.epsg_shift(15979), true, 55, 28355)));", [["28355"]]),
    ("SELECT ST_AsEWKT(tessaloc.transform('SRID=20255;POINT Z(273628.679 5796305.617 11.949)', 28355), 2);",
     [["SRID=28355;POINT(273740.73 5796490.37 11.95)"]]),
    ("SELECT ST_AsText(tessaloc.transform(ST_SetSRID(ST_MakePoint(15.5, 52.3), 4326), 32633), 2);",
     [["POINT(534095.24 5794523.63)"]]),
]


@pytest.fixture(scope="session")
def nobody():
    psql("DROP ROLE IF EXISTS %s; CREATE ROLE %s LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE;"
         % (NOBODY, NOBODY), database="postgres")
    yield NOBODY


def test_every_documented_call_works_for_a_role_with_no_privilege(nobody):
    calls = DOCUMENTED_CALLS
    if postgis_available():
        psql("CREATE EXTENSION IF NOT EXISTS tessaloc_postgis CASCADE;")
        calls = calls + POSTGIS_DOCUMENTED_CALLS
    for sql, rows in calls:
        assert psql(sql, user=nobody) == rows, sql
    # What the owner alone may do.
    assert "permission denied" in psql_error(
        "CREATE TABLE tessaloc.t (x int);", user=nobody)
    assert "permission denied" in psql_error(
        "CREATE FUNCTION tessaloc.f() RETURNS int LANGUAGE sql RETURN 1;", user=nobody)


# ---------------------------------------------------------------- the cluster script

def test_cluster_starts_from_a_folder_its_user_cannot_enter():
    if os.geteuid() != 0:
        pytest.skip("needs root: the cluster then runs as another user")
    with tempfile.TemporaryDirectory() as private:
        os.chmod(private, 0o700)
        script = (". %s/postgresql/cluster.sh\n"
                  "cluster_start \"$(%s --bindir)\"\n"
                  "psql -X -At -c 'SELECT 42'\n"
                  % (ROOT, os.environ.get("PG_CONFIG", "/usr/lib/postgresql/15/bin/pg_config")))
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=private,
                                capture_output=True, text=True,
                                env={k: v for k, v in os.environ.items() if not k.startswith("PG")})
    assert (result.returncode, result.stdout, result.stderr) == (0, "42\n", "")


# ---------------------------------------------------------------- CRS by EPSG code

class CrsLibrary:
    """libTessalocArray's CRS operations through ctypes: the oracle of the
    bits tessaloc.transform returns."""

    def __init__(self, path):
        lib = ctypes.CDLL(path)
        lib.tessaloc_crs_operation_create.restype = ctypes.c_void_p
        lib.tessaloc_crs_operation_create.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.c_char_p,
                                                      ctypes.c_size_t]
        lib.tessaloc_crs_operation_destroy.argtypes = [ctypes.c_void_p]
        d = ctypes.POINTER(ctypes.c_double)
        lib.tessaloc_crs_convert.restype = ctypes.c_size_t
        lib.tessaloc_crs_convert.argtypes = [ctypes.c_void_p, ctypes.c_size_t, d, d, d, d, d, d,
                                             ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_uint8),
                                             ctypes.c_uint]
        lib.tessaloc_status_text.argtypes, lib.tessaloc_status_text.restype = [ctypes.c_int], ctypes.c_char_p
        self.lib = lib

    def convert(self, source, target, points, flags=1):
        """(x, y, z, transformation, status) of each point (x, y, z), with
        TESSALOC_CRS_ALWAYS_XY unless flags say otherwise."""
        error = ctypes.create_string_buffer(1024)
        op = self.lib.tessaloc_crs_operation_create(source, target, error, len(error))
        assert op, error.value
        try:
            n = len(points)
            arrays = [(ctypes.c_double * n)(*[p[k] for p in points]) for k in range(3)]
            out = [(ctypes.c_double * n)() for _ in range(3)]
            codes, status = (ctypes.c_int32 * n)(), (ctypes.c_uint8 * n)()
            self.lib.tessaloc_crs_convert(op, n, *arrays, *out, codes, status, flags)
            return [(out[0][i], out[1][i], out[2][i], codes[i], status[i]) for i in range(n)]
        finally:
            self.lib.tessaloc_crs_operation_destroy(op)


@pytest.fixture(scope="session")
def crs_lib():
    return CrsLibrary(os.environ["TESSALOC_ARRAY_LIBRARY"])


def proj_used_code(transformer):
    """The EPSG code of the transformation PROJ used for the last point (0 for
    none: a conversion only), or None for an operation of no EPSG code (a
    ballpark offset)."""
    try:
        op = transformer.get_last_used_operation()
    except Exception:  # one operation for the pair: PROJ used it
        op = transformer
    j = op.to_json_dict()
    if j["type"] == "Conversion":
        return 0
    steps = [s for s in j.get("steps", [j]) if s["type"] != "Conversion"]
    if not steps:
        return 0
    if len(steps) == 1 and "EPSG" in (steps[0].get("id") or {}).get("authority", ""):
        return int(steps[0]["id"]["code"])
    return None


# (source SRID, target SRID, points in the source CRS, easting or longitude
# first, what the row tests). Each row is one geometry: a point, or a
# multipoint of several. The expected transformations are PROJ 9.1.1's.
CRS_CASES = [
    (20255, 28355, [(273628.679, 5796305.617)], "AMG 55 to MGA 55 at Flinders Peak: AGD66 to GDA94 (4), EPSG:1460"),
    (20255, 28355, [(273628.679, 5796305.617, 11.949), (520000.0, 5250000.0, 830.5), (700000.0, 7100000.0, -12.0)],
     "3D multipoint over Victoria, Tasmania and Queensland: three candidates, heights kept"),
    (28355, 20255, [(273740.7341, 5796490.3655), (520112.0, 5250180.0)], "MGA 55 to AMG 55: reversed candidates"),
    (4202, 4283, [(147.3, -42.9), (149.1, -35.3), (145.0, -20.0), (144.4, -37.9)],
     "AGD66 to GDA94 geographic: Tasmania, ACT, Queensland, Victoria"),
    (4283, 4202, [(149.1, -35.3)], "GDA94 to AGD66: a reversed candidate in the ACT"),
    (32633, 4326, [(448000.0, 5800000.0), (690000.0, 4500000.0)], "UTM 33N to WGS 84: no shift"),
    (4326, 32633, [(15.5, 52.3), (12.5, 40.0)], "WGS 84 to UTM 33N: no shift"),
    (32633, 32733, [(448000.0, 100000.0)], "UTM 33N to 33S on one datum: the false northing of the CRS"),
    (23031, 32631, [(448000.0, 5410000.0), (500000.0, 4600000.0)], "ED50 UTM 31N to WGS 84 UTM 31N"),
    (4230, 4326, [(2.35, 48.85), (-3.7, 40.4), (10.0, 55.0)], "ED50 to WGS 84: several candidates"),
    (26717, 32617, [(500000.0, 4000000.0)], "NAD27 UTM 17N to WGS 84 UTM 17N"),
    (4937, 4979, [(10.0, 50.0, 100.0)], "ETRS89 3D to WGS 84 3D: the height shifted"),
]


def rotation_allowance(code):
    """r theta^2 in metres: the difference between the exact rotation and
    PROJ's linearised one for the transformation's largest rotation theta
    (r the geocentric distance)."""
    if code == 0:
        return 0.0
    (row,) = psql("SELECT greatest(abs((shift).rx), abs((shift).ry), abs((shift).rz)) "
                  "FROM tessaloc.epsg_transformation WHERE code = %d;" % code)
    theta = float(row[0]) / 3600.0 * math.pi / 180.0
    return 6.4e6 * theta * theta


def position_miss(target_is_geographic, a, b):
    """The distance in metres between two positions (x, y[, z]) of the target
    CRS: metres, or longitude and latitude in degrees."""
    if target_is_geographic:
        dx = (a[0] - b[0]) * 111320.0 * math.cos(math.radians(a[1]))
        dy = (a[1] - b[1]) * 111320.0
    else:
        dx, dy = a[0] - b[0], a[1] - b[1]
    dz = a[2] - b[2] if len(a) > 2 and len(b) > 2 else 0.0
    return math.sqrt(dx * dx + dy * dy + dz * dz)


def geometry_sql(srid, points):
    three = len(points[0]) == 3
    text = ", ".join(" ".join(repr(c) for c in p) for p in points)
    if len(points) == 1:
        return "'SRID=%d;POINT%s(%s)'::geometry" % (srid, " Z" if three else "", text)
    return "'SRID=%d;MULTIPOINT%s(%s)'::geometry" % (srid, " Z" if three else "", text)


def member_columns(geometry):
    """The SQL giving each member's index and bits of X, Y, Z of a geometry."""
    return ("SELECT (d).path[1], %s, %s, %s FROM (SELECT ST_DumpPoints(%s) d) s ORDER BY 1;"
            % (hex_of("ST_X((d).geom)"), hex_of("ST_Y((d).geom)"), hex_of("coalesce(ST_Z((d).geom), 0)"),
               geometry))


def unhex(text):
    return struct.unpack(">d", bytes.fromhex(text))[0]


@pytest.mark.parametrize("source,target,points,what", CRS_CASES, ids=[c[3] for c in CRS_CASES])
def test_transform_agrees_with_st_transform_and_the_library(postgis, nobody, crs_lib, source, target, points, what):
    """Each point of the geometry: the bits the library gives (its
    transformation as PROJ chooses it), the same through the row function,
    and within 1.05 mm plus r theta^2 of PostGIS's ST_Transform (PROJ) where
    PROJ used a transformation of the table. tessaloc's calls run as a role
    with no privilege of its own."""
    pyproj = pytest.importorskip("pyproj", reason="pyproj (Debian's python3-pyproj) names PROJ's transformation")
    three = len(points[0]) == 3
    wanted = crs_lib.convert(source, target, [p if three else p + (0.0,) for p in points])
    geometry = geometry_sql(source, points)
    got = psql(member_columns("tessaloc.transform(%s, %d)" % (geometry, target)), user=nobody)
    (srid, dims), = psql("SELECT ST_SRID(g), ST_NDims(g) FROM (SELECT tessaloc.transform(%s, %d) g) s;"
                         % (geometry, target))
    assert (srid, dims) == (str(target), "3" if three else "2")
    rows = psql("\n".join(
        "SELECT %s, %s, %s, r.transformation, r.converted, r.reason FROM tessaloc.transform(%r, %r, %r, %d, %d) r;"
        % (hex_of("r.x"), hex_of("r.y"), hex_of("r.z"), p[0], p[1], p[2] if three else 0.0, source, target)
        for p in points), user=nobody)
    proj = psql(member_columns("ST_Transform(%s, %d)" % (geometry, target)))
    transformer = pyproj.Transformer.from_crs(source, target, always_xy=True)
    geographic = pyproj.CRS.from_epsg(target).is_geographic
    compared = []
    for k, p in enumerate(points):
        x, y, z, code, status = wanted[k]
        assert status == 0, (what, p, status)
        assert got[k] == [str(k + 1), bits(x), bits(y), bits(z if three else 0.0)], (what, p)
        assert rows[k] == [bits(x), bits(y), bits(z), str(code), "t", None], (what, p)
        transformer.transform(p[0], p[1], p[2] if three else 0.0)
        used = proj_used_code(transformer)
        if used is None or (used != 0 and not psql(
                "SELECT 1 FROM tessaloc.epsg_transformation WHERE code = %d AND status = 'supported';" % used)):
            print("%s: point %r left out: PROJ used %s, which the table lacks" % (what, p, used))
            continue
        assert code == used, (what, p, "PROJ used EPSG:%d" % used)
        theirs = tuple(unhex(v) for v in proj[k][1:4 if three else 3])
        miss = position_miss(geographic, (x, y, z)[:len(theirs)], theirs)
        assert miss <= 1.05e-3 + rotation_allowance(code), (what, p, code, miss)
        compared.append(p)
    if not compared:
        pytest.skip("%s: PROJ used on every point a transformation the table lacks" % what)


def test_transform_of_a_2d_source_to_a_3d_target_keeps_the_height_as_proj_does(postgis):
    """PROJ takes a geographic 2D source's Z as given and leaves it out of
    the shift to a geographic 3D target (ED50 to WGS 84 3D keeps 100 m)."""
    (proj,) = psql("SELECT ST_Z(ST_Transform('SRID=4230;POINT Z(2.35 48.85 100)'::geometry, 4979));")
    (ours,) = psql("SELECT ST_Z(tessaloc.transform('SRID=4230;POINT Z(2.35 48.85 100)'::geometry, 4979));")
    assert float(ours[0]) == float(proj[0])


def test_transform_to_its_own_srid_gives_the_geometry_back_as_st_transform_does(postgis):
    """ST_Transform(geom, ST_SRID(geom)) returns geom unchanged (PROJ: no
    operation at all)."""
    cases = [("SRID=28355;POINT(273740.7343 5796490.3658)", 28355), ("SRID=4326;POINT(15.123456789 52.3)", 4326)]
    for wkt, srid in cases:
        assert psql("SELECT ST_AsEWKB(ST_Transform('%s'::geometry, %d)) = ST_AsEWKB('%s'::geometry);"
                    % (wkt, srid, wkt)) == [["t"]]
        (same,) = psql("SELECT ST_AsEWKB(tessaloc.transform('%s'::geometry, %d)) = ST_AsEWKB('%s'::geometry), "
                       "ST_AsText(tessaloc.transform('%s'::geometry, %d));" % (wkt, srid, wkt, wkt, srid))
        assert same[0] == "t", (wkt, same[1])


def test_transform_outside_every_area_converts_with_the_largest_area_or_refuses(postgis):
    """Papua New Guinea in AGD66: no AGD66 to GDA94 candidate's area holds it
    (PROJ falls back to a ballpark offset there); the library converts with
    the candidate of the largest area, EPSG:15979, and says so, or with
    strict_area refuses the point by its index and reason."""
    assert psql("SELECT r.transformation, r.converted, r.reason FROM tessaloc.transform(146.0, -5.0, 0, 4202, 4283) r;") \
        == [["15979", "t", "converted outside the area of use"]]
    assert psql("SELECT r.converted, r.reason FROM tessaloc.transform(146.0, -5.0, 0, 4202, 4283, strict_area => true) r;") \
        == [["f", "outside the area of use"]]
    (x, y), = psql("SELECT %s, %s FROM tessaloc.transform(146.0, -5.0, 0, 4202, 4283) r;" % (hex_of("r.x"), hex_of("r.y")))
    assert psql("SELECT %s, %s FROM (SELECT tessaloc.transform('SRID=4202;POINT(146 -5)'::geometry, 4283) g) s;"
                % (hex_of("ST_X(g)"), hex_of("ST_Y(g)"))) == [[x, y]]
    error = psql_error("SELECT tessaloc.transform('SRID=4202;MULTIPOINT(147 -36, 146 -5)'::geometry, 4283, strict_area => true);")
    assert "point 2 of the multipoint (146 -5) gives no result from EPSG:4202 to EPSG:4283: outside the area of use" in error


TRANSFORM_ERRORS = [
    ("tessaloc.transform('SRID=2193;POINT(1750000 5900000)'::geometry, 4326)",
     "the geometry's SRID 2193 is not an EPSG code of the CRS table"),
    ("tessaloc.transform('POINT(500000 5800000)'::geometry, 4326)", "the geometry has no SRID (0)"),
    ("tessaloc.transform('SRID=4326;POINT(15 52)'::geometry, 3857)", "to_srid 3857 is not an EPSG code of the CRS table"),
    ("tessaloc.transform('SRID=4326;POINT(15 52)'::geometry, 0)", "to_srid 0 is not an EPSG code"),
    ("tessaloc.transform('SRID=4326;POINT(15 52)'::geometry, -1)", "to_srid -1 is not an EPSG code"),
    ("tessaloc.transform('SRID=4283;POINT(147 -36)'::geometry, 4148)",
     "no conversion from EPSG:4283 to EPSG:4148"),
    ("tessaloc.transform('SRID=4326;LINESTRING(15 52, 16 53)'::geometry, 32633)", "a LineString is not a point or a multipoint"),
    ("tessaloc.transform('SRID=4326;POINT EMPTY'::geometry, 32633)", "the point is empty"),
    ("tessaloc.transform('SRID=4326;MULTIPOINT EMPTY'::geometry, 32633)", "the multipoint is empty"),
    ("tessaloc.transform(ST_Collect('SRID=4326;POINT(15 52)'::geometry, 'SRID=4326;POINT EMPTY'::geometry), 32633)",
     "point 2 of the multipoint is empty"),
    # 9 degrees from zone 33's central meridian; the easting of a grid point
    # outside 0..1000000 m; NaN.
    ("tessaloc.transform('SRID=4326;MULTIPOINT(15 52, 6 52)'::geometry, 32633)",
     "point 2 of the multipoint (6 52) gives no result from EPSG:4326 to EPSG:32633: more than 3.5 degrees"),
    ("tessaloc.transform('SRID=32633;POINT(-5 5800000)'::geometry, 4326)",
     "the point (-5 5.8e+06) gives no result from EPSG:32633 to EPSG:4326: easting outside 0..1000000 m"),
    ("tessaloc.transform(ST_SetSRID(ST_MakePoint('NaN', 52), 4326), 32633)", "the point (NaN 52) gives no result"),
    ("tessaloc.transform(1, 2, 0, 2193, 4326)", "from_code 2193 is not an EPSG code of the CRS table"),
    ("tessaloc.transform(1, 2, 0, 4326, 3857)", "to_code 3857 is not an EPSG code of the CRS table"),
]


@pytest.mark.parametrize("call,message", TRANSFORM_ERRORS)
def test_transform_errors(postgis, call, message):
    assert message in psql_error("SELECT %s;" % call)


def test_transform_row_gives_the_reason_of_a_failed_point_and_follows_epsg_order_on_request(crs_lib):
    assert psql("SELECT r.x IS NULL, r.transformation IS NULL, r.converted, r.reason "
                "FROM tessaloc.transform(6, 52, 0, 4326, 32633) r;") == \
        [["t", "t", "f", "more than 3.5 degrees from the central meridian of the CRS's zone"]]
    # always_xy => false: EPSG's order, latitude first for EPSG:4326.
    ((x, y, z, code, _),) = crs_lib.convert(4326, 32633, [(52.3, 15.5, 0.0)], flags=0)
    assert psql("SELECT %s, %s, r.transformation FROM tessaloc.transform(52.3, 15.5, 0, 4326, 32633, always_xy => false) r;"
                % (hex_of("r.x"), hex_of("r.y"))) == [[bits(x), bits(y), "0"]]
    assert psql("SELECT round(r.x), round(r.y) FROM tessaloc.transform(15.5, 52.3, 0, 4326, 32633) r;") == \
        [[str(round(x)), str(round(y))]]


def test_transform_keeps_m_and_writes_the_box_postgis_would(postgis):
    """The result is the geometry PostGIS itself builds from the same
    coordinates: M kept, the bounding box of a multipoint as PostGIS rounds
    it (the ~= operator compares the stored boxes), the same size."""
    g = "tessaloc.transform('SRID=20255;MULTIPOINT ZM(273628.679 5796305.617 10 5, 300000 6000000 0 7, 310000 6100000 1 -3)'::geometry, 28355)"
    assert psql("SELECT ST_AsEWKB(g) = ST_AsEWKB(h), g ~= h, pg_column_size(g) = pg_column_size(h), "
                "ST_M(ST_GeometryN(g, 3)), ST_HasArc(g), ST_IsValid(g) "
                "FROM (SELECT %s AS g) s, LATERAL (SELECT ST_GeomFromEWKB(ST_AsEWKB(g)) AS h) t;" % g) == \
        [["t", "t", "t", "-3", "f", "t"]]
    # A table and its GiST index find the converted points by their boxes.
    assert psql("CREATE TEMP TABLE moved AS SELECT k, tessaloc.transform(ST_SetSRID(ST_MakePoint("
                "300000 + k * 100, 6000000 + k * 100), 20255), 28355) AS g FROM generate_series(1, 2000) k;\n"
                "CREATE INDEX ON moved USING gist (g);\nANALYZE moved;\nSET enable_seqscan = off;\n"
                "SELECT count(*) FROM moved WHERE g && ST_MakeEnvelope(300000, 6000000, 400000, 6100000, 28355);") == \
        [[psql("SELECT count(*) FROM (SELECT tessaloc.transform(ST_SetSRID(ST_MakePoint(300000 + k * 100, "
               "6000000 + k * 100), 20255), 28355) AS g FROM generate_series(1, 2000) k) s "
               "WHERE ST_X(g) BETWEEN 300000 AND 400000 AND ST_Y(g) BETWEEN 6000000 AND 6100000;")[0][0]]]


def test_transform_keeps_at_most_eight_operations_per_backend(postgis):
    """Twenty CRS pairs, one after another, a hundred rounds in one session:
    the backend keeps eight operations and destroys the one it drops, so its
    memory stays where the first rounds left it (2000 operations created),
    and every round gives the results a fresh session gives."""
    pairs = ["(%d, %d)" % (20249 + k, 28349 + k) for k in range(8)] + \
            ["(%d, 4326)" % (32601 + k) for k in range(12)]
    query = "\n".join(
        "SELECT %s, round(ST_Y(tessaloc.transform(ST_SetSRID(ST_MakePoint(500000, 6000000), %s), %s))::numeric, 9);"
        % (p, p.split(",")[0][1:], p.split(",")[1][:-1]) for p in pairs)
    fresh = psql(query)
    assert len(fresh) == 20
    rss = "\\! grep VmRSS /proc/$BACKEND/status\n"
    lines = psql("SELECT pg_backend_pid() AS backend \\gset\n\\setenv BACKEND :backend\n" +
                 "\n".join([query] * 10) + "\n" + rss + "\n".join([query] * 90) + "\n" + rss)
    sizes = [int(" ".join(line).split()[1]) for line in lines if line[0].startswith("VmRSS:")]
    results = [line for line in lines if not line[0].startswith("VmRSS:")]
    assert results == fresh * 100
    print("backend VmRSS after 200 and 2000 operations: %d kB, %d kB" % tuple(sizes))
    assert sizes[1] - sizes[0] < 512, "the backend grew by %d kB over 1800 operations" % (sizes[1] - sizes[0])


def test_transform_in_a_parallel_plan_equals_the_serial_one(postgis):
    """300 000 AMG zone 55 points over Victoria, NSW and Queensland through
    workers, each with its own operations: the same geometries as one
    backend gives, bit for bit."""
    psql("DROP TABLE IF EXISTS amg;\nCREATE TABLE amg AS SELECT k AS id, ST_SetSRID(ST_MakePoint("
         "300000 + (k % 600) * 660.5, 5800000 + (k / 600) * 2400.25), 20255) AS g FROM generate_series(1, 300000) k;\n"
         "ANALYZE amg;")
    query = "SELECT id, tessaloc.transform(g, 28355) AS t FROM amg"
    plan = "\n".join(line[0] for line in psql(PARALLEL_SETTINGS + "EXPLAIN (ANALYZE, COSTS OFF) " + query + ";"))
    assert "Gather" in plan and "Workers Launched: 0" not in plan, plan
    psql(PARALLEL_SETTINGS + "DROP TABLE IF EXISTS amg_parallel; CREATE TABLE amg_parallel AS " + query + ";\n"
         "SET max_parallel_workers_per_gather = 0;\n"
         "DROP TABLE IF EXISTS amg_serial; CREATE TABLE amg_serial AS " + query + ";")
    assert psql("SELECT count(*), count(*) FILTER (WHERE ST_AsEWKB(p.t) = ST_AsEWKB(s.t)), count(DISTINCT ST_SRID(p.t)) "
                "FROM amg_parallel p JOIN amg_serial s USING (id);") == [["300000", "300000", "1"]]
