// convert_position.hpp - the whole pipeline of one call as plain functions
// for the tests, the fuzzer and the benchmark, built on the library's own
// templates (src/pipeline/pipeline.hpp, resolve_source_position.hpp).
#ifndef TESSALOC_TESTS_CONVERT_POSITION_HPP
#define TESSALOC_TESTS_CONVERT_POSITION_HPP

#include <optional>

#include "pipeline/conversion.hpp"
#include "pipeline/pipeline.hpp"

namespace tessaloc {

// Everything one call can return: the converted longitude and latitude in
// degrees and height in metres, and its grid position on the target
// ellipsoid.
struct ConvertedPosition {
  GeographicPosition geographic;
  GridPosition grid;
};

// The source longitude and latitude, in degrees, that a call carries (the
// rule of resolve_source_form), with the call's height; none without one.
std::optional<GeographicPosition> resolve_source_position(
    const ConversionArguments& args);

// The pipeline of all six conversion functions in one pass: none without a
// source position.
std::optional<ConvertedPosition> convert_position(
    const ConversionArguments& args);

// The same with the pipeline's constants formed beforehand for the
// arguments' ellipsoids and parameters.
std::optional<ConvertedPosition> convert_position(
    const ConversionPipeline& pipeline, const ConversionArguments& args);

}  // namespace tessaloc

#endif  // TESSALOC_TESTS_CONVERT_POSITION_HPP
