# The program as a desktop meets it: installed, packaged as a .deb, in a real
# window under X at normal and double pixel density and under a Wayland
# compositor, and started in the locales of real users. Included from
# CMakeLists.txt beside this file, whose qt_test_main it uses.

# The program as its main starts it, with a hook that uses the window once it
# is shown and writes what it found, for the tests to compare.
add_executable(desktop_probe ${PROJECT_SOURCE_DIR}/window/main.cpp desktop_probe.cpp)
target_link_libraries(desktop_probe PRIVATE window ${forms_backend} Qt6::Test project_options)

set(desktop_entry ${PROJECT_BINARY_DIR}/packaging/${SERIES_SUM_APP_ID}.desktop)

# The icons kept in the source tree, made afresh from the window's pictures
# as packaging/CMakeLists.txt lists them.
get_directory_property(icon_recipes DIRECTORY ${PROJECT_SOURCE_DIR}/packaging
  DEFINITION icon_recipes)
add_project_test(icons_current SCRIPT icons_current_test.sh
  ARGUMENTS $<TARGET_FILE:export_icon> ${PROJECT_SOURCE_DIR}/packaging/icons ${icon_recipes}
  PRESET_INDEPENDENT)

include(GNUInstallDirs)
add_project_test(desktop_install SCRIPT desktop_install_test.sh
  ARGUMENTS ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} $<TARGET_FILE:desktop_probe>
    ${CMAKE_INSTALL_FULL_DATADIR} TIMEOUT 180)
add_project_test(desktop_deb SCRIPT desktop_deb_test.sh
  ARGUMENTS ${PROJECT_BINARY_DIR} $<TARGET_FILE:desktop_probe> ${PROJECT_SOURCE_DIR} TIMEOUT 180
  COST 10)
# The manual page as man shows it, against the program's own usage and exit
# statuses.
add_project_test(manual_page SCRIPT manual_page_test.sh
  ARGUMENTS $<TARGET_FILE:series-sum> ${PROJECT_BINARY_DIR}/packaging/${PROJECT_NAME}.1.gz TIMEOUT 120)
# The homepage and the maintainers' address, which the project has not, in
# a configuration of the tree of the test's own.
add_project_test(desktop_homepage SCRIPT desktop_homepage_test.sh
  ARGUMENTS ${PROJECT_SOURCE_DIR} ${CMAKE_GENERATOR} ${CMAKE_CXX_COMPILER} TIMEOUT 180
  PRESET_INDEPENDENT)

# The release tarball, the same from two clones; the .deb for release, built
# twice from it by scripts/build-deb and checked by lintian.
add_project_test(release_tarball SCRIPT release_tarball_test.sh
  ARGUMENTS ${PROJECT_SOURCE_DIR} TIMEOUT 120 PRESET_INDEPENDENT)
add_project_test(release_deb SCRIPT release_deb_test.sh
  ARGUMENTS ${PROJECT_SOURCE_DIR} TIMEOUT 900 COST 90 PRESET_INDEPENDENT)
# lintian runs as the user nobody, whom resource_limits limits to one process.
set_tests_properties(release_deb PROPERTIES RESOURCE_LOCK user_nobody)

# Form1 on a double-density screen, in process: the shared main's offscreen
# platform, scaled by the factor its command line gives, as a high-density
# desktop scales it.
add_project_test(hidpi_form_test
  SOURCES hidpi_form_test.cpp
  LIBRARIES window qt_test_main
  ARGUMENTS --scale-factor=2 PREFIX hidpi.)
if(precompiled_headers)
  set_target_properties(hidpi_form_test PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM qt_test_main)
endif()

add_project_test(hidpi_window SCRIPT hidpi_window_test.sh
  ARGUMENTS $<TARGET_FILE:series-sum> ${desktop_entry} $<TARGET_FILE:save_window_icons> TIMEOUT 180)
add_project_test(wayland_window SCRIPT wayland_window_test.sh
  ARGUMENTS $<TARGET_FILE:series-sum> $<TARGET_FILE:desktop_probe> ${desktop_entry} TIMEOUT 180)
add_project_test(locale_separator SCRIPT locale_separator_test.sh
  ARGUMENTS $<TARGET_FILE:desktop_probe> TIMEOUT 180)
# The command line, answered with no display, and Qt's options reaching Qt.
add_project_test(command_line SCRIPT command_line_test.sh
  ARGUMENTS $<TARGET_FILE:series-sum> $<TARGET_FILE:desktop_probe> TIMEOUT 180)
