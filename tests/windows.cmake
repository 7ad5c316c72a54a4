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

# The Windows backend in process: the command line, and the window made from
# Form1's design, read back through the system's own calls. Its windows need
# a display: each case runs with a virtual X server of its own, in a prefix
# of the test's own (wine_display_run), and the cases take their turns, as
# Wine's desktop of one prefix shows on one display.
add_executable(forms_win_test forms_win_test.cpp)
target_link_libraries(forms_win_test PRIVATE window runtime_forms_win GTest::gtest_main
  project_options)
set_target_properties(forms_win_test PROPERTIES CROSSCOMPILING_EMULATOR
  "${CMAKE_CURRENT_SOURCE_DIR}/wine_display_run;${PROJECT_BINARY_DIR}/wine-prefix-display")
gtest_discover_tests(forms_win_test DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 RESOURCE_LOCK wine_display)
add_dependencies(in_process_tests forms_win_test)

# What the window tests read the program's window with, through window
# messages from a process of its own, and the modules of its process, with
# the process status functions (psapi); a console program, whose wmain takes
# its arguments in UTF-16 (-municode).
add_executable(win_text_probe win_text_probe.cpp)
target_link_options(win_text_probe PRIVATE -municode)
target_link_libraries(win_text_probe PRIVATE psapi project_options)

# The executable itself, once the forms layer has its Windows backend and the
# program is built: its resources and imports, its window under Wine, and the
# installer. The window test runs the program and, for a run-time error, the
# program with a fault put in (form1_fault_window.cpp), a GUI program as the
# program is.
if(TARGET ${PROJECT_NAME})
  # It carries the program's resources, manifests included, so that its
  # message box is shown as the program's is.
  add_executable(form1_fault_window WIN32 form1_fault_window.cpp
    ${PROJECT_BINARY_DIR}/window/series-sum.rc)
  target_link_libraries(form1_fault_window PRIVATE window ${forms_backend} project_options)

  add_project_test(windows_executable SCRIPT windows_executable_test.sh
    ARGUMENTS $<TARGET_FILE:${PROJECT_NAME}> ${PROJECT_VERSION}
      ${PROJECT_SOURCE_DIR}/packaging/icons/series-sum.ico
      ${PROJECT_BINARY_DIR}/window/series-sum.manifest
      ${PROJECT_BINARY_DIR}/window/message-box.manifest ${CMAKE_OBJDUMP}
    TIMEOUT 60)
  # Its rows come in two parts, each in a prefix of its own, which run side
  # by side: the window at 96 dpi, the keyboard and the run-time error; and
  # what Wine's settings change, the locale and the dpi. COST is as in
  # CMakeLists.txt, for the windows preset.
  add_project_test(windows_window SCRIPT windows_window_test.sh
    ARGUMENTS $<TARGET_FILE:${PROJECT_NAME}> $<TARGET_FILE:form1_fault_window>
      $<TARGET_FILE:win_text_probe> ${wine_run} ${SERIES_SUM_TITLE} window
    TIMEOUT 300 COST 50)
  add_project_test(windows_window_settings SCRIPT windows_window_test.sh
    ARGUMENTS $<TARGET_FILE:${PROJECT_NAME}> $<TARGET_FILE:form1_fault_window>
      $<TARGET_FILE:win_text_probe> ${wine_run} ${SERIES_SUM_TITLE} settings
    TIMEOUT 300 COST 30)
  # The release, made from this build: the zip's files, and the installer
  # installing, starting the program and uninstalling under Wine.
  add_project_test(windows_installer SCRIPT windows_installer_test.sh
    ARGUMENTS ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${wine_run} ${SERIES_SUM_TITLE}
    TIMEOUT 300 COST 15)
  # The release from two clones, the same bytes.
  add_project_test(windows_release SCRIPT windows_release_test.sh
    ARGUMENTS ${PROJECT_SOURCE_DIR} TIMEOUT 600 COST 30)
endif()
