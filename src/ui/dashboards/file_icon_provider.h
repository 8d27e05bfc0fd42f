#pragma once
// The icon of a file's type for the attachments grid, as the desktop's icon
// theme draws it (QMimeDatabase by extension, then QIcon::fromTheme). An id
// is the extension alone, so each type is looked up and drawn once.

#include <QHash>
#include <QMutex>
#include <QQuickImageProvider>

namespace quirn {

class FileIconProvider : public QQuickImageProvider {
 public:
  static constexpr const char *kID = "fileicons";

  FileIconProvider();
  QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

  // "image://fileicons/<extension>" for a file name ("" without one).
  static QString sourceFor(const QString &filename);
  // The theme icon name of an extension: its type's, or the generic one.
  static QString iconNameFor(const QString &extension);
  int drawn() const;

 private:
  mutable QMutex lock_;
  QHash<QString, QImage> cache_;  // by lower-cased extension and size
  int drawn_ = 0;
};

}  // namespace quirn
