#pragma once
// The attachments dashboard: one card per file of the newest messages with
// attachments, narrowed by a search and a kind, and the three things a card
// does: open the file, save a copy, show the email. The bytes never live in
// the database: each open or save takes them from the raw message again.

#include "model/mail_records.h"
#include "store/mail_store.h"
#include "ui/theme/keyed_rows.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quirn {

class MailEngine;

class AttachmentsModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
  Q_PROPERTY(QStringList kinds READ kinds CONSTANT)
  Q_PROPERTY(QString opening READ opening NOTIFY openingChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(int count READ count NOTIFY rowsChanged)

 public:
  enum Role { IdentityRole = Qt::UserRole + 1, NameRole, FromRole, SubjectRole, DateTextRole, IconRole };

  struct Kind {
    QString name;
    QStringList extensions;  // lower case, no dot; empty: every file
  };
  static const QList<Kind> &kindTable();
  // The text after the last dot of the last path component; "" without one.
  static QString extensionOf(const QString &filename);
  // Whether the kind of that name lists the file (an unknown kind lists all).
  static bool inKind(const QString &kind, const QString &filename);

  static constexpr int kLimit = 600;

  // The engine's shared instance unless one is set.
  explicit AttachmentsModel(QObject *parent = nullptr);
  void setEngine(MailEngine *engine);
  // Where opened copies go; the attachments folder unless a test says.
  void setRoot(const QString &root) { root_ = root; }

  QString search() const { return search_; }
  void setSearch(const QString &search);
  QString kind() const { return kind_; }
  void setKind(const QString &kind);
  QStringList kinds() const;
  QString opening() const { return opening_; }
  QString error() const { return error_; }
  int count() const { return int(files_.size()); }
  const QList<MailStore::FileItem> &files() const { return files_; }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void classBegin() override;
  // Installs the file icon provider on the engine that loaded the view.
  void componentComplete() override {}

  Q_INVOKABLE void open(int row);
  // Fetches the file, then asks for a place through saveReady.
  Q_INVOKABLE void saveAs(int row);
  Q_INVOKABLE void showEmail(int row);
  // The answers to saveReady and confirmOpen.
  Q_INVOKABLE void saveTo(const QUrl &target);
  Q_INVOKABLE void cancelSave();
  Q_INVOKABLE void openAnyway();
  Q_INVOKABLE void cancelOpen();

  Q_INVOKABLE void reload();

 signals:
  void searchChanged();
  void kindChanged();
  void openingChanged();
  void errorChanged();
  void rowsChanged();
  // The bytes are here: the view asks where to save them.
  void saveReady(const QString &name);
  // Opening the file would run something: the view asks first.
  void confirmOpen(const QString &name);
  // A copy was written and handed to the desktop.
  void opened(const QString &path);
  void saved(const QString &path);

 private:
  MailEngine &engine() const;
  // The list for the search and kind, from the stored files read once for
  // the accounts that are on.
  void refilter();
  void start(const MailStore::FileItem &file, bool save);
  void got(const QString &identity, bool save, const std::optional<Attachment> &attachment);
  void writeAndOpen(const Attachment &attachment);
  void finish(const QString &error = {});
  void setError(const QString &error);
  template <typename Model, typename Row, typename Key>
  friend void replaceKeyedRows(Model &, QList<Row> &, const QList<Row> &, Key);

  QPointer<MailEngine> engine_;
  QMetaObject::Connection revisionConnection_;
  QString root_;
  QString search_;
  QString kind_ = QStringLiteral("All");
  QList<MailStore::FileItem> files_;
  // The store's files with no search, and the accounts they were read for;
  // none until the first read and after every change of the store.
  QList<MailStore::FileItem> stored_;
  std::optional<QStringList> storedFor_;
  QString opening_;
  QString error_;
  // The file waiting for the save dialog or the confirm.
  std::optional<Attachment> pendingSave_;
  std::optional<Attachment> pendingOpen_;
};

}  // namespace quirn
