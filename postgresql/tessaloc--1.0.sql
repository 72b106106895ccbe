-- tessaloc: libTessaloc's conversions in SQL, in schema tessaloc.
\echo Use "CREATE EXTENSION tessaloc" to load this file. \quit

-- The nine functions, under their own names and with their arguments in the
-- library's order: longitude, latitude (degrees), easting, northing (m),
-- zone, height (m), source a (m) and 1/f, target a (m) and 1/f, tx, ty, tz
-- (m), rx, ry, rz (arc-seconds, coordinate frame), scale (ppm). Each returns
-- exactly what the C function returns, 9999.9999 (zone: 9999) included.
CREATE FUNCTION tessaloc.londd(longitude float8, latitude float8, easting float8, northing float8, zone int4, height float8, src_a float8, src_rf float8, dst_a float8, dst_rf float8, tx float8, ty float8, tz float8, rx float8, ry float8, rz float8, scale float8)
  RETURNS float8 AS 'MODULE_PATHNAME', 'tessaloc_sql_londd' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tessaloc.latdd(longitude float8, latitude float8, easting float8, northing float8, zone int4, height float8, src_a float8, src_rf float8, dst_a float8, dst_rf float8, tx float8, ty float8, tz float8, rx float8, ry float8, rz float8, scale float8)
  RETURNS float8 AS 'MODULE_PATHNAME', 'tessaloc_sql_latdd' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tessaloc.eheight(longitude float8, latitude float8, easting float8, northing float8, zone int4, height float8, src_a float8, src_rf float8, dst_a float8, dst_rf float8, tx float8, ty float8, tz float8, rx float8, ry float8, rz float8, scale float8)
  RETURNS float8 AS 'MODULE_PATHNAME', 'tessaloc_sql_eheight' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tessaloc.east(longitude float8, latitude float8, easting float8, northing float8, zone int4, height float8, src_a float8, src_rf float8, dst_a float8, dst_rf float8, tx float8, ty float8, tz float8, rx float8, ry float8, rz float8, scale float8)
  RETURNS float8 AS 'MODULE_PATHNAME', 'tessaloc_sql_east' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tessaloc.north(longitude float8, latitude float8, easting float8, northing float8, zone int4, height float8, src_a float8, src_rf float8, dst_a float8, dst_rf float8, tx float8, ty float8, tz float8, rx float8, ry float8, rz float8, scale float8)
  RETURNS float8 AS 'MODULE_PATHNAME', 'tessaloc_sql_north' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tessaloc.zone(longitude float8, latitude float8, easting float8, northing float8, zone int4, height float8, src_a float8, src_rf float8, dst_a float8, dst_rf float8, tx float8, ty float8, tz float8, rx float8, ry float8, rz float8, scale float8)
  RETURNS int4 AS 'MODULE_PATHNAME', 'tessaloc_sql_zone' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tessaloc.DD_Deg(x float8)
  RETURNS int4 AS 'MODULE_PATHNAME', 'tessaloc_sql_dd_deg' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tessaloc.DD_Min(x float8)
  RETURNS int4 AS 'MODULE_PATHNAME', 'tessaloc_sql_dd_min' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tessaloc.DD_Sec(x float8)
  RETURNS float8 AS 'MODULE_PATHNAME', 'tessaloc_sql_dd_sec' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- A datum shift: the source and target ellipsoids (semi-major axis in
-- metres, inverse flattening) and the seven parameters in the nine
-- functions' units and coordinate-frame convention.
CREATE TYPE tessaloc.shift AS (
  src_a float8, src_rf float8, dst_a float8, dst_rf float8,
  tx float8, ty float8, tz float8,   -- metres
  rx float8, ry float8, rz float8,   -- arc-seconds, coordinate frame
  scale float8);                     -- parts per million
COMMENT ON TYPE tessaloc.shift IS
  'Two ellipsoids (a in m, 1/f) and seven parameters (m, arc-seconds in the coordinate-frame convention, ppm)';

-- One point converted in one pass: everything the six conversion functions
-- return and a NULL reason, or NULLs, converted = false and the reason when
-- the point gives no result.
CREATE TYPE tessaloc.conversion AS (
  longitude float8, latitude float8, height float8,   -- degrees, degrees, m
  easting float8, northing float8, zone int4,         -- m, m, zone number
  converted boolean, reason text);

-- An area of use: a box in degrees, edges included; west > east crosses the
-- antimeridian.
CREATE TYPE tessaloc.area AS (west float8, south float8, east float8, north float8);

-- A shift libTessalocArray refuses (a parameter that is not finite, an
-- ellipsoid without a > 0 and 1/f >= 1) is an error naming the reason. A
-- point that gives no result (no usable source position, a result that is
-- not finite; with checked => true also a point outside the domain or a
-- converted latitude beyond the poles) gives NULLs, converted = false and
-- the library's reason.
CREATE FUNCTION tessaloc.from_grid(easting float8, northing float8, zone int4, height float8, shift tessaloc.shift, checked boolean DEFAULT false)
  RETURNS tessaloc.conversion AS 'MODULE_PATHNAME', 'tessaloc_sql_from_grid'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tessaloc.from_grid(float8, float8, int4, float8, tessaloc.shift, boolean) IS
  'A grid position on the source datum converted to the target datum: longitude, latitude, height, easting, northing, zone, converted, reason';
CREATE FUNCTION tessaloc.from_geographic(longitude float8, latitude float8, height float8, shift tessaloc.shift, checked boolean DEFAULT false)
  RETURNS tessaloc.conversion AS 'MODULE_PATHNAME', 'tessaloc_sql_from_geographic'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tessaloc.from_geographic(float8, float8, float8, tessaloc.shift, boolean) IS
  'A geographic position on the source datum converted to the target datum: longitude, latitude, height, easting, northing, zone, converted, reason';
-- The seventeen arguments of the nine functions, with an area of use
-- checked against the source position (a point outside is converted with
-- the reason 'converted outside the area of use', or with strict_area
-- fails). A NULL area checks none; any other NULL argument gives NULL.
CREATE FUNCTION tessaloc.convert(longitude float8, latitude float8, easting float8, northing float8, zone int4, height float8, shift tessaloc.shift, checked boolean DEFAULT false, area tessaloc.area DEFAULT NULL, strict_area boolean DEFAULT false)
  RETURNS tessaloc.conversion AS 'MODULE_PATHNAME', 'tessaloc_sql_convert'
  LANGUAGE C IMMUTABLE PARALLEL SAFE;
COMMENT ON FUNCTION tessaloc.convert(float8, float8, float8, float8, int4, float8, tessaloc.shift, boolean, tessaloc.area, boolean) IS
  'One point of the nine functions'' arguments converted in one pass, with the domain and an area of use checked on request';

-- The reason text of a status code of libTessalocArray.
CREATE FUNCTION tessaloc.status_text(status int4)
  RETURNS text AS 'MODULE_PATHNAME', 'tessaloc_sql_status_text'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- The EPSG transformations compiled into libTessalocArray (those it can
-- carry out, geocentric translations 9603, position vector 9606 and
-- coordinate frame 9607, with the deprecated and unsupported ones listed
-- with their reason; for these every column after method is NULL), read
-- from the library on every query.
CREATE FUNCTION tessaloc.epsg_transformations(
    OUT code int4, OUT status text, OUT reason text, OUT name text,
    OUT method int4,                -- EPSG method code
    OUT source_crs int4, OUT source_crs_name text,
    OUT target_crs int4, OUT target_crs_name text,
    OUT accuracy float8,            -- metres, EPSG's own figure; NULL when EPSG gives none
    OUT area_name text,
    OUT west float8, OUT south float8, OUT east float8, OUT north float8,  -- degrees; west > east crosses 180
    OUT shift tessaloc.shift)       -- NULL unless supported
  RETURNS SETOF record AS 'MODULE_PATHNAME', 'tessaloc_sql_epsg_transformations'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 1200;
CREATE VIEW tessaloc.epsg_transformation AS SELECT * FROM tessaloc.epsg_transformations();

-- The EPSG dataset version of the table, e.g. v10.076.
CREATE FUNCTION tessaloc.epsg_version()
  RETURNS text AS 'MODULE_PATHNAME', 'tessaloc_sql_epsg_version'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
DO $$ BEGIN
  EXECUTE format('COMMENT ON VIEW tessaloc.epsg_transformation IS %L',
    'EPSG transformations from the EPSG Geodetic Parameter Dataset ' || tessaloc.epsg_version() ||
    ' (IOGP, epsg.org), as shipped with PROJ''s proj.db; used under the EPSG terms of use.');
END $$;

-- The datum shift of an EPSG transformation; an error naming the code when
-- it is unknown, deprecated or unsupported.
CREATE FUNCTION tessaloc.epsg_shift(code int4)
  RETURNS tessaloc.shift AS 'MODULE_PATHNAME', 'tessaloc_sql_epsg_shift'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- Coordinate reference systems by EPSG code: the CRS table compiled into
-- libTessalocArray (the 6-degree Transverse Mercator projected CRSs, UTM,
-- AMG, MGA..., and their geographic 2D and 3D CRSs), read from the library
-- on every query.
CREATE FUNCTION tessaloc.crs_systems(
    OUT code int4, OUT kind text,   -- 'projected', 'geographic 2D', 'geographic 3D'
    OUT name text,
    OUT base int4,                  -- the geographic 2D CRS it rests on (its own code for one)
    OUT zone int4,                  -- projected: 1 to 60; else NULL
    OUT false_northing float8,      -- projected: 0 or 10 000 000 m; else NULL
    OUT north_first boolean,        -- EPSG axis order northing or latitude first
    OUT datum int4, OUT datum_name text,
    OUT a float8, OUT rf float8,    -- ellipsoid: semi-major axis (m), 1/f
    OUT area_name text,
    OUT west float8, OUT south float8, OUT east float8, OUT north float8)  -- degrees; west > east crosses 180
  RETURNS SETOF record AS 'MODULE_PATHNAME', 'tessaloc_sql_crs_systems'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 1700;
CREATE VIEW tessaloc.crs AS SELECT * FROM tessaloc.crs_systems();

-- One point converted between two CRSs of the table.
CREATE TYPE tessaloc.crs_conversion AS (
  x float8, y float8, z float8,   -- easting, northing (m) or longitude, latitude (degrees); height (m)
  transformation int4,            -- the EPSG code that moved the point; 0 for none
  converted boolean, reason text);

-- x, y, z in the source CRS's easting/longitude-first order (EPSG's axis
-- order with always_xy => false), the transformation chosen for the point
-- by the library among the candidates joining the two CRSs; the height is
-- passed through unless the target is a geographic 3D CRS. A code outside
-- the table, or two CRSs that no transformation joins, is an error. A point
-- outside every candidate's area is converted with the candidate of the
-- largest area and the reason 'converted outside the area of use' (with
-- strict_area => true it fails); a point that gives no result has NULLs,
-- converted = false and the library's reason.
CREATE FUNCTION tessaloc.transform(x float8, y float8, z float8, from_code int4, to_code int4, always_xy boolean DEFAULT true, strict_area boolean DEFAULT false)
  RETURNS tessaloc.crs_conversion AS 'MODULE_PATHNAME', 'tessaloc_sql_transform'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tessaloc.transform(float8, float8, float8, int4, int4, boolean, boolean) IS
  'One point from one EPSG CRS of the table to another, the transformation chosen per point as PROJ chooses it: x, y, z, transformation, converted, reason';

-- Every role may use the extension: the schema, and reading the EPSG table
-- (functions and types are usable by PUBLIC by default).
GRANT USAGE ON SCHEMA tessaloc TO PUBLIC;
GRANT SELECT ON tessaloc.epsg_transformation TO PUBLIC;
GRANT SELECT ON tessaloc.crs TO PUBLIC;
