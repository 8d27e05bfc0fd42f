// Our reader against Python's email package (policy default) on the corpus in
// tests/fixtures/mime: both must agree on what a user sees of each message.
#include "support/test_env.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using quirn::test::kPython;
using quirn::test::sourceDir;
using quirn::test::binaryDir;

namespace {

// Where our reader knowingly differs from Python's. Each row must really
// differ, so the table cannot go stale.
struct Divergence {
    // The file is named as the corpus folder lists it, without a path, and the field by the name
    // the test below gives it, such as text or attachment-bytes. Both are compared exactly, case
    // included, so a row with any other spelling excuses nothing.
    const char *file;
    const char *field;
    const char *reason;
};
// A row covers one field of one file: broken-base64.eml may differ in attachment-bytes, but its
// subject, text and attachment types must still match.
constexpr Divergence kDivergences[] = {
    {"broken-base64.eml", "attachment-bytes",
     "base64 that does not decode strictly is kept as it came; Python drops the stray characters and decodes the rest"},
    {"boundary-never-occurs.eml", "attachment-bytes",
     "a multipart whose boundary never occurs has no parts and no body of its own; Python keeps the whole body as its payload"},
    {"forwarded-message.eml", "attachment-bytes",
     "an attached message keeps its bytes as received; Python serialises its own reading of them again"},
    {"calendar-named-part.eml", "attachment-bytes",
     "attachment bytes are the part's bytes with their CR LF; Python reads the file with universal newlines"},
    {"mislabelled-utf8.eml", "text",
     "bytes that are not valid in the declared charset are read as Windows-1252; Python puts replacement characters in"},
    {"missing-closing-boundary.eml", "text",
     "without a closing delimiter the last part runs to the end of the data with its final line break; Python drops that line break"},
};

// The result points into the constant table and so stays valid for the whole run. Null means that
// the two readers have to agree on this field.
const Divergence *divergenceFor(const QString &file, const QString &field)
{
    for (const Divergence &d : kDivergences)
        if (file == QLatin1String(d.file) && field == QLatin1String(d.field))
            return &d;
    return nullptr;
}

// Waits up to two minutes and returns standard output alone; standard error only goes into the
// failure message. The checks are EXPECT because a fatal gtest assertion cannot be used in a
// function that returns a value, so after a failure the caller still gets whatever was printed.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Python reads files with universal newlines, so its texts never hold a CR
// before LF; line ends are not what this test is about.
QJsonValue normalised(QJsonValue v)
{
    // Only strings are touched. A null stays null and therefore still differs from an empty
    // string.
    if (v.isString())
        return v.toString().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return v;
}

// Gives one of two views of the same list, as arrays in a fixed order so that plain equality
// compares them. The bytes view carries hash and size, the other the descriptive fields.
QJsonArray attachmentView(const QJsonArray &list, bool bytes)
{
    QJsonArray out;
    for (const QJsonValue &v : list) {
        const QJsonObject a = v.toObject();
        if (bytes)
            out.append(QJsonArray{a["filename"], a["sha256"], a["size"]});
        else
            out.append(QJsonArray{a["index"], a["filename"], a["mimeType"], a["contentID"], a["inline"]});
    }
    return out;
}

QString show(const QJsonValue &v)
{
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // A JSON document holds only an array or an object at its top, so a single value is wrapped:
    // the string a is shown as ["a"].
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(MimeDifferential, AgreesWithPythonEmailOnTheCorpus)
{
    const QString corpus = sourceDir() + QStringLiteral("/tests/fixtures/mime");
    const QString tool = binaryDir() + QStringLiteral("/tools/mime-dump");
    ASSERT_TRUE(QFile::exists(tool)) << "mime-dump is built with the tools";

    // Python runs once for the whole folder and returns one object keyed by file name, while our
    // tool is started once for each file.
    const QJsonObject python = QJsonDocument::fromJson(
        run(QString::fromLatin1(kPython), {sourceDir() + QStringLiteral("/tests/protocols/mime_python_dump.py"), corpus}))
                                   .object();
    const QStringList files = QDir(corpus).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    // With equal counts, a message that either side skipped or added is noticed before any field
    // is compared.
    ASSERT_EQ(python.size(), files.size());

    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QJsonObject ours = QJsonDocument::fromJson(run(tool, {corpus + u'/' + file})).object();
        const QJsonObject theirs = python.value(file).toObject();
        // Output that is not a JSON object ends up as an empty one. Without this stop, two empty
        // results would have equal fields and pass as agreement.
        ASSERT_FALSE(ours.isEmpty());

        QList<QPair<QString, QPair<QJsonValue, QJsonValue>>> fields;
        for (const char *key : {"subject", "from", "to", "cc", "date", "text", "html", "invite"})
            fields.append({QString::fromLatin1(key), {normalised(ours[key]), normalised(theirs[key])}});
        // Attachments are compared twice under two names, so that a known difference in the bytes
        // does not also excuse a wrong type, index or content ID.
        fields.append({QStringLiteral("attachments"),
                       {attachmentView(ours["attachments"].toArray(), false),
                        attachmentView(theirs["attachments"].toArray(), false)}});
        fields.append({QStringLiteral("attachment-bytes"),
                       {attachmentView(ours["attachments"].toArray(), true),
                        attachmentView(theirs["attachments"].toArray(), true)}});

        for (const auto &[field, values] : fields) {
            const bool same = values.first == values.second;
            // A listed pair has its check turned round: agreement is the failure, which forces the
            // row to be removed once the readers match.
            if (const Divergence *d = divergenceFor(file, field)) {
                EXPECT_FALSE(same) << field.toStdString() << " is listed as a divergence (" << d->reason
                                   << ") but both readers agree";
            } else {
                EXPECT_TRUE(same) << field.toStdString() << "\n  ours:   " << show(values.first).toStdString()
                                  << "\n  python: " << show(values.second).toStdString();
            }
        }
    }
}
