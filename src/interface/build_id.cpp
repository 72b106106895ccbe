// build_id.cpp - the text unique to this build, exported by libTessaloc
// beside libTessalocArray's function of the same name, so that a host that
// loads both can tell whether they come from one build. Left out of the
// Windows DLL, which exports the nine functions only.
#include "tessaloc_build_id.h"

extern "C" __attribute__((visibility("default"))) const char* tessaloc_build_id(
    void) {
  return TESSALOC_BUILD_ID;
}
