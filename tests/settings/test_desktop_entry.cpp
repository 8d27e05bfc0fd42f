#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// The desktop entry makes the application the handler of mailto: links; the
// "--" keeps a link that begins with a dash from reading as an option.
TEST(DesktopEntry, DeclaresTheMailtoHandler) {
  QFile f(quirn::test::sourceDir() + "/data/quirn.desktop");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  QString group;
  QStringList entry;
  for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
    if (line.startsWith('[')) group = line;
    else if (group == "[Desktop Entry]" && !line.isEmpty() && !line.startsWith('#')) entry << line;
  }
  EXPECT_TRUE(entry.contains("Type=Application"));
  EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/mailto;"));
  EXPECT_TRUE(entry.contains("Exec=quirn -- %u"));
  EXPECT_EQ(entry.filter(QRegularExpression("^Exec=")).size(), 1);
}
