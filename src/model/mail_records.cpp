/*
 * Turns mail records and their enumerations into JSON and back, applies mail rules to messages,
 * and hashes the records for Qt's containers. Enumerations travel as fixed raw values, and the
 * JSON functions go through the raw ones. Reading is strict: a required field that is missing or
 * of the wrong type makes the whole record nullopt, and one bad element does the same to a list,
 * while an optional field may be absent or null. Writing leaves unset optional fields out, so they
 * read back as unset.
 */
#include "model/mail_records.h"

#include "model/named_cases.h"

#include <QJsonArray>

#include <cmath>

namespace quirn {

namespace {

using detail::caseOf;
using detail::NamedCase;
using detail::rawOf;

// These words are what JSON holds, so changing one makes stored values unreadable. The order is
// also that of `allFolderRoles`, and a role left out here would be missing there.
const NamedCase<FolderRole> kRoles[] = {
    {FolderRole::inbox, "inbox"},     {FolderRole::sent, "sent"},   {FolderRole::drafts, "drafts"},
    {FolderRole::archive, "archive"}, {FolderRole::trash, "trash"}, {FolderRole::spam, "spam"},
    {FolderRole::all, "all"},         {FolderRole::flagged, "flagged"},
    {FolderRole::important, "important"}, {FolderRole::other, "other"},
};

// A new field needs an entry here, one in `allRuleFields`, which keeps its own list, and a case in
// `MailRule::matches`.
const NamedCase<MailRule::Field> kFields[] = {
    {MailRule::Field::from, "from"},
    {MailRule::Field::to, "to"},
    {MailRule::Field::subject, "subject"},
    {MailRule::Field::any, "any"},
};

// Integer raw values must be JSON numbers that are whole.
std::optional<qint64> wholeNumber(const QJsonValue &v) {
  // JSON has a single number type, so the whole-number test is made on the double: 3.0 passes as
  // 3, while 3.5 and the text "3" are refused.
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  // Finiteness is tested on its own because infinity equals its own floor and would pass as whole.
  if (!std::isfinite(d) || std::floor(d) != d) return std::nullopt;
  return static_cast<qint64>(d);
}

// Tells "not there" from "wrong type": both return nullopt, but only the second sets `*typeError`.
// The flag is never cleared here, so the caller must start it at false and look at it after the
// call.
std::optional<QString> optionalText(const QJsonObject &o, const char *key, bool *typeError) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) {
    *typeError = true;
    return std::nullopt;
  }
  return v.toString();
}

}  // namespace

// ---- Enumerations -----------------------------------------------------------

QString toRaw(FolderRole role) { return rawOf(kRoles, role, QStringLiteral("other")); }

std::optional<FolderRole> folderRoleFromRaw(const QString &raw) { return caseOf(kRoles, raw); }

const QList<FolderRole> &allFolderRoles() {
  // Built from the table on first use and kept for the life of the program, so the returned
  // reference stays valid.
  static const QList<FolderRole> all = [] {
    QList<FolderRole> l;
    for (const auto &c : kRoles) l << c.value;
    return l;
  }();
  return all;
}

int toRaw(MailTab tab) { return static_cast<int>(tab); }

std::optional<MailTab> mailTabFromRaw(qint64 raw) {
  // The range is checked on the 64-bit number before the cast, so a large value cannot wrap round
  // into a valid tab. A tab added with a higher number needs this bound raised, and a place in the
  // lists below.
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<MailTab>(raw);
}

const QList<MailTab> &allMailTabs() {
  static const QList<MailTab> all = {MailTab::none, MailTab::promotions, MailTab::social, MailTab::updates,
                                     MailTab::forums};
  return all;
}

const QList<MailTab> &categoryTabs() {
  // The same order as `allMailTabs`, without `none`, which is no category.
  static const QList<MailTab> tabs = {MailTab::promotions, MailTab::social, MailTab::updates, MailTab::forums};
  return tabs;
}

int toRaw(MailCategory category) { return static_cast<int>(category); }

std::optional<MailCategory> mailCategoryFromRaw(qint64 raw) {
  // Checked before the cast for the same reason as in `mailTabFromRaw`.
  if (raw < 0 || raw > 1) return std::nullopt;
  return static_cast<MailCategory>(raw);
}

// A role is written as its word, a tab or category as its number; the readers below expect just
// that type.
QJsonValue toJson(FolderRole role) { return toRaw(role); }
QJsonValue toJson(MailTab tab) { return toRaw(tab); }
QJsonValue toJson(MailCategory category) { return toRaw(category); }

std::optional<FolderRole> folderRoleFromJSON(const QJsonValue &v) {
  if (!v.isString()) return std::nullopt;
  return folderRoleFromRaw(v.toString());
}

std::optional<MailTab> mailTabFromJSON(const QJsonValue &v) {
  const auto n = wholeNumber(v);
  return n ? mailTabFromRaw(*n) : std::nullopt;
}

std::optional<MailCategory> mailCategoryFromJSON(const QJsonValue &v) {
  const auto n = wholeNumber(v);
  return n ? mailCategoryFromRaw(*n) : std::nullopt;
}

QString toRaw(MailRule::Field field) { return rawOf(kFields, field, QStringLiteral("any")); }

std::optional<MailRule::Field> ruleFieldFromRaw(const QString &raw) { return caseOf(kFields, raw); }

const QList<MailRule::Field> &allRuleFields() {
  static const QList<MailRule::Field> all = {MailRule::Field::from, MailRule::Field::to,
                                             MailRule::Field::subject, MailRule::Field::any};
  return all;
}

// ---- Address ----------------------------------------------------------------

QString Address::formatted() const {
  // A missing name and an empty one are treated alike: the bare address, without angle brackets.
  if (!name || name->isEmpty()) return email;
  static const QString special = QStringLiteral(",;<>\"@()");
  bool needsQuotes = false;
  for (QChar c : *name)
    if (special.contains(c)) {
      needsQuotes = true;
      break;
    }
  if (needsQuotes) {
    QString n = *name;
    // Quotes inside the name are dropped, not escaped, so that they cannot end the quoted part
    // early: `Ann "Al" Lee` becomes `"Ann Al Lee"` before the address.
    n.remove(QLatin1Char('"'));
    return QLatin1Char('"') + n + QStringLiteral("\" <") + email + QLatin1Char('>');
  }
  return *name + QStringLiteral(" <") + email + QLatin1Char('>');
}

QJsonObject Address::toJson() const {
  QJsonObject o;
  // A name that is set but empty is still written, so it does not read back as missing.
  if (name) o.insert(QStringLiteral("name"), *name);
  o.insert(QStringLiteral("email"), email);
  return o;
}

std::optional<Address> Address::fromJson(const QJsonValue &v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const QJsonValue e = o.value(QStringLiteral("email"));
  if (!e.isString()) return std::nullopt;
  bool bad = false;
  Address a;
  a.name = optionalText(o, "name", &bad);
  if (bad) return std::nullopt;
  a.email = e.toString();
  return a;
}

QJsonValue addressesToJSON(const QList<Address> &list) {
  QJsonArray arr;
  for (const auto &a : list) arr.append(a.toJson());
  return arr;
}

std::optional<QList<Address>> addressesFromJSON(const QJsonValue &v) {
  if (!v.isArray()) return std::nullopt;
  QList<Address> out;
  for (const QJsonValue &e : v.toArray()) {
    auto a = Address::fromJson(e);
    // Refuses the whole list, so a caller never takes a shortened list for the full one.
    if (!a) return std::nullopt;
    out << *a;
  }
  return out;
}

QString shortName(const std::optional<QString> &name, const QString &email) {
  if (name && !name->isEmpty()) {
    const QStringList parts = name->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A name of spaces only splits into nothing and is returned as it is.
    return parts.isEmpty() ? *name : parts.first();
  }
  const QStringList parts = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
  // An empty address, or one made only of "@", has no parts and is returned unchanged.
  return parts.isEmpty() ? email : parts.first();
}

// ---- MailFolder -------------------------------------------------------------

QJsonObject MailFolder::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("account"), account);
  o.insert(QStringLiteral("path"), path);
  o.insert(QStringLiteral("name"), name);
  // Inside a member called `toJson` the plain name finds only the members, so the free function
  // needs its namespace.
  o.insert(QStringLiteral("role"), quirn::toJson(role));
  if (delimiter) o.insert(QStringLiteral("delimiter"), *delimiter);
  // JSON numbers are doubles, exact for whole numbers up to 2^53. IMAP's UIDs and UIDVALIDITY are
  // 32-bit, so nothing is lost.
  o.insert(QStringLiteral("uidValidity"), double(uidValidity));
  o.insert(QStringLiteral("highestUID"), double(highestUID));
  o.insert(QStringLiteral("unread"), unread);
  o.insert(QStringLiteral("noSelect"), noSelect);
  return o;
}

// Everything but `delimiter` is required. All checks come before the required fields are copied,
// so no half-filled folder gets out.
std::optional<MailFolder> MailFolder::fromJson(const QJsonValue &v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const QJsonValue account = o.value(QStringLiteral("account")), path = o.value(QStringLiteral("path")),
                   name = o.value(QStringLiteral("name")), noSelect = o.value(QStringLiteral("noSelect"));
  if (!account.isString() || !path.isString() || !name.isString() || !noSelect.isBool()) return std::nullopt;
  const auto role = folderRoleFromJSON(o.value(QStringLiteral("role")));
  const auto uidValidity = wholeNumber(o.value(QStringLiteral("uidValidity")));
  const auto highestUID = wholeNumber(o.value(QStringLiteral("highestUID")));
  const auto unread = wholeNumber(o.value(QStringLiteral("unread")));
  if (!role || !uidValidity || !highestUID || !unread) return std::nullopt;
  bool bad = false;
  MailFolder f;
  f.delimiter = optionalText(o, "delimiter", &bad);
  if (bad) return std::nullopt;
  f.account = account.toString();
  f.path = path.toString();
  f.name = name.toString();
  f.role = *role;
  f.uidValidity = *uidValidity;
  f.highestUID = *highestUID;
  f.unread = int(*unread);
  f.noSelect = noSelect.toBool();
  return f;
}

// ---- MailLabel --------------------------------------------------------------

QJsonObject MailLabel::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("colorHex"), colorHex);
  return o;
}

std::optional<MailLabel> MailLabel::fromJson(const QJsonValue &v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const QJsonValue n = o.value(QStringLiteral("name")), c = o.value(QStringLiteral("colorHex"));
  if (!n.isString() || !c.isString()) return std::nullopt;
  return MailLabel{n.toString(), c.toString()};
}

// ---- MailRule ---------------------------------------------------------------

bool MailRule::matches(const MailMessage &m) const {
  // Trimmed and lowered for the comparison only; the stored rule keeps the text as typed. The
  // texts searched are lowered as well, which makes the match ignore case.
  const QString needle = contains.trimmed().toLower();
  // Every string contains the empty one, so without this test a rule with a blank `contains` would
  // match all mail.
  if (!enabled || needle.isEmpty()) return false;
  const QString sender = (m.from.name.value_or(QString()) + QLatin1Char(' ') + m.from.email).toLower();
  // A lambda, so the To and Cc lists are only joined for a rule on `to`.
  auto recipients = [&] {
    QStringList parts;
    for (const auto &a : m.to) parts << a.name.value_or(QString()) + QLatin1Char(' ') + a.email;
    for (const auto &a : m.cc) parts << a.name.value_or(QString()) + QLatin1Char(' ') + a.email;
    return parts.join(QLatin1Char(' ')).toLower();
  };
  switch (field) {
    case Field::from: return sender.contains(needle);
    case Field::to: return recipients().contains(needle);
    case Field::subject: return m.subject.toLower().contains(needle);
    case Field::any:
      // "Any" covers sender, subject and snippet; recipients are left out, so a rule meant for
      // them needs the field `to`.
      return sender.contains(needle) || m.subject.toLower().contains(needle) ||
             m.snippet.toLower().contains(needle);
  }
  // Reached only if `field` holds a value outside the enumeration.
  return false;
}

// Actions are listed in a fixed order, for example `label “Bills”, mark read`. A disabled rule
// reads the same as an enabled one.
QString MailRule::summary() const {
  QStringList parts;
  if (label) parts << QStringLiteral("label \u201C") + *label + QStringLiteral("\u201D");
  // Category 0 reads as Important and any other number as Other.
  if (category) parts << (*category == 0 ? QStringLiteral("Important") : QStringLiteral("Other"));
  if (markRead) parts << QStringLiteral("mark read");
  if (star) parts << QStringLiteral("star");
  if (archive) parts << QStringLiteral("archive");
  if (trash) parts << QStringLiteral("delete");
  return parts.isEmpty() ? QStringLiteral("does nothing yet") : parts.join(QStringLiteral(", "));
}

QJsonObject MailRule::toJson() const {
  QJsonObject o;
  // Qt writes UUIDs in lower case and, by default, in braces; here the stored form is upper case
  // without them. `QUuid::fromString` reads it back regardless of case.
  o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("field"), toRaw(field));
  o.insert(QStringLiteral("contains"), contains);
  if (label) o.insert(QStringLiteral("label"), *label);
  o.insert(QStringLiteral("markRead"), markRead);
  o.insert(QStringLiteral("star"), star);
  o.insert(QStringLiteral("archive"), archive);
  o.insert(QStringLiteral("trash"), trash);
  if (category) o.insert(QStringLiteral("category"), *category);
  o.insert(QStringLiteral("enabled"), enabled);
  return o;
}

std::optional<MailRule> MailRule::fromJson(const QJsonValue &v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const QJsonValue id = o.value(QStringLiteral("id")), name = o.value(QStringLiteral("name")),
                   field = o.value(QStringLiteral("field")), contains = o.value(QStringLiteral("contains"));
  if (!id.isString() || !name.isString() || !field.isString() || !contains.isString()) return std::nullopt;
  // Malformed text yields a null UUID, so the `isNull` test below catches both bad text and an
  // all-zero id.
  const QUuid uuid = QUuid::fromString(id.toString());
  const auto f = ruleFieldFromRaw(field.toString());
  if (uuid.isNull() || !f) return std::nullopt;
  MailRule r;
  r.id = uuid;
  r.name = name.toString();
  r.field = *f;
  r.contains = contains.toString();
  // Pairs each key with the member it fills, so the five flags share one check. All are required,
  // `enabled` included: a rule lacking one is refused, not given a default.
  for (auto [key, target] : {std::pair{"markRead", &r.markRead}, std::pair{"star", &r.star},
                             std::pair{"archive", &r.archive}, std::pair{"trash", &r.trash},
                             std::pair{"enabled", &r.enabled}}) {
    const QJsonValue b = o.value(QLatin1String(key));
    if (!b.isBool()) return std::nullopt;
    *target = b.toBool();
  }
  bool bad = false;
  r.label = optionalText(o, "label", &bad);
  if (bad) return std::nullopt;
  const QJsonValue c = o.value(QStringLiteral("category"));
  if (!c.isUndefined() && !c.isNull()) {
    const auto n = wholeNumber(c);
    // Only wholeness is checked, not the range, so a number other than 0 or 1 is kept as it is.
    if (!n) return std::nullopt;
    r.category = int(*n);
  }
  return r;
}

QJsonValue rulesToJSON(const QList<MailRule> &rules) {
  QJsonArray arr;
  for (const auto &r : rules) arr.append(r.toJson());
  return arr;
}

std::optional<QList<MailRule>> rulesFromJSON(const QJsonValue &v) {
  if (!v.isArray()) return std::nullopt;
  QList<MailRule> out;
  for (const QJsonValue &e : v.toArray()) {
    auto r = MailRule::fromJson(e);
    // As with addresses, one unreadable rule refuses the list, so no rule vanishes unnoticed.
    if (!r) return std::nullopt;
    out << *r;
  }
  return out;
}

// ---- Hashing ------------------------------------------------------------------

namespace {
// A missing string hashes like the integer 0. A clash with some real string is harmless, since a
// hash container still compares the values.
size_t hashOpt(const std::optional<QString> &s, size_t seed) { return s ? ::qHash(*s, seed) : ::qHash(0, seed); }
// Hashing the instant gives equal results for equal times in different zones, as `QDateTime`
// equality requires. An invalid date has no instant and takes -1.
size_t hashDate(const QDateTime &d, size_t seed) { return ::qHash(d.isValid() ? d.toMSecsSinceEpoch() : -1, seed); }
}  // namespace

size_t qHash(const Address &a, size_t seed) { return qHashMulti(seed, hashOpt(a.name, 0), a.email); }

// For use as a key, the hash may cover only what equality compares: a field mixed in here but
// ignored there would let equal messages hash apart.
size_t qHash(const MailMessage &m, size_t seed) {
  size_t h = qHashMulti(seed, m.id, m.account, m.folder, m.uid, m.messageID, hashOpt(m.inReplyTo, 0), m.references,
                        m.threadID, m.subject, qHash(m.from, 0), hashDate(m.date, 0), m.snippet);
  // Each address is hashed with the running value as seed, so order within a list counts. The
  // lists run on without a mark between them: moving the last To address to the front of Cc leaves
  // the hash the same, and equality has to tell the two apart.
  for (const auto *list : {&m.to, &m.cc, &m.replyTo})
    for (const auto &a : *list) h = qHashMulti(h, qHash(a, 0));
  // Continues from `h`, so the fields hashed so far stay part of the result. A message without a
  // snooze time mixes in a constant in place of a date hash.
  h = qHashMulti(h, m.seen, m.flagged, m.answered, m.hasAttachments, int(m.category), int(m.tab), m.isBulk,
                 hashOpt(m.listUnsubscribe, 0), m.listUnsubscribePost, hashOpt(m.bodyText, 0),
                 hashOpt(m.bodyHTML, 0), m.bodyLoaded, m.snoozeUntil ? hashDate(*m.snoozeUntil, 0) : 7, m.labels,
                 m.size, int(m.folderRole), hashOpt(m.calendarInvite, 0), m.threadCount, m.threadUnread,
                 m.participants);
  return h;
}

size_t qHash(const MailFolder &f, size_t seed) {
  return qHashMulti(seed, f.account, f.path, f.name, int(f.role), hashOpt(f.delimiter, 0), f.uidValidity,
                    f.highestUID, f.unread, f.noSelect);
}

size_t qHash(const MailLabel &l, size_t seed) { return qHashMulti(seed, l.name, l.colorHex); }

size_t qHash(const MailRule &r, size_t seed) {
  // A rule without a category counts as -1, which keeps it apart from category 0 as an input to
  // the hash.
  return qHashMulti(seed, r.id, r.name, int(r.field), r.contains, hashOpt(r.label, 0), r.markRead, r.star, r.archive,
                    r.trash, r.category ? *r.category : -1, r.enabled);
}

size_t qHash(const Attachment &a, size_t seed) {
  return qHashMulti(seed, a.index, a.filename, a.mimeType, a.size, hashOpt(a.contentID, 0), a.inline_, a.data);
}

size_t qHash(const OutboxItem &o, size_t seed) {
  // Times go through `hashDate`, and a missing reminder takes the same constant as a missing
  // snooze time in a message.
  return qHashMulti(seed, o.id, o.account, o.raw, o.recipients, hashDate(o.sendAt, 0), o.status, hashOpt(o.error, 0),
                    o.subject, o.toSummary, o.remindIfNoReplyAt ? hashDate(*o.remindIfNoReplyAt, 0) : 7,
                    o.messageID);
}

// Milliseconds survive as the fraction: 1500 ms gives 1.5. An invalid time gives 0, which
// `fromUnixSeconds` reads back as the start of 1970, not as invalid.
double toUnixSeconds(const QDateTime &t) {
  if (!t.isValid()) return 0;
  return double(t.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime fromUnixSeconds(double s) {
  // Must come before the rounding, as `llround` has no defined result for NaN or infinity.
  if (!std::isfinite(s)) s = 0;
  // Rounded, not cut: a product that lands just below a whole millisecond would otherwise lose one
  // on the way back.
  return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(s * 1000.0)), Qt::UTC);
}

}  // namespace quirn
