/*
 * Turns a mail record and its parsed body into the texts, detail rows and HTML that a QML card
 * binds to. The free functions in message_card compute from their arguments alone, apart from the
 * system locale and time zone that dates need. MessageCard holds the objects QML sets and passes
 * their contents to those functions. Header texts are worked out again at each read, while the
 * body document and attachment list are built in rebuildBody() when a different body is set,
 * because encoding pictures is costly. Setters ignore an unchanged value and otherwise signal the
 * group of properties that depends on it.
 */
#include "ui/thread/message_card.h"

#include "engine/mail_engine.h"
#include "protocols/imap_client.h"
#include "protocols/text_utils.h"
#include "settings/prefs.h"
#include "ui/theme/date_styles.h"
#include "ui/theme/theme.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace quirn {

namespace message_card {

namespace {

bool hasName(const Address &a) { return a.name && !a.name->isEmpty(); }

QString joined(const QList<Address> &list, bool formatted) {
  QStringList parts;
  for (const Address &a : list) parts << (formatted ? a.formatted() : a.email);
  return parts.join(QStringLiteral(", "));
}

// A character that may continue a content id: a reference ends before the
// first one that may not.
bool continuesID(QChar c) {
  // Punctuation that counts as part of an id. With id "logo", "cid:logo.png" is no match because
  // "." may continue it, while a quote or ")" after "logo" ends the reference.
  static const QString more = QStringLiteral("@._-+%~$!*=&#/:");
  return c.isLetterOrNumber() || more.contains(c);
}

// The same text as QByteArray::toBase64() with its padding, as UTF-16.
// Twelve bits a look-up, into a table of character pairs.
void appendBase64(QString &out, const QByteArray &data) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Entry v holds the two characters of a 12-bit value. The bytes 4D 61 6E split into 0x4D6 and
  // 0x16E, which give "TW" and "Fu".
  static const std::array<std::array<char16_t, 2>, 4096> pairs = [] {
    std::array<std::array<char16_t, 2>, 4096> t;
    for (unsigned v = 0; v < 4096; ++v) t[v] = {char16_t(alphabet[v >> 6]), char16_t(alphabet[v & 63])};
    return t;
  }();
  const qsizetype at = out.size();
  const qsizetype n = data.size();
  // Four characters for each started group of three bytes: 4 bytes take 8, none take 0. The resize
  // must come before the pointer below is taken, as it may move the buffer.
  out.resize(at + (n + 2) / 3 * 4);
  char16_t *o = reinterpret_cast<char16_t *>(out.data()) + at;
  const auto *d = reinterpret_cast<const unsigned char *>(data.constData());
  qsizetype i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    const unsigned v = unsigned(d[i]) << 16 | unsigned(d[i + 1]) << 8 | d[i + 2];
    // Four bytes here are two UTF-16 characters, one table entry.
    std::memcpy(o, pairs[v >> 12].data(), 4);
    std::memcpy(o + 2, pairs[v & 0xFFF].data(), 4);
  }
  // One or two bytes are left over. A lone 4D gives "TQ==", and two bytes give three characters
  // and one "=".
  if (i < n) {
    const unsigned v = unsigned(d[i]) << 16 | (i + 1 < n ? unsigned(d[i + 1]) << 8 : 0u);
    *o++ = char16_t(alphabet[v >> 18]);
    *o++ = char16_t(alphabet[(v >> 12) & 63]);
    *o++ = i + 1 < n ? char16_t(alphabet[(v >> 6) & 63]) : u'=';
    *o++ = u'=';
  }
}

QByteArray icuLocaleName() {
  const QLocale locale;
  // Qt names its neutral locale "C"; ICU's name for the same conventions is en_US_POSIX.
  return locale.language() == QLocale::C ? QByteArrayLiteral("en_US_POSIX") : locale.name().toLatin1();
}

}  // namespace

QString senderText(const Address &from) { return hasName(from) ? *from.name : from.email; }

QString senderPill(const Address &from) { return hasName(from) ? from.email : QString(); }

QString recipientsLine(const MailMessage &m) {
  QStringList all;
  for (const Address &a : m.to) all << a.email;
  for (const Address &a : m.cc) all << a.email;
  return QStringLiteral("To: ") + all.join(QStringLiteral(", "));
}

QString dateText(const QDateTime &date) {
  // An invalid date gives an empty text, not a formatted epoch.
  if (!date.isValid()) return {};
  const QByteArray locale = icuLocaleName();
  const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  UErrorCode status = U_ZERO_ERROR;
  UDateTimePatternGenerator *generator = udatpg_open(locale.constData(), &status);
  if (U_SUCCESS(status)) {
    // An ICU skeleton lists the wanted fields, not their order; "j" stands for the hour in the
    // locale's preferred 12- or 24-hour cycle.
    static const QString skeleton = QStringLiteral("EEEdMMMyjmm");
    UChar pattern[128];
    const int32_t patternLength =
        udatpg_getBestPattern(generator, reinterpret_cast<const UChar *>(skeleton.utf16()), int32_t(skeleton.size()),
                              pattern, int32_t(std::size(pattern)), &status);
    // Closed before the status is looked at, so a failed look-up frees the generator too. The
    // pattern is already in the local buffer.
    udatpg_close(generator);
    if (U_SUCCESS(status) && patternLength > 0) {
      UDateFormat *format = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.constData(),
                                      reinterpret_cast<const UChar *>(zone.utf16()), int32_t(zone.size()), pattern,
                                      patternLength, &status);
      if (U_SUCCESS(status)) {
        UChar out[256];
        const int32_t length = udat_format(format, UDate(date.toMSecsSinceEpoch()), out, int32_t(std::size(out)),
                                           nullptr, &status);
        udat_close(format);
        // A text that exactly fills the buffer is only a warning to ICU, so the length is checked
        // as well as the status.
        if (U_SUCCESS(status) && length > 0 && length < int32_t(std::size(out)))
          return QString(reinterpret_cast<const QChar *>(out), length);
      }
    }
  }
  // Reached when any ICU step fails: a fixed field order and 24-hour clock, still with the
  // locale's day and month names.
  return QLocale().toString(date.toLocalTime(), QStringLiteral("ddd d MMM yyyy HH:mm"));
}

QList<DetailRow> detailRows(const MailMessage &m) {
  QList<DetailRow> rows;
  rows.append({QStringLiteral("From"), m.from.formatted(), true});
  rows.append({QStringLiteral("To"), joined(m.to, true), true});
  if (!m.cc.isEmpty()) rows.append({QStringLiteral("Cc"), joined(m.cc, true), true});
  rows.append({QStringLiteral("Date"), formatDateTime(m.date, DateStyle::complete, DateStyle::abbreviated), false});
  rows.append({QStringLiteral("Folder"), IMAPClient::decodeMailboxName(m.folder), false});
  return rows;
}

QString bodyDocument(const ParsedMessage &parsed) {
  // HTML that is present but empty still wins over the text.
  const QString source = parsed.html ? *parsed.html : parsed.text.value_or(QString());
  // The type is written into the markup as it stands, so one with a quote, a semicolon or
  // parameters is refused here.
  static const QRegularExpression imageType(QStringLiteral("^image/[A-Za-z0-9.+-]+$"));
  struct Picture {
    QString id;
    // Points into parsed.attachments, which stays unchanged for the whole call.
    const Attachment *part;
  };
  QList<Picture> pictures;
  for (const Attachment &a : parsed.attachments) {
    if (!a.contentID || a.contentID->isEmpty() || !imageType.match(a.mimeType).hasMatch()) continue;
    // The first part of an id wins, as it would in order.
    if (std::any_of(pictures.cbegin(), pictures.cend(), [&](const Picture &p) { return p.id == *a.contentID; }))
      continue;
    pictures.append({*a.contentID, &a});
  }
  if (pictures.isEmpty()) return source;
  // Longest first, so "img10" is never read as "img1" followed by "0".
  std::stable_sort(pictures.begin(), pictures.end(),
                   [](const Picture &a, const Picture &b) { return a.id.size() > b.id.size(); });
  static const QString cid = QStringLiteral("cid:");
  // 13 is "data:" (5) plus ";base64," (8). Four bytes of image/png need 13 + 9 + 8 = 30
  // characters.
  const auto urlSize = [](const Attachment &a) { return 13 + a.mimeType.size() + (a.data.size() + 2) / 3 * 4; };
  QString out;
  // Room for each picture once: growing by megabytes copies them again.
  qsizetype room = source.size();
  for (const Picture &p : pictures) room += urlSize(*p.part);
  out.reserve(room);
  // Start of the source text not yet copied to out. In src="cid:a" the link is found at 5 and the
  // id ends at 10, so copying resumes at the closing quote.
  qsizetype from = 0;
  for (qsizetype at = source.indexOf(cid); at >= 0; at = source.indexOf(cid, at)) {
    const qsizetype start = at + cid.size();
    const Picture *hit = nullptr;
    for (const Picture &p : pictures) {
      // startsWith() proves that the id fits, so the character after it is read only when the
      // source goes on.
      if (QStringView(source).mid(start).startsWith(p.id) &&
          (start + p.id.size() == source.size() || !continuesID(source[start + p.id.size()]))) {
        hit = &p;
        break;
      }
    }
    if (!hit) {
      // An unknown id moves only the search. `from` stays, so the link is copied unchanged with
      // the next piece.
      at = start;
      continue;
    }
    out += QStringView(source).mid(from, at - from);
    out += QLatin1String("data:");
    out += hit->part->mimeType;
    out += QLatin1String(";base64,");
    // Encoded straight into the document: a picture of megabytes is not
    // copied through a byte array and a string first.
    appendBase64(out, hit->part->data);
    at = from = start + hit->id.size();
  }
  out += QStringView(source).mid(from);
  return out;
}

// Goes by the inline_ flag alone, whether or not the body has a cid: link to the part.
QList<Attachment> listedAttachments(const ParsedMessage &parsed) {
  QList<Attachment> out;
  for (const Attachment &a : parsed.attachments)
    if (!a.inline_) out << a;
  return out;
}

QString attachmentCountText(int count) {
  if (count <= 0) return {};
  if (count == 1) return QStringLiteral("1 Attachment");
  return QString::number(count) + QStringLiteral(" Attachments");
}

}  // namespace message_card

// Delegating first means attachments_ exists when the connection is made. The other constructor
// shows no toasts, so its caller must handle failed() itself.
MessageCard::MessageCard(QObject *parent) : MessageCard(Prefs::shared(), parent) {
  // The card of a window: a file that could not be written, opened or saved
  // is told in the window's toast, never silently dropped.
  connect(attachments_, &AttachmentStripModel::failed, this, [](const QString &text) {
    MailEngine::shared().showToast(text, QStringLiteral("exclamationmark.triangle"), false, 4);
  });
}

// prefs is kept by reference and must outlive the card. The attachment model is a child, deleted
// with it.
MessageCard::MessageCard(Prefs &prefs, QObject *parent)
    : QObject(parent), prefs_(prefs), attachments_(new AttachmentStripModel(this)) {
  connect(&prefs_, &Prefs::darkEmailsChanged, this, &MessageCard::appearanceChanged);
  connect(&prefs_, &Prefs::emailTextScaleChanged, this, &MessageCard::appearanceChanged);
}

// Compares the object, not its contents. The card does not own it: the QPointer turns null when
// the message is destroyed, and the getters then return empty values.
void MessageCard::setMessage(CardMessage *message) {
  if (message == message_) return;
  message_ = message;
  emit messageChanged();
}

void MessageCard::setBody(CardBody *body) {
  if (body == body_) return;
  body_ = body;
  rebuildBody();
}

// Shares bodyChanged() because bodyState() depends on the error; the document is not rebuilt.
void MessageCard::setLoadError(const QString &error) {
  if (error == loadError_) return;
  loadError_ = error;
  emit bodyChanged();
}

void MessageCard::setWindowDark(bool dark) {
  if (dark == windowDark_) return;
  windowDark_ = dark;
  emit appearanceChanged();
}

// Document and attachments are both replaced before the signal, since QML reads them, and the
// attachment count, as soon as it arrives.
void MessageCard::rebuildBody() {
  document_ = body_ ? message_card::bodyDocument(body_->parsed()) : QString();
  attachments_->setAttachments(body_ ? message_card::listedAttachments(body_->parsed()) : QList<Attachment>());
  emit bodyChanged();
}

QString MessageCard::senderText() const { return message_ ? message_card::senderText(message_->message().from) : QString(); }
QString MessageCard::senderPill() const { return message_ ? message_card::senderPill(message_->message().from) : QString(); }
// The bare name, with no fallback to the address as in senderText().
QString MessageCard::senderName() const {
  return message_ ? message_->message().from.name.value_or(QString()) : QString();
}
QString MessageCard::senderEmail() const { return message_ ? message_->message().from.email : QString(); }
bool MessageCard::flagged() const { return message_ && message_->message().flagged; }
QString MessageCard::dateText() const { return message_ ? message_card::dateText(message_->message().date) : QString(); }
QString MessageCard::snippet() const { return message_ ? collapseWhitespace(message_->message().snippet) : QString(); }
QString MessageCard::recipientsLine() const {
  return message_ ? message_card::recipientsLine(message_->message()) : QString();
}

QVariantList MessageCard::details() const {
  QVariantList out;
  if (!message_) return out;
  // QML reads the rows by these keys, so renaming one breaks the view without a compile error.
  for (const auto &row : message_card::detailRows(message_->message()))
    out << QVariantMap{{"label", row.label}, {"value", row.value}, {"selectable", row.selectable}};
  return out;
}

QString MessageCard::bodyState() const {
  // An error wins even when a body is set; clearing it brings the body back.
  if (!loadError_.isEmpty()) return QStringLiteral("error");
  return body_ ? QStringLiteral("body") : QStringLiteral("loading");
}

// The HTML with its cid: links unreplaced, and "" for a mail that has only text.
QString MessageCard::parsedHTML() const { return body_ ? body_->parsed().html.value_or(QString()) : QString(); }

QString MessageCard::attachmentCountText() const { return message_card::attachmentCountText(attachments_->count()); }

bool MessageCard::darkBody() const { return windowDark_ && prefs_.darkEmails(); }
double MessageCard::bodyScale() const { return prefs_.emailTextScale(); }

QColor MessageCard::translationFill() const {
  QColor c = Theme::blue();
  c.setAlphaF(0.07f);
  return c;
}

}  // namespace quirn
