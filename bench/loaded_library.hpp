// loaded_library.hpp - the nine functions of a libTessaloc build, loaded at
// run time with dlopen and looked up by name, as a host finds them (so that
// nothing of the library is inlined into the caller).
#ifndef TESSALOC_BENCH_LOADED_LIBRARY_HPP
#define TESSALOC_BENCH_LOADED_LIBRARY_HPP

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tessaloc.h"

namespace tessaloc_bench {

using Conversion = double(TESSALOC_CALL*)(TESSALOC_CONVERSION_PARAMETERS);
using ZoneConversion =
    std::int32_t(TESSALOC_CALL*)(TESSALOC_CONVERSION_PARAMETERS);
using Split = std::int32_t(TESSALOC_CALL*)(double);
using Seconds = double(TESSALOC_CALL*)(double);

struct LoadedLibrary {
  Conversion londd, latdd, eheight, east, north;
  ZoneConversion zone;
  Split dd_deg, dd_min;
  Seconds dd_sec;
};

// The library at path with its nine functions; exits with status 2 when it
// cannot be loaded or lacks one of them.
inline LoadedLibrary load_library(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    std::exit(2);
  }
  auto find = [handle, path](const char* name) {
    void* address = dlsym(handle, name);
    if (address == nullptr) {
      std::fprintf(stderr, "%s has no %s\n", path, name);
      std::exit(2);
    }
    return address;
  };
  return {reinterpret_cast<Conversion>(find("londd")),
          reinterpret_cast<Conversion>(find("latdd")),
          reinterpret_cast<Conversion>(find("eheight")),
          reinterpret_cast<Conversion>(find("east")),
          reinterpret_cast<Conversion>(find("north")),
          reinterpret_cast<ZoneConversion>(find("zone")),
          reinterpret_cast<Split>(find("DD_Deg")),
          reinterpret_cast<Split>(find("DD_Min")),
          reinterpret_cast<Seconds>(find("DD_Sec"))};
}

}  // namespace tessaloc_bench

#endif  // TESSALOC_BENCH_LOADED_LIBRARY_HPP
