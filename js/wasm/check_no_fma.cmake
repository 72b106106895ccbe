# cmake -DDIS=wasm-dis -DMODULE=file.wasm -P this: fails when the module holds
# a relaxed-SIMD instruction (the fused multiply-adds of WebAssembly).
execute_process(COMMAND ${DIS} ${MODULE} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${DIS} could not read ${MODULE}")
endif()
string(REGEX MATCHALL "relaxed[_a-z0-9.]*|f64x2\\.q?fm[as]|fma" found "${text}")
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "${MODULE} holds fused multiply-add: ${found}")
endif()
string(REGEX MATCHALL "f64x2\\.[a-z_]+" simd "${text}")
list(LENGTH simd simd_count)
message(STATUS "${MODULE}: no fused multiply-add (${simd_count} f64x2 instructions)")
