// memo.cpp - the thread's LastConversion (memo.hpp): forming constants into
// it, and on Windows its fiber-local storage.
#include "pipeline/memo.hpp"

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <cstdlib>
#endif

namespace tessaloc {

// Out of line: a call's common path is the comparison.
void form_constants(LastConversion& last, const Ellipsoid& source,
                    const Ellipsoid& target, const SevenParameterShift& shift,
                    std::uint64_t control, bool inverse) {
  new (last.pipeline) ConversionPipeline(source, target, shift, inverse);
  last.arguments.source = source;
  last.arguments.target = target;
  last.arguments.shift = shift;
  last.control = control;
  last.inverse = inverse;
  last.have_pipeline = true;
  last.have_point = false;
  last.have_checked = false;
}

#if defined(_WIN32)
namespace {

// The fiber-local storage index of the kept conversions,
// FLS_OUT_OF_INDEXES until the first call that keeps one.
std::atomic<DWORD> memo_index{FLS_OUT_OF_INDEXES};

// Frees a thread's LastConversion: at the thread's end, and for every
// thread when the index is freed.
void NTAPI free_memo(void* memo) { std::free(memo); }

}  // namespace

LastConversion* last_conversion() {
  DWORD index = memo_index.load(std::memory_order_acquire);
  if (index == FLS_OUT_OF_INDEXES) {
    const DWORD mine = FlsAlloc(free_memo);
    if (mine == FLS_OUT_OF_INDEXES) return nullptr;
    if (memo_index.compare_exchange_strong(index, mine,
                                           std::memory_order_acq_rel)) {
      index = mine;
    } else {
      FlsFree(mine);  // another thread was first; index is its index
    }
  }
  void* memo = FlsGetValue(index);
  if (memo == nullptr) {
    memo = std::calloc(1, sizeof(LastConversion));  // all zero: nothing kept
    if (memo == nullptr) return nullptr;
    if (!FlsSetValue(index, memo)) {
      std::free(memo);
      return nullptr;
    }
  }
  return static_cast<LastConversion*>(memo);
}
#endif

}  // namespace tessaloc

#if defined(_WIN32)
// The DLL's entry (libTessaloc.dll and libTessalocArray.dll each have their
// own), called by the C runtime's own. On FreeLibrary (reserved == nullptr)
// the index goes back to the process, and freeing it frees the
// LastConversion of every thread; at process exit nothing is freed. Linked
// into a program with a static library, it is never called.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    const DWORD index = tessaloc::memo_index.exchange(FLS_OUT_OF_INDEXES);
    if (index != FLS_OUT_OF_INDEXES) FlsFree(index);
  }
  return TRUE;
}
#endif
