/*
 * Builds mailbox selections and turns them into titles, JSON, hashes and back. A selection is a
 * kind plus the payload fields that kind uses; paths, account ids, label names and addresses share
 * one text field. The kind's integer value also indexes the table of names that toJson writes and
 * fromJson searches. Titles, both JSON directions, equality and hashing each switch on the kind,
 * so a kind that carries a payload has to be handled in all of them.
 */
#include "model/mailbox.h"

#include <cmath>

namespace quirn {

namespace {

// Indexed by the integer value of Kind, so the order must match the enum: Kind::role is 7 and
// entry 7 is "role". The names are also the saved JSON keys, so renaming one makes selections
// saved under the old name unreadable.
const char *const kCaseNames[] = {"allInboxes", "important", "other",       "needsReply",  "snoozed",
                                  "scheduled",  "flagged",   "role",        "folder",      "accountInbox",
                                  "label",      "person",    "waitingOn",   "receipts",    "newsletters",
                                  "attachments", "cleanup",  "brief",       "calendar",    "tab"};
// Bounds the search in fromJson; a name beyond it could be written but would not be found again.
constexpr int kCaseCount = 20;

const QString kBadKeys = QStringLiteral("Invalid number of keys found, expected one.");

}  // namespace

Mailbox Mailbox::role(FolderRole r) {
  Mailbox m(Kind::role);
  m.role_ = r;
  return m;
}

// Both parts are kept because two accounts can hold the same path.
Mailbox Mailbox::folder(const QString &account, const QString &path) {
  Mailbox m(Kind::folder);
  m.account_ = account;
  m.text_ = path;
  return m;
}

// The id goes into text_, so account() stays empty for this kind.
Mailbox Mailbox::accountInbox(const QString &accountID) {
  Mailbox m(Kind::accountInbox);
  m.text_ = accountID;
  return m;
}

Mailbox Mailbox::label(const QString &name) {
  Mailbox m(Kind::label);
  m.text_ = name;
  return m;
}

Mailbox Mailbox::person(const QString &address) {
  Mailbox m(Kind::person);
  m.text_ = address;
  return m;
}

Mailbox Mailbox::tab(MailTab t) {
  Mailbox m(Kind::tab);
  m.tab_ = t;
  return m;
}

QString Mailbox::caseName(Kind k) { return QString::fromLatin1(kCaseNames[int(k)]); }

QString Mailbox::title() const {
  switch (kind_) {
    case Kind::allInboxes: return QStringLiteral("All Inboxes");
    case Kind::important: return QStringLiteral("Important");
    case Kind::other: return QStringLiteral("Other");
    case Kind::needsReply: return QStringLiteral("Needs Reply");
    case Kind::snoozed: return QStringLiteral("Snoozed");
    case Kind::scheduled: return QStringLiteral("Scheduled");
    case Kind::flagged: return QStringLiteral("Starred");
    case Kind::role: {
      const QString raw = toRaw(role_);
      return raw.left(1).toUpper() + raw.mid(1);
    }
    case Kind::folder: {
      // Split at "/" whatever the server's own delimiter is.
      const QStringList parts = text_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
      // "Work/Clients/" gives "Clients", as empty parts are skipped. A path of only slashes leaves
      // no parts and is shown whole.
      return parts.isEmpty() ? text_ : parts.last();
    }
    case Kind::accountInbox: return QStringLiteral("Inbox");
    case Kind::label:
    case Kind::person: return text_;
    case Kind::waitingOn: return QStringLiteral("Waiting On");
    case Kind::receipts: return QStringLiteral("Receipts");
    case Kind::newsletters: return QStringLiteral("Newsletters");
    case Kind::attachments: return QStringLiteral("Attachments");
    case Kind::cleanup: return QStringLiteral("Clean Up");
    case Kind::brief: return QStringLiteral("Today");
    case Kind::calendar: return QStringLiteral("Calendar");
    case Kind::tab:
      switch (tab_) {
        case MailTab::none: return QStringLiteral("Primary");
        case MailTab::promotions: return QStringLiteral("Promotions");
        case MailTab::social: return QStringLiteral("Social");
        case MailTab::updates: return QStringLiteral("Updates");
        case MailTab::forums: return QStringLiteral("Forums");
      }
  }
  // Reached only by a value outside the enums.
  return QString();
}

// A lone payload value goes under "_0", while a folder uses named keys: {"folder": {"account":
// "a", "path": "Work"}}. Kinds without payload still get an empty object, as in {"calendar": {}},
// because fromJson refuses anything else there.
QJsonObject Mailbox::toJson() const {
  QJsonObject payload;
  switch (kind_) {
    case Kind::role: payload.insert(QStringLiteral("_0"), toRaw(role_)); break;
    case Kind::folder:
      payload.insert(QStringLiteral("account"), account_);
      payload.insert(QStringLiteral("path"), text_);
      break;
    case Kind::accountInbox:
    case Kind::label:
    case Kind::person: payload.insert(QStringLiteral("_0"), text_); break;
    case Kind::tab: payload.insert(QStringLiteral("_0"), toRaw(tab_)); break;
    default: break;
  }
  QJsonObject o;
  o.insert(caseName(kind_), payload);
  return o;
}

std::optional<Mailbox> Mailbox::fromJson(const QJsonValue &v, QString *error) {
  auto fail = [&](const QString &why) -> std::optional<Mailbox> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!v.isObject()) return fail(QStringLiteral("Expected an object."));
  const QJsonObject o = v.toObject();
  // The loop runs to the end to catch an object naming two cases. Keys that match no case name are
  // not counted, so they do no harm beside one valid name.
  int found = -1, count = 0;
  for (int i = 0; i < kCaseCount; ++i)
    if (o.contains(QLatin1String(kCaseNames[i]))) {
      found = i;
      ++count;
    }
  if (count != 1) return fail(kBadKeys);
  const QJsonValue value = o.value(QLatin1String(kCaseNames[found]));
  if (!value.isObject()) return fail(QStringLiteral("Expected an object for the case's value."));
  const QJsonObject p = value.toObject();
  // Valid because the table follows the enum's order.
  const Kind k = Kind(found);
  // Tells a missing or non-string value, which is an error, from an empty string, which is
  // accepted.
  auto textKey = [&](const char *key) -> std::optional<QString> {
    const QJsonValue t = p.value(QLatin1String(key));
    if (!t.isString()) return std::nullopt;
    return t.toString();
  };
  switch (k) {
    case Kind::role: {
      const auto r = folderRoleFromJSON(p.value(QStringLiteral("_0")));
      if (!r) return fail(QStringLiteral("Invalid folder role."));
      return role(*r);
    }
    case Kind::folder: {
      const auto acc = textKey("account"), path = textKey("path");
      if (!acc || !path) return fail(QStringLiteral("Missing folder account or path."));
      return folder(*acc, *path);
    }
    case Kind::accountInbox:
    case Kind::label:
    case Kind::person: {
      const auto t = textKey("_0");
      if (!t) return fail(QStringLiteral("Missing value."));
      Mailbox m(k);
      m.text_ = *t;
      return m;
    }
    case Kind::tab: {
      const auto t = mailTabFromJSON(p.value(QStringLiteral("_0")));
      if (!t) return fail(QStringLiteral("Invalid tab."));
      return tab(*t);
    }
    // The remaining kinds need no payload, so the contents of their object are ignored.
    default: return Mailbox(k);
  }
}

// Only the fields that belong to the kind are compared; for kinds without payload the kind alone
// decides.
bool Mailbox::operator==(const Mailbox &o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::role: return role_ == o.role_;
    case Kind::folder: return account_ == o.account_ && text_ == o.text_;
    case Kind::accountInbox:
    case Kind::label:
    case Kind::person: return text_ == o.text_;
    case Kind::tab: return tab_ == o.tab_;
    default: return true;
  }
}

// Mixes in the same fields that operator== compares, so equal mailboxes hash alike. Starting from
// the kind keeps a label and a person with the same text apart in the usual case.
size_t qHash(const Mailbox &m, size_t seed) {
  size_t h = ::qHash(int(m.kind()), seed);
  switch (m.kind()) {
    case Mailbox::Kind::role: return qHashMulti(h, int(m.folderRole()));
    case Mailbox::Kind::folder: return qHashMulti(h, m.account(), m.path());
    case Mailbox::Kind::accountInbox:
    case Mailbox::Kind::label:
    case Mailbox::Kind::person: return qHashMulti(h, m.text());
    case Mailbox::Kind::tab: return qHashMulti(h, int(m.mailTab()));
    default: return h;
  }
}

}  // namespace quirn
