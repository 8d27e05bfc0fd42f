// The compose window over its model, loaded from its QML module: where it
// opens, its title, the registry, the close check (a draft is never lost
// without asking) and the toolbar's Discard.
#include "engine/mail_engine.h"
#include "ui/compose/compose_model.h"
#include "ui/compose/compose_windows.h"
#include "settings/prefs.h"
#include "ui/theme/theme_bridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QUuid>
#include <QDropEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace quirn;

namespace {

// Upper bound in milliseconds for the waits below. A wait ends as soon as its condition holds, so
// the full minute is spent only when a test is about to fail.
constexpr int kWait = 60000;

// Each call makes new alias ids, so two accounts built here differ in them; the tests compare
// addresses and labels instead.
Account account() {
  Account a;
  a.id = "acct-1";
  a.email = "ann@example.com";
  a.aliases = {Alias{QUuid::createUuid(), "Ann Desk", "desk@example.com", std::nullopt},
               Alias{QUuid::createUuid(), "Ann Home", "home@example.com", std::nullopt}};
  a.signatureHTML = "<p>-- Ann</p>";
  return a;
}

// No engine: a send or a draft cannot start, which the window must say.
ComposeContext context() {
  ComposeContext c;
  // Any id but "acct-1" has no account, so a draft must name that id to get the signature and the
  // aliases.
  c.account = [](const QString &id) { return id == "acct-1" ? std::optional<Account>(account()) : std::nullopt; };
  c.accounts = [] { return QList<Account>{account()}; };
  return c;
}

// Searches the whole QObject tree below root and gives null when no object has the name. Items
// linked only through the visual item tree are not found this way.
QObject *child(QObject *root, const char *name) {
  return root->findChild<QObject *>(QString::fromLatin1(name));
}

// Emits the button's signal by name instead of sending a mouse event, so position and focus play
// no part. The result is false when the button is missing or has nothing called "clicked".
bool clickButton(QObject *root, const char *name) {
  QObject *button = child(root, name);
  return button && QMetaObject::invokeMethod(button, "clicked");
}

class ComposeWindowTest : public ::testing::Test {
protected:
  // The backend has to be chosen before the first Quick window sets up its scene graph, hence once
  // ahead of the suite's tests. Software rendering needs no GPU.
  static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

  void SetUp() override {
    // Has to come before a window is opened, since that is when the QML module is looked up in the
    // resources.
    qml_.addImportPath(QStringLiteral("qrc:/"));
    windows_ = std::make_unique<ComposeWindows>(qml_, context());
  }

  // Gives null when the window could not be made. ASSERT macros cannot be used in a function that
  // returns a value, so each caller asserts on the pointer itself.
  QQuickWindow *open(const ComposeDraft &draft) {
    QQuickWindow *w = windows_->open(draft);
    if (w) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(w, kWait));
    }
    return w;
  }
  static ComposeModel *modelOf(QQuickWindow *w) { return w->property("model").value<ComposeModel *>(); }
  // Writes into the model's document at position 0, in front of any signature already there,
  // without going through key events or the editor's focus.
  static void type(QQuickWindow *w, const QString &text) {
    QTextCursor cursor(modelOf(w)->textDocument());
    cursor.setPosition(0);
    cursor.insertText(text);
  }

  // Declared before windows_, so it is destroyed after it: the engine has to outlive the windows
  // made with it.
  QQmlEngine qml_;
  std::unique_ptr<ComposeWindows> windows_;
};

TEST(ComposeWindowPlacement, BesideTheMainWindowOnlyWhenItIsInFront) {
  QWindow main;
  main.setObjectName("main");
  main.setGeometry(100, 80, 1000, 700);
  QWindow mainTool;
  mainTool.setObjectName("main-panel");
  mainTool.setFlags(Qt::Tool);
  QWindow thread;
  thread.setObjectName("thread");
  // The window is never shown, so it has no frame margins and the centre is that of the geometry
  // itself: (100+1099)/2 = 599 and (80+779)/2 = 429. With no compose window open the expected
  // corner is therefore (219, 89), and each one already open moves it 24 pixels right and down.
  const QPoint mid = main.frameGeometry().center();
  const struct {
    const char *name;
    const QWindow *focus;
    int open;
    std::optional<QPoint> at;
  } cases[] = {
      {"main, none open", &main, 0, QPoint(mid.x() - 380, mid.y() - 340)},
      {"main, one open", &main, 1, QPoint(mid.x() - 356, mid.y() - 316)},
      {"main, two open", &main, 2, QPoint(mid.x() - 332, mid.y() - 292)},
      {"a tool window named main", &mainTool, 0, std::nullopt},
      {"a conversation window", &thread, 0, std::nullopt},
      {"no window in front", nullptr, 0, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Needs neither a shown window nor a registry: the window in front and the number open are
    // passed in, and nullopt means no position is given.
    EXPECT_EQ(ComposeWindows::besideMain(c.focus, c.open), c.at);
  }
}

TEST_F(ComposeWindowTest, TitleFollowsTheSubjectAndTheRegistryCountsOpenWindows) {
  ComposeDraft spaces;
  spaces.accountID = "acct-1";
  // Three spaces are kept as the title unchanged; only an empty subject falls back to "New
  // Message".
  spaces.subject = "   ";
  QQuickWindow *a = open(spaces);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->title(), "   ");
  EXPECT_EQ(a->width(), 760);
  EXPECT_EQ(a->height(), 640);
  EXPECT_EQ(a->objectName(), "compose");

  QQuickWindow *b = open(ComposeDraft{});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->title(), "New Message");
  EXPECT_EQ(windows_->count(), 2);
  modelOf(b)->setSubject("Lunch on Friday");
  EXPECT_EQ(b->title(), "Lunch on Friday");
  modelOf(b)->setSubject("");
  EXPECT_EQ(b->title(), "New Message");

  // No quote without quoted HTML; a reply's is "Quoted text", plain.
  EXPECT_FALSE(child(b, "quotedSection")->property("visible").toBool());
  ComposeDraft reply;
  reply.quotedText = "only text";
  QQuickWindow *r = open(reply);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(child(r, "quotedSection")->property("visible").toBool());
  ComposeDraft forward;
  forward.isForward = true;
  forward.quotedHTML = "<p>Earlier <b>words</b></p><img src=\"http://127.0.0.1:9/x\">";
  QQuickWindow *f = open(forward);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(child(f, "quotedSection")->property("visible").toBool());
  EXPECT_EQ(child(f, "quoteToggle")->property("text").toString(), "▸ Forwarded message");
  // The preview is plain text: the bold tags are dropped, their word is kept, and the image leaves
  // nothing behind.
  EXPECT_EQ(child(f, "quotePreview")->property("text").toString(), "Earlier words");
  for (QQuickWindow *extra : {r, f}) extra->close();
  // Leaving the registry is waited for, not expected at once after close(). From here on r and f
  // must not be used.
  ASSERT_TRUE(QTest::qWaitFor([&] { return windows_->count() == 2; }, kWait));

  // Nothing typed: both close without a question and leave the registry.
  b->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return windows_->count() == 1; }, kWait));
  a->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return windows_->count() == 0; }, kWait));
}

TEST_F(ComposeWindowTest, FromMenuListsAccountsThenAliasesAndChoosingKeepsTheBody) {
  ComposeDraft d;
  d.accountID = "acct-1";
  QQuickWindow *w = open(d);
  ASSERT_NE(w, nullptr);
  ComposeModel *m = modelOf(w);
  QObject *from = child(w, "composeFrom");
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(from->property("displayText").toString(), "ann@example.com");
  // One entry for the account's own address plus one for each of its two aliases.
  EXPECT_EQ(from->property("count").toInt(), 3);
  const QVariantList choices = m->fromChoices();
  ASSERT_EQ(choices.size(), 3);
  EXPECT_EQ(choices[0].toMap()["label"].toString(), "ann@example.com");
  EXPECT_EQ(choices[1].toMap()["label"].toString(), "Ann Desk <desk@example.com>");
  EXPECT_EQ(choices[2].toMap()["label"].toString(), "Ann Home <home@example.com>");
  // The editor starts with the account's signature.
  EXPECT_EQ(m->textDocument()->toPlainText().trimmed(), "-- Ann");
  type(w, "Hello");
  // Taken after typing, so it holds both "Hello" and the signature; a sender change that rewrote
  // either would show in the comparison below.
  const QString before = m->textDocument()->toPlainText();
  // The third entry, as the menu's choice gives it.
  ASSERT_TRUE(QMetaObject::invokeMethod(from, "activated", Q_ARG(int, 2)));
  EXPECT_EQ(from->property("displayText").toString(), "home@example.com");
  EXPECT_EQ(m->draft().fromEmail, "home@example.com");
  // An alias belongs to its account, so choosing one changes the sending address and leaves the
  // account as it was.
  EXPECT_EQ(m->draft().accountID, "acct-1");
  EXPECT_EQ(m->textDocument()->toPlainText(), before);
  // Lets the window close without the question that the typed text would otherwise raise.
  m->markSent();
  w->close();
}

// The close check, one row per way of ending the question.
TEST_F(ComposeWindowTest, ClosingAsksOnlyWhenSomethingWouldBeLost) {
  enum class Answer { none, cancel, discard, saveDraft };
  const struct {
    const char *name;
    const char *body;
    bool attachment;
    Answer answer;
    // Whether the question appears and whether the window goes are separate outcomes: a cancelled
    // close asks and yet stays open.
    bool asks;
    bool closes;
  } cases[] = {
      {"recipients and subject alone", "", false, Answer::none, false, true},
      {"a body, cancelled", "Words worth keeping", false, Answer::cancel, true, false},
      {"a body, discarded", "Words worth keeping", false, Answer::discard, true, true},
      // Without an engine the draft cannot be saved: the window stays, says why.
      {"a body, saved with no engine", "Words worth keeping", false, Answer::saveDraft, true, false},
      {"only the signature and an attachment", "", true, Answer::cancel, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ComposeDraft d;
    d.accountID = "acct-1";
    d.to = {Address{std::nullopt, "bob@example.org"}};
    d.subject = "Plans";
    if (c.attachment) d.attachments = {Attachment{1, "a.txt", "text/plain", 3, std::nullopt, false, "abc"}};
    QQuickWindow *w = open(d);
    ASSERT_NE(w, nullptr);
    // With an empty body nothing is typed, so the document holds the signature alone, which does
    // not count as something to lose.
    if (*c.body) type(w, c.body);
    const QString text = modelOf(w)->textDocument()->toPlainText();
    // A guarded pointer, because closing may destroy the window together with its dialog. It then
    // turns null and the check below reads as "did not ask" instead of touching a dead object.
    QPointer<QObject> question = child(w, "composeCloseQuestion");
    ASSERT_NE(question, nullptr);
    w->close();
    // A row that expects no question has no event to wait for, so the event loop simply runs for a
    // moment.
    QTest::qWait(50);
    // A window that closed at once took its dialog with it.
    EXPECT_EQ(question && question->property("visible").toBool(), c.asks);
    if (c.asks) {
      ASSERT_TRUE(w->isVisible());
      // Answer::none never gets here, since its row does not ask; the last branch is the save
      // button.
      const char *button = c.answer == Answer::cancel    ? "composeCancelClose"
                           : c.answer == Answer::discard ? "composeDiscardDraft"
                                                         : "composeSaveDraft";
      ASSERT_TRUE(clickButton(w, button));
    }
    if (c.closes) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return windows_->count() == 0; }, kWait));
      // The window has left the registry, so w must not be touched again in this row.
      continue;
    }
    // Staying open cannot be waited for either: events get time to run, then the window must still
    // be registered with its text and recipients intact.
    QTest::qWait(50);
    ASSERT_EQ(windows_->count(), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(modelOf(w)->textDocument()->toPlainText(), text);
    EXPECT_EQ(w->property("recipients").toString(), "bob@example.org");
    if (c.answer == Answer::saveDraft) {
      EXPECT_EQ(child(w, "composeError")->property("text").toString(), "Drafts can't be saved right now.");
    }
    // The rows share one registry, so each has to end with it empty or the counts of the next
    // would be off.
    modelOf(w)->markSent();
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows_->count() == 0; }, kWait));
  }
}

TEST_F(ComposeWindowTest, DiscardClosesWithoutAskingAndSendWithoutRecipientsSaysWhy) {
  QQuickWindow *w = open(ComposeDraft{});
  ASSERT_NE(w, nullptr);
  type(w, "Something");
  // No recipient: the model's reason shows, the window stays.
  ASSERT_TRUE(clickButton(w, "composeSend"));
  QTest::qWait(50);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(child(w, "composeError")->property("text").toString(), "Add at least one recipient.");
  // The body typed above would raise the question on an ordinary close. Here the registry empties
  // with no answer given, which shows that the button skips it.
  ASSERT_TRUE(clickButton(w, "composeDiscard"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return windows_->count() == 0; }, kWait));
}

}  // namespace

namespace {

// Files dragged onto the window and chosen: chips with sizes, a folder
// skipped, removal by the chip; a drag without files is not taken.
TEST_F(ComposeWindowTest, DroppedFilesBecomeAttachmentChips) {
  const QString dir = QDir::tempPath() + "/compose-drop-" + QUuid::createUuid().toString(QUuid::Id128);
  ASSERT_TRUE(QDir().mkpath(dir + "/folder"));
  for (const auto &[name, bytes] : {std::pair{"notes.txt", 1500}, std::pair{"picture.png", 20}}) {
    QFile f(dir + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is closed at the end of each pass, so its bytes are on disk before the drop reads
    // them.
    f.write(QByteArray(bytes, 'x'));
  }
  ComposeDraft d;
  d.accountID = "acct-1";
  QQuickWindow *w = open(d);
  ASSERT_NE(w, nullptr);
  ComposeModel *m = modelOf(w);
  QObject *highlight = child(w, "dropHighlight");
  ASSERT_NE(highlight, nullptr);
  // The centre of the 760 by 640 window.
  const QPoint middle(380, 320);

  QMimeData text;
  text.setText("just words");
  QDragEnterEvent words(middle, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &words);
  EXPECT_FALSE(highlight->property("visible").toBool());
  // Ends the text drag, so the file drag below starts as a new one.
  QDragLeaveEvent away;
  QCoreApplication::sendEvent(w, &away);

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(dir + "/notes.txt"), QUrl::fromLocalFile(dir + "/folder"),
                 QUrl::fromLocalFile(dir + "/picture.png")});
  QDragEnterEvent enter(middle, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so the highlight can be checked straight away.
  QCoreApplication::sendEvent(w, &enter);
  EXPECT_TRUE(highlight->property("visible").toBool());
  QDropEvent dropped(QPointF(middle), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &dropped);
  EXPECT_FALSE(highlight->property("visible").toBool());
  // Three URLs are dropped and two attachments come out, as the folder is left out. The count is
  // waited for because the files need not be read by the time the drop returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m->draft().attachments.size() == 2; }, kWait));
  EXPECT_EQ(m->draft().attachments[0].filename, "notes.txt");
  EXPECT_EQ(m->draft().attachments[0].index, 1);
  EXPECT_EQ(m->draft().attachments[1].filename, "picture.png");
  // Twenty bytes of "x" are no PNG data, so the type has to come from the file name.
  EXPECT_EQ(m->draft().attachments[1].mimeType, "image/png");
  EXPECT_FALSE(m->draft().attachments[1].inline_);
  // Gives the view time to create the chips for the new attachments.
  QTest::qWait(20);
  // Delegates hang in the item tree only.
  std::function<int(QQuickItem *)> chipsUnder = [&](QQuickItem *item) {
    // Counts the item itself when it is a visible chip, then adds what its children hold, down the
    // whole tree.
    int n = item->objectName() == "attachmentChip" && item->isVisible() ? 1 : 0;
    for (QQuickItem *c : item->childItems()) n += chipsUnder(c);
    return n;
  };
  EXPECT_EQ(chipsUnder(w->contentItem()), 2);
  const QVariantList shown = m->attachmentChips();
  // Formatted with the same locale as the run, so the test does not depend on the machine's
  // language; in English 1500 bytes read "1.5 kB".
  EXPECT_EQ(shown[0].toMap()["size"].toString(), QLocale().formattedDataSize(1500, 1, QLocale::DataSizeSIFormat));

  m->removeAttachment(0);
  ASSERT_EQ(m->draft().attachments.size(), 1);
  EXPECT_EQ(m->draft().attachments[0].filename, "picture.png");
  // The argument to removeAttachment is a position in the list, whereas index is a number the
  // attachment keeps: the picture moves to position 0 and is still 2.
  EXPECT_EQ(m->draft().attachments[0].index, 2);
  m->markSent();
  w->close();
  QDir(dir).removeRecursively();
}

}  // namespace

namespace {

// Chosen files that cannot be attached (a folder, a link to nothing) are
// named in the toast; the readable one beside them is attached.
TEST(ComposeAttachToast, UnreadableFilesAreNamedInTheToast) {
  const QString dir = QDir::tempPath() + "/compose-toast-" + QUuid::createUuid().toString(QUuid::Id128);
  ASSERT_TRUE(QDir().mkpath(dir + "/Photos"));
  {
    // The inner block closes the file, so its three bytes are written out before the model reads
    // them.
    QFile f(dir + "/notes.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
  }
  // The link is report.pdf and its target gone.pdf is never created, so the name exists in the
  // folder but cannot be opened.
  ASSERT_TRUE(QFile::link(dir + "/gone.pdf", dir + "/report.pdf"));
  MailEngine engine;
  ComposeContext c = context();
  c.engine = &engine;
  // Declared after the engine whose address it gets through the context, so it is destroyed first.
  ComposeModel model(ComposeDraft{}, c);
  const struct {
    const char *name;
    QStringList files;
    const char *toast;
    // A running total, because all rows use the same model: the first file makes 1, the second row
    // adds it again for 2, and the third adds nothing.
    int attached;
  } cases[] = {
      {"a readable file: no toast", {"notes.txt"}, "", 1},
      {"a folder", {"Photos", "notes.txt"}, "Couldn't read “Photos”", 2},
      {"a link to nothing and a folder", {"report.pdf", "Photos"}, "Couldn't read “report.pdf”, “Photos”", 2},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.name);
    // Clears the toast of the row before, which would otherwise satisfy the wait below too early.
    engine.setToast(std::nullopt);
    QList<QUrl> urls;
    for (const QString &f : row.files) urls << QUrl::fromLocalFile(dir + "/" + f);
    model.attachURLs(urls);
    // Already true on entry in the last row, where nothing is attached; there the wait for the
    // toast is the one that counts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.draft().attachments.size() == row.attached; }, kWait));
    if (*row.toast) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.toastText().isEmpty(); }, kWait));
    } else {
      // A toast that must not appear gives nothing to wait for, so it gets a fixed time in which
      // to show up wrongly.
      QTest::qWait(200);
    }
    // The names are listed in the order in which the files were chosen.
    EXPECT_EQ(engine.toastText(), QString::fromUtf8(row.toast));
  }
  QDir(dir).removeRecursively();
}

}  // namespace

namespace {

// WCAG's contrast ratio of two colours (1 to 21).
double contrast(const QColor &a, const QColor &b) {
  // Each channel is made linear before weighting. The weights add up to 1, so black gives 0 and
  // white 1; alpha is not taken into account.
  const auto luminance = [](const QColor &c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. White on black
  // gives 1.05 / 0.05 = 21, equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every control's text stands out from the window in both looks, and the
// link-style buttons are in the accent colour.
TEST_F(ComposeWindowTest, ControlsAreReadableInLightAndDark) {
  ThemeBridge &theme = ThemeBridge::shared();
  // The appearance is shared by the whole process, so the earlier value is kept and put back at
  // the end.
  const AppearanceMode was = Prefs::shared().appearance();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    // The theme has to follow the preference at once, since the canvas and accent colours below
    // are read from it.
    ASSERT_EQ(theme.darkAppearance(), dark);
    ComposeDraft d;
    d.accountID = "acct-1";
    QQuickWindow *w = open(d);
    ASSERT_NE(w, nullptr);
    const QColor canvas = theme.canvasColor();
    const auto contentColour = [&](const char *name) {
      QObject *control = child(w, name);
      // A missing control or content item yields an invalid colour, which the loop below reports
      // under the control's name instead of crashing here.
      if (!control) return QColor();
      auto *content = control->property("contentItem").value<QQuickItem *>();
      return content ? content->property("color").value<QColor>() : QColor();
    };
    const struct {
      const char *name;
      QColor colour;
    } texts[] = {
        {"the From menu", contentColour("composeFrom")},
        {"the size menu", contentColour("formatSize")},
        {"the colour menu", contentColour("formatColor")},
        {"the templates menu", contentColour("composeTemplates")},
        {"the reminder", contentColour("composeRemind")},
        {"Cc / Bcc", contentColour("composeShowCc")},
        {"Fix Grammar", contentColour("aiFixGrammar")},
        {"the AI bar's hint", child(w, "aiInstruction")->property("placeholderTextColor").value<QColor>()},
    };
    for (const auto &t : texts) {
      SCOPED_TRACE(t.name);
      // Checked first because an invalid QColor has black's RGB values and would pass the contrast
      // test on a light canvas.
      ASSERT_TRUE(t.colour.isValid());
      EXPECT_GE(contrast(t.colour, canvas), 3.0) << t.colour.name().toStdString() << " on " << canvas.name().toStdString();
    }
    EXPECT_EQ(contentColour("composeShowCc"), theme.accent());
    EXPECT_EQ(contentColour("aiFixGrammar"), theme.accent());
    modelOf(w)->markSent();
    w->close();
    // The window must be gone before the next look, so that each pass opens its own under the
    // appearance just set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows_->count() == 0; }, kWait));
  }
  Prefs::shared().setAppearance(was);
}

}  // namespace
