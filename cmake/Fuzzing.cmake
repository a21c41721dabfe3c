# The libFuzzer build (VXFPS_FUZZ=ON, clang only; scripts/fuzz makes it in build/fuzz).
# Every library of this build tree is instrumented for coverage and the sanitizers, so that the
# fuzzers see into the code they test, not only into their own entry points; the fuzz targets
# alone link libFuzzer's runtime.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VXFPS_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
# UBSan's function-type check is left out: clang 14 cannot emit its prologue data together with
# the coverage tables ("Cannot represent a difference across sections").
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# vx_add_fuzzer(NAME SOURCES... LIBS ...): one libFuzzer program.
function(vx_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
