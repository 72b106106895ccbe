// help.cpp - the text of tessaloc --help: every option with its unit, the
// built-in ellipsoids and EPSG dataset, the bounds of the domain check.
#include "help.hpp"

#include <tessaloc_array.h>
#include <tessaloc_crs.h>

namespace tessaloc_tool {

// The pieces join into one string. usage_error in main.cpp prints it between its message and the
// "Try" line, so the closing '\n' must stay. It needs the extern declaration from help.hpp: a
// const array at namespace scope would otherwise be local to this file and main.cpp would not
// link. Nothing ties these lines to kOptions in main.cpp, so an option added there has to be added
// here by hand.
const char kUsage[] =
    "Usage: tessaloc --from ELLIPSOID --to ELLIPSOID\n"
    "                (--helmert tx,ty,tz,rx,ry,rz,ppm | --params FILE)\n"
    "                --input geo|grid [--output geo|grid|dms|all]\n"
    "                [--point P]... [-o FILE] [--threads N] [--unchecked]\n"
    "                [--comments] [FILE]...\n"
    "       tessaloc --transformation EPSG:CODE [--reverse] [--strict-area]\n"
    "                --input geo|grid [--output ...] [--point P]... [FILE]...\n"
    "       tessaloc --source-crs EPSG:CODE --target-crs EPSG:CODE "
    "[--always-xy]\n"
    "                [--transformation EPSG:CODE] [--strict-area] [--point "
    "P]...\n"
    "                [FILE]...\n"
    "       tessaloc --list-transformations [WORD]...\n"
    "       tessaloc --list-crs [WORD]...\n";

// Writes the text from top to bottom, with fputs for fixed parts and fprintf where the library
// supplies versions, counts, ellipsoids or bounds. Write results are not looked at here:
// print_and_close in main.cpp closes standard output afterwards and turns a failure into exit
// status 3.
void print_help(std::FILE* out) {
  std::fputs(kUsage, out);
  // The rules told here are carried out elsewhere and must change with them. read_parameter_file
  // starts from coordinate-frame and demands all seven keys. parse_arguments takes the file's from
  // and to only where the option was not given, after reading all options, so their order on the
  // command line does not matter.
  std::fputs(
      "\n"
      "Moves points from one datum to another with libTessaloc: a seven-\n"
      "parameter (Helmert) shift through geocentric coordinates, with grid\n"
      "positions on 6-degree Transverse Mercator zones (k0 0.9996, false\n"
      "easting 500000 m, false northing 10000000 m in both hemispheres).\n"
      "\n"
      "Datums\n"
      "  --from E, --to E   source and target ellipsoid: a name below, or\n"
      "                     'a,1/f' (semi-major axis in metres, inverse\n"
      "                     flattening), e.g. --to 6378137,298.257222101\n"
      "  --helmert tx,ty,tz,rx,ry,rz,ppm\n"
      "                     translations in metres, rotations in arc-seconds\n"
      "                     (coordinate frame, EPSG method 9607), scale "
      "change\n"
      "                     in parts per million\n"
      "  --params FILE      the seven parameters from a file of 'key = value'\n"
      "                     lines: tx ty tz (m), rx ry rz (arc-seconds), ppm,\n"
      "                     all required; optional 'from = E' and 'to = E'\n"
      "                     (--from and --to override them) and 'convention =\n"
      "                     coordinate-frame' (default) or 'position-vector'\n"
      "                     (EPSG 9606, rotations of opposite sign); '#' "
      "starts\n"
      "                     a comment. See examples/*.params.\n"
      "\n",
      out);
  // This is a format string, unlike the fputs parts around it, so a literal percent sign added
  // here must be doubled.
  std::fprintf(
      out,
      "EPSG transformations, from the EPSG Geodetic Parameter Dataset %s,\n"
      "(c) IOGP, used under its terms of use (epsg.org/terms-of-use.html);\n"
      "see docs/epsg.md\n",
      tessaloc_epsg_version());
  // "In place of" is enforced: parse_arguments refuses --transformation together with --from,
  // --to, --helmert or --params. The listing option is not in kOptions, because run hands the
  // arguments to run_listing before the ordinary parser sees them.
  std::fputs(
      "  --transformation EPSG:CODE\n"
      "                     both ellipsoids and the seven parameters of an\n"
      "                     EPSG geocentric-translation (9603), position-\n"
      "                     vector (9606) or coordinate-frame (9607)\n"
      "                     transformation, in place of --from, --to and\n"
      "                     --helmert/--params\n"
      "  --reverse          the other direction, from the target datum to the\n"
      "                     source datum (grid input on the target\n"
      "                     ellipsoid, grid output on the source one): the\n"
      "                     exact inverse of the shift, as PROJ applies an\n"
      "                     operation reversed; also with explicit\n"
      "                     parameters\n"
      "  --strict-area      points outside the transformation's area of use\n"
      "                     become error rows (otherwise standard error says\n"
      "                     once how many lay outside)\n"
      "  --list-transformations [WORD]...\n"
      "                     print code,name,method,accuracy,area of every\n"
      "                     transformation whose name or area holds all the\n"
      "                     words (case ignored), and exit\n"
      "\n",
      out);
  // %zu reads a std::size_t, so the count must have that type, and the count comes before the
  // version as in the text. The CRS data reports its version through its own call, apart from the
  // one used above.
  std::fprintf(out,
               "Coordinate reference systems by EPSG code (%zu CRSs of EPSG "
               "%s: 6-degree\n"
               "Transverse Mercator grids on any datum and geographic CRSs)\n",
               tessaloc_crs_count(), tessaloc_crs_version());
  // --transformation, --strict-area and --unchecked are described again because parse_arguments
  // passes them to CrsRows::create when CRSs are given, where they act on each point's choice of
  // transformation and its checks. The 3.5 degrees is plain text, not filled in from a constant,
  // so it must be edited by hand if that limit changes. The text ends with the heading for the
  // loop below.
  std::fputs(
      "  --source-crs EPSG:CODE, --target-crs EPSG:CODE\n"
      "                     lines of x y [height] in the source CRS, in its\n"
      "                     EPSG axis order (easting northing in metres, or\n"
      "                     latitude longitude in degrees, as EPSG orders\n"
      "                     them; height in metres, default 0), in place of\n"
      "                     --input, --output and the datum options; rows in\n"
      "                     the target CRS's order, then height,\n"
      "                     transformation (the EPSG code that moved the\n"
      "                     point, chosen for each point as PROJ chooses it;\n"
      "                     0 for none) and status (empty, or 'converted\n"
      "                     outside the area of use' where no candidate's\n"
      "                     area holds the point)\n"
      "  --always-xy        easting or longitude first, in and out (pyproj's\n"
      "                     always_xy)\n"
      "  --transformation EPSG:CODE\n"
      "                     with the CRSs: this transformation for every "
      "point\n"
      "  --strict-area      with the CRSs: points outside every candidate's\n"
      "                     area of use are error rows\n"
      "  --unchecked        with the CRSs: no easting and zone checks (a grid\n"
      "                     point more than 3.5 degrees from its zone's\n"
      "                     central meridian is otherwise an error row)\n"
      "  --list-crs [WORD]...\n"
      "                     print code,name,kind,zone,datum,area of every CRS\n"
      "                     whose name, datum or area holds all the words\n"
      "                     (case ignored), and exit\n"
      "\n"
      "Ellipsoids\n",
      out);
  const std::size_t ellipsoids = tessaloc_ellipsoid_count();
  for (std::size_t i = 0; i < ellipsoids; ++i) {
    // The pointer is dereferenced without a test, which relies on i staying below the count the
    // library gave.
    const tessaloc_ellipsoid& e = *tessaloc_ellipsoid_at(i);
    // Two lines for each ellipsoid. The empty string padded to 18 columns sets the source under
    // the 'a' of the line above. A name longer than 18 characters is not cut but pushes its line
    // right. An axis of 6378137 prints as 6378137.0000. The cast makes the argument match %d
    // whatever integer type the field has.
    std::fprintf(out, "  %-18s a %.4f m, 1/f %.9f\n  %18s %s (EPSG:%d)\n",
                 e.name, e.a, e.rf, "", e.source, static_cast<int>(e.epsg));
  }
  // open_inputs in main.cpp gives the source rules their effect: it joins the --point values, one
  // a line, into a single input, and adds "-" when neither points nor files are given. Points and
  // files together are a usage error.
  std::fputs(
      "\n"
      "Input, one point a line (ended by LF, CR LF or CR), fields separated\n"
      "by commas, tabs or spaces; '#' starts a comment; a first line of\n"
      "words, no more than a row has, is a header and skipped\n"
      "  --input geo        longitude latitude [height]: decimal degrees\n"
      "                     east and north (negative west and south), height\n"
      "                     in metres above the source ellipsoid (default 0)\n"
      "  --input grid       easting northing zone [height]: metres, metres,\n"
      "                     zone number, metres\n"
      "  --point P          convert the point P (same fields, commas) and "
      "read\n"
      "                     no files; may be repeated\n"
      "  FILE...            files to read in turn; '-' or none: standard "
      "input\n"
      "  A coordinate or zone of 0 counts as not given, as in the library: a\n"
      "  point on the equator or the prime meridian needs --input grid.\n"
      "\n",
      out);
  // The library's bounds (tessaloc_array.h), as its reasons give them.
  std::fprintf(
      out,
      "Bounds: a point outside them, or whose result is not finite or has a\n"
      "latitude outside %.0f..%.0f, gives an error row instead of a result\n"
      "  zone %d..%d, easting %.0f..%.0f m, northing %.0f..%.0f m,\n"
      "  longitude %.0f..%.0f, latitude %.0f..%.0f (degrees)\n",
      TESSALOC_MIN_LATITUDE, TESSALOC_MAX_LATITUDE, TESSALOC_MIN_ZONE,
      TESSALOC_MAX_ZONE, TESSALOC_MIN_EASTING, TESSALOC_MAX_EASTING,
      TESSALOC_MIN_NORTHING, TESSALOC_MAX_NORTHING, TESSALOC_MIN_LONGITUDE,
      TESSALOC_MAX_LONGITUDE, TESSALOC_MIN_LATITUDE, TESSALOC_MAX_LATITUDE);
  // The exit statuses repeat the kExit constants of main.cpp and must be kept equal to them. In
  // the examples "\\\n" prints a backslash and a line end, so the command can be pasted into a
  // shell. The first point has four fields, with zone 55 third; the second has three, because the
  // source CRS already fixes the zone.
  std::fputs(
      "  --unchecked        pass every point to the library as it is (results\n"
      "                     that are not finite still give error rows)\n"
      "\n"
      "Output, CSV with a header row, one row per input point, in order\n"
      "  --output geo       longitude,latitude,height\n"
      "  --output grid      easting,northing,zone,height\n"
      "  --output dms       lon_deg,lon_min,lon_sec,lat_deg,lat_min,lat_sec,\n"
      "                     height (degrees are the whole degree below the\n"
      "                     angle: -37.5 is -38 deg 30 min 0 sec)\n"
      "  --output all       easting,northing,zone,longitude,latitude,\n"
      "                     lon_deg,...,lat_sec,height (default)\n"
      "  every row ends with an 'error' field: empty, or why the point\n"
      "  failed (its results are then empty).\n"
      "  --comments         end each row with a 'comment' field: its line's\n"
      "                     comment (after '#'), such as a point's name\n"
      "  Decimals: metres 4, degrees 9, seconds 6 (cut, not rounded): all\n"
      "  under 0.1 mm. Longitudes lie in [-90, 270], zones in 16 to 76.\n"
      "  -o FILE            write to FILE (default: standard output). A file\n"
      "                     is replaced complete or not at all and keeps its\n"
      "                     permissions; a symbolic link is followed; a FIFO\n"
      "                     or device is written in place. An output that is\n"
      "                     also an input is refused.\n"
      "\n"
      "Other\n"
      "  --threads N        converting threads (default and most: the\n"
      "                     processors the command may run on)\n"
      "  --help, --version\n"
      "\n"
      "Exit status: 0 all rows converted, 1 some rows failed (each named on\n"
      "standard error with file and line), 2 usage error (nothing read or\n"
      "written), 3 reading or writing failed (with -o, no file is written).\n"
      "\n"
      "Example (AGD66 AMG zone 55 to GDA94, EPSG:15979):\n"
      "  tessaloc --transformation EPSG:15979 --input grid --output grid \\\n"
      "           --point 273628.679,5796305.617,55,11.949\n"
      "  (the same with --params examples/agd66-to-gda94.params)\n"
      "Example (AGD66 / AMG zone 55 to GDA94 / MGA zone 55, by CRS):\n"
      "  tessaloc --source-crs EPSG:20255 --target-crs EPSG:28355 \\\n"
      "           --point 273628.679,5796305.617,11.949\n",
      out);
}

}  // namespace tessaloc_tool
