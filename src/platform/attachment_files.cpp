/*
 * Prepares mail attachments for disk and display: names, size texts, icons, a check for files that
 * run when opened, and the writing itself. Opening a copy goes through writeTemporary, which makes
 * a new folder, takes the name from safeFileName and hands the bytes to writeTo. No state is kept
 * between calls.
 */
#include "platform/attachment_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUuid>

#include <cmath>

namespace quirn {

namespace attachment_files {

namespace {

// Common Linux file systems limit a name in bytes, not in characters.
constexpr int kMaxNameBytes = 255;

// The longest prefix of `text` that is at most `bytes` long in UTF-8.
QString cutToBytes(const QString &text, int bytes) {
  QString out;
  int used = 0;
  for (int i = 0; i < text.size();) {
    // A surrogate pair is taken as one unit, so the cut can't split a character outside the basic
    // plane.
    const int width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString unit = text.mid(i, width);
    const int size = int(unit.toUtf8().size());
    // With a limit of 5, "aé€" stops at "aé": 1 + 2 bytes are used and the 3 of "€" would make 6.
    if (used + size > bytes) break;
    out += unit;
    used += size;
    i += width;
  }
  return out;
}

QString trimmedDecimal(double value, int decimals) {
  QString text = QString::number(value, 'f', decimals);
  // Zeros are dropped only after a decimal point: "1.50" becomes "1.5" and "2.0" becomes "2", but
  // "100" must stay.
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

}  // namespace

QString safeFileName(const QString &filename) {
  QString name;
  name.reserve(filename.size());
  for (const QChar c : filename) {
    if (c.category() == QChar::Other_Control || c == QChar(0x7f)) continue;
    name += c == QLatin1Char('/') ? QLatin1Char('-') : c;
  }
  // Trimming comes before the empty and dot checks, so a name of only spaces also gets the
  // fallback.
  name = name.trimmed();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return QStringLiteral("attachment");
  if (name.toUtf8().size() <= kMaxNameBytes) return name;
  // Keep a short extension so the file still opens with its application.
  const int dot = int(name.lastIndexOf(QLatin1Char('.')));
  // A leading dot doesn't start an extension, and one longer than 16 characters with its dot is
  // cut like the rest. For 300 letters plus ".pdf", the stem is cut to 251 bytes and the total is
  // 255.
  const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
  const int extensionBytes = int(extension.toUtf8().size());
  return cutToBytes(name.left(name.size() - extension.size()), kMaxNameBytes - extensionBytes) + extension;
}

QString fileSizeText(qint64 bytes) {
  if (bytes <= 0) return QStringLiteral("Zero KB");
  if (bytes == 1) return QStringLiteral("1 byte");
  if (bytes < 1000) return QString::number(bytes) + QStringLiteral(" bytes");
  static const char *const units[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = double(bytes) / 1000.0;
  int unit = 0;
  auto decimals = [](int u) { return u == 0 ? 0 : u == 1 ? 1 : 2; };
  while (unit < 4) {
    const double factor = std::pow(10.0, decimals(unit));
    // Tests the rounded value, so that "1000 KB" is never shown: 999600 bytes is 999.6 KB, which
    // rounds to 1000 and moves on to "1 MB".
    if (std::round(value * factor) / factor < 1000.0) break;
    value /= 1000.0;
    ++unit;
  }
  return trimmedDecimal(value, decimals(unit)) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString iconName(const QString &filename) {
  const QMimeDatabase db;
  // Goes by the name alone; the file need not exist.
  const QMimeType type = db.mimeTypeForFile(filename, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return QStringLiteral("application-octet-stream");
  return type.iconName();
}

bool runsWhenOpened(const QString &filename, const QByteArray &data) {
  const QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFileNameAndData(filename, data);
  static const QStringList running = {
      QStringLiteral("application/x-executable"),       QStringLiteral("application/x-sharedlib"),
      QStringLiteral("application/x-pie-executable"),   QStringLiteral("application/x-desktop"),
      QStringLiteral("application/x-shellscript"),      QStringLiteral("application/x-ms-dos-executable"),
      QStringLiteral("application/x-msdownload"),       QStringLiteral("application/vnd.microsoft.portable-executable"),
      QStringLiteral("application/x-executable-script"), QStringLiteral("application/x-perl"),
      QStringLiteral("text/x-python"),                  QStringLiteral("text/x-python3"),
      QStringLiteral("application/x-ruby"),             QStringLiteral("application/javascript"),
      QStringLiteral("application/x-java-archive"),     QStringLiteral("application/vnd.appimage"),
      QStringLiteral("application/x-csh"),              QStringLiteral("text/x-script"),
  };
  // inherits also catches types derived from a listed one.
  for (const QString &name : running)
    if (type.inherits(name)) return true;
  // Anything that starts as an interpreter script.
  return data.startsWith("#!");
}

std::optional<QString> writeTemporary(const QString &root, const Attachment &attachment) {
  const QString folder =
      root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
  if (!QDir().mkpath(root)) return std::nullopt;
  QDir parent(root);
  // Unlike mkpath, mkdir fails when the folder exists, so a repeated id gives nothing instead of
  // sharing a folder.
  if (!parent.mkdir(QFileInfo(folder).fileName())) return std::nullopt;
  // Set before the data is written, so the file is created in a folder already restricted to its
  // owner.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString path = folder + QLatin1Char('/') + safeFileName(attachment.filename);
  // The name has no "/" and is never "." or "..": it stays in the folder.
  if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath()) return std::nullopt;
  if (!writeTo(path, attachment.data)) return std::nullopt;
  // Never executable, and only ours to read.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

bool writeTo(const QString &path, const QByteArray &data) {
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
  // leaves the existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // A short write counts as failure; empty data passes and gives an empty file.
  if (file.write(data) != data.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace attachment_files

}  // namespace quirn
