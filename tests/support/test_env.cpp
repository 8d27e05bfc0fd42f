/*
 * Hands out the folders that the shared test main puts in the environment, so that main must have
 * run first.
 */
#include "test_env.h"

#include <QDir>
#include <QUuid>

namespace quirn::test {

QString tempRoot() { return qEnvironmentVariable("QUIRN_TEST_ROOT"); }

QString freshDir(const QString &name) {
  // Part of a random UUID keeps folders apart when the same name is asked for twice.
  const QString path = tempRoot() + "/" + name + "-" +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  QDir().mkpath(path);
  return path;
}

QString sourceDir() { return qEnvironmentVariable("QUIRN_SOURCE_DIR"); }
QString binaryDir() { return qEnvironmentVariable("QUIRN_BINARY_DIR"); }

} // namespace quirn::test
