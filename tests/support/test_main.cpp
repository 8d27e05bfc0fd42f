// Test entry shared by every GoogleTest program. It isolates the program in a
// temporary folder before Qt reads any XDG variable, then runs the tests with
// a QCoreApplication (or QGuiApplication when the program links the GUI main,
// QApplication when it links the widgets main).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#if defined(QUIRN_TEST_WIDGETS)
#include <QApplication>
#elif defined(QUIRN_TEST_GUI)
#include <QGuiApplication>
#endif

int main(int argc, char **argv) {
  QTemporaryDir root(QDir::tempPath() + "/quirn-test-XXXXXX");
  if (!root.isValid()) return 2;
  const QByteArray base = root.path().toUtf8();
  for (const char *sub : {"data", "config", "cache", "runtime"}) QDir().mkpath(root.path() + "/" + sub);
  QFile::setPermissions(root.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  setenv("QUIRN_TEST_ROOT", base.constData(), 1);
  setenv("XDG_DATA_HOME", (base + "/data").constData(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
  setenv("XDG_CACHE_HOME", (base + "/cache").constData(), 1);
  setenv("XDG_RUNTIME_DIR", (base + "/runtime").constData(), 1);
  setenv("QUIRN_KEYCHAIN_BACKEND", "memory", 0);
#if defined(QUIRN_TEST_GUI)
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  setenv("QUIRN_SOURCE_DIR", QUIRN_SOURCE_DIR, 1);
  setenv("QUIRN_BINARY_DIR", QUIRN_BINARY_DIR, 1);
  ::testing::InitGoogleTest(&argc, argv);
#if defined(QUIRN_TEST_WIDGETS)
  QApplication app(argc, argv);
#elif defined(QUIRN_TEST_GUI)
  QGuiApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}
