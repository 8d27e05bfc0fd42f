#pragma once
// The plain value records of mail shared by both programs. They carry no
// behaviour beyond equality, hashing, identity, a few derived texts and the
// JSON forms of those that are saved as JSON.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quirn {

// ---- Enumerations -----------------------------------------------------------

enum class FolderRole { inbox, sent, drafts, archive, trash, spam, all, flagged, important, other };

// Integer raw values: written as that integer in JSON and in the database.
enum class MailTab { none = 0, promotions = 1, social = 2, updates = 3, forums = 4 };
enum class MailCategory { important = 0, other = 1 };

QString toRaw(FolderRole role);
std::optional<FolderRole> folderRoleFromRaw(const QString &raw);
const QList<FolderRole> &allFolderRoles();  // declared order

int toRaw(MailTab tab);
std::optional<MailTab> mailTabFromRaw(qint64 raw);
const QList<MailTab> &allMailTabs();  // declared order
// The four category tabs, in the order the per-folder sync walks them.
const QList<MailTab> &categoryTabs();

int toRaw(MailCategory category);
std::optional<MailCategory> mailCategoryFromRaw(qint64 raw);

// JSON forms of the enumerations are their raw values; a value that yields no
// case is a decoding error (nullopt).
QJsonValue toJson(FolderRole role);
QJsonValue toJson(MailTab tab);
QJsonValue toJson(MailCategory category);
std::optional<FolderRole> folderRoleFromJSON(const QJsonValue &v);
std::optional<MailTab> mailTabFromJSON(const QJsonValue &v);
std::optional<MailCategory> mailCategoryFromJSON(const QJsonValue &v);

// ---- Address ----------------------------------------------------------------

struct Address {
  std::optional<QString> name;
  QString email;

  // Identity: the address lower-cased.
  QString identity() const { return email.toLower(); }
  // Header form: bare address, `Name <addr>`, or `"Name" <addr>` when the name
  // holds one of , ; < > " @ ( ) (quotes inside the name are dropped).
  QString formatted() const;

  QJsonObject toJson() const;
  static std::optional<Address> fromJson(const QJsonValue &v);

  bool operator==(const Address &) const = default;
};

QJsonValue addressesToJSON(const QList<Address> &list);
std::optional<QList<Address>> addressesFromJSON(const QJsonValue &v);

// A short display name: the first word of the name, else the address's local
// part (the whole text when nothing remains after splitting).
QString shortName(const std::optional<QString> &name, const QString &email);

// ---- Attachment -------------------------------------------------------------

struct Attachment {
  int index = 0;
  QString filename;
  QString mimeType;
  qint64 size = 0;
  std::optional<QString> contentID;
  bool inline_ = false;  // the part is shown inline (`inline` is a keyword)
  QByteArray data;

  QString identity() const { return QString::number(index) + "-" + filename; }
  bool operator==(const Attachment &) const = default;
};

// ---- MailMessage ------------------------------------------------------------

// One stored message. Built from database rows only (no JSON form).
struct MailMessage {
  QString id;
  QString account;
  QString folder;
  qint64 uid = 0;
  QString messageID;
  std::optional<QString> inReplyTo;
  QStringList references;
  QString threadID;
  QString subject;
  Address from;
  QList<Address> to;
  QList<Address> cc;
  QList<Address> replyTo;
  QDateTime date;  // UTC
  QString snippet;
  bool seen = false;
  bool flagged = false;
  bool answered = false;
  bool hasAttachments = false;
  MailCategory category = MailCategory::important;
  MailTab tab = MailTab::none;
  bool isBulk = false;
  std::optional<QString> listUnsubscribe;
  bool listUnsubscribePost = false;
  std::optional<QString> bodyText;
  std::optional<QString> bodyHTML;
  bool bodyLoaded = false;
  std::optional<QDateTime> snoozeUntil;
  QStringList labels;
  qint64 size = 0;
  FolderRole folderRole = FolderRole::other;
  std::optional<QString> calendarInvite;
  int threadCount = 1;
  int threadUnread = 0;
  QStringList participants;

  QString identity() const { return id; }
  bool operator==(const MailMessage &) const = default;
};

// ---- MailFolder -------------------------------------------------------------

struct MailFolder {
  QString account;
  QString path;
  QString name;
  FolderRole role = FolderRole::other;
  std::optional<QString> delimiter;
  qint64 uidValidity = 0;
  qint64 highestUID = 0;
  int unread = 0;
  bool noSelect = false;

  QString identity() const { return account + "|" + path; }
  QJsonObject toJson() const;
  static std::optional<MailFolder> fromJson(const QJsonValue &v);
  bool operator==(const MailFolder &) const = default;
};

// ---- MailLabel --------------------------------------------------------------

struct MailLabel {
  QString name;
  QString colorHex;

  QJsonObject toJson() const;
  static std::optional<MailLabel> fromJson(const QJsonValue &v);
  bool operator==(const MailLabel &) const = default;
};

// ---- MailRule ---------------------------------------------------------------

struct MailRule {
  enum class Field { from, to, subject, any };

  QUuid id;
  QString name;
  Field field = Field::from;
  QString contains;
  std::optional<QString> label;
  bool markRead = false;
  bool star = false;
  bool archive = false;
  bool trash = false;
  std::optional<int> category;  // raw MailCategory value to set
  bool enabled = true;

  QUuid identity() const { return id; }
  // Whether the rule applies to the message (plain lower-cased substring test).
  bool matches(const MailMessage &m) const;
  // The rule's actions as a short phrase for the rules list.
  QString summary() const;

  QJsonObject toJson() const;
  static std::optional<MailRule> fromJson(const QJsonValue &v);
  bool operator==(const MailRule &) const = default;
};

QString toRaw(MailRule::Field field);
std::optional<MailRule::Field> ruleFieldFromRaw(const QString &raw);
const QList<MailRule::Field> &allRuleFields();

QJsonValue rulesToJSON(const QList<MailRule> &rules);
std::optional<QList<MailRule>> rulesFromJSON(const QJsonValue &v);

// ---- OutboxItem -------------------------------------------------------------

struct OutboxItem {
  QString id;
  QString account;
  QByteArray raw;  // the complete message as built for sending
  QStringList recipients;
  QDateTime sendAt;
  QString status;  // "pending", "sending" or "failed"
  std::optional<QString> error;
  QString subject;
  QString toSummary;
  std::optional<QDateTime> remindIfNoReplyAt;
  QString messageID;

  QString identity() const { return id; }
  bool operator==(const OutboxItem &) const = default;
};

// ---- MCPRequest -------------------------------------------------------------

// A change queued by the MCP server for the application. No equality.
struct MCPRequest {
  qint64 id = 0;
  QString kind;  // "draft", "archive", "mark_read", "label"
  QMap<QString, QString> payload;
  QDateTime created;

  qint64 identity() const { return id; }
};

// ---- Hashing ------------------------------------------------------------------

size_t qHash(const Address &a, size_t seed = 0);
size_t qHash(const MailMessage &m, size_t seed = 0);
size_t qHash(const MailFolder &f, size_t seed = 0);
size_t qHash(const MailLabel &l, size_t seed = 0);
size_t qHash(const MailRule &r, size_t seed = 0);
size_t qHash(const Attachment &a, size_t seed = 0);
size_t qHash(const OutboxItem &o, size_t seed = 0);
inline size_t qHash(FolderRole r, size_t seed = 0) { return ::qHash(int(r), seed); }
inline size_t qHash(MailTab t, size_t seed = 0) { return ::qHash(int(t), seed); }
inline size_t qHash(MailCategory c, size_t seed = 0) { return ::qHash(int(c), seed); }

// Date helpers shared by the store: seconds since 1970 (fractional) <-> UTC.
double toUnixSeconds(const QDateTime &t);
QDateTime fromUnixSeconds(double s);

}  // namespace quirn
