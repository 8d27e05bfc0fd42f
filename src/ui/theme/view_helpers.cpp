/*
 * Turns dates, names, addresses and mailboxes into the short texts, colours and symbols that views
 * draw, and runs delayed actions on the application's thread. An older date passes from the
 * relative label to a skeleton lookup in ICU, then to ICU's formatter, with Qt's own formatting as
 * the fallback when either step fails. A mailbox maps separately to a symbol name and a tint, and
 * the name can then be looked up as a text glyph. The state that changes between calls is a cache
 * of ICU patterns, guarded by a mutex. The delayed action needs a QCoreApplication to wait, and
 * without one it runs at once.
 */
#include "ui/theme/view_helpers.h"

#include "ui/theme/theme.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QPromise>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

namespace quirn {

// The finite test comes first because infinity would pass the positive test; NaN fails both.
// Falling back to 1 rather than clamping keeps text at its normal size when the stored scale is
// unusable.
double usableTextScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

// Only the scale is checked, so the base must be a finite size whose product fits an int. Halves
// go to the even neighbour: 11 × 1.5 = 16.5 gives 16, while 13 × 1.5 = 19.5 gives 20.
int scaledFontSize(double base, double scale) {
  return int(std::nearbyint(base * usableTextScale(scale)));  // default rounding mode: halves to even
}

// Takes the first code point of each piece between spaces, dots, underscores and at signs, and
// skips pieces that do not start with a letter. "42 north.star" splits into "42", "north" and
// "star"; the number is passed over and the result is "NS".
QString initialsOf(const QString &text) {
  static const QRegularExpression splitter(QStringLiteral("[ ._@]"));
  const QStringList pieces = text.split(splitter, Qt::SkipEmptyParts);
  QString out;
  int taken = 0;
  for (const QString &piece : pieces) {
    // Reading code points rather than QChars keeps a letter stored as a surrogate pair whole.
    const uint first = piece.toUcs4().value(0);
    if (!QChar::isLetter(first)) continue;
    out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&first), 1).toUpper();
    // Counts accepted pieces, not the length of the result, because one letter can take two
    // QChars.
    if (++taken == 2) break;
  }
  return out.isEmpty() ? QStringLiteral("?") : out;
}

// Today and yesterday are decided by calendar day, the weekday by elapsed time. A message from
// 23:50 seen at 00:10 is "Yesterday" after only 20 minutes. The division drops the remainder: 6
// days and 23 hours is 601200 s, which gives 6 and a weekday, while exactly 7 days gives 7 and
// moves on to the date forms.
QString relativeDayLabel(const QDateTime &date, const QDateTime &now) {
  // Both moments are brought to local time before their dates are taken, otherwise a message
  // stamped in another zone could land on the wrong side of midnight.
  const QDateTime local = date.toLocalTime();
  const QDate day = local.date(), today = now.toLocalTime().date();
  const QLocale locale;
  if (day == today) return locale.toString(local.time(), QLocale::ShortFormat);
  if (day == today.addDays(-1)) return QStringLiteral("Yesterday");
  // Whole days between the two moments; negative for dates ahead.
  if (date.secsTo(now) / 86400 < 7) return locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
  // Reached only by moments at least seven whole days back. The calendar year counts, not the
  // distance: on 10 January, a message from 28 December is 13 days old but still gets the numeric
  // form with its year.
  if (day.year() != today.year()) return locale.toString(day, QLocale::ShortFormat);
  return dayAndMonth(day);
}

namespace {

// ICU's best pattern for a skeleton in a locale: the locale's own order and
// punctuation of the fields the skeleton names.
QString bestPattern(const QByteArray &icuLocale, const QString &skeleton) {
  // Opening a generator loads the locale's data; a list of day titles asks
  // for the same few patterns over and over.
  static QMutex lock;
  // Shared by all callers and touched only while the mutex is held. Only successful lookups are
  // stored, so a failed one is tried again on the next call.
  static QHash<QString, QString> known;
  // The locale is part of the key, so a change of the default locale does not bring back patterns
  // made for the old one.
  const QString key = QString::fromLatin1(icuLocale) + QLatin1Char('|') + skeleton;
  {
    // The lock covers just the lookup and is released before the slow ICU work. Two threads may
    // therefore build the same pattern at once; the second insert merely replaces an equal value.
    const QMutexLocker locked(&lock);
    const auto hit = known.constFind(key);
    if (hit != known.constEnd()) return *hit;
  }
  UErrorCode status = U_ZERO_ERROR;
  UDateTimePatternGenerator *generator = udatpg_open(icuLocale.constData(), &status);
  if (U_FAILURE(status)) return {};
  UChar pattern[128];
  const int32_t length =
      udatpg_getBestPattern(generator, reinterpret_cast<const UChar *>(skeleton.utf16()), int32_t(skeleton.size()),
                            pattern, int32_t(std::size(pattern)), &status);
  // Closed before the status is tested, so the failure return below does not leak the generator.
  udatpg_close(generator);
  // A result that fills all 128 units is refused too: ICU reports that case only as a warning
  // about the missing terminator, which U_FAILURE does not catch.
  if (U_FAILURE(status) || length <= 0 || length >= int32_t(std::size(pattern))) return {};
  // Copies the characters out of the stack buffer, so the string may outlive this call. UChar and
  // QChar are both 16-bit UTF-16 units, which is what makes the cast work.
  const QString found(reinterpret_cast<const QChar *>(pattern), length);
  const QMutexLocker locked(&lock);
  known.insert(key, found);
  return found;
}

// The day formatted by ICU with a pattern, at noon UTC so no zone moves it
// to another day.
QString formatWithIcu(const QByteArray &icuLocale, const QString &pattern, const QDate &day) {
  static const QString utc = QStringLiteral("UTC");
  UErrorCode status = U_ZERO_ERROR;
  // UDAT_PATTERN is given for both styles so that ICU uses the pattern passed at the end. The
  // formatter's zone must match the UTC used for the moment below.
  UDateFormat *format = udat_open(UDAT_PATTERN, UDAT_PATTERN, icuLocale.constData(),
                                  reinterpret_cast<const UChar *>(utc.utf16()), int32_t(utc.size()),
                                  reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()), &status);
  if (U_FAILURE(status)) return {};
  // UDate counts milliseconds since 1970 as a double: 2 January 1970 at noon is 86400000 +
  // 43200000 = 129600000.
  const UDate when = UDate(QDateTime(day, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
  UChar out[128];
  const int32_t length = udat_format(format, when, out, int32_t(std::size(out)), nullptr, &status);
  // As with the generator, closing comes before the checks so that each return after a successful
  // open has released the formatter.
  udat_close(format);
  if (U_FAILURE(status) || length <= 0 || length >= int32_t(std::size(out))) return {};
  return QString(reinterpret_cast<const QChar *>(out), length);
}

}  // namespace

// An empty string from either ICU step means failure and leads to Qt's formatting. The fallback
// keeps the field order written in its format, so it should name the same fields as the skeleton.
QString dayWithSkeleton(const QDate &day, const QString &skeleton, const QString &fallbackFormat) {
  const QLocale locale;
  // Qt's "C" locale is ICU's POSIX English.
  const QByteArray icuLocale =
      locale.language() == QLocale::C ? QByteArrayLiteral("en_US_POSIX") : locale.name().toLatin1();
  const QString pattern = bestPattern(icuLocale, skeleton);
  const QString text = pattern.isEmpty() ? QString() : formatWithIcu(icuLocale, pattern, day);
  return text.isEmpty() ? locale.toString(day, fallbackFormat) : text;
}

// The skeleton only names the wanted fields, and ICU picks their order; "d MMM" fixes day before
// month and applies only in the fallback.
QString dayAndMonth(const QDate &day) { return dayWithSkeleton(day, QStringLiteral("dMMM"), QStringLiteral("d MMM")); }

// The work is handed to the application's thread, where either a timer or a cancellation sets it
// off. The promise is shared because QPromise cannot be copied, while the closures that finish it
// are.
QFuture<void> runAfterDelay(double seconds, std::function<void()> action) {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  // Started before the future is handed out, so callers see it as running during the wait.
  promise->start();
  QObject *gui = QCoreApplication::instance();
  if (!gui) {  // no event loop to wait on: nothing can end a wait, so run now
    action();
    promise->finish();
    return future;
  }
  auto start = [gui, seconds, promise, future, action = std::move(action)]() mutable {
    // Written as a negated comparison so that NaN also counts as no wait; "seconds <= 0" would let
    // it through to the timer.
    if (!(seconds > 0)) {
      action();
      promise->finish();
      return;
    }
    // Owned by the application, so a wait still pending at quit is freed.
    auto *timer = new QTimer(gui);
    auto *watcher = new QFutureWatcher<void>(gui);
    // Shared by the copies of the closure held by the two connections, so a timeout and a
    // cancellation that both arrive still run the action once.
    auto fired = std::make_shared<bool>(false);
    auto run = [=]() {
      if (*fired) return;
      *fired = true;
      action();
      promise->finish();
      // Deletion is deferred because this code runs inside a signal of one of these two objects.
      timer->deleteLater();
      watcher->deleteLater();
    };
    timer->setSingleShot(true);
    // The interval is rounded up to whole milliseconds, so 0.0004 s becomes 1 ms rather than 0.
    // The cap at the largest int, 2147483647 ms, is a little under 25 days.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, run);
    // Connected before the future is set, so a cancellation made before this point is still
    // reported and cuts the wait short.
    QObject::connect(watcher, &QFutureWatcher<void>::canceled, run);
    watcher->setFuture(future);
    // Beyond QTimer's range the wait is as long as it can be.
    timer->start(int(std::min(std::ceil(seconds * 1000.0), double(std::numeric_limits<int>::max()))));
  };
  // A timer has to be created and started in its parent's thread. AutoConnection calls the closure
  // directly when already on that thread, and queues it to the event loop otherwise.
  QMetaObject::invokeMethod(gui, std::move(start), Qt::AutoConnection);
  return future;
}

QString relativeDayLabel(const QDateTime &date) { return relativeDayLabel(date, QDateTime::currentDateTime()); }

namespace Avatar {

// Unsigned arithmetic wraps by definition, so long texts need no care. With seed 7, "a" gives 7 ×
// 31 + 97 = 314 and "ab" gives 314 × 31 + 98 = 9832.
std::uint32_t colorHash(std::uint32_t seed, const QString &text) {
  std::uint32_t h = seed;
  for (const char32_t c : text.toUcs4()) h = h * 31u + std::uint32_t(c);
  return h;
}

QColor paletteColor(int index) {
  static const QColor palette[8] = {
      Theme::rgb(0.95, 0.42, 0.3), Theme::rgb(0.98, 0.62, 0.2),  Theme::rgb(0.3, 0.7, 0.45),
      Theme::rgb(0.2, 0.6, 0.95),  Theme::rgb(0.55, 0.42, 0.95), Theme::rgb(0.9, 0.38, 0.65),
      Theme::rgb(0.15, 0.68, 0.7), Theme::rgb(0.45, 0.52, 0.62)};
  // In C++ the remainder of a negative number is negative, so 8 is added and the remainder taken
  // again: -1 becomes 7, and 8 becomes 0.
  return palette[((index % 8) + 8) % 8];
}

// The remainder is taken while the hash is still unsigned, so the value cast to int is 0 to 7. "a"
// hashes to 314, and 314 % 8 = 2 picks the third colour. Changing the seed, the multiplier or the
// palette order would recolour existing addresses.
QColor colorFor(const QString &email) { return paletteColor(int(colorHash(7, email.toLower()) % 8u)); }

}  // namespace Avatar

static QString roleSymbol(FolderRole role) {
  switch (role) {
    case FolderRole::sent: return QStringLiteral("paperplane.fill");
    case FolderRole::drafts: return QStringLiteral("doc.fill");
    case FolderRole::archive: return QStringLiteral("archivebox.fill");
    case FolderRole::trash: return QStringLiteral("trash.fill");
    case FolderRole::spam: return QStringLiteral("xmark.octagon.fill");
    // Roles without a symbol of their own look like a plain folder.
    default: return QStringLiteral("folder.fill");
  }
}

// The role and the tab are read only once the kind says they apply. The outer switch has no
// default, so a compiler with switch warnings on can point out a kind that was left out; the final
// return covers values outside the cases.
QString mailboxSymbol(const Mailbox &m) {
  using K = Mailbox::Kind;
  switch (m.kind()) {
    case K::role: return roleSymbol(m.folderRole());
    case K::folder: return QStringLiteral("folder.fill");
    case K::accountInbox: return QStringLiteral("tray.fill");
    case K::label: return QStringLiteral("tag.fill");
    case K::person: return QStringLiteral("person.crop.circle.fill");
    case K::tab:
      switch (m.mailTab()) {
        case MailTab::promotions: return QStringLiteral("tag");
        case MailTab::social: return QStringLiteral("person.2");
        case MailTab::updates: return QStringLiteral("info.circle");
        case MailTab::forums: return QStringLiteral("bubble.left.and.bubble.right");
        default: return QStringLiteral("tray");
      }
    case K::allInboxes: return QStringLiteral("tray.2.fill");
    case K::important: return QStringLiteral("person.fill");
    case K::other: return QStringLiteral("newspaper.fill");
    case K::needsReply: return QStringLiteral("arrowshape.turn.up.left.fill");
    case K::snoozed: return QStringLiteral("clock.fill");
    case K::scheduled: return QStringLiteral("paperplane.fill");
    case K::flagged: return QStringLiteral("star.fill");
    case K::waitingOn: return QStringLiteral("hourglass");
    case K::receipts: return QStringLiteral("creditcard.fill");
    case K::newsletters: return QStringLiteral("newspaper.fill");
    case K::attachments: return QStringLiteral("paperclip");
    case K::cleanup: return QStringLiteral("wand.and.stars");
    case K::brief: return QStringLiteral("sun.max.fill");
    case K::calendar: return QStringLiteral("calendar");
  }
  return QStringLiteral("folder.fill");
}

// Separate from the symbol switch, so a new kind needs a case in both. The tint can tell apart
// mailboxes that share a symbol: sent and scheduled both show a paper plane, one in sky and the
// other in teal.
QColor mailboxTint(const Mailbox &m) {
  using K = Mailbox::Kind;
  switch (m.kind()) {
    case K::role:
      switch (m.folderRole()) {
        case FolderRole::sent: return Theme::sky();
        case FolderRole::drafts: return Theme::grey();
        case FolderRole::archive: return Theme::green();
        case FolderRole::trash: return Theme::red();
        case FolderRole::spam: return Theme::copper();
        // Other roles take the accent here, although they share the folder symbol with plain
        // folders, which are grey.
        default: return Theme::accent();
      }
    case K::folder: return Theme::grey();
    case K::accountInbox: return Theme::accent();
    case K::label: return Theme::violet();
    case K::person: return Theme::blue();
    case K::tab: return Theme::slate();
    case K::allInboxes: return Theme::accent();
    case K::important: return Theme::orange();
    case K::other: return Theme::slate();
    case K::needsReply: return Theme::blue();
    case K::snoozed: return Theme::purple();
    case K::scheduled: return Theme::teal();
    case K::flagged: return Theme::amber();
    case K::waitingOn: return Theme::purple();
    case K::receipts: return Theme::green();
    case K::newsletters: return Theme::slate();
    case K::attachments: return Theme::grey();
    case K::cleanup: return Theme::green();
    case K::brief: return Theme::accent();
    case K::calendar: return Theme::blue();
  }
  return Theme::accent();
}

// Names are matched exactly, with no fallback from a ".fill" name to its plain form, so each
// variant in use needs its own entry. Some pairs differ on purpose of shape, such as the outlined
// and solid star. The table is built on the first call and only read afterwards.
QString symbolGlyph(const QString &symbol) {
  // Each one is in DejaVu Sans, which the install lists bring, so none
  // draws as an empty box.
  static const QHash<QString, QString> glyphs = {
      {QStringLiteral("archivebox"), QStringLiteral("\u2193")},
      {QStringLiteral("archivebox.fill"), QStringLiteral("\u2193")},
      {QStringLiteral("trash"), QStringLiteral("\u2715")},
      {QStringLiteral("trash.fill"), QStringLiteral("\u2715")},
      {QStringLiteral("star.fill"), QStringLiteral("\u2605")},
      {QStringLiteral("paperclip"), QStringLiteral("\u2225")},
      {QStringLiteral("clock"), QStringLiteral("\u25F7")},
      {QStringLiteral("clock.fill"), QStringLiteral("\u25F7")},
      {QStringLiteral("xmark"), QStringLiteral("\u2715")},
      {QStringLiteral("checkmark"), QStringLiteral("\u2713")},
      {QStringLiteral("arrow.clockwise"), QStringLiteral("\u21BB")},
      {QStringLiteral("arrow.uturn.backward"), QStringLiteral("\u21B6")},
      {QStringLiteral("envelope.open"), QStringLiteral("\u2709")},
      {QStringLiteral("tray"), QStringLiteral("\u25A4")},
      {QStringLiteral("tray.fill"), QStringLiteral("\u25A4")},
      {QStringLiteral("tray.2.fill"), QStringLiteral("\u25A4")},
      {QStringLiteral("folder.fill"), QStringLiteral("\u25A4")},
      {QStringLiteral("tag"), QStringLiteral("\u2302")},
      {QStringLiteral("tag.fill"), QStringLiteral("\u2302")},
      {QStringLiteral("exclamationmark.triangle"), QStringLiteral("\u26A0")},
      {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
      {QStringLiteral("sun.haze"), QStringLiteral("\u263C")},
      {QStringLiteral("moon"), QStringLiteral("\u263E")},
      {QStringLiteral("sunrise"), QStringLiteral("\u2600")},
      {QStringLiteral("cup.and.saucer"), QStringLiteral("\u2615")},
      {QStringLiteral("briefcase"), QStringLiteral("\u25A3")},
      {QStringLiteral("sparkles"), QStringLiteral("\u2726")},
      {QStringLiteral("paperplane.fill"), QStringLiteral("\u27A4")},
      {QStringLiteral("envelope.fill"), QStringLiteral("\u2709")},
      {QStringLiteral("calendar"), QStringLiteral("\u25A6")},
      {QStringLiteral("arrow.right"), QStringLiteral("\u2192")},
      {QStringLiteral("arrow.up"), QStringLiteral("\u2191")},
      {QStringLiteral("arrow.up.right"), QStringLiteral("\u2197")},
      {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("\u2B06")},
      {QStringLiteral("arrow.up.forward.app"), QStringLiteral("\u2197")},
      {QStringLiteral("macwindow"), QStringLiteral("\u25A1")},
      {QStringLiteral("checkmark.circle"), QStringLiteral("\u2713")},
      {QStringLiteral("checkmark.circle.fill"), QStringLiteral("\u2713")},
      {QStringLiteral("text.append"), QStringLiteral("\u2630")},
      {QStringLiteral("arrowshape.turn.up.left.2"), QStringLiteral("\u21B6")},
      {QStringLiteral("arrowshape.turn.up.right"), QStringLiteral("\u21AA")},
      {QStringLiteral("tray.2"), QStringLiteral("\u25A4")},
      {QStringLiteral("person"), QStringLiteral("\u263A")},
      {QStringLiteral("hand.raised"), QStringLiteral("\u2298")},
      {QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("\u002B")},
      {QStringLiteral("square.and.pencil"), QStringLiteral("\u270E")},
      {QStringLiteral("person.fill"), QStringLiteral("\u263A")},
      {QStringLiteral("sun.max"), QStringLiteral("\u2600")},
      {QStringLiteral("sun.max.fill"), QStringLiteral("\u2600")},
      {QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("\u21A9")},
      {QStringLiteral("arrowshape.turn.up.left.fill"), QStringLiteral("\u21A9")},
      {QStringLiteral("paperplane"), QStringLiteral("\u27A4")},
      {QStringLiteral("paperplane.circle"), QStringLiteral("\u27A4")},
      {QStringLiteral("star"), QStringLiteral("\u2606")},
      {QStringLiteral("hourglass"), QStringLiteral("\u25F7")},
      {QStringLiteral("newspaper"), QStringLiteral("\u2261")},
      {QStringLiteral("newspaper.fill"), QStringLiteral("\u2261")},
      {QStringLiteral("creditcard"), QStringLiteral("\u25AD")},
      {QStringLiteral("creditcard.fill"), QStringLiteral("\u25AC")},
      {QStringLiteral("wand.and.stars"), QStringLiteral("\u2727")},
      {QStringLiteral("doc"), QStringLiteral("\u25AF")},
      {QStringLiteral("doc.fill"), QStringLiteral("\u25AE")},
      {QStringLiteral("xmark.bin"), QStringLiteral("\u2715")},
      {QStringLiteral("xmark.octagon"), QStringLiteral("\u2297")},
      {QStringLiteral("xmark.octagon.fill"), QStringLiteral("\u2297")},
      {QStringLiteral("person.2"), QStringLiteral("\u263B")},
      {QStringLiteral("person.2.fill"), QStringLiteral("\u263B")},
      {QStringLiteral("person.crop.circle"), QStringLiteral("\u263A")},
      {QStringLiteral("info.circle"), QStringLiteral("\u2139")},
      {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("\u275D")},
      {QStringLiteral("folder"), QStringLiteral("\u25A4")},
      {QStringLiteral("textformat"), QStringLiteral("\u00B6")},
      {QStringLiteral("line.3.horizontal"), QStringLiteral("\u2261")},
      {QStringLiteral("gearshape"), QStringLiteral("\u2699")},
      {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("!")},
      {QStringLiteral("envelope.badge.fill"), QStringLiteral("\u2709")},
      {QStringLiteral("icloud.fill"), QStringLiteral("\u2601")},
      {QStringLiteral("at"), QStringLiteral("@")},
      {QStringLiteral("magnifyingglass"), QStringLiteral("\u26B2")},
      {QStringLiteral("shield.lefthalf.filled"), QStringLiteral("\u25C8")},
      {QStringLiteral("checkmark.shield"), QStringLiteral("\u2713")},
      {QStringLiteral("translate"), QStringLiteral("\u21C4")},
      {QStringLiteral("photo"), QStringLiteral("\u25A3")},
      {QStringLiteral("chevron.left"), QStringLiteral("\u2039")},
      {QStringLiteral("chevron.right"), QStringLiteral("\u203A")},
      {QStringLiteral("lock.fill"), QStringLiteral("\u26B7")},
      {QStringLiteral("mappin"), QStringLiteral("\u25C9")},
      {QStringLiteral("person.crop.circle.badge.checkmark"), QStringLiteral("\u263A")},
      {QStringLiteral("square.and.arrow.down"), QStringLiteral("\u21E9")},
      {QStringLiteral("calendar.badge.clock"), QStringLiteral("\u25F7")},
      {QStringLiteral("calendar.badge.checkmark"), QStringLiteral("\u2713")},
      {QStringLiteral("hand.raised.fill"), QStringLiteral("\u2298")},
      {QStringLiteral("star.circle"), QStringLiteral("\u2605")},
      {QStringLiteral("trash.slash"), QStringLiteral("\u2715")},
      {QStringLiteral("xmark.circle"), QStringLiteral("\u2297")},
  };
  return glyphs.value(symbol);
}

}  // namespace quirn
