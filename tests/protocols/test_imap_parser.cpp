// The IMAP reading side apart from any socket: values, literal framing, the
// incremental response reader, the command builder, and the pure helpers.
#include "protocols/imap_client.h"
#include "protocols/imap_command.h"
#include "protocols/imap_response_reader.h"
#include "protocols/imap_value.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quirn;

namespace {

// These builders keep the expected values below short. An atom holds text decoded from UTF-8,
// while a string holds raw bytes.
IMAPValue A(const char *t) { return IMAPValue::atom(QString::fromUtf8(t)); }
IMAPValue S(const QByteArray &b) { return IMAPValue::string(b); }
IMAPValue L(const QList<IMAPValue> &items) { return IMAPValue::list(items); }
const IMAPValue N = IMAPValue::none();

QByteArray fixture(const QString &name) {
  QFile f(quirn::test::sourceDir() + "/tests/fixtures/protocols/" + name);
  // The function returns a value, so it cannot use ASSERT. A missing file marks the test as
  // failed, and the caller goes on with an empty array.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  return f.readAll();
}

// Frames a whole stream, feeding it in pieces of `step` bytes.
QList<QByteArray> frameAll(const QByteArray &stream, qsizetype step, QString *error = nullptr) {
  IMAPResponseReader r;
  QList<QByteArray> out;
  qsizetype pos = 0;
  QByteArray pending;
  while (pos < stream.size() || !pending.isEmpty()) {
    // A new piece is cut only when the last one is used up: feed() can stop in the middle of a
    // piece at the end of a response, and the rest belongs to the next one.
    if (pending.isEmpty()) {
      pending = stream.mid(pos, step);
      pos += pending.size();
    }
    const qsizetype took = r.feed(pending);
    pending.remove(0, took);
    // After an error the reader is not fed again. The caller gets the responses completed before
    // it.
    if (r.hasError()) {
      if (error) *error = r.error();
      return out;
    }
    if (r.isComplete()) out << r.take();
    // If the reader takes nothing, completes nothing and the stream has no more to give, another
    // round would change nothing, so this prevents an endless loop.
    if (took == 0 && !r.isComplete() && pos >= stream.size()) break;
  }
  return out;
}

} // namespace

TEST(IMAPValue, ParsesResponseLines) {
  // Broken input yields whatever could be read instead of an error: "{10}" followed by three bytes
  // gives those three. A section such as BODY[HEADER.FIELDS (FROM)] stays one atom in spite of its
  // space and parentheses. The literal of 12 bytes ends after its line feed, so the parenthesis
  // behind it closes the list. The byte FF is not valid UTF-8 and becomes U+FFFD.
  const struct {
    const char *name;
    QByteArray input;
    QList<IMAPValue> expected;
  } cases[] = {
      {"capability", "CAPABILITY IMAP4rev1 IDLE", {A("CAPABILITY"), A("IMAP4rev1"), A("IDLE")}},
      {"fetch with section and literal",
       QByteArray("3 FETCH (UID 7 BODY[HEADER.FIELDS (FROM)] {12}\r\nFrom: a@b.c\n)"),
       {A("3"), A("FETCH"), L({A("UID"), A("7"), A("BODY[HEADER.FIELDS (FROM)]"), S("From: a@b.c\n")})}},
      {"escapes in quoted strings", R"("a\"b\\c")", {S("a\"b\\c")}},
      {"NIL in any case, Nil2 is an atom", "nil NIL Nil2", {N, N, A("Nil2")}},
      {"non-synchronising literal", "{5+}\r\nhello rest", {S("hello"), A("rest")}},
      {"literal cut at end of input", "{10}\r\nabc", {S("abc")}},
      {"unclosed quote runs to the end", "\"abc def", {S("abc def")}},
      {"unclosed list ends at the end", "(a (b c", {L({A("a"), L({A("b"), A("c")})})}},
      {"stray closers are skipped", ") ) x", {A("x")}},
      {"empty list and string", "() \"\"", {L({}), S("")}},
      {"list name with NIL delimiter", R"(LIST (\Noselect) NIL "")", {A("LIST"), L({A("\\Noselect")}), N, S("")}},
      {"tabs belong to atoms", "a\tb c", {A("a\tb"), A("c")}},
      {"8-bit atom decodes with replacement", "caf\xc3\xa9 \xff", {A("café"), A("\uFFFD")}},
      {"literal with bare LF", "{3}\nabc", {S("abc")}},
      {"trailing backslash kept", "\"ab\\", {S("ab\\")}},
      {"response code atom", "OK [UIDVALIDITY 17] x", {A("OK"), A("[UIDVALIDITY 17]"), A("x")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IMAPValue::parseLine(c.input), c.expected);
  }
}

TEST(IMAPValue, DescribesValuesForLogs) {
  EXPECT_EQ(L({A("UID"), S("x"), N}).description(), "(UID \"x\" NIL)");
  // Of these 100 bytes the description shows the first 60 between quotes, with no sign that it was
  // cut, which keeps message bodies from filling the log.
  const QByteArray hundred(100, 'b');
  EXPECT_EQ(S(hundred).description(), '"' + QString(60, 'b') + '"');
}

TEST(IMAPValue, ReadsOverHostileNesting) {
  const QByteArray deep = fixture("deeply-nested-lists.txt");
  // Drops the two bytes of the "* " mark, so the message number is value 0 and FETCH is value 1.
  // The point is that parsing returns at all, since one level of recursion for each bracket could
  // exhaust the stack.
  const auto values = IMAPValue::parseLine(QByteArrayView(deep).sliced(2));
  ASSERT_GE(values.size(), 3);
  EXPECT_EQ(values[1], A("FETCH"));
}

TEST(IMAPValue, FindsLiteralAnnouncementsAndParsesIntegers) {
  // The announcement has to be the very end of the line, so "{12} " with a space after it is none.
  // "{5+}" is the form that needs no go-ahead from the server. Twenty nines do not fit 64 bits and
  // give no size instead of a wrapped one.
  const struct {
    const char *bytes;
    std::optional<qint64> size;
  } literals[] = {{"BODY[] {12}", 12}, {"{0}", 0}, {"x {5+}", 5}, {"{}", std::nullopt}, {"{+}", std::nullopt},
                  {"{1a}", std::nullopt}, {"12}", std::nullopt}, {"{12} ", std::nullopt}, {"", std::nullopt},
                  {"{99999999999999999999}", std::nullopt}, {"{-5}", std::nullopt}};
  for (const auto &c : literals) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(imapLiteralSize(QByteArray(c.bytes)), c.size);
  }
  // Both ends of the 64-bit range are accepted, and one above the maximum is refused instead of
  // wrapping round. The whole text must be a number, so a trailing space or "0x1" fails.
  const struct {
    const char *text;
    std::optional<qint64> value;
  } ints[] = {{"0", 0},  {"+7", 7}, {"-12", -12}, {"9223372036854775807", INT64_MAX},
              {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt},
              {"", std::nullopt}, {"+", std::nullopt}, {"1 ", std::nullopt}, {"0x1", std::nullopt}};
  for (const auto &c : ints) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseInt64(QByteArrayView(c.text)), c.value);
  }
}

TEST(IMAPResponseReader, FramesARecordedDovecotStreamHoweverItIsSplit) {
  const QByteArray stream = fixture("dovecot-session.txt");
  // Feeding the stream in one piece gives the reference that the splits below are compared with.
  // The minimum count keeps an empty or truncated recording from passing as equal.
  const auto whole = frameAll(stream, stream.size());
  ASSERT_GT(whole.size(), 40);
  // The body fetch is one response: the line, CR LF, the literal, ")".
  bool sawBody = false;
  for (const auto &r : whole)
    if (r.startsWith("* 2 FETCH (UID 2 BODY[] {274}\r\n")) {
      sawBody = true;
      // The body itself ends in a line that reads like an untagged EXISTS response. It must stay
      // inside the literal, with the closing parenthesis after it.
      EXPECT_TRUE(r.endsWith("* 3 EXISTS\r\n)"));
      const auto v = IMAPValue::parseLine(QByteArrayView(r).sliced(2));
      ASSERT_EQ(v.size(), 3);
      // The list holds UID, 2, BODY[] and the literal, so the body is item 3.
      EXPECT_EQ(v[2].items()[3].bytes().size(), 274);
    }
  EXPECT_TRUE(sawBody);
  // One byte at a time puts a boundary at each possible place, including between CR and LF and
  // inside the digits of a literal size.
  EXPECT_EQ(frameAll(stream, 1), whole);
  for (qsizetype step : {2, 3, 7, 64, 1000}) EXPECT_EQ(frameAll(stream, step), whole) << step;
  // Two pieces, split at every position.
  for (qsizetype cut = 1; cut < stream.size(); cut += 3) {
    // A new reader for each cut keeps state from one split out of the next. The cuts fall at 1, 4,
    // 7 and so on.
    IMAPResponseReader r;
    QList<QByteArray> got;
    for (QByteArray piece : {stream.left(cut), stream.mid(cut)}) {
      while (!piece.isEmpty()) {
        // feed() may take only part of the piece, up to the end of a response. The rest is offered
        // again once that response has been taken out.
        piece.remove(0, r.feed(piece));
        if (r.isComplete()) got << r.take();
      }
    }
    ASSERT_EQ(got, whole) << "cut at " << cut;
  }
}

TEST(IMAPResponseReader, KeepsLargeLiteralsApartWithoutChangingWhatIsRead) {
  // Literals kept apart are taken over by their values, not copied; the
  // bytes and the values of every response stay exactly what they were.
  const QByteArray stream = fixture("dovecot-session.txt");
  const auto whole = frameAll(stream, stream.size());
  // The recorded body has 274 bytes, so these values test both sides of the limit: at 274 it is
  // still kept apart, at 275 it stays in the text. The check on sawApart at the end relies on
  // this.
  for (qint64 apartFrom : {1, 100, 274, 275}) {
    for (qsizetype step : {1, 7, 4096}) {
      SCOPED_TRACE(testing::Message() << "apart from " << apartFrom << ", step " << step);
      IMAPResponseReader r;
      r.literalApartBytes = apartFrom;
      QList<IMAPResponseReader::Parts> got;
      for (qsizetype pos = 0; pos < stream.size();) {
        const QByteArray piece = stream.mid(pos, step);
        qsizetype used = 0;
        while (used < piece.size()) {
          // Feeds only the unread rest of the piece, because a single piece of 4096 bytes can hold
          // several responses.
          used += r.feed(QByteArrayView(piece).sliced(used));
          if (r.isComplete()) got << r.takeParts();
        }
        pos += piece.size();
      }
      ASSERT_EQ(got.size(), whole.size());
      bool sawApart = false;
      for (qsizetype i = 0; i < got.size(); ++i) {
        // A copy, because join() below consumes got[i] while the literals and their positions are
        // still needed for parsing.
        IMAPResponseReader::Parts parts = got[i];
        sawApart = sawApart || !parts.literals.isEmpty();
        QList<const char *> kept;
        // Notes where each literal's bytes lie in memory before the list is moved into the parser.
        // Finding the same address in the parsed value proves that the buffer was taken over and
        // not copied.
        for (const auto &l : parts.literals) kept << l.constData();
        EXPECT_EQ(IMAPResponseReader::join(std::move(got[i])), whole[i]);
        if (!whole[i].startsWith("* ")) continue;
        QList<qsizetype> at = parts.at;
        // The positions count from the start of the text, but the parser gets the text without its
        // first two bytes, so a literal at 30 has to be announced at 28.
        for (auto &a : at) a -= 2;
        const auto values = IMAPValue::parseLine(QByteArrayView(parts.text).sliced(2), std::move(parts.literals), at);
        EXPECT_EQ(values, IMAPValue::parseLine(QByteArrayView(whole[i]).sliced(2)));
        if (!kept.isEmpty() && whole[i].startsWith("* 2 FETCH (UID 2 BODY[] {274}")) {
          ASSERT_EQ(values.size(), 3);
          EXPECT_EQ(values[2].items()[3].bytes().constData(), kept.first());
        }
      }
      EXPECT_EQ(sawApart, apartFrom <= 274);
    }
  }
}

TEST(IMAPResponseReader, RefusesOversizedInputWithoutAllocatingIt) {
  // The first two inputs must be refused on the announced size alone. The third is 2 MiB with no
  // line end, so the reader has to give up at its limit and not wait for a CR LF that never comes.
  const struct {
    const char *name;
    QByteArray input;
  } cases[] = {
      {"literal size beyond 64 bits", fixture("literal-size-overflow.txt")},
      {"literal over 100 MB", fixture("literal-over-100mb.txt")},
      {"line over 1 MB", QByteArray("* OK ") + QByteArray(2 << 20, 'x')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    const auto got = frameAll(c.input, 4096, &error);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(error.isEmpty());
  }
  // At the cap itself a line is fine.
  IMAPResponseReader r;
  // Ten digits with a limit of 10 are accepted, so the CR LF after them does not count towards the
  // line length.
  r.maxLineBytes = 10;
  r.feed("0123456789\r\n");
  EXPECT_TRUE(r.isComplete());
}

TEST(IMAPCommand, WritesValuesSoTheyCannotChangeTheCommand) {
  // Line breaks, NUL and 8-bit bytes cannot stand in a quoted string, so such values go as a
  // literal in three pieces: the announcement, the raw bytes and the rest of the command, which is
  // empty here. The size counts bytes: "Grüße" has five letters but needs 7. The NUL value is
  // built with an explicit length because a C string would end at the zero byte.
  const struct {
    const char *name;
    QByteArray value;
    QList<IMAPCommand::Piece> pieces;
  } cases[] = {
      {"plain", "INBOX", {{"SELECT \"INBOX\"", false}}},
      {"empty", "", {{"SELECT \"\"", false}}},
      {"NIL stays a string", "NIL", {{"SELECT \"NIL\"", false}}},
      {"quote and backslash escaped", "a\"b\\c", {{"SELECT \"a\\\"b\\\\c\"", false}}},
      {"CR LF goes as a literal", "x\r\nM9 LOGOUT", {{"SELECT {12}\r\n", false}, {"x\r\nM9 LOGOUT", true}, {"", false}}},
      {"bare LF", "a\nb", {{"SELECT {3}\r\n", false}, {"a\nb", true}, {"", false}}},
      {"NUL", QByteArray("a\0b", 3), {{"SELECT {3}\r\n", false}, {QByteArray("a\0b", 3), true}, {"", false}}},
      {"8-bit", "Grüße", {{"SELECT {7}\r\n", false}, {"Grüße", true}, {"", false}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const IMAPCommand cmd = IMAPCommand("SELECT").arg(QByteArrayView(c.value));
    ASSERT_EQ(cmd.pieces().size(), c.pieces.size());
    for (qsizetype i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(cmd.pieces()[i].bytes, c.pieces[i].bytes);
      EXPECT_EQ(cmd.pieces()[i].isLiteral, c.pieces[i].isLiteral);
    }
  }
  // raw() writes its text unquoted, which a UID set needs, while argList() quotes and escapes each
  // item inside the parentheses.
  const IMAPCommand labels = IMAPCommand("UID STORE").raw("1:2").argList("+X-GM-LABELS.SILENT ", {"Work", "Say \"hi\""});
  EXPECT_EQ(labels.pieces().first().bytes, R"(UID STORE 1:2 +X-GM-LABELS.SILENT ("Work" "Say \"hi\""))");
  // The log text shows a literal only as its length, {6} for "secret", so a password passed this
  // way does not appear in the log.
  EXPECT_EQ(IMAPCommand("LOGIN").arg(QString("u")).literal(QByteArray("secret")).logText(), "LOGIN \"u\" {6}");
}

TEST(IMAPMailboxes, BuildsUidSetsAndDecodesNames) {
  // The numbers are sorted first, then neighbours are joined: 5, 1, 2, 3, 9, 10 becomes 1:3, 5 and
  // 9:10. Duplicates stay, as in "3,3:4". The last case ends at the largest 64-bit number, where
  // computing "previous plus one" once more would overflow.
  const struct {
    QList<qint64> uids;
    const char *set;
  } sets[] = {{{5, 1, 2, 3, 9, 10}, "1:3,5,9:10"}, {{7}, "7"}, {{}, ""}, {{3, 3, 4}, "3,3:4"},
              {{INT64_MAX - 1, INT64_MAX}, "9223372036854775806:9223372036854775807"}};
  for (const auto &c : sets) EXPECT_EQ(IMAPClient::uidSetString(c.uids), c.set);

  // Anything that does not decode is kept as it came: no closing "-", too few bits for a 16-bit
  // unit as in "&A-", or half a surrogate pair as in "&2D0-". With both halves, D83D and DE00,
  // "&2D3eAA-" gives the single character U+1F600. The comma takes the place of "/" in this base64
  // alphabet.
  const struct {
    const char *in, *out;
  } names[] = {{"INBOX", "INBOX"},           {"Entw&APw-rfe", "Entwürfe"}, {"A&-B", "A&B"},
               {"Bad&Zm9v", "Bad&Zm9v"},     {"&ZeVnLIqe-", "日本語"},      {"&Jjo-!", "☺!"},
               {"x&AGE-y", "xay"},           {"&,,,-", "\uFFFF"},           {"&A-", "&A-"},
               {"&2D3eAA-", "\U0001F600"}, {"&2D0-", "&2D0-"},     {"&2D3eAQ-", "\U0001F601"},   {"a&-&-b", "a&&b"}};
  for (const auto &c : names) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(IMAPClient::decodeMailboxName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
  }
}

TEST(IMAPChanges, ExpandsSetsAndReadsCopyUid) {
  // A reversed range counts as the same range, and entries that are not numbers are skipped. A
  // huge range gives nothing, so a short reply cannot demand billions of entries. For the widest
  // one even the count does not fit 64 bits, so it must be judged without overflow.
  const struct {
    const char *set;
    QList<qint64> uids;
  } sets[] = {{"1:3,5", {1, 2, 3, 5}}, {"7:5", {5, 6, 7}}, {"*", {}}, {"4,x,6", {4, 6}}, {",,2,", {2}},
              {"1:4000000000", {}}, {"-9223372036854775808:9223372036854775807", {}}, {"-2:1", {-2, -1, 0, 1}}};
  for (const auto &c : sets) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(IMAPClient::expandUIDSet(c.set), c.uids);
  }
  using Map = QMap<qint64, qint64>;
  // After the validity number come the source set and the target set, paired by position: 1 to 10,
  // 2 to 11, 3 to 12.
  EXPECT_EQ(IMAPClient::parseCopyUID("[COPYUID 38505 1:3 10:12] Done", {}), (Map{{1, 10}, {2, 11}, {3, 12}}));
  // Three sources and two targets cannot be paired reliably, so the result is empty rather than a
  // partial map.
  EXPECT_EQ(IMAPClient::parseCopyUID("[COPYUID 38505 1:3 10:11] Done", {}), Map{});
  // The code's name may be in lower case, and for a repeated source UID the first pair wins: 4
  // goes to 8, not 9.
  EXPECT_EQ(IMAPClient::parseCopyUID("[copyuid 1 4,4 8,9]", {}), (Map{{4, 8}}));
  // RFC 6851: UID MOVE reports it in an untagged OK.
  const QList<QList<IMAPValue>> untagged = {{A("OK"), A("[COPYUID 99 5,7 1:2]"), A("Moved")},
                                            {A("2"), A("EXPUNGE")}};
  // The tagged text has no COPYUID here, so it is looked for in the untagged responses, and the
  // EXPUNGE among them is passed over.
  EXPECT_EQ(IMAPClient::parseCopyUID("Move completed", untagged), (Map{{5, 1}, {7, 2}}));
}

TEST(IMAPFetch, TurnsFetchResponsesIntoRecords) {
  const QByteArray header = "Subject: x\r\n\r\n";
  const QList<QList<IMAPValue>> untagged = {
      {A("1"), A("FETCH"),
       L({A("UID"), A("42"), A("FLAGS"), L({A("\\Seen"), A("$Work")}), A("INTERNALDATE"),
          S(" 7-Jul-1996 02:44:25 -0700"), A("RFC822.SIZE"), A("1234"), A("X-GM-LABELS"), L({S("\\Inbox"), A("Team")}),
          A("X-GM-THRID"), A("1278455344230334865"), A("BODYSTRUCTURE"), L({S("text"), S("plain")}),
          A("BODY[HEADER.FIELDS (SUBJECT)]"), S(header)})},
      {A("2"), A("FETCH"), L({A("FLAGS"), L({A("\\Deleted")})})},  // no UID: an unsolicited update
      {A("3"), A("fetch"), L({A("uid"), A("43"), A("BODY[]"), N, A("INTERNALDATE"), S("31-Foo-2026 10:00:00 +0000"),
                              A("RFC822.SIZE"), A("big"), A("LONE")})},
      {A("4"), A("EXISTS")},
  };
  const auto got = IMAPClient::parseFetched(untagged);
  // Four responses give two records: the one without a UID cannot be assigned to a message, and
  // EXISTS is not a fetch.
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].uid, 42);
  EXPECT_EQ(got[0].flags, (QStringList{"\\Seen", "$Work"}));
  ASSERT_TRUE(got[0].internalDate);
  // 02:44:25 at seven hours behind UTC is 09:44:25 UTC. The space before the 7 pads the day to two
  // characters.
  EXPECT_EQ(*got[0].internalDate, QDateTime(QDate(1996, 7, 7), QTime(9, 44, 25), Qt::UTC));
  EXPECT_EQ(got[0].size, 1234);
  EXPECT_EQ(got[0].gmailLabels, (QStringList{"\\Inbox", "Team"}));
  EXPECT_EQ(got[0].gmailThreadID, QString("1278455344230334865"));
  // The structure is rebuilt as text with its strings in capitals, so "text" and "plain" come out
  // in the same form whatever case the server used.
  EXPECT_EQ(got[0].structure, "(\"TEXT\" \"PLAIN\")");
  EXPECT_EQ(got[0].header, header);
  EXPECT_FALSE(got[0].body);
  EXPECT_EQ(got[1].uid, 43);
  // A NIL body means no body, not an empty one. The same response shows that an unreadable value
  // costs only its own field: the month "Foo" leaves no date, the size "big" becomes 0, and the
  // name LONE with no value after it does no harm.
  EXPECT_FALSE(got[1].body);
  EXPECT_FALSE(got[1].internalDate);
  EXPECT_EQ(got[1].size, 0);

  // The day may have one digit, with or without the padding space, but the hour needs two. A date
  // without its zone is refused, since it would not name a definite moment.
  const struct {
    const char *text;
    bool valid;
  } dates[] = {{"17-Jul-1996 02:44:25 -0700", true}, {" 7-Jul-1996 02:44:25 +0000", true},
               {"7-jul-1996 02:44:25 +0000", true},  {"32-Jul-1996 02:44:25 +0000", false},
               {"17-Jul-1996 2:44:25 -0700", false}, {"17-Jul-1996 02:44:25", false}, {"", false}};
  for (const auto &d : dates) EXPECT_EQ(IMAPClient::parseInternalDate(d.text).has_value(), d.valid) << d.text;
}

TEST(IMAPSession, ExplainsRefusedSignIns) {
  const auto text = [](IMAPAccount::Auth auth, const char *user, const char *provider, const char *host,
                       const char *server) {
    IMAPAccount a;
    a.auth = auth;
    a.username = user;
    a.provider = provider;
    a.host = host;
    // The client is never connected: both texts depend only on the account and on the server's
    // reply passed in.
    IMAPClient c(a);
    return auth == IMAPAccount::Auth::password ? c.passwordErrorText(server) : c.signInErrorText(server);
  };
  using Auth = IMAPAccount::Auth;
  const struct {
    QString got;
    const char *expected;
  } cases[] = {
      {text(Auth::oauthMicrosoft, "ann@Gmail.com", "outlook", "outlook.office365.com", "x"),
       "Microsoft signed you in, but ann@Gmail.com has no Outlook mailbox — it’s a gmail.com address used as a "
       "Microsoft login. Add it with Gmail instead, or sign in with your @outlook.com or @hotmail.com address."},
      {text(Auth::oauthMicrosoft, "ann@yahoo.com", "outlook", "h", "x"),
       "Microsoft signed you in, but ann@yahoo.com has no Outlook mailbox — it’s a yahoo.com address used as a "
       "Microsoft login. Add it with its own provider instead, or sign in with your @outlook.com or @hotmail.com "
       "address."},
      {text(Auth::oauthMicrosoft, "ann@contoso.com", "outlook", "h", "AUTHENTICATE failed."),
       "Outlook didn’t accept the sign-in for ann@contoso.com. Make sure this address has an Outlook mailbox, then "
       "choose Sign In Again. (AUTHENTICATE failed.)"},
      {text(Auth::oauthGoogle, "ann@gmail.com", "gmail", "imap.gmail.com", "Invalid credentials"),
       "Google didn’t accept the sign-in for ann@gmail.com. Choose Sign In Again. (Invalid credentials)"},
      {text(Auth::password, "ann", "icloud", "imap.mail.me.com", "Authentication failed"),
       "iCloud refused the password. Use an app-specific password from your iCloud account settings."},
      {text(Auth::password, "ann", "other", "mail.example.com", "[ALERT] Application-specific password required"),
       "Gmail refused the password. Use an app password (https://myaccount.google.com/apppasswords), not your "
       "normal Google password."},
      {text(Auth::password, "ann", "other", "imap.gmail.com", "x"),
       "Gmail refused the password. Use an app password (https://myaccount.google.com/apppasswords), not your "
       "normal Google password."},
      {text(Auth::password, "ann", "aol", "h", "x"),
       "AOL refused the password. Use an app-specific password from your AOL account settings."},
      {text(Auth::password, "ann", "fastmail", "h", "[AUTHENTICATIONFAILED] Authentication failed."),
       "The server refused the user name or password. ([AUTHENTICATIONFAILED] Authentication failed.)"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}
