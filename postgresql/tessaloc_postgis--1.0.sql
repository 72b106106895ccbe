-- tessaloc_postgis: libTessaloc's conversions over PostGIS points and
-- multipoints (2D, or 3D with Z the ellipsoidal height in metres; M is
-- kept). Every function returns the geometry with the SRID the caller names,
-- NULL for NULL, and raises an error for a geometry that is not a point or
-- a multipoint, for an empty one, for a point without a usable position (a
-- zero or NaN coordinate) and for a grid result outside the zone asked for.
\echo Use "CREATE EXTENSION tessaloc_postgis" to load this file. \quit

CREATE FUNCTION tessaloc.postgis_convert(ewkb bytea, from_grid boolean, source_zone int4, shift tessaloc.shift, to_grid boolean, target_zone int4, srid int4)
  RETURNS bytea AS 'MODULE_PATHNAME', 'tessaloc_postgis_convert'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tessaloc.postgis_convert(bytea, boolean, int4, tessaloc.shift, boolean, int4, int4) IS
  'Points and multipoints as EWKB through the datum shift; used by the geometry functions of tessaloc_postgis';

-- The bodies are bound to PostGIS's functions when the extension is created,
-- whatever search_path is in force when they run.

-- Grid points of zone on the source datum to grid points of the same zone
-- on the target datum.
CREATE FUNCTION tessaloc.grid_to_grid(geom geometry, zone int4, shift tessaloc.shift, srid int4)
  RETURNS geometry LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN ST_GeomFromEWKB(tessaloc.postgis_convert(ST_AsEWKB(geom), true, zone, shift, true, zone, srid));

-- Grid points of zone on the source datum to longitude and latitude
-- (degrees) on the target datum.
CREATE FUNCTION tessaloc.grid_to_geographic(geom geometry, zone int4, shift tessaloc.shift, srid int4)
  RETURNS geometry LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN ST_GeomFromEWKB(tessaloc.postgis_convert(ST_AsEWKB(geom), true, zone, shift, false, 0, srid));

-- Longitude and latitude (degrees) on the source datum to grid points of
-- zone on the target datum.
CREATE FUNCTION tessaloc.geographic_to_grid(geom geometry, shift tessaloc.shift, zone int4, srid int4)
  RETURNS geometry LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN ST_GeomFromEWKB(tessaloc.postgis_convert(ST_AsEWKB(geom), false, 0, shift, true, zone, srid));

-- Longitude and latitude on the source datum to longitude and latitude on
-- the target datum (longitudes from 90 to 270 degrees east for meridians of
-- that band, as the library reports them).
CREATE FUNCTION tessaloc.geographic_to_geographic(geom geometry, shift tessaloc.shift, srid int4)
  RETURNS geometry LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN ST_GeomFromEWKB(tessaloc.postgis_convert(ST_AsEWKB(geom), false, 0, shift, false, 0, srid));

-- Points and multipoints (2D or 3D; M is kept) from the CRS of their SRID
-- to the CRS to_srid, both EPSG codes of libTessalocArray's CRS table
-- (tessaloc.crs), each point with the transformation the library chooses
-- for it as PROJ chooses it; X and Y easting or longitude first, as PostGIS
-- keeps them. Z is passed through unless to_srid is a geographic 3D CRS.
-- An SRID outside the table (0 included), two CRSs no transformation joins,
-- and a point that gives no result (with strict_area => true also a point
-- outside every candidate's area) are errors.
CREATE FUNCTION tessaloc.transform(geom geometry, to_srid int4, strict_area boolean DEFAULT false)
  RETURNS geometry AS 'MODULE_PATHNAME', 'tessaloc_postgis_transform'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tessaloc.transform(geometry, int4, boolean) IS
  'Points and multipoints from the EPSG CRS of their SRID to the CRS to_srid, the transformation chosen per point as PROJ chooses it';
