// Types of the tessaloc package (tessaloc.js).

/** Numbers for every point: one number for all, or one per point. */
export type Values = number | Float64Array | ArrayLike<number>;
/** Zone numbers: whole numbers of 32 bits. */
export type Zones = number | Int32Array | ArrayLike<number>;

/** An ellipsoid: semi-major axis a (m) and inverse flattening rf. */
export interface Ellipsoid {
  a: number;
  rf: number;
}

export interface LoadOptions {
  /** false: the scalar module even where SIMD128 runs. */
  simd?: boolean;
  /** Where tessaloc.wasm is, when not beside tessaloc.js. */
  url?: string | URL;
  /** Where tessaloc-simd.wasm is, when not beside tessaloc.js. */
  simdUrl?: string | URL;
}

export interface CheckOptions extends LoadOptions {
  /** false leaves the library's bounds of the inputs unchecked (default true). */
  checkDomain?: boolean;
  /** true: points outside the area of use fail (default: converted, status 1). */
  strictArea?: boolean;
}

export interface EpsgOptions extends CheckOptions {
  /** The transformation in the reverse direction, by the exact inverse of its shift (as PROJ reverses it). */
  reverse?: boolean;
}

export interface HelmertOptions extends CheckOptions {
  /** Source ellipsoid: a name of the library's table ("ANS", "GRS80") or { a, rf }. */
  source: string | Ellipsoid;
  /** Target ellipsoid, as source. */
  target: string | Ellipsoid;
  /** [tx, ty, tz (m), rx, ry, rz (arc-seconds, coordinate frame), scale (ppm)]. */
  helmert: ArrayLike<number>;
  /** Area of use [west, south, east, north] in degrees, checked on the source position. */
  area?: [number, number, number, number] | null;
}

export interface AreaOfUse {
  name: string;
  west: number;
  south: number;
  east: number;
  north: number;
}

export interface ConvertOptions {
  /** A Result of the same length whose arrays receive the results (and is returned). */
  into?: Result;
}

/** A row of the library's EPSG table. */
export interface EpsgEntry {
  code: number;
  status: "supported" | "deprecated" | "unsupported";
  reason: string;
  name: string;
  method: number;
  sourceCrs: number;
  targetCrs: number;
  sourceCrsName: string;
  targetCrsName: string;
  sourceEllipsoid: string;
  targetEllipsoid: string;
  /** Metres; NaN when EPSG gives none. */
  accuracy: number;
  accuracyText: string;
  area: AreaOfUse;
  /** src_a, src_rf, dst_a, dst_rf, tx, ty, tz, rx, ry, rz, scale (coordinate frame). */
  numbers: number[];
  /** Set on a transformation's epsg: whether it runs in reverse. */
  reversed?: boolean;
}

/** A line of the listing, as `tessaloc --list-transformations` prints it. */
export interface TransformationListing {
  code: number;
  name: string;
  method: number;
  /** As EPSG writes it (metres), "" when none. */
  accuracy: string;
  /** The area of use's name. */
  area: string;
  entry: EpsgEntry;
}

/** Results of a conversion, one element per point. */
export declare class Result {
  /** Degrees east on the target datum (-90 to 270); NaN where failed. */
  readonly longitude: Float64Array;
  /** Degrees, south negative; NaN where failed. */
  readonly latitude: Float64Array;
  /** Metres above the target ellipsoid; NaN where failed. */
  readonly height: Float64Array;
  /** Metres in the target grid; NaN where failed. */
  readonly easting: Float64Array;
  readonly northing: Float64Array;
  /** Zone of the target grid; -2147483648 where failed. */
  readonly zone: Int32Array;
  /** The library's status of each point: 0 converted, 1 converted outside the area, 16 and above failed. */
  readonly status: Uint8Array;
  readonly length: number;
  /** Whether point i was converted. */
  ok(i: number): boolean;
  /** The library's reason for point i's status ("converted" when it was). */
  reason(i: number): string;
  reasons(): string[];
}

export declare class Transformation {
  /** EPSG:code of the library's table (15979, "15979", "EPSG:15979"). */
  static fromEpsg(code: number | string, options?: EpsgOptions): Promise<Transformation>;
  /** Two ellipsoids and seven parameters of the caller's. */
  static fromHelmert(options: HelmertOptions): Promise<Transformation>;
  /** The EPSG row, or null for fromHelmert. */
  readonly epsg: EpsgEntry | null;
  /** [west, south, east, north] checked on the source position (the points as given), or null. */
  readonly area: [number, number, number, number] | null;
  readonly checkDomain: boolean;
  readonly strictArea: boolean;
  /** True when it runs the other way: by the exact inverse of the forward shift. */
  readonly inverse: boolean;
  /**
   * source and target: the ellipsoids the points are on before and after
   * (a reversed one's are the forward one's swapped); helmert: the forward
   * operation's parameters.
   */
  readonly shift: { source: Ellipsoid; target: Ellipsoid; helmert: number[] };
  /** The other direction by the exact inverse of the shift (transposed rotation, division by the scale), as PROJ reverses an operation; the same area and checks. */
  reverse(): Transformation;
  /** Points as easting, northing (m) and zone of the source grid, height (m). */
  fromGrid(easting: Values, northing: Values, zone: Zones, height?: Values, options?: ConvertOptions): Result;
  /** Points as longitude, latitude (degrees) on the source datum, height (m). */
  fromGeographic(longitude: Values, latitude: Values, height?: Values, options?: ConvertOptions): Result;
  /** Both forms at once: the library takes the geographic pair where given, else the grid. */
  convert(longitude: Values | null, latitude: Values | null, easting: Values | null,
    northing: Values | null, zone: Zones | null, height: Values | null, options?: ConvertOptions): Result;
}

/** Loads the WebAssembly module once (later calls return the same promise). */
export declare function load(options?: LoadOptions): Promise<unknown>;
/** "simd128" or "scalar": the module that runs. */
export declare function variant(): Promise<"simd128" | "scalar">;
/** Whether this engine runs WebAssembly SIMD128. */
export declare function simdSupported(): boolean;
/** The supported EPSG transformations whose name or area holds every word. */
export declare function transformations(words?: string | string[]): Promise<TransformationListing[]>;
/** The listing as `tessaloc --list-transformations` prints it (CSV text). */
export declare function transformationsCsv(words?: string | string[]): Promise<string>;
/** The EPSG dataset version of the table, e.g. "v10.076". */
export declare function epsgVersion(): Promise<string>;
/** The library's ellipsoids. */
export declare function ellipsoids(): Promise<
  { name: string; alias: string; epsg: number; a: number; rf: number; source: string }[]>;
/** The library's reason for a status code. */
export declare function statusText(code: number): Promise<string>;

/** A CRS code: 28355, "28355" or "EPSG:28355". */
export type CrsCode = number | string;

/** One CRS of the library's table. */
export interface CrsInfo {
  code: number;
  name: string;
  kind: "projected" | "geographic 2D" | "geographic 3D";
  /** The geographic 2D CRS it rests on (itself for one). */
  base: number;
  /** Projected: zone 1 to 60; else 0. */
  zone: number;
  /** Projected: 0 or 10 000 000 m; else 0. */
  falseNorthing: number;
  /** EPSG's axis order puts northing or latitude first. */
  northFirst: boolean;
  datum: number;
  datumName: string;
  /** Ellipsoid: semi-major axis (m) and inverse flattening. */
  a: number;
  rf: number;
  /** Area of use; west > east crosses the antimeridian. */
  area: { name: string; west: number; south: number; east: number; north: number };
}

/** A row of crsList: the columns of `tessaloc --list-crs`, and the whole entry. */
export interface CrsListing {
  code: number;
  name: string;
  kind: string;
  zone: number;
  datum: string;
  area: string;
  entry: CrsInfo;
  index: number;
}

export interface TransformerOptions extends LoadOptions {
  /** Easting or longitude first, in and out (else EPSG's axis order). */
  alwaysXy?: boolean;
  /** One EPSG transformation for every point in place of the library's choice. */
  transformation?: CrsCode | null;
  /** A point outside every candidate's area of use fails (else status 1). */
  strictArea?: boolean;
  /** No easting and 3.5-degree zone checks of projected CRSs. */
  unchecked?: boolean;
}

/** The results of a CRS conversion: one element per point. */
export declare class CrsResult {
  /** The target CRS's coordinates in its axis order; NaN where failed. */
  readonly x: Float64Array;
  readonly y: Float64Array;
  /** Height (m): shifted when both CRSs are geographic 3D, else the input's. */
  readonly z: Float64Array;
  /** EPSG code of the transformation that moved each point (0: none). */
  readonly transformation: Int32Array;
  /** The library's status of each point (below 16: converted). */
  readonly status: Uint8Array;
  readonly length: number;
  ok(i: number): boolean;
  reason(i: number): string;
  reasons(): string[];
}

/** Points from one CRS of the table to another, the transformation chosen per point by the library. */
export declare class Transformer {
  static fromCrs(source: CrsCode, target: CrsCode, options?: TransformerOptions): Promise<Transformer>;
  readonly sourceCrs: CrsInfo;
  readonly targetCrs: CrsInfo;
  /** The candidates in PROJ's order (code 0: none needed). */
  readonly candidates: { code: number; reversed: boolean }[];
  /** The two axes of each CRS in the order read and written. */
  readonly axes: { source: [string, string]; target: [string, string] };
  convert(x: Values, y: Values, z?: Values | null, options?: { into?: CrsResult }): CrsResult;
  /** pyproj's shapes: [x, y] or [x, y, z]; numbers for numbers; Infinity where a point failed. */
  transform(x: number, y: number, z?: number | null, options?: { errcheck?: boolean }): number[];
  transform(x: Values, y: Values, z?: Values | null, options?: { errcheck?: boolean }): Float64Array[];
  /** Frees the operation in the module now (else when collected). */
  destroy(): void;
}

/** One CRS of the table; RangeError for a code outside it. */
export declare function crsInfo(code: CrsCode): Promise<CrsInfo>;
/** The CRSs whose name, datum or area holds every word, as `tessaloc --list-crs`. */
export declare function crsList(words?: string | string[]): Promise<CrsListing[]>;
/** The listing as `tessaloc --list-crs` prints it (CSV text). */
export declare function crsListCsv(words?: string | string[]): Promise<string>;
/** The EPSG dataset version of the CRS table. */
export declare function crsVersion(): Promise<string>;
