// The facts the start's guard copies from Qt (runtime/start/qt_facts.h)
// against the Qt installed: its version is one they were checked against,
// and each name is in the library of Qt's that reads it, so that a Qt that
// renames or drops one fails here before it fails a user.

#include "runtime/start/qt_facts.h"

#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <QtGlobal>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace qt_facts = runtime::start::qt_facts;

// The bytes of one of Qt's libraries, by its file name.
std::string qt_library(const std::string& name) {
  const std::filesystem::path path =
      QLibraryInfo::path(QLibraryInfo::LibrariesPath).toStdString() + "/" + name;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "no Qt library " << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool holds(const std::string& library, std::string_view text) {
  return library.find(text) != std::string::npos;
}

TEST(QtFacts, TheInstalledQtIsOneTheyWereCheckedAgainst) {
  const std::string version(qVersion());
  const std::string major_minor = version.substr(0, version.rfind('.'));
  EXPECT_NE(
      std::find(qt_facts::checked_versions.begin(), qt_facts::checked_versions.end(), major_minor),
      qt_facts::checked_versions.end())
      << "Qt " << version << ": check qt_facts.h against it, and add it";
}

TEST(QtFacts, EachOptionIsReadByQt) {
  const std::string readers = qt_library("libQt6Core.so.6") + qt_library("libQt6Gui.so.6") +
                              qt_library("libQt6Widgets.so.6") + qt_library("libQt6XcbQpa.so.6");
  for (const std::string_view option : qt_facts::options_with_value)
    EXPECT_TRUE(holds(readers, option)) << "-" << option;
  for (const std::string_view option : qt_facts::switches)
    EXPECT_TRUE(holds(readers, option)) << "-" << option;
}

TEST(QtFacts, TheVariablesAreReadByQtGui) {
  const std::string gui = qt_library("libQt6Gui.so.6");
  for (const std::string_view variable : qt_facts::scale_variables)
    EXPECT_TRUE(holds(gui, variable)) << variable;
  EXPECT_TRUE(holds(gui, qt_facts::platform_variable));
  EXPECT_TRUE(holds(gui, qt_facts::wayland_session_variable));
}

TEST(QtFacts, TheLostDisplayWarningsAreQtsOwn) {
  EXPECT_TRUE(holds(qt_library("libQt6XcbQpa.so.6"), qt_facts::x11_connection_broke));
  EXPECT_TRUE(holds(qt_library("libQt6WaylandClient.so.6"), qt_facts::wayland_connection_broke));
}

TEST(QtFacts, TheUnseenPlatformsAreQtsPlugins) {
  const std::string platforms =
      QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/";
  for (const qt_facts::UnseenPlatform& unseen : qt_facts::unseen_platforms)
    EXPECT_TRUE(std::filesystem::exists(platforms + "libq" + std::string(unseen.name) + ".so"))
        << unseen.name;
}

}  // namespace
