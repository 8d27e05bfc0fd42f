// MIME reading and building. Besides the Google Benchmark cases, main()
// prints three figures measured in the same run: throughput against Python's
// email package on the same corpus, the peak memory of reading a 25 MB
// message with 20 attachments, and the time of both large cases.
#include "protocols/message_builder.h"
#include "protocols/mime_parser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

using namespace quirn;

namespace {

// Fills n bytes from a 32-bit xorshift generator, so the same n and seed give the same bytes and
// runs stay comparable. The tests use a different seed per attachment to keep their contents
// distinct.
QByteArray pseudoRandom(qsizetype n, quint32 seed)
{
    QByteArray out(n, Qt::Uninitialized);
    // The + 1 gives seed 0 a nonzero state; from zero, the shifts and XORs below would yield zeros
    // forever. The multiplication wraps at 32 bits and spreads small seeds such as 1 and 2 far
    // apart.
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x & 0xFF);
    }
    return out;
}

QByteArray wrapped(const QByteArray &data)
{
    // Callers append the next "--" boundary straight after this text, so they rely on it ending
    // with a line break: a boundary counts only at the start of a line.
    return MessageBuilder::wrapBase64(data);
}

QByteArray qp(const QByteArray &text)
{
    // Quoted-printable the way newsletter tools write it: soft breaks at 76.
    QByteArray out;
    // Characters already on the current output line, not counting a soft break's "=".
    int col = 0;
    for (char c : text) {
        QByteArray piece;
        const auto b = static_cast<unsigned char>(c);
        // A line feed becomes a real CRLF and is never escaped, so the input must use bare "\n"; a
        // "\r" before it would be copied through as well.
        if (c == '\n') {
            out += "\r\n";
            col = 0;
            continue;
        }
        // Non-ASCII bytes and "=" itself become three characters: "ü" is C3 BC in UTF-8 and comes
        // out as "=C3=BC", and "=" as "=3D".
        if (b >= 0x80 || c == '=')
            piece = "=" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        else
            piece = QByteArray(1, c);
        // The limit is 75 because the "=" of the soft break takes the 76th column. At col 72 an
        // escape still fits (75); at col 73 it would reach 76, so the break comes first. Testing
        // the whole piece keeps an escape from being split across lines.
        if (col + piece.size() > 75) {
            out += "=\r\n";
            col = 0;
        }
        out += piece;
        col += piece.size();
    }
    return out;
}

// Headers shared by the generated messages. It stops without the blank line that ends a header
// block, so each message must add its own Subject, Content-Type and then the empty line. It
// includes a folded header, an encoded display name and a quoted name with a comma, which must not
// be taken for an address separator.
const QByteArray kHead = "Received: from mx.example.net by mail.example.org; Tue, 3 Mar 2026 14:05:09 +0100\r\n"
                         "DKIM-Signature: v=1; a=rsa-sha256; d=example.net; s=sel; h=from:to:subject:date;\r\n"
                         " bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=; b=dGhpcyBpcyBub3QgYSByZWFsIHNpZ25hdHVyZQ==\r\n"
                         "From: =?UTF-8?Q?Gr=C3=BCn_Store?= <news@store.example.net>\r\n"
                         "To: \"Lee, Ann\" <ann@example.org>, bob@example.org\r\n"
                         "Date: Tue, 3 Mar 2026 14:05:09 +0100\r\n"
                         "Message-ID: <abc.123@store.example.net>\r\n"
                         "List-Unsubscribe: <https://store.example.net/u/123>\r\n"
                         "MIME-Version: 1.0\r\n";

// Messages shaped like a mailbox's: newsletters, replies, notifications,
// messages with attachments, invitations.
QList<QByteArray> realWorldCorpus()
{
    QList<QByteArray> out;
    QByteArray html;
    for (int i = 0; i < 300; ++i)
        html += "<tr><td style=\"padding:8px;font-family:Arial\">Angebot Nr. " + QByteArray::number(i) +
                ": Grüne Äpfel – jetzt 20 % günstiger!</td></tr>\n";
    QByteArray plain;
    for (int i = 0; i < 120; ++i)
        plain += "Angebot " + QByteArray::number(i) + ": Grüne Äpfel, jetzt günstiger.\n";
    // Both bodies are mostly German text with umlauts, so the reader has many escapes and soft
    // breaks to undo and UTF-8 to decode.
    out.append(kHead + "Subject: =?UTF-8?B?8J+NjyBEaWUgQW5nZWJvdGUgZGVyIFdvY2hl?=\r\n"
                       "Content-Type: multipart/alternative; boundary=\"nl\"\r\n\r\n"
                       "--nl\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
               qp(plain) + "\r\n--nl\r\nContent-Type: text/html; charset=utf-8\r\n"
                           "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
               qp(html) + "\r\n--nl--\r\n");

    QByteArray quoted;
    for (int i = 0; i < 40; ++i)
        quoted += "> Earlier line " + QByteArray::number(i) + " of the conversation we had last week.\r\n";
    out.append(kHead + "Subject: Re: Re: Planning for Q3\r\nIn-Reply-To: <x@y>\r\nReferences: <a@y> <b@y> <x@y>\r\n"
                       "Content-Type: text/plain; charset=utf-8; format=flowed\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                       "Sounds good, see you then.\r\n\r\nOn Monday, Bob wrote:\r\n" +
               quoted);

    out.append(kHead + "Subject: Your build passed\r\nContent-Type: text/html; charset=utf-8\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n" +
               wrapped(QByteArray("<p>Build <b>#1234</b> passed in 4m 12s.</p>").repeated(30)));

    // The "alt" multipart is nested inside "mx", so the reader has to close the inner one before
    // the attachments. The 180,000 bytes of the PDF part become 240,000 base64 characters before
    // line breaks.
    out.append(kHead + "Subject: Invoice March\r\nContent-Type: multipart/mixed; boundary=\"mx\"\r\n\r\n"
                       "--mx\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
                       "--alt\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nPlease find the invoice attached.\r\n"
                       "--alt\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n<p>Please find the invoice attached.</p>\r\n"
                       "--alt--\r\n"
                       "--mx\r\nContent-Type: application/pdf; name=\"invoice.pdf\"\r\n"
                       "Content-Disposition: attachment; filename=\"invoice.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               wrapped(pseudoRandom(180000, 1)) +
               "--mx\r\nContent-Type: image/jpeg; name=\"photo.jpg\"\r\nContent-ID: <p1@x>\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" +
               wrapped(pseudoRandom(60000, 2)) + "--mx--\r\n");

    out.append(kHead + "Subject: Invitation: Review\r\nContent-Type: multipart/alternative; boundary=\"c\"\r\n\r\n"
                       "--c\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nYou are invited.\r\n"
                       "--c\r\nContent-Type: text/calendar; charset=utf-8; method=REQUEST\r\n\r\n"
                       "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:1@x\r\nSUMMARY:Review\r\n"
                       "DTSTART:20260310T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n--c--\r\n");

    // KOI8-R appears in both the encoded-word subject and the base64 body, so this message
    // exercises charset conversion in headers and text alike.
    out.append(kHead + "Subject: =?koi8-r?B?8NLJ18XU?=\r\nContent-Type: text/plain; charset=koi8-r\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n" +
               wrapped(QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4 \xcd\xc9\xd2! ").repeated(200)));
    return out;
}

QByteArray largeMessage(int attachments, qsizetype targetBytes)
{
    // Base64 writes 4 characters for 3 bytes, so the raw size is three quarters of each share:
    // 25,000,000 / 20 = 1,250,000 encoded, from 937,500 bytes. Headers and line breaks come on
    // top, so the message ends up somewhat above targetBytes.
    const qsizetype each = targetBytes / attachments * 3 / 4;
    QByteArray raw = kHead + "Subject: Photos from the trip\r\nContent-Type: multipart/mixed; boundary=\"big\"\r\n\r\n"
                             "--big\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAll the photos.\r\n";
    for (int i = 0; i < attachments; ++i)
        raw += "--big\r\nContent-Type: image/jpeg; name=\"IMG_" + QByteArray::number(1000 + i) +
               ".jpg\"\r\nContent-Disposition: attachment; filename=\"IMG_" + QByteArray::number(1000 + i) +
               ".jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + wrapped(pseudoRandom(each, quint32(i + 7)));
    raw += "--big--\r\n";
    return raw;
}

// The unit of work for all reading figures: parse, then decode the subject, address lists and date
// as well. The sum mixes UTF-16 lengths, attachment bytes and address counts; its purpose is to
// depend on each result so that none of the work can be dropped.
qsizetype readMessage(const QByteArray &raw)
{
    const ParsedMessage m = MIMEParser::read(raw);
    qsizetype n = m.text.value_or(QString()).size() + m.html.value_or(QString()).size();
    for (const Attachment &a : m.attachments)
        n += a.data.size();
    n += MIMEParser::decodeEncodedWords(m.headers.value(u"Subject").value_or(QString())).size();
    n += m.headers.addresses(u"From").size() + m.headers.addresses(u"To").size() + m.headers.addresses(u"Cc").size();
    // Adds 1 when the date parsed and 0 when it did not.
    n += MIMEParser::parseDate(m.headers.value(u"Date")).has_value();
    return n;
}

QList<QByteArray> benchCorpus()
{
    QList<QByteArray> corpus = realWorldCorpus();
    // The path is fixed at compile time through QUIRN_BENCH_DIR. If the directory is absent, the
    // list is empty and the corpus is just the six generated messages; sorting by name keeps the
    // order stable.
    const QDir fixtures(QStringLiteral(QUIRN_BENCH_DIR "/../tests/fixtures/mime"));
    for (const QString &name : fixtures.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile f(fixtures.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            corpus.append(f.readAll());
    }
    return corpus;
}

void BM_ReadCorpus(benchmark::State &state)
{
    // Built before the timed loop, so generating messages and reading fixtures do not count.
    const QList<QByteArray> corpus = benchCorpus();
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const QByteArray &raw : corpus) {
            benchmark::DoNotOptimize(readMessage(raw));
            bytes += raw.size();
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadCorpus)->Unit(benchmark::kMillisecond);

void BM_Read25MBWith20Attachments(benchmark::State &state)
{
    const QByteArray raw = largeMessage(20, 25 * 1000 * 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(readMessage(raw));
    state.SetBytesProcessed(state.iterations() * raw.size());
}
BENCHMARK(BM_Read25MBWith20Attachments)->Unit(benchmark::kMillisecond);

MessageBuilder tenMegabyteMessage()
{
    MessageBuilder b;
    b.from = {QStringLiteral("Alice"), QStringLiteral("alice@example.org")};
    b.to = {{std::nullopt, QStringLiteral("bob@example.net")}};
    b.subject = QString::fromUtf8("Die Präsentation");
    b.text = QStringLiteral("Attached.\n");
    b.html = QStringLiteral("<p>Attached.</p>");
    b.messageID = QStringLiteral("<big@example.org>");
    b.date = QDateTime::currentDateTime();
    Attachment a;
    a.filename = QStringLiteral("slides.pdf");
    a.mimeType = QStringLiteral("application/pdf");
    a.data = pseudoRandom(10 * 1000 * 1000, 3);
    // size is a field of its own and does not follow data, so it has to be set after data is
    // filled.
    a.size = a.data.size();
    b.attachments = {a};
    return b;
}

void BM_Build10MBAttachment(benchmark::State &state)
{
    const MessageBuilder b = tenMegabyteMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.build());
}
BENCHMARK(BM_Build10MBAttachment)->Unit(benchmark::kMillisecond);

// Returns a field of /proc/self/status in kB, or -1 if no line starts with key. The key needs its
// colon: for "VmRSS:" the rest of the line is blanks, a number and " kB", and stoll skips the
// blanks and stops after the digits.
qint64 procStatusKb(const char *key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::char_traits<char>::length(key)));
    return -1;
}

// Peak resident memory of one read of the large message, in a fresh process
// of this program that holds nothing but the message: the kernel's
// high-water mark after the read, less the resident size before it.
int measureLargeMessage(const char *path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray raw = f.readAll();
    f.close();
    {
        // Writing 5 to clear_refs resets the high-water mark to the current resident size, so
        // earlier peaks, such as from loading the file, do not count. The inner scope closes the
        // stream, which sends the write to the kernel before the next reading.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    const qint64 before = procStatusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const qsizetype n = readMessage(raw);
    const qint64 ms = t.elapsed();
    // The parsed message is already freed here, so the current size would miss it; the high-water
    // mark still holds the peak.
    const qint64 peak = procStatusKb("VmHWM:");
    std::printf("large message: %.1f MB, 20 attachments, read once in %lld ms (%lld bytes decoded)\n",
                raw.size() / 1e6, static_cast<long long>(ms), static_cast<long long>(n));
    // The message is already part of "before", hence it is added back for the ratio. With 25,000
    // kB of growth and a 25,000,000-byte message: 24.4 MB above it, and (25,600,000 + 25,000,000)
    // / 25,000,000 = 2.02x.
    std::printf("large message: peak memory %.1f MB above the message itself, %.2fx the message counting it\n",
                (peak - before) / 1024.0, ((peak - before) * 1024.0 + raw.size()) / raw.size());
    return 0;
}

// Writes the message to a file and lets a child process measure it, because building it here
// leaves this process with memory the allocator may keep and reuse, which would hide part of the
// growth.
void reportLargeMessageMemory()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.eml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(largeMessage(20, 25 * 1000 * 1000));
    // Flushes the buffered data, so the child reads the complete file.
    f.close();
    QProcess self;
    self.setProcessChannelMode(QProcess::ForwardedChannels);
    // /proc/self/exe names the running binary whatever the working directory; main() recognises
    // the option and goes to measureLargeMessage().
    self.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--measure-large"), path});
    // Blocks for up to two minutes without needing an event loop. It also keeps dir alive, whose
    // destructor deletes the file the child reads.
    self.waitForFinished(120000);
}

void reportPythonRatio()
{
    const QList<QByteArray> corpus = benchCorpus();
    QTemporaryDir dir;
    for (int i = 0; i < corpus.size(); ++i) {
        // Gives both readers the same messages: the Python script gets this directory, the loop
        // below the list in memory.
        QFile f(dir.filePath(QStringLiteral("m%1.eml").arg(i, 3, 10, QLatin1Char('0'))));
        if (f.open(QIODevice::WriteOnly))
            f.write(corpus[i]);
    }
    const double seconds = 3.0;
    qint64 bytes = 0;
    QElapsedTimer t;
    t.start();
    // The clock is checked only between full passes, so each message counts equally often. The
    // last pass may run beyond three seconds, which is why the rate divides by the time actually
    // elapsed.
    while (t.elapsed() < seconds * 1000)
        for (const QByteArray &raw : corpus) {
            benchmark::DoNotOptimize(readMessage(raw));
            bytes += raw.size();
        }
    const double ours = bytes / (t.nsecsElapsed() / 1e9);

    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(QUIRN_BENCH_DIR "/mime_python_parse.py"), dir.path(), QString::number(seconds)});
    // Also taken when Python cannot be started or exceeds two minutes. The ratio is then left out,
    // and main() still returns 0.
    if (!py.waitForFinished(120000) || py.exitCode() != 0) {
        std::printf("python: did not run: %s\n", py.readAllStandardError().constData());
        return;
    }
    const QJsonObject r = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    const double theirs = r["bytes"].toDouble() / r["seconds"].toDouble();
    std::printf("corpus of %lld messages: ours %.1f MB/s, python email %.2f MB/s, ratio %.1fx\n",
                static_cast<long long>(corpus.size()), ours / 1e6, theirs / 1e6, ours / theirs);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the benchmark library sees the arguments, which would reject this option,
    // and before reportLargeMessageMemory(), or each child would start another.
    if (argc == 3 && std::string(argv[1]) == "--measure-large")
        return measureLargeMessage(argv[2]);
    // Runs before the arguments are parsed, so this figure is printed even when a filter selects
    // no benchmark or an argument is refused.
    reportLargeMessageMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportPythonRatio();
    return 0;
}
