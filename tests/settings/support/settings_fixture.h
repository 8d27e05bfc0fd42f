#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QString>

#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace quirn::test {

// Every test starts from an empty settings domain and with no service hooks
// installed, and leaves none behind.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override { clearSettings(); }
  void TearDown() override;

  static void clearSettings() {
    QSettings s("Quirn", "Quirn");
    s.clear();
    s.sync();
    QFile::remove(s.fileName());
  }
  static QString settingsFile() { return QSettings("Quirn", "Quirn").fileName(); }
  // A value written by another writer, as a restored backup would.
  static void writeRaw(const QString &key, const QVariant &value) {
    QSettings s("Quirn", "Quirn");
    s.setValue(key, value);
    s.sync();
  }
  static QVariant readRaw(const QString &key) {
    QSettings s("Quirn", "Quirn");
    return s.value(key);
  }
  static bool hasRaw(const QString &key) {
    QSettings s("Quirn", "Quirn");
    return s.contains(key);
  }
};

} // namespace quirn::test
