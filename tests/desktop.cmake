# The program as a desktop meets it: installed, packaged as a .deb, in a real
# window under X at normal and double pixel density and under a Wayland
# compositor, and started in the locales of real users. Included from
# CMakeLists.txt beside this file, whose qt_test_main it uses.

# The program as its main starts it, with a hook that uses the window once it
# is shown and writes what it found, for the tests to compare.
add_executable(desktop_probe ${PROJECT_SOURCE_DIR}/window/main.cpp desktop_probe.cpp)
target_link_libraries(desktop_probe PRIVATE window Qt6::Test project_options)

set(desktop_entry ${PROJECT_BINARY_DIR}/packaging/${SERIES_SUM_APP_ID}.desktop)

add_test(NAME desktop_install
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/desktop_install_test.sh
    ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} $<TARGET_FILE:desktop_probe>)
add_test(NAME desktop_deb
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/desktop_deb_test.sh
    ${PROJECT_BINARY_DIR} $<TARGET_FILE:desktop_probe>)

# The .deb for release, built twice from the source package by
# scripts/build-deb and checked by lintian.
add_test(NAME release_deb
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/release_deb_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(release_deb PROPERTIES TIMEOUT 900)

# Form1 on a double-density screen, in process: the shared main's offscreen
# platform, scaled as a high-density desktop scales it.
add_executable(hidpi_form_test hidpi_form_test.cpp)
target_link_libraries(hidpi_form_test PRIVATE window qt_test_main project_options)
gtest_discover_tests(hidpi_form_test DISCOVERY_TIMEOUT 60 TEST_PREFIX hidpi.
  PROPERTIES ENVIRONMENT QT_SCALE_FACTOR=2)

add_test(NAME hidpi_window
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/hidpi_window_test.sh
    $<TARGET_FILE:series-sum> ${desktop_entry})
add_test(NAME wayland_window
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wayland_window_test.sh
    $<TARGET_FILE:series-sum> $<TARGET_FILE:desktop_probe> ${desktop_entry})
# The command line, answered with no display, and Qt's options reaching Qt.
add_test(NAME command_line
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/command_line_test.sh
    $<TARGET_FILE:series-sum> $<TARGET_FILE:desktop_probe>)
add_test(NAME locale_separator
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/locale_separator_test.sh $<TARGET_FILE:desktop_probe>)

set_tests_properties(desktop_install desktop_deb hidpi_window wayland_window locale_separator
  command_line PROPERTIES TIMEOUT 180)
