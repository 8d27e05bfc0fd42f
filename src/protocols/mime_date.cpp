/*
 * Reads the date text of a message into a UTC QDateTime by trying a fixed list of patterns in
 * order. parseDate tidies the text, and tryPattern walks it with a fresh Cursor for each pattern,
 * so a failed attempt leaves nothing behind. Cursor steps move forward only on success, and the
 * zone readers keep to the same rule, which lets one reader try the position another has refused.
 */
#include "protocols/mime_parser.h"

#include <QDate>
#include <QTime>

namespace quirn {
namespace {

// A cursor over a date text. Every step either consumes its token or fails;
// a pattern matches only when the whole text is consumed.
struct Cursor {
    // A view, not a copy: the text must outlive the cursor.
    QStringView s;
    qsizetype i = 0;

    bool atEnd() const { return i >= s.size(); }

    // Matches exactly, including case, so "gmt" is not accepted where "GMT" is expected.
    bool literal(QStringView lit)
    {
        if (s.mid(i).startsWith(lit)) {
            i += lit.size();
            return true;
        }
        return false;
    }

    // Greedy decimal digits; the count read goes to *count.
    std::optional<int> number(int *count = nullptr)
    {
        qsizetype j = i;
        qint64 v = 0;
        // At most nine digits are taken, so the value always fits an int. Further digits stay
        // unread and make the next token fail.
        while (j < s.size() && s[j] >= u'0' && s[j] <= u'9' && j - i < 9) {
            v = v * 10 + (s[j].unicode() - u'0');
            ++j;
        }
        if (j == i)
            return std::nullopt;
        if (count)
            *count = static_cast<int>(j - i);
        i = j;
        return static_cast<int>(v);
    }

    // One of the names, full or abbreviated, without regard to case; the
    // longest that matches wins.
    std::optional<int> name(const char *const *full, int n)
    {
        int best = -1;
        qsizetype bestLen = 0;
        for (int k = 0; k < n; ++k) {
            const QLatin1String wide(full[k]);
            // The short form is the first three letters, so each table entry needs at least three.
            // "Sept 5" matches only "Sep"; the "t" left over then fails the space that must
            // follow.
            const QLatin1String shortName(full[k], 3);
            for (const QLatin1String &candidate : {wide, shortName}) {
                if (candidate.size() > bestLen &&
                    s.mid(i, candidate.size()).compare(candidate, Qt::CaseInsensitive) == 0) {
                    best = k;
                    bestLen = candidate.size();
                }
            }
        }
        if (best < 0)
            return std::nullopt;
        i += bestLen;
        return best;
    }
};

const char *const kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// [+-]HHMM or [+-]HHMMSS, in seconds east of UTC.
std::optional<int> basicOffset(Cursor &c)
{
    if (c.atEnd() || (c.s[c.i] != u'+' && c.s[c.i] != u'-'))
        return std::nullopt;
    const int sign = c.s[c.i] == u'-' ? -1 : 1;
    Cursor probe = c;
    ++probe.i;
    int digits = 0;
    const auto v = probe.number(&digits);
    // The digit count decides the layout, because leading zeros vanish from the value. "-0530"
    // reads as 530 with four digits: 530 / 100 is 5, 530 % 100 is 30, and the result is -19800.
    if (!v || (digits != 4 && digits != 6))
        return std::nullopt;
    int h, m, sec = 0;
    if (digits == 4) {
        h = *v / 100;
        m = *v % 100;
    } else {
        h = *v / 10000;
        m = *v / 100 % 100;
        sec = *v % 100;
    }
    if (h > 23 || m > 59 || sec > 59)
        return std::nullopt;
    // The caller's cursor moves only now, so after a refusal gmtOffset() starts at the same
    // character.
    c = probe;
    return sign * (h * 3600 + m * 60 + sec);
}

// "GMT", "UTC" or "UT", optionally followed by a signed hour and minutes.
std::optional<int> gmtOffset(Cursor &c)
{
    Cursor probe = c;
    // "UTC" must come before "UT", which would match its first two letters and leave the "C"
    // unread.
    if (!(probe.literal(u"GMT") || probe.literal(u"UTC") || probe.literal(u"UT")))
        return std::nullopt;
    if (probe.atEnd() || (probe.s[probe.i] != u'+' && probe.s[probe.i] != u'-')) {
        c = probe;
        return 0;
    }
    const int sign = probe.s[probe.i] == u'-' ? -1 : 1;
    ++probe.i;
    int digits = 0;
    auto v = probe.number(&digits);
    if (!v)
        return std::nullopt;
    int h = 0, m = 0;
    // One or two digits are hours, with optional minutes after a colon; three or four are hours
    // and minutes run together. "GMT+5:30" and "GMT+0530" both give 19800.
    if (digits <= 2) {
        h = *v;
        if (probe.literal(u":")) {
            int md = 0;
            auto mv = probe.number(&md);
            if (!mv || md != 2)
                return std::nullopt;
            m = *mv;
        }
    } else if (digits <= 4) {
        h = *v / 100;
        m = *v % 100;
    } else {
        return std::nullopt;
    }
    if (h > 23 || m > 59)
        return std::nullopt;
    c = probe;
    return sign * (h * 3600 + m * 60);
}

std::optional<int> numericZone(Cursor &c)
{
    if (auto o = basicOffset(c))
        return o;
    return gmtOffset(c);
}

// Names are compared without regard to case and give fixed offsets, so "EST" is -18000. A plain
// signed offset such as "+0100" is not accepted here; numericZone() reads those.
std::optional<int> abbreviatedZone(Cursor &c)
{
    static const struct {
        const char *name;
        int hours;
    } zones[] = {{"AKST", -9}, {"AKDT", -8}, {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                 {"MST", -7},  {"MDT", -6},  {"PST", -8}, {"PDT", -7}, {"HST", -10}};
    for (const auto &z : zones) {
        const QLatin1String n(z.name);
        if (c.s.mid(c.i, n.size()).compare(n, Qt::CaseInsensitive) == 0) {
            c.i += n.size();
            return z.hours * 3600;
        }
    }
    return gmtOffset(c);
}

struct Pattern {
    bool weekday;
    bool twoDigitYear;
    bool seconds;
    bool abbreviated;
};

// ICU's window for two-digit years: from 80 years before now.
int expandTwoDigitYear(int yy)
{
    // With 2025 as the current year the window starts at 1945: 80 gives 1980, while 24 first gives
    // 1924, which is too early, and becomes 2024.
    const int startYear = QDate::currentDate().year() - 80;
    int year = startYear / 100 * 100 + yy;
    if (year < startYear)
        year += 100;
    return year;
}

std::optional<QDateTime> tryPattern(QStringView text, const Pattern &p)
{
    Cursor c{text};
    // The weekday has to be a known name but is not compared with the date.
    if (p.weekday) {
        if (!c.name(kWeekdays, 7) || !c.literal(u", "))
            return std::nullopt;
    }
    const auto day = c.number();
    if (!day || !c.literal(u" "))
        return std::nullopt;
    const auto month = c.name(kMonths, 12);
    if (!month || !c.literal(u" "))
        return std::nullopt;
    int yearDigits = 0;
    auto year = c.number(&yearDigits);
    if (!year)
        return std::nullopt;
    if (p.twoDigitYear) {
        if (yearDigits == 2)
            year = expandTwoDigitYear(*year);
    } else if (yearDigits != 4) {
        return std::nullopt;
    }
    if (!c.literal(u" "))
        return std::nullopt;
    const auto hour = c.number();
    if (!hour || !c.literal(u":"))
        return std::nullopt;
    const auto minute = c.number();
    if (!minute)
        return std::nullopt;
    int second = 0;
    if (p.seconds) {
        if (!c.literal(u":"))
            return std::nullopt;
        const auto s = c.number();
        if (!s)
            return std::nullopt;
        second = *s;
    }
    if (!c.literal(u" "))
        return std::nullopt;
    const auto offset = p.abbreviated ? abbreviatedZone(c) : numericZone(c);
    // Text left over after the zone rejects the pattern, so a date is never built from a matching
    // beginning alone.
    if (!offset || !c.atEnd())
        return std::nullopt;
    if (*hour > 23 || *minute > 59 || second > 59)
        return std::nullopt;
    // name() counts from 0 and QDate from 1. isValid() refuses days the month lacks, such as 31
    // April.
    const QDate date(*year, *month + 1, *day);
    if (!date.isValid())
        return std::nullopt;
    // The clock time is first labelled UTC, then corrected by subtracting the offset: 10:00 -0500
    // adds 18000 seconds and gives 15:00 UTC.
    const QDateTime local(date, QTime(*hour, *minute, second), Qt::UTC);
    return local.addSecs(-*offset);
}

} // namespace

std::optional<QDateTime> MIMEParser::parseDate(const std::optional<QString> &input)
{
    if (!input)
        return std::nullopt;
    QString text = input->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Drops a trailing comment such as "(PST)", which would otherwise keep the cursor from
    // reaching the end.
    const qsizetype paren = text.indexOf(u'(');
    if (paren >= 0)
        text = text.left(paren).trimmed();
    // The patterns expect one space between fields, so a day padded as in "Mon,  3 Mar" has to be
    // reduced first.
    text.replace(QLatin1String("  "), QLatin1String(" "));

    // The first match wins. "Mon, 3 Mar 25 10:00:00 +0000" fails the first row on its year, the
    // second on the weekday, the third on the year again, and matches the fourth.
    static constexpr Pattern patterns[] = {
        {true, false, true, false},   // EEE, d MMM yyyy HH:mm:ss Z
        {false, false, true, false},  // d MMM yyyy HH:mm:ss Z
        {true, false, false, false},  // EEE, d MMM yyyy HH:mm Z
        {true, true, true, false},    // EEE, d MMM yy HH:mm:ss Z
        {true, false, true, true},    // EEE, d MMM yyyy HH:mm:ss zzz
        {false, false, false, false}, // d MMM yyyy HH:mm Z
    };
    for (const Pattern &p : patterns)
        if (auto d = tryPattern(text, p))
            return d;
    return std::nullopt;
}

} // namespace quirn
