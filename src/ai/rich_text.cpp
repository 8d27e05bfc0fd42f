// Rich text readers: RTF by its control words, OpenDocument text from its
// content member, Word 97 documents through antiword in a folder of our own.

#include "ai/attachment_text.h"
#include "ai/zip.h"

#include "protocols/mime_charset.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>

namespace quirn::AttachmentText {

namespace {

constexpr int kDocSeconds = 20;
constexpr qint64 kDocOutputBytes = 4 * 1024 * 1024;

// Destinations whose text is not document text.
bool skippedDestination(QByteArrayView word) {
  static const QList<QByteArrayView> words{
      "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "themedata", "colorschememapping",
      "datastore", "latentstyles", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
      "filetbl", "revtbl", "fldinst", "header", "footer", "headerl", "headerr", "headerf", "footerl",
      "footerr", "footerf", "pgdsctbl", "mmathPr", "wgrffmtfilter", "nonshppict", "bkmkstart", "bkmkend"};
  return words.contains(word);
}

// The state that braces save and restore: an opening brace pushes a copy, a closing one drops it,
// so nested groups inherit both values. The character set and the pending skip count lie outside
// and carry on across braces.
struct Group {
  bool skip = false;
  int unicodeSkip = 1;
};

// Makes one pass over the bytes. Plain bytes gather in bytes_ and are decoded together by flush,
// while characters known by code go straight to text_. It borrows the data, which must outlive it,
// and read() is meant for a single call since nothing is reset.
class RTFReader {
public:
  explicit RTFReader(const QByteArray &d) : d_(d) {}

  QString read() {
    // The bottom group is never popped, so groups_.back() stays valid even with surplus closing
    // braces.
    groups_.push_back({});
    qsizetype i = 0;
    const qsizetype n = d_.size();
    while (i < n) {
      const char c = d_[i];
      if (c == '{') {
        flush();
        groups_.push_back(groups_.back());
        destinationStart_ = true;
        ++i;
      } else if (c == '}') {
        flush();
        if (groups_.size() > 1) groups_.pop_back();
        destinationStart_ = false;
        ++i;
      } else if (c == '\\') {
        i = control(i + 1);
      } else if (c == '\r' || c == '\n') {
        // Bare line breaks in the source are layout, not text. They leave destinationStart_ as it
        // is, so a destination word may follow on the next line.
        ++i;
      } else {
        destinationStart_ = false;
        if (pendingSkip_ > 0) {
          --pendingSkip_;
        } else if (!groups_.back().skip) {
          bytes_ += c;
        }
        ++i;
      }
    }
    flush();
    return text_;
  }

private:
  // Must run before charset_ changes and before anything is appended to text_ directly; otherwise
  // bytes are decoded in the wrong character set or land out of order.
  void flush() {
    if (bytes_.isEmpty()) return;
    text_ += mime_charset::decodeWithFallback(bytes_, charset_);
    bytes_.clear();
  }

  // A symbol counts as one fallback character, just as a plain byte does.
  void put(const QString &s) {
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    if (groups_.back().skip) return;
    flush();
    text_ += s;
  }

  // Reads the control word or symbol after a backslash; returns the index after it.
  qsizetype control(qsizetype i) {
    const qsizetype n = d_.size();
    if (i >= n) return i;
    const char c = d_[i];
    if (!std::isalpha(uchar(c))) {
      const bool wasStart = destinationStart_;
      destinationStart_ = false;
      switch (c) {
      case '\'': {
        // Both hex digits must be present: \'e9 adds the byte 0xE9. It joins bytes_ undecoded, so
        // that a character written as two such escapes is decoded whole. If the digits are not
        // valid, only the quote is consumed.
        if (i + 2 < n) {
          bool ok = false;
          const int value = d_.mid(i + 1, 2).toInt(&ok, 16);
          if (ok) {
            if (pendingSkip_ > 0)
              --pendingSkip_;
            else if (!groups_.back().skip)
              bytes_ += char(value);
            return i + 3;
          }
        }
        return i + 1;
      }
      case '*':
        // Marks an optional destination. The whole group is dropped whatever word follows, and
        // groups nested in it inherit the flag.
        if (wasStart) groups_.back().skip = true;
        return i + 1;
      case '\\': case '{': case '}': put(QString(QLatin1Char(c))); return i + 1;
      case '~': put(QString(QChar(0x00A0))); return i + 1;
      case '_': put(QStringLiteral("-")); return i + 1;
      case '\n': case '\r': put(QStringLiteral("\n")); return i + 1;
      default: return i + 1;
      }
    }
    const qsizetype wordStart = i;
    while (i < n && std::isalpha(uchar(d_[i])) && i - wordStart < 32) ++i;
    const QByteArrayView word(d_.constData() + wordStart, i - wordStart);
    bool hasNumber = false;
    long long number = 0;
    bool negative = false;
    if (i < n && d_[i] == '-') {
      negative = true;
      ++i;
    }
    const qsizetype digitsStart = i;
    // Ten digits at most, so the value fits a long long with room to spare.
    while (i < n && std::isdigit(uchar(d_[i])) && i - digitsStart < 10) {
      number = number * 10 + (d_[i] - '0');
      ++i;
    }
    hasNumber = i > digitsStart;
    if (negative) number = -number;
    // One space after a control word ends the word and is not text: "\tab x" gives a tab and "x".
    if (i < n && d_[i] == ' ') ++i;

    const bool wasStart = destinationStart_;
    destinationStart_ = false;
    // These words name a destination only as the first item of a group; elsewhere they are passed
    // over like any unknown word.
    if (wasStart && skippedDestination(word)) {
      groups_.back().skip = true;
      return i;
    }
    // Raw binary follows and is jumped over, since its bytes could look like braces or
    // backslashes. A count larger than the remaining data ends the reading.
    if (word == "bin" && hasNumber) {
      flush();
      return number > 0 && number <= n - i ? i + qsizetype(number) : n;
    }
    if (word == "ansicpg" && hasNumber) {
      // The bytes gathered so far belong to the previous character set.
      flush();
      charset_ = QStringLiteral("windows-%1").arg(number);
      return i;
    }
    if (word == "uc" && hasNumber) {
      groups_.back().unicodeSkip = int(qBound(0LL, number, 8LL));
      return i;
    }
    if (word == "u" && hasNumber) {
      // The number is a signed 16-bit value, so codes above 32767 are written as negatives: -3913
      // + 65536 = 61623, or 0xF0B7. Units are appended as UTF-16, so two in a row can form a
      // surrogate pair.
      const int unit = int(number < 0 ? number + 65536 : number) & 0xFFFF;
      if (!groups_.back().skip && pendingSkip_ == 0) {
        flush();
        text_ += QChar(char16_t(unit));
      }
      // Set in skipped groups as well, because the fallback characters follow there too.
      pendingSkip_ = groups_.back().unicodeSkip;
      return i;
    }
    // Row and paragraph ends become line breaks and cells become tabs, so table columns stay
    // apart. Words not listed are formatting and leave no trace.
    if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") put(QStringLiteral("\n"));
    else if (word == "tab" || word == "cell") put(QStringLiteral("\t"));
    else if (word == "emdash") put(QString(QChar(0x2014)));
    else if (word == "endash") put(QString(QChar(0x2013)));
    else if (word == "lquote") put(QString(QChar(0x2018)));
    else if (word == "rquote") put(QString(QChar(0x2019)));
    else if (word == "ldblquote") put(QString(QChar(0x201C)));
    else if (word == "rdblquote") put(QString(QChar(0x201D)));
    else if (word == "bullet") put(QString(QChar(0x2022)));
    return i;
  }

  const QByteArray &d_;
  QList<Group> groups_;
  QByteArray bytes_;
  QString text_;
  QString charset_ = QStringLiteral("windows-1252");
  int pendingSkip_ = 0;
  bool destinationStart_ = false;
};

QString decodeEntities(QString text) {
  static const QRegularExpression numeric(QStringLiteral("&#(x[0-9A-Fa-f]{1,6}|[0-9]{1,7});"));
  QString out;
  qsizetype last = 0;
  for (auto it = numeric.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    const QString body = m.captured(1);
    bool ok = false;
    const uint code = body.startsWith(QLatin1Char('x')) ? body.mid(1).toUInt(&ok, 16) : body.toUInt(&ok);
    // Zero, surrogates and values beyond Unicode are no characters; the reference is dropped, so
    // "a&#0;b" gives "ab".
    if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
      const char32_t c = code;
      out += QString::fromUcs4(&c, 1);
    }
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&quot;"), QLatin1String("\""));
  out.replace(QLatin1String("&apos;"), QLatin1String("'"));
  // Last on purpose: "&amp;lt;" has to end as the text "&lt;", and an earlier replacement would
  // let it turn into "<".
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return out;
}

}  // namespace

std::optional<QString> rtfText(const QByteArray &data) {
  if (!data.startsWith("{\\rtf")) return std::nullopt;
  return RTFReader(data).read();
}

// The first member named content.xml decides. If it can't be unpacked or isn't valid UTF-8, the
// result is nullopt and no later member is tried.
std::optional<QString> odtText(const QByteArray &data) {
  for (const Zip::Entry &e : Zip::entries(data)) {
    if (e.name != QLatin1String("content.xml")) continue;
    const std::optional<QByteArray> bytes = Zip::extract(data, e);
    if (!bytes) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString xml = utf8.decode(*bytes);
    if (utf8.hasError()) return std::nullopt;
    // Only the body: styles and declarations before it hold no words.
    const qsizetype body = xml.indexOf(QLatin1String("<office:body"));
    if (body > 0) xml.remove(0, body);
    static const QRegularExpression breaks(QStringLiteral("</text:p>|</text:h>|<text:line-break/>|</table:table-row>"));
    static const QRegularExpression tabs(QStringLiteral("<text:tab/>|</table:table-cell>"));
    static const QRegularExpression spaces(QStringLiteral("<text:s/>|<text:s [^>]*/>"));
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    // Breaks, tabs and spaces are tags themselves, so they must be replaced before all remaining
    // tags are removed.
    xml.replace(breaks, QStringLiteral("\n"));
    xml.replace(tabs, QStringLiteral("\t"));
    xml.replace(spaces, QStringLiteral(" "));
    xml.remove(tags);
    // Entities come after the tags are gone: a written "&lt;b&gt;" becomes the text "<b>" and
    // would otherwise be removed as markup.
    return decodeEntities(xml);
  }
  return std::nullopt;
}

std::optional<QString> docText(const QByteArray &data) {
  const QString antiword = QStandardPaths::findExecutable(QStringLiteral("antiword"));
  if (antiword.isEmpty()) return std::nullopt;
  // The bytes go to a file of our own naming in a folder only we may open;
  // the attachment's name plays no part.
  QTemporaryDir folder;
  if (!folder.isValid()) return std::nullopt;
  QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString path = folder.filePath(QStringLiteral("document.doc"));
  {
    // The block closes the file, so all bytes are written out before antiword opens it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return std::nullopt;
  }
  QProcess process;
  process.setProgram(antiword);
  process.setArguments({QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), QStringLiteral("-w"), QStringLiteral("0"), path});
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  // Set in the child and kept across exec: the kernel kills antiword if the thread that started it
  // ends first.
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  process.start();
  if (!process.waitForStarted(kDocSeconds * 1000)) return std::nullopt;
  QByteArray out;
  QDeadlineTimer deadline(kDocSeconds * 1000);
  while (process.state() != QProcess::NotRunning && !deadline.hasExpired() && out.size() <= kDocOutputBytes) {
    // Waits in slices of at most a second, so the deadline and the output limit are checked again
    // even while antiword prints nothing.
    process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
    out += process.readAllStandardOutput();
  }
  // Still running means that the time or the output limit was reached; the partial text is given
  // up.
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(5000);
    return std::nullopt;
  }
  out += process.readAllStandardOutput();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(out.left(kDocOutputBytes));
}

}  // namespace quirn::AttachmentText
