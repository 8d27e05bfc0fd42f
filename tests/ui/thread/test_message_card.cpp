// The logic of a message card: the texts of its top row and details, the
// body document with inline pictures as data: URLs, and the attachments it
// lists and counts.
#include "ui/thread/message_card.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

using namespace quirn;
using namespace quirn::message_card;

namespace {

// The content id is what a body names after "cid:", and isInline decides whether the part is
// listed. The filename is the same for each picture, so tests tell them apart by id, type or data.
Attachment picture(const QString &contentID, const QString &type, const QByteArray &data, bool isInline = true) {
  Attachment a;
  a.filename = "p.png";
  a.mimeType = type;
  a.contentID = contentID;
  a.inline_ = isInline;
  a.data = data;
  return a;
}

// Builds the expected URL with Qt's standard base64, padding included: the bytes ONE of type
// image/png give "data:image/png;base64,T05F", and no bytes give a URL that ends at the comma.
QString dataURL(const QString &type, const QByteArray &data) {
  return "data:" + type + ";base64," + QString::fromLatin1(data.toBase64());
}

}  // namespace

TEST(MessageCard, BodyDocumentInlinesPicturesWhole) {
  const QByteArray one("ONE"), ten("TEN-TEN");
  QByteArray everyByte;
  // The cast to char wraps, so 258 rounds give all 256 byte values and then 0 and 1 again. The
  // three lengths used below cover the endings of base64: 256 is 85 groups of three and one byte
  // over, which pads with two characters; 257 leaves two bytes over and pads with one; 258 is 86
  // full groups and pads with none.
  for (int i = 0; i < 258; ++i) everyByte += char(i);
  struct Row {
    const char *name;
    std::optional<QString> html;
    std::optional<QString> text;
    QList<Attachment> attachments;
    QString expected;
  };
  // A reference counts when its id matches in full and in the same letter case. With img1 and
  // img10 in one mail, a plain text replacement of cid:img1 would turn cid:img10 into img1's data
  // followed by a 0. The type is copied into the markup, so one holding a quote or an angle
  // bracket leaves the reference as it was. In the last row the bytes of one picture spell a
  // reference to the other.
  const Row rows[] = {
      {"no html, no text", std::nullopt, std::nullopt, {}, ""},
      {"text when there is no html", std::nullopt, QString("see cid:a"), {picture("a", "image/png", one)},
       "see " + dataURL("image/png", one)},
      {"html before text", QString("<b>h</b>"), QString("t"), {}, "<b>h</b>"},
      {"referenced twice", QString("<img src=\"cid:a\"><img src='cid:a'>"), std::nullopt,
       {picture("a", "image/png", one)},
       "<img src=\"" + dataURL("image/png", one) + "\"><img src='" + dataURL("image/png", one) + "'>"},
      {"img1 does not corrupt img10", QString("<img src=\"cid:img1\"><img src=\"cid:img10\">"), std::nullopt,
       {picture("img1", "image/png", one), picture("img10", "image/gif", ten)},
       "<img src=\"" + dataURL("image/png", one) + "\"><img src=\"" + dataURL("image/gif", ten) + "\">"},
      {"a longer reference of an unknown id stays", QString("<img src=\"cid:img10\">"), std::nullopt,
       {picture("img1", "image/png", one)}, "<img src=\"cid:img10\">"},
      {"another letter case stays", QString("<img src=\"cid:A\"><img src=\"CID:a\">"), std::nullopt,
       {picture("a", "image/png", one)}, "<img src=\"cid:A\"><img src=\"CID:a\">"},
      {"a part outside the image types stays", QString("<img src=\"cid:a\">"), std::nullopt,
       {picture("a", "application/octet-stream", one)}, "<img src=\"cid:a\">"},
      {"a type that would break out of the URL stays", QString("<img src=\"cid:a\">"), std::nullopt,
       {picture("a", "image/png\"><script>x</script>", one)}, "<img src=\"cid:a\">"},
      {"an upper-case image type stays", QString("<img src=\"cid:a\">"), std::nullopt,
       {picture("a", "Image/png", one)}, "<img src=\"cid:a\">"},
      {"a listed attachment with an id is inlined too", QString("<img src=\"cid:a\">"), std::nullopt,
       {picture("a", "image/jpeg", one, false)}, "<img src=\"" + dataURL("image/jpeg", one) + "\">"},
      {"no bytes", QString("<img src=\"cid:a\">"), std::nullopt, {picture("a", "image/png", QByteArray())},
       "<img src=\"data:image/png;base64,\">"},
      {"every byte value, two padding characters", QString("<img src=\"cid:a\">"), std::nullopt,
       {picture("a", "image/png", everyByte.left(256))}, "<img src=\"" + dataURL("image/png", everyByte.left(256)) + "\">"},
      {"every byte value, one padding character", QString("<img src=\"cid:a\">"), std::nullopt,
       {picture("a", "image/png", everyByte.left(257))}, "<img src=\"" + dataURL("image/png", everyByte.left(257)) + "\">"},
      {"every byte value, no padding", QString("<img src=\"cid:a\">"), std::nullopt,
       {picture("a", "image/png", everyByte)}, "<img src=\"" + dataURL("image/png", everyByte) + "\">"},
      {"inserted data is never read again", QString("cid:a cid:b"), std::nullopt,
       {picture("a", "image/png", "cid:b"), picture("b", "image/png", one)},
       dataURL("image/png", "cid:b") + " " + dataURL("image/png", one)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    ParsedMessage parsed;
    parsed.html = row.html;
    parsed.text = row.text;
    parsed.attachments = row.attachments;
    EXPECT_EQ(bodyDocument(parsed), row.expected);
  }
}

TEST(MessageCard, SenderRecipientsAndDetails) {
  struct Row {
    const char *name;
    Address from;
    QList<Address> to;
    QList<Address> cc;
    const char *sender;
    const char *pill;
    const char *recipients;
    QStringList detailLabels;
  };
  // The pill shows the address beside a name, so it is empty when the sender text is already the
  // address. An empty name is treated like a missing one. The recipients line joins To and then
  // Cc, by address even where a name is known, and keeps its "To: " with nobody to list.
  const Row rows[] = {
      {"named sender, To and Cc", {QString("Ann Lee"), "ann@example.com"},
       {{QString("Bo"), "bo@example.com"}, {std::nullopt, "cy@example.com"}}, {{QString("Di"), "di@example.com"}},
       "Ann Lee", "ann@example.com", "To: bo@example.com, cy@example.com, di@example.com",
       {"From", "To", "Cc", "Date", "Folder"}},
      {"sender without a name, no Cc", {std::nullopt, "ann@example.com"}, {{std::nullopt, "bo@example.com"}}, {},
       "ann@example.com", "", "To: bo@example.com", {"From", "To", "Date", "Folder"}},
      {"empty name, no recipients", {QString(""), "ann@example.com"}, {}, {}, "ann@example.com", "", "To: ",
       {"From", "To", "Date", "Folder"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    MailMessage m;
    m.from = row.from;
    m.to = row.to;
    m.cc = row.cc;
    // IMAP's modified UTF-7, in which &AOk- stands for é; the Folder row is expected to show it
    // decoded.
    m.folder = "INBOX/Caf&AOk-";
    m.date = QDateTime(QDate(2024, 3, 14), QTime(14, 5), QTimeZone::utc());
    EXPECT_EQ(senderText(m.from), row.sender);
    EXPECT_EQ(senderPill(m.from), row.pill);
    EXPECT_EQ(recipientsLine(m), row.recipients);
    QStringList labels;
    const auto details = detailRows(m);
    for (const auto &d : details) labels << d.label;
    // Comparing the whole list checks the order too, which lets first() and last() below stand for
    // From and Folder.
    EXPECT_EQ(labels, row.detailLabels);
    EXPECT_EQ(details.first().value, m.from.formatted());
    EXPECT_TRUE(details.first().selectable);
    EXPECT_EQ(details.last().value, "INBOX/Café");
    EXPECT_FALSE(details.last().selectable);
  }
}

TEST(MessageCard, DateHasWeekdayDayMonthYearHourAndMinute) {
  // A default-constructed QLocale copies the default in force, so the process gets its own locale
  // back before the checks run. Weekday, month and PM are spelled by the locale and need a fixed
  // one here.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Local time, so 14:05 reads 2:05 PM in whatever time zone the test runs.
  const QDateTime when(QDate(2024, 3, 14), QTime(14, 5), Qt::LocalTime);
  const QString text = dateText(when);
  QLocale::setDefault(saved);
  // Looks for the parts one by one, since their order and separators come from Qt's locale data
  // and can differ between its releases.
  for (const char *part : {"Thu", "14", "Mar", "2024", "2:05", "PM"}) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(text.contains(part)) << text.toStdString();
  }
  EXPECT_EQ(dateText(QDateTime()), "");
}

TEST(MessageCard, ListedAttachmentsAndTheirCount) {
  Attachment file;
  file.filename = "a.pdf";
  file.mimeType = "application/pdf";
  struct Row {
    const char *name;
    QList<Attachment> attachments;
    int listed;
    const char *count;
  };
  // The text is empty for zero, singular for one and plural above. An inline picture does not
  // count, so a picture and a file together give "1 Attachment".
  const Row rows[] = {
      {"none", {}, 0, ""},
      {"only inline pictures", {picture("a", "image/png", "x"), picture("b", "image/png", "y")}, 0, ""},
      {"one file beside an inline picture", {picture("a", "image/png", "x"), file}, 1, "1 Attachment"},
      {"three files", {file, file, file}, 3, "3 Attachments"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    ParsedMessage parsed;
    parsed.attachments = row.attachments;
    EXPECT_EQ(listedAttachments(parsed).size(), row.listed);
    EXPECT_EQ(attachmentCountText(int(listedAttachments(parsed).size())), row.count);
  }
}
