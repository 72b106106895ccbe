// dispatch.hpp - the kernel variants of this build and the one a call takes.
#ifndef TESSALOC_ARRAY_DISPATCH_HPP
#define TESSALOC_ARRAY_DISPATCH_HPP

#include <cstddef>

#include "array/crs_series.hpp"
#include "array/kernel.hpp"

namespace tessaloc {
namespace array {

// A kernel compiled for one instruction set.
struct Variant {
  const char* name;  // as TESSALOC_ARRAY_ISA names it: "scalar", "avx2", ...
  Kernel kernel;
  bool (*supported)();  // whether this processor (and system) can run it
  // The CRS conversions' stages in this set; null for "scalar", where the
  // CRS conversion takes its points one by one.
  const CrsSeries* crs;
};

// The variants of this build, narrowest first. The first is the portable
// path, "scalar", which every processor runs.
std::size_t variant_count();
const Variant& variant(std::size_t index);

// The variant a request names when this processor runs it, else the widest
// one it runs. request is the value of TESSALOC_ARRAY_ISA (null when unset);
// an unknown name counts as no request.
const Variant& choose_variant(const char* request);

// The variant every call takes: choose_variant of TESSALOC_ARRAY_ISA as the
// environment holds it at the first call in the process.
const Variant& selected_variant();

}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_ARRAY_DISPATCH_HPP
