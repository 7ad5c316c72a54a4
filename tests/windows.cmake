# The Windows build's own tests, beside the in-process tests of the core and
# the series that CMakeLists.txt registers for every build. Every program here
# runs under Wine (cmake/wine-run) in the prefix wine-prefix of the build
# folder; wine_shut_down ends that prefix's server once the others are done.
set(wine_prefix ${PROJECT_BINARY_DIR}/wine-prefix)
set(wine_run ${PROJECT_SOURCE_DIR}/cmake/wine-run)
add_test(NAME wine_shut_down COMMAND ${wine_run} ${wine_prefix} --shut-down)
set_tests_properties(wine_shut_down PROPERTIES FIXTURES_CLEANUP wine)

# Both fuzz targets' seed corpora, through the targets' own checks against
# the reference, as a plain program: what libFuzzer found right on Linux must
# be right here.
foreach(target IN ITEMS variant_fuzzer picture_format_fuzzer)
  add_executable(${target}_corpus corpus_replay.cpp ${PROJECT_SOURCE_DIR}/fuzz/${target}.cpp)
  target_link_libraries(${target}_corpus PRIVATE runtime_core reference project_options)
  add_test(NAME ${target}_corpus
    COMMAND ${target}_corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target})
  set_tests_properties(${target}_corpus PROPERTIES TIMEOUT 300 LABELS in_process
    ${windows_test_properties})
  add_dependencies(in_process_tests ${target}_corpus)
endforeach()
