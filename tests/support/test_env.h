#pragma once

#include <QString>

namespace quirn::test {

// The per-process temporary root under which XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME and XDG_RUNTIME_DIR point for the whole test program.
QString tempRoot();

// A fresh, empty folder below tempRoot() for one test.
QString freshDir(const QString &name);

// Source and build folders, for fixtures and helper programs.
QString sourceDir();
QString binaryDir();

// The Debian interpreter that has the Python peers installed.
inline constexpr const char *kPython = "/usr/bin/python3";

} // namespace quirn::test
