// The Ask views' texts and timings.
#include "ui/ask/ask_texts.h"
#include "ui/theme/view_helpers.h"

#include <gtest/gtest.h>

using namespace quirn;

// The rows fit one second plus 1/120 of a second per character, held at 4000 ms: 60 characters
// give 1000 + 500 = 1500, 240 give 3000, and 600 would give 6000 but stop at 4000. Length counts
// characters as read, not code units: sixty accented letters are 120 units, which would give 2000
// instead of 1500.
TEST(AskTexts, TalkingTime) {
  struct Row {
    const char *name;
    QString answer;
    int ms;
  } rows[] = {
      {"60 characters", QString(60, 'a'), 1500},
      {"240 characters", QString(240, 'a'), 3000},
      {"600 characters", QString(600, 'a'), 4000},
      {"1,000 characters", QString(1000, 'a'), 4000},
      {"empty", QString(), 1000},
      // A thumbs-up with a skin tone is four code units, one character.
      {"an emoji counts once", QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD") + QString(59, 'a'), 1500},
      {"a combining accent counts once", QString("e\u0301").repeated(60), 1500},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(talkingMs(r.answer), r.ms);
  }
}

// The table is written by hand, so a provider added later is checked only once it has a row here.
TEST(AskTexts, CaptionForEveryProvider) {
  struct Row {
    AIProvider provider;
    const char *caption;
  } rows[] = {
      {AIProvider::apple, "Quirn (on this computer, private)"},
      {AIProvider::claudePlan, "Claude — my Pro or Max plan"},
      {AIProvider::chatgptPlan, "ChatGPT — my Plus or Pro plan"},
      {AIProvider::openai, "ChatGPT — API key"},
      {AIProvider::anthropic, "Claude — API key"},
      {AIProvider::gemini, "Gemini — API key"},
      {AIProvider::ollama, "Ollama (on this computer)"},
      {AIProvider::lmstudio, "LM Studio (on this computer)"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.caption);
    // Several captions hold an em dash, so the literal is decoded as UTF-8 before the comparison.
    EXPECT_EQ(providerCaption(r.provider), QString::fromUtf8(r.caption));
  }
}

// The host decides the wording, not the provider alone: Ollama on a 127.x.x.x address keeps the
// promise, the same Ollama on another host names that host instead. Providers used with an API key
// name the caption and the key.
TEST(AskTexts, FooterClaimsPrivacyOnlyForThisMachine) {
  const QString stored = "Answers come from mail stored on this computer";
  struct Row {
    const char *name;
    AIProvider provider;
    // The address as a user may have typed it: blanks around it are dropped, and the footer shows
    // the host without scheme or port.
    QString base;
    QString footer;
  } rows[] = {
      {"on-device model", AIProvider::apple, "", stored + " and never leave it."},
      {"ollama at 127.0.0.1", AIProvider::ollama, "http://127.0.0.1:11434", stored + " and never leave it."},
      {"ollama at 127.1.2.3", AIProvider::ollama, "http://127.1.2.3:11434", stored + " and never leave it."},
      {"lm studio at localhost", AIProvider::lmstudio, "http://localhost:1234", stored + " and never leave it."},
      {"lm studio at ::1", AIProvider::lmstudio, "http://[::1]:1234", stored + " and never leave it."},
      {"ollama at another host", AIProvider::ollama, "http://gpu-box.lan:11434", stored + ", sent to gpu-box.lan."},
      {"ollama at a LAN address", AIProvider::ollama, " http://192.168.1.20:11434 ", stored + ", sent to 192.168.1.20."},
      {"anthropic", AIProvider::anthropic, "", stored + ", sent to Claude — API key with your key."},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(askFooterText(r.provider, r.base), r.footer);
  }
}

TEST(AskTexts, SourceRowNamesTheSender) {
  MailMessage m;
  m.id = "m-1";
  m.from = Address{std::nullopt, "bob@example.com"};
  m.date = QDateTime::currentDateTimeUtc();
  QVariantMap row = sourceRow(m, 2);
  EXPECT_EQ(row["subject"].toString(), "(No subject)");
  EXPECT_EQ(row["sender"].toString(), "bob@example.com");
  EXPECT_EQ(row["number"].toInt(), 2);
  // A name that is present but empty must fall back to the address just as a missing one does.
  m.from.name = QString("");
  EXPECT_EQ(sourceRow(m, 1)["sender"].toString(), "bob@example.com");
  m.from.name = QString("Bob Stone");
  // Markup in a subject passes through unchanged, so the view has to show it as plain text.
  m.subject = "<b>Hi</b>";
  row = sourceRow(m, 1);
  EXPECT_EQ(row["sender"].toString(), "Bob Stone");
  EXPECT_EQ(row["subject"].toString(), "<b>Hi</b>");
  EXPECT_EQ(row["messageID"].toString(), "m-1");
}

TEST(AskTexts, EverySymbolOfTheViewsHasAGlyph) {
  // An unknown symbol draws nothing: the send and New chat buttons would be
  // blank circles and squares.
  for (const char *symbol : {"arrow.up", "arrow.up.right", "square.and.pencil", "exclamationmark.triangle"}) {
    SCOPED_TRACE(symbol);
    // A symbol the views start to use has to be added to this list by hand to be covered.
    EXPECT_FALSE(symbolGlyph(QString::fromLatin1(symbol)).isEmpty());
  }
}
