// The kernel a run of the array tests asks for with TESSALOC_ARRAY_ISA.
//
// The engine runs the widest kernel the processor has when it lacks the one
// asked for, so that a run named after a kernel (the *.avx512 tests, say)
// would pass on another one. Such a run prints the reason and ends with the
// status CTest reads as skipped, before any test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The exit status of a skipped run: SKIP_RETURN_CODE of test_array's tests
// (tests/array/CMakeLists.txt).
constexpr int SKIPPED = 77;

// Whether this processor (and its system) runs the kernel of instruction
// set `name`: the sets src/array/CMakeLists.txt compiles that kernel for.
bool processor_runs(const std::string& name) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (name == "sse2") return __builtin_cpu_supports("sse2");
  if (name == "avx2") return __builtin_cpu_supports("avx2");
  if (name == "avx512") {
    return __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
  }
#endif
  return true;  // "scalar", which every processor runs
}

class RequestedKernel : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("TESSALOC_ARRAY_ISA");
    if (name != nullptr && !processor_runs(name)) {
      std::printf(
          "Skipped: TESSALOC_ARRAY_ISA=%s, and this processor lacks "
          "that instruction set (the engine would run another "
          "kernel)\n",
          name);
      std::fflush(stdout);
      std::exit(SKIPPED);
    }
  }
};

::testing::Environment* const requested_kernel =
    ::testing::AddGlobalTestEnvironment(new RequestedKernel);

}  // namespace
