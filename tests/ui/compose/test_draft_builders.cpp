// Replies, forwards and the outgoing message built from a draft; Python's
// email package reads what is built from every MIME fixture back.
#include "ui/compose/draft_builders.h"

#include "peers/python_peer.h"
#include "support/test_env.h"
#include "ui/compose/rich_text.h"
#include "ui/theme/date_styles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextCursor>

using namespace quirn;

namespace {

Account testAccount() {
  Account a;
  a.id = "acct";
  a.email = "me@example.com";
  a.displayName = "Me Myself";
  a.aliases = {Alias{QUuid::createUuid(), "Work Me", "work@example.com", std::nullopt}};
  return a;
}

ComposeContext contextWith(const Account &account) {
  ComposeContext c;
  c.account = [account](const QString &id) { return id == account.id ? std::optional<Account>(account) : std::nullopt; };
  return c;
}

MailMessage incoming() {
  MailMessage m;
  m.id = "acct|INBOX|7";
  m.account = "acct";
  m.messageID = "<orig@example.net>";
  m.subject = "Lunch";
  m.from = {QString("Bob Stone"), "bob@example.net"};
  m.to = {{std::nullopt, "me@example.com"}};
  m.date = QDateTime(QDate(2024, 3, 14), QTime(13, 5), Qt::UTC);
  m.bodyText = "See you\nat noon";
  return m;
}

TEST(ReplyDraft, SubjectsGetOnePrefix) {
  struct Row {
    const char *name;
    QString subject;
    QString reply, forward;
  };
  const Row rows[] = {
      {"re: in lower case stays", "re: x", "re: x", "Fwd: re: x"},
      {"RE: without a blank stays", "RE:x", "RE:x", "Fwd: RE:x"},
      {"a leading blank gets a second prefix", " Re: x", "Re:  Re: x", "Fwd:  Re: x"},
      {"a forward gets Re:", "Fwd: x", "Re: Fwd: x", "Fwd: x"},
      {"fwd: in lower case stays when forwarded", "fwd: x", "Re: fwd: x", "fwd: x"},
      {"another forward prefix gets Fwd:", "Fw: x", "Re: Fw: x", "Fwd: Fw: x"},
  };
  const ComposeContext c = contextWith(testAccount());
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    MailMessage m = incoming();
    m.subject = r.subject;
    EXPECT_EQ(replyDraft(m, false, std::nullopt, c)->subject, r.reply);
    EXPECT_EQ(forwardDraft(m, std::nullopt, c)->subject, r.forward);
  }
}

TEST(ReplyDraft, AddressesTheRightPeople) {
  const Address bob{QString("Bob Stone"), "bob@example.net"};
  const Address dave{std::nullopt, "dave@example.org"};
  struct Row {
    const char *name;
    std::function<void(MailMessage &)> change;
    bool all;
    QList<Address> to, cc;
    QString from;
  };
  const Row rows[] = {
      {"a plain reply goes to the sender", [](MailMessage &) {}, false, {bob}, {}, "me@example.com"},
      {"the user's own message is answered to its To",
       [&](MailMessage &m) {
         m.from = {std::nullopt, "ME@EXAMPLE.COM"};
         m.to = {dave};
       },
       false,
       {dave},
       {},
       "me@example.com"},
      {"an alias as sender counts as the user",
       [&](MailMessage &m) {
         m.from = {std::nullopt, "Work@Example.com"};
         m.to = {dave};
       },
       false,
       {dave},
       {},
       "me@example.com"},
      {"Reply-To wins over From",
       [&](MailMessage &m) { m.replyTo = {dave, {QString("List"), "list@example.org"}}; },
       false,
       {dave, {QString("List"), "list@example.org"}},
       {},
       "me@example.com"},
      {"reply all: own out, To duplicates in any case out, To and Cc twice",
       [&](MailMessage &m) {
         m.to = {{std::nullopt, "me@example.com"}, dave};
         m.cc = {{std::nullopt, "BOB@example.NET"}, {std::nullopt, "work@EXAMPLE.com"}, dave};
       },
       true,
       {bob},
       {dave, dave},
       "me@example.com"},
      {"the alias it was sent to, in the message's case",
       [&](MailMessage &m) { m.to = {dave, {std::nullopt, "WORK@example.com"}}; },
       false,
       {bob},
       {},
       "WORK@example.com"},
  };
  const ComposeContext c = contextWith(testAccount());
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    MailMessage m = incoming();
    r.change(m);
    const std::optional<ComposeDraft> d = replyDraft(m, r.all, std::nullopt, c);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->to, r.to);
    EXPECT_EQ(d->cc, r.cc);
    EXPECT_EQ(d->fromEmail, r.from);
    EXPECT_EQ(d->accountID, "acct");
    EXPECT_EQ(d->replyToMessageID, m.id);
    EXPECT_FALSE(d->isForward);
  }
}

TEST(ReplyDraft, KeepsTheLastTwentyUsableReferences) {
  const ComposeContext c = contextWith(testAccount());
  MailMessage m = incoming();
  for (int i = 1; i <= 25; ++i) m.references << QString("<r%1@example.net>").arg(i);
  std::optional<ComposeDraft> d = replyDraft(m, false, std::nullopt, c);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->references.size(), 20);
  EXPECT_EQ(d->references.first(), "<r7@example.net>");
  EXPECT_EQ(d->references.last(), "<orig@example.net>");
  EXPECT_EQ(d->inReplyTo, "<orig@example.net>");

  // Identifiers the builder refuses are left out, so the reply still goes.
  m.references = {"<good@x>", "<bad\r\nBcc: evil@x>", "<sp ace@x>"};
  m.messageID = "<id\nX-Evil: 1>";
  d = replyDraft(m, false, std::nullopt, c);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->references, (QStringList{"<good@x>", "<sp ace@x>"}));
  EXPECT_FALSE(d->inReplyTo);
  const std::optional<OutgoingMessage> out = buildMessage(*d, "x", "x", {}, c);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->builder.check()) << out->builder.check()->toStdString();
}

TEST(ReplyDraft, QuotesWithAnAttributionAndForwardsWithAHeader) {
  const ComposeContext c = contextWith(testAccount());
  MailMessage m = incoming();
  m.to = {{QString("Me"), "me@example.com"}, {QString("Lee, Ann"), "ann@example.org"}};
  m.cc = {{std::nullopt, "cc@example.org"}};
  const QString attribution = "On " + formatDateTime(m.date, DateStyle::abbreviated, DateStyle::shortened) +
                              ", Bob Stone <bob@example.net> wrote:";
  const std::optional<ComposeDraft> r = replyDraft(m, false, std::nullopt, c);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->quotedText, attribution + "\n> See you\n> at noon");

  const std::optional<ComposeDraft> f = forwardDraft(m, std::nullopt, c);
  ASSERT_TRUE(f);
  const QString header = "---------- Forwarded message ---------\n"
                         "From: Bob Stone <bob@example.net>\n"
                         "Date: " +
                         formatDateTime(m.date, DateStyle::long_, DateStyle::shortened) +
                         "\n"
                         "Subject: Lunch\n"
                         "To: Me <me@example.com>, \"Lee, Ann\" <ann@example.org>";
  EXPECT_EQ(f->quotedText, header + "\nSee you\nat noon");
  EXPECT_TRUE(f->isForward);
  EXPECT_TRUE(f->to.isEmpty() && f->cc.isEmpty() && f->bcc.isEmpty());
  EXPECT_FALSE(f->inReplyTo);
  EXPECT_TRUE(f->references.isEmpty());
  EXPECT_FALSE(f->replyToMessageID);
  EXPECT_TRUE(f->attachments.isEmpty());

  ParsedMessage parsed;
  parsed.text = "parsed";
  Attachment a;
  a.index = 1;
  a.filename = "a.pdf";
  a.data = "pdf";
  parsed.attachments = {a};
  EXPECT_EQ(forwardDraft(m, parsed, c)->attachments, parsed.attachments);

  MailMessage gone = m;
  gone.account = "removed";
  EXPECT_FALSE(replyDraft(gone, false, std::nullopt, c));
  EXPECT_FALSE(forwardDraft(gone, std::nullopt, c));
}

TEST(BuildMessage, FromNameMessageIDAndDocument) {
  struct Row {
    const char *name;
    std::optional<QString> from;
    QString fromEmail, fromName, domain;
  };
  const Row rows[] = {
      {"the account's address", std::nullopt, "me@example.com", "Me Myself", "example.com"},
      {"an alias in another case takes the alias's name", QString("WORK@example.com"), "WORK@example.com", "Work Me",
       "example.com"},
      {"a@b@c: the last part", QString("a@b@c"), "a@b@c", "Me Myself", "c"},
      {"no @: the whole address", QString("abc"), "abc", "Me Myself", "abc"},
      {"a trailing @: the part before", QString("abc@"), "abc@", "Me Myself", "abc"},
      {"empty: the fallback domain", QString(""), "", "Me Myself", "quirn.local"},
  };
  const ComposeContext c = contextWith(testAccount());
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ComposeDraft d;
    d.accountID = "acct";
    d.fromEmail = r.from;
    const std::optional<OutgoingMessage> out = buildMessage(d, "<div>x</div>", "x", {}, c);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->builder.from.email, r.fromEmail);
    EXPECT_EQ(out->builder.from.name, r.fromName);
    const QRegularExpression id("^<[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}@(.*)>$");
    EXPECT_EQ(id.match(out->builder.messageID).captured(1), r.domain) << out->builder.messageID.toStdString();
  }

  ComposeDraft d;
  d.accountID = "acct";
  d.quotedHTML = "<div class=\"mr-quote\">q</div>";
  d.quotedText = "> q";
  Attachment file, image;
  file.filename = "f.txt";
  image.filename = "image1.png";
  d.attachments = {file};
  const std::optional<OutgoingMessage> out = buildMessage(d, "<div>body</div>", "body", {image}, c);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out->builder.html,
            "<html><head><meta charset=\"utf-8\"></head><body><div "
            "style=\"font-family:system-ui,Helvetica,Arial,sans-serif;font-size:14px\"><div>body</div></div><br>"
            "<div class=\"mr-quote\">q</div></body></html>");
  EXPECT_EQ(out->builder.text, "body\n\n> q");
  ASSERT_EQ(out->builder.attachments.size(), 2);
  EXPECT_EQ(out->builder.attachments[1].filename, "image1.png");
  d.accountID = "removed";
  EXPECT_FALSE(buildMessage(d, "", "", {}, c));
}

// Python reads every built reply and forward: one Subject, the threading
// headers, every cid: resolved inside multipart/related and the "> " quote.
TEST(BuildMessage, PythonReadsRepliesAndForwardsOfEveryFixture) {
  const ComposeContext c = contextWith(testAccount());
  const QString out = quirn::test::freshDir("built-replies");
  const QDir fixtures(qEnvironmentVariable("QUIRN_SOURCE_DIR") + "/tests/fixtures/mime");
  const QStringList files = fixtures.entryList({"*.eml"}, QDir::Files, QDir::Name);
  ASSERT_GT(files.size(), 10);

  // Two pictures typed into the body.
  QTextDocument body;
  QTextCursor cursor(&body);
  cursor.insertText("Look: ");
  for (int i = 0; i < 2; ++i) {
    QImage img(30 + i, 20, QImage::Format_RGB32);
    img.fill(i ? Qt::blue : Qt::red);
    const QString name = QString("pic%1").arg(i);
    body.addResource(QTextDocument::ImageResource, QUrl(name), img);
    QTextImageFormat f;
    f.setName(name);
    cursor.insertImage(f);
  }
  QList<Attachment> images;
  const QString bodyHTML = attributedTextToHTML(body, images);
  ASSERT_EQ(images.size(), 2);

  int n = 0;
  auto write = [&](const QString &name, const OutgoingMessage &o) {
    QFile f(out + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(o.builder.build());
    ++n;
  };
  QStringList hostile = {"hostile"};
  for (const QString &file : files + hostile) {
    SCOPED_TRACE(file.toStdString());
    MailMessage m = incoming();
    std::optional<ParsedMessage> parsed;
    if (file == "hostile") {
      // Decoded from =?utf-8?q?Hi=0D=0ABcc:_evil@x?= by the reader.
      m.subject = "Hi\r\nBcc: evil@example.org";
      m.references = {"<a@x>", "<b\r\nX: 1@x>"};
    } else {
      QFile f(fixtures.filePath(file));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      parsed = MIMEParser::read(f.readAll());
      m.subject = MIMEParser::decodeEncodedWords(parsed->headers.value(u"Subject").value_or("No subject"));
      if (auto id = parsed->headers.value(u"Message-ID"); id && id->trimmed().startsWith('<'))
        m.messageID = id->trimmed();
      m.id = file;
    }
    const std::optional<ComposeDraft> reply = replyDraft(m, true, parsed, c);
    const std::optional<ComposeDraft> forward = forwardDraft(m, parsed, c);
    ASSERT_TRUE(reply && forward);
    const auto r = buildMessage(*reply, "<div>Reply</div>", "Reply", {}, c);
    const auto f = buildMessage(*forward, bodyHTML, "Look:", images, c);
    ASSERT_TRUE(r && f);
    ASSERT_FALSE(r->builder.check());
    ASSERT_FALSE(f->builder.check());
    write("reply-" + file, *r);
    write("forward-" + file, *f);
  }
  const char *script = R"PY(
import email, email.policy, json, os, re, sys
out = []
for name in sorted(os.listdir(sys.argv[1])):
    with open(os.path.join(sys.argv[1], name), 'rb') as fh:
        msg = email.message_from_binary_file(fh, policy=email.policy.default)
    problems = []
    if len(msg.get_all('Subject') or []) != 1: problems.append('subjects')
    if msg.get_all('Bcc') or msg.get_all('X'): problems.append('injected header')
    if name.startswith('reply-'):
        if not msg['In-Reply-To'] and 'hostile' not in name: problems.append('no In-Reply-To')
        if not msg['References']: problems.append('no References')
        plain = msg.get_body(('plain',))
        if plain is None or '\n> ' not in plain.get_content().replace('\r\n', '\n'): problems.append('no quote')
    html = msg.get_body(('html',))
    if html is None: problems.append('no html')
    else:
        cids = re.findall(r'src="cid:([^"]+)"', html.get_content())
        related = [p for p in msg.walk() if p.get_content_type() == 'multipart/related']
        ids = set()
        for r in related:
            for p in r.iter_parts():
                if p['Content-ID']: ids.add(p['Content-ID'].strip('<>'))
        for cid in cids:
            if cid not in ids: problems.append('unresolved ' + cid)
        if name.startswith('forward-') and len(cids) < 2: problems.append('pictures missing')
    if msg.defects: problems.append('defects %r' % msg.defects)
    out.append({'name': name, 'problems': problems})
print(json.dumps(out))
)PY";
  const quirn::test::PythonResult py = quirn::test::runPython(script, {out});
  ASSERT_TRUE(py.ok()) << py.err.toStdString();
  const QJsonArray results = QJsonDocument::fromJson(py.out).array();
  EXPECT_EQ(results.size(), n);
  for (const QJsonValue &v : results) {
    const QJsonObject o = v.toObject();
    EXPECT_TRUE(o["problems"].toArray().isEmpty())
        << o["name"].toString().toStdString() << ": " << QJsonDocument(o["problems"].toArray()).toJson().toStdString();
  }
}

}  // namespace
