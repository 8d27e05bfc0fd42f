#pragma once
// Small helpers every view shares: scaled font sizes, initials, the short
// date text of rows, avatar colours and the symbol and tint of a mailbox.

#include "model/mailbox.h"

#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>

namespace quirn {

// (base × scale) rounded to the nearest whole point, halves to even. A scale
// of 0 or less (or not a number) counts as 1.
int scaledFontSize(double base, double scale);
// The text scale as views use it: values that are not positive and finite
// become 1.
double usableTextScale(double scale);

// At most two upper-case letters standing for a person, or "?".
QString initialsOf(const QString &text);

// A time for today, "Yesterday", a weekday within the last week, a day and
// month in the current year, else a numeric date; in local time.
QString relativeDayLabel(const QDateTime &date, const QDateTime &now);
QString relativeDayLabel(const QDateTime &date);
// Day of the month and abbreviated month name in the order and with the
// punctuation of the current locale ("14 Mar", "Mar 14", "14. März").
QString dayAndMonth(const QDate &day);
// The day in the fields of an ICU skeleton ("yMMMM", "EEEEMMMMd"), ordered
// and punctuated by the current locale; Qt's `fallbackFormat` when ICU has
// no pattern.
QString dayWithSkeleton(const QDate &day, const QString &skeleton, const QString &fallbackFormat);

// Runs `action` on the GUI thread after `seconds` on the monotonic clock, or
// without waiting when `seconds` is not positive (at once when called there).
// The future finishes after the action has run. Cancelling it ends the wait
// early; the action still runs, so callers can rely on their clean-up.
QFuture<void> runAfterDelay(double seconds, std::function<void()> action);

namespace Avatar {
// h = seed; h = h × 31 + code point, for every code point, modulo 2^32.
std::uint32_t colorHash(std::uint32_t seed, const QString &text);
// The eight avatar colours.
QColor paletteColor(int index);
// The colour of an address: its lower-case form hashed with seed 7.
QColor colorFor(const QString &email);
}  // namespace Avatar

// The symbol name and tint of a mailbox's icon.
QString mailboxSymbol(const Mailbox &mailbox);
QColor mailboxTint(const Mailbox &mailbox);

// A glyph that stands for a symbol name where no symbol font exists; ""
// for names without one.
QString symbolGlyph(const QString &symbol);

}  // namespace quirn
