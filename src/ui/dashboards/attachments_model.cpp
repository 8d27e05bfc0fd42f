/*
 * Keeps a list of attached files for a QML view and fetches one file's bytes when the user opens
 * or saves it. Rows come in two steps: reload drops the stored list, and refilter reads it again
 * if needed and narrows it by search and kind. An open or save runs start and then got, which
 * writes the file at once or parks it in pendingSave_ or pendingOpen_ until the view answers a
 * signal. opening_ marks the file being worked on, and finish clears it when the job ends or
 * fails.
 */
#include "ui/dashboards/attachments_model.h"

#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "platform/attachment_files.h"
#include "platform/system_opener.h"
#include "protocols/mail_net_error.h"
#include "protocols/mime_parser.h"
#include "settings/app_state.h"
#include "store/mailbox_queries.h"
#include "ui/dashboards/file_icon_provider.h"
#include "ui/theme/view_helpers.h"

#include <QFileInfo>
#include <QtConcurrent>

namespace quirn {

// Built once and shared. Its order is the order kinds() hands to the view, and the extensions must
// stay lower case because inKind lowers only the file's side.
const QList<AttachmentsModel::Kind> &AttachmentsModel::kindTable() {
  static const QList<Kind> kinds = {
      {QStringLiteral("All"), {}},
      {QStringLiteral("Documents"), {"pdf", "doc", "docx", "pages", "txt", "rtf", "md"}},
      {QStringLiteral("Sheets"), {"xls", "xlsx", "csv", "numbers"}},
      {QStringLiteral("Slides"), {"ppt", "pptx", "key"}},
      {QStringLiteral("Images"), {"png", "jpg", "jpeg", "gif", "heic", "webp", "svg"}},
      {QStringLiteral("Archives"), {"zip", "rar", "7z", "gz", "tar"}},
      {QStringLiteral("Calendar"), {"ics"}},
  };
  return kinds;
}

QString AttachmentsModel::extensionOf(const QString &filename) {
  const QString last = filename.section(QLatin1Char('/'), -1);
  // Only the last dot counts: "a.b/report.tar.gz" gives "gz", "notes." gives an empty text, and
  // "a.b/readme" does too, since the folder part was cut off first.
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : last.mid(dot + 1);
}

bool AttachmentsModel::inKind(const QString &kind, const QString &filename) {
  for (const Kind &k : kindTable()) {
    if (k.name != kind) continue;
    // "Report.PDF" is looked up as "pdf" and so falls under Documents. An empty extension list
    // accepts the file without looking at its name.
    return k.extensions.isEmpty() || k.extensions.contains(extensionOf(filename).toLower());
  }
  return true;
}

AttachmentsModel::AttachmentsModel(QObject *parent) : QAbstractListModel(parent) { setEngine(&MailEngine::shared()); }

// engine_ is a QPointer, so it turns null when the engine is destroyed, and the shared one takes
// over then as it does after setEngine(nullptr).
MailEngine &AttachmentsModel::engine() const { return engine_ ? *engine_ : MailEngine::shared(); }

void AttachmentsModel::setEngine(MailEngine *engine) {
  // The old engine's signal is cut first, or its changes would go on reloading a model that now
  // reads from another store.
  if (revisionConnection_) disconnect(revisionConnection_);
  engine_ = engine;
  if (engine) revisionConnection_ = connect(engine, &MailEngine::revisionChanged, this, &AttachmentsModel::reload);
  reload();
}

// Before any property is set: the grid may make its first cards, and ask for
// their icons, before this model's own completion.
void AttachmentsModel::classBegin() {
  // qmlEngine gives null for a model made outside QML, and then nothing is installed. The QML
  // engine owns the provider, and the lookup keeps a second model on the same engine from
  // replacing it.
  if (QQmlEngine *qml = qmlEngine(this); qml && !qml->imageProvider(QLatin1String(FileIconProvider::kID)))
    qml->addImageProvider(QLatin1String(FileIconProvider::kID), new FileIconProvider);
}


void AttachmentsModel::setSearch(const QString &search) {
  // An unchanged text emits nothing, which also stops a two-way binding from looping. Listeners of
  // searchChanged still see the old rows, as refilter runs after the signal.
  if (search == search_) return;
  search_ = search;
  emit searchChanged();
  refilter();
}

void AttachmentsModel::setKind(const QString &kind) {
  if (kind == kind_) return;
  kind_ = kind;
  emit kindChanged();
  refilter();
}

QStringList AttachmentsModel::kinds() const {
  QStringList out;
  for (const Kind &k : kindTable()) out << k.name;
  return out;
}

void AttachmentsModel::reload() {
  // Without this reset refilter would find the same accounts and go on using the old stored_ list.
  storedFor_.reset();
  refilter();
}

void AttachmentsModel::refilter() {
  MailEngine &e = engine();
  // A keystroke only narrows or widens the same stored list: the store is
  // read again when it changed or other accounts are on.
  const QStringList accounts = e.enabledAccountIDs();
  // An unset storedFor_ differs even from an empty account list, so the first call reads the store
  // although no account may be on.
  if (storedFor_ != accounts) {
    const SQLFilter f = MailboxQueries::accountFilter(std::nullopt, accounts);
    stored_ = e.store().files(f.sql, QString(), kLimit, f.values);
    storedFor_ = accounts;
  }
  QList<MailStore::FileItem> fresh;
  for (const MailStore::FileItem &item : MailStore::matchingFiles(stored_, search_))
    if (inKind(kind_, item.name)) fresh << item;
  // Equal rows end here without any signal, so a store change that touches no shown file leaves
  // the view alone.
  if (fresh == files_) return;
  // A keystroke mostly narrows or widens the same date-ordered list: by rows,
  // the grid keeps its other cards. From or to an empty list no card is kept,
  // and a reset lays the grid out at once.
  if (files_.isEmpty() || fresh.isEmpty()) {
    beginResetModel();
    files_ = std::move(fresh);
    endResetModel();
  } else {
    // Rows are matched by identity(), the same key the view gets through IdentityRole. The helper
    // is a friend of the class because the row change calls of QAbstractItemModel are protected.
    replaceKeyedRows(*this, files_, fresh, [](const MailStore::FileItem &f) { return f.identity(); });
  }
  emit rowsChanged();
}

// A flat list: a valid parent is a row, and rows have no children.
int AttachmentsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(files_.size()); }

QVariant AttachmentsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= files_.size()) return {};
  const MailStore::FileItem &f = files_[index.row()];
  switch (role) {
    case IdentityRole: return f.identity();
    case NameRole: return f.name;
    case FromRole: return f.from;
    case SubjectRole: return f.subject;
    case DateTextRole: return relativeDayLabel(f.date);
    case IconRole: return FileIconProvider::sourceFor(f.name);
  }
  return {};
}

QHash<int, QByteArray> AttachmentsModel::roleNames() const {
  // These names are what the QML delegates bind to. FromRole goes out as "sender", not "from".
  return {{IdentityRole, "identity"}, {NameRole, "name"},         {FromRole, "sender"},
          {SubjectRole, "subject"},   {DateTextRole, "dateText"}, {IconRole, "iconSource"}};
}

void AttachmentsModel::setError(const QString &error) {
  if (error == error_) return;
  error_ = error;
  emit errorChanged();
}

void AttachmentsModel::finish(const QString &error) {
  // An empty error leaves error_ as it is; clearing an old message is left to start.
  if (!error.isEmpty()) setError(error);
  if (!opening_.isEmpty()) {
    opening_.clear();
    emit openingChanged();
  }
}

void AttachmentsModel::open(int row) {
  if (row >= 0 && row < files_.size()) start(files_[row], false);
}

void AttachmentsModel::saveAs(int row) {
  if (row >= 0 && row < files_.size()) start(files_[row], true);
}

void AttachmentsModel::showEmail(int row) {
  if (row < 0 || row >= files_.size()) return;
  // The message is looked up again because it may have left the store since the rows were built.
  if (const std::optional<MailMessage> m = engine().store().message(files_[row].messageID))
    AppState::shared().openMessage(*m);
}

void AttachmentsModel::start(const MailStore::FileItem &file, bool save) {
  // A message gone since the list was drawn: nothing to do, nothing to say.
  const std::optional<MailMessage> message = engine().store().message(file.messageID);
  if (!message) return;
  opening_ = file.identity();
  emit openingChanged();
  setError(QString());
  // A file still waiting for an answer from an earlier open or save is dropped, so a late saveTo
  // or openAnyway finds nothing to act on.
  pendingSave_.reset();
  pendingOpen_.reset();
  // Copies for the callbacks, which run later: file refers into files_, and a reload may have
  // replaced that list by then.
  const QString identity = file.identity();
  const QString name = file.name;
  deliverTo<QByteArray>(this, engine().rawMessage(*message), [this, identity, name, save](QFuture<QByteArray> raw) {
    QByteArray bytes;
    try {
      // Rethrows an exception stored in the future, so a failed fetch lands in the catch below. A
      // future that finished without a result is turned into an error as well, since result()
      // needs one.
      raw.waitForFinished();
      if (raw.resultCount() == 0) throw MailNetError::closed();
      bytes = raw.result();
    } catch (...) {
      finish(describe(std::current_exception()));
      return;
    }
    // A large message parses on a pool thread; only the one part comes back.
    QFuture<std::optional<Attachment>> part = QtConcurrent::run([bytes = std::move(bytes), name]() mutable {
      const ParsedMessage parsed = MIMEParser::read(bytes);
      bytes.clear();
      for (const Attachment &a : parsed.attachments)
        if (a.filename == name) return std::optional<Attachment>(a);
      return std::optional<Attachment>();
    });
    deliverTo<std::optional<Attachment>>(this, part, [this, identity, save](QFuture<std::optional<Attachment>> f) {
      got(identity, save, f.result());
    });
  });
}

void AttachmentsModel::got(const QString &, bool save, const std::optional<Attachment> &attachment) {
  if (!attachment) {
    finish(QStringLiteral("That file isn't in the message any more."));
    return;
  }
  if (save) {
    // opening_ stays set while the view asks for a place; saveTo or cancelSave ends the job.
    pendingSave_ = attachment;
    emit saveReady(attachment->filename);
    return;
  }
  // The test and the question use the same cleaned name, so the user is asked about the name that
  // was judged.
  if (attachment_files::runsWhenOpened(attachment_files::safeFileName(attachment->filename), attachment->data)) {
    pendingOpen_ = attachment;
    emit confirmOpen(attachment_files::safeFileName(attachment->filename));
    return;
  }
  writeAndOpen(*attachment);
}

void AttachmentsModel::writeAndOpen(const Attachment &attachment) {
  const std::optional<QString> path =
      attachment_files::writeTemporary(root_.isEmpty() ? attachmentsDirectory() : root_, attachment);
  if (!path) {
    finish(QStringLiteral("\u201C%1\u201D could not be written.").arg(attachment_files::safeFileName(attachment.filename)));
    return;
  }
  // What the desktop does with it is its own affair.
  SystemOpener::openFile(QUrl::fromLocalFile(*path));
  // Emitted before finish, so listeners can still read from opening_ which file this was.
  emit opened(*path);
  finish();
}

void AttachmentsModel::saveTo(const QUrl &target) {
  if (!pendingSave_) return;
  // Taken out before the target is checked, so one answer uses up the file. After a failed save
  // the user has to start again with saveAs.
  const Attachment a = std::move(*pendingSave_);
  pendingSave_.reset();
  if (!target.isLocalFile()) {
    finish(QStringLiteral("\u201C%1\u201D could not be saved there.").arg(target.fileName()));
    return;
  }
  const QString path = target.toLocalFile();
  // Written whole or not at all: a failure leaves no partial file.
  if (!attachment_files::writeTo(path, a.data)) {
    finish(QStringLiteral("\u201C%1\u201D could not be saved.").arg(QFileInfo(path).fileName()));
    return;
  }
  emit saved(path);
  finish();
}

void AttachmentsModel::cancelSave() {
  pendingSave_.reset();
  finish();
}

void AttachmentsModel::openAnyway() {
  if (!pendingOpen_) return;
  // The user's yes skips the check in got and goes straight to writing; the file is moved out
  // first, so a second call does nothing.
  const Attachment a = std::move(*pendingOpen_);
  pendingOpen_.reset();
  writeAndOpen(a);
}

void AttachmentsModel::cancelOpen() {
  pendingOpen_.reset();
  finish();
}

}  // namespace quirn
