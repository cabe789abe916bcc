# Benchmarks: each one is declared once with mrw_bench(), which makes it
#   - part of `make bench` (bench/run-all.sh in the build folder runs every one in full), and
#   - a test, Bench.<name>, run by ctest in its smoke mode (MRW_BENCH_SMOKE=1: tiny sizes, seconds in
#     all) that passes when the command succeeds and prints every figure named by FIGURES.
#
#   mrw_bench(<name> FIGURES <regex>... COMMAND <program> <args>...)
#
# The command may use generator expressions ($<TARGET_FILE:...>); it runs in the build folder.
function(mrw_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 B "" "" "FIGURES;COMMAND")
  if(NOT B_COMMAND)
    message(FATAL_ERROR "mrw_bench(${name}): COMMAND is missing")
  endif()
  set_property(GLOBAL APPEND PROPERTY MRW_BENCH_NAMES ${name})
  string(JOIN " " line ${B_COMMAND})
  set_property(GLOBAL PROPERTY MRW_BENCH_COMMAND_${name} "${line}")
  if(MRW_TESTS)
    set(checks)
    foreach(f IN LISTS B_FIGURES)
      list(APPEND checks --figure "${f}")
    endforeach()
    add_test(NAME Bench.${name}
      COMMAND bash ${CMAKE_SOURCE_DIR}/bench/smoke.sh ${checks} -- ${B_COMMAND}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(Bench.${name} PROPERTIES ENVIRONMENT "MRW_BENCH_SMOKE=1;QT_QPA_PLATFORM=offscreen"
      TIMEOUT 300 LABELS bench)
  endif()
endfunction()

# Writes bench/run-all.sh once every benchmark is declared.
function(mrw_write_bench_runner)
  get_property(names GLOBAL PROPERTY MRW_BENCH_NAMES)
  set(script "#!/usr/bin/env bash\n# Every benchmark in full, one after another (written by CMake from the mrw_bench() calls).\nset -euo pipefail\ncd \"${CMAKE_BINARY_DIR}\"\necho \"$(uptime)\"\n")
  foreach(name IN LISTS names)
    get_property(line GLOBAL PROPERTY MRW_BENCH_COMMAND_${name})
    string(APPEND script "echo\necho \"== ${name}\"\nQT_QPA_PLATFORM=offscreen ${line}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/run-all.sh CONTENT "${script}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mrw_write_bench_runner)
