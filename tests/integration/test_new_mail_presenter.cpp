// The new-mail presenter's decisions, with recorders in place of the sound,
// the panel, the notifier, the clipboard and the sharing test, and a clock
// of the test's own for the panel's hide timer.
#include "integration/new_mail_presenter.h"
#include "settings/prefs.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Messages are dated 09:00 plus the minute, so the minute alone decides which is newest; it must
// stay within 0 to 59. The default snippet holds a double space and a newline so that
// NotificationTexts can show them collapsed.
MailMessage message(const QString &id, int minute, MailCategory category = MailCategory::important,
                    const QString &subject = "Lunch", const QString &snippet = "See  you\n at one") {
  MailMessage m;
  m.id = id;
  m.threadID = "t-" + id;
  m.subject = subject;
  m.from = Address{QString("Ada ") + id, id + "@example.org"};
  m.date = QDateTime(QDate(2026, 5, 1), QTime(9, minute), Qt::UTC);
  m.snippet = snippet;
  m.category = category;
  return m;
}

// The code 482913 stands in the snippet, not in the subject, so finding it depends on the snippet
// being read.
MailMessage codeMessage(const QString &id, int minute, MailCategory category = MailCategory::important) {
  return message(id, minute, category, "Your sign-in code", "Use 482913 to sign in.");
}

// Stands in for the world around a presenter: each outlet either records its call or answers from
// a flag the test sets. The outlets capture this, so a Rig must stay where it was built.
struct Rig {
  Prefs prefs;
  int sounds = 0;
  QList<NewMailPanelRequest> panels;
  QList<bool> closes;  // fade or not
  QList<NotificationResponses::Post> posts;
  QStringList copied;
  bool active = false, sharing = false, screen = true;
  qint64 now = 0;
  struct Pending {
    qint64 at;
    std::function<void()> fn;
  };
  // Nothing here can cancel an entry, as the after outlet returns no handle. A timer the presenter
  // no longer wants still fires, and the presenter has to ignore it.
  QList<Pending> timers;
  // Declared last and so destroyed first, while the recorders and preferences its outlets refer to
  // still exist.
  std::unique_ptr<NewMailPresenter> presenter;

  Rig() {
    // Starts from five switches turned on, so a case needs to state just what it turns off. The
    // first pair is spelled out because the type of the braced list is deduced from it.
    for (auto [set, on] : {std::pair{&Prefs::setNotifyOnlyImportant, true}, {&Prefs::setCopyLoginCodes, true},
                           {&Prefs::setNotchEnabled, true}, {&Prefs::setNotifications, true},
                           {&Prefs::setQuietWhileSharing, true}})
      (prefs.*set)(on);
    NewMailPresenter::Outlets o;
    o.playSound = [this] { ++sounds; };
    o.openPanel = [this](const NewMailPanelRequest &r) {
      // Refuses without recording, as when no panel can be made; the presenter learns of it from
      // the false it gets back.
      if (!screen) return false;
      panels << r;
      return true;
    };
    o.closePanel = [this](bool fade) { closes << fade; };
    o.postNotification = [this](const NotificationResponses::Post &p) { posts << p; };
    o.applicationActive = [this] { return active; };
    o.copyCode = [this](const QString &c) { copied << c; };
    o.sharingDetected = [this] { return sharing; };
    // The due time is fixed at scheduling: 6000 ms asked for at 5000 falls due at 11000.
    o.after = [this](int ms, std::function<void()> fn) { timers << Pending{now + ms, std::move(fn)}; };
    presenter = std::make_unique<NewMailPresenter>(prefs, std::move(o));
  }
  // Moves the clock on, firing what falls due in order.
  void advance(qint64 ms) {
    const qint64 until = now + ms;
    for (;;) {
      qsizetype next = -1;
      // Finds the earliest entry due by until. The strict comparison lets the one scheduled first
      // win a tie, and searching afresh each round picks up timers that a callback has just added.
      for (qsizetype i = 0; i < timers.size(); ++i)
        if (timers[i].at <= until && (next < 0 || timers[i].at < timers[next].at)) next = i;
      if (next < 0) break;
      // Taken out of the list before it runs, since the callback may append to timers.
      Pending p = timers.takeAt(next);
      // The clock stands at the timer's own moment during the callback, so a timer started there
      // counts from that moment and not from the end of the step.
      now = p.at;
      p.fn();
    }
    now = until;
  }
  QStringList notifiedIDs() const {
    QStringList out;
    // A post without an identifier shows up as an empty string, so the comparison notices it.
    for (const auto &p : posts) out << p.identifier.value_or("");
    return out;
  }
};

TEST(NewMailPresenter, Decisions) {
  struct Case {
    const char *name;
    std::function<void(Rig &)> setup;
    QList<MailMessage> batch;
    std::optional<QString> reason;
    int sounds;
    QStringList panelIDs;  // messages the panel was shown for
    // Compared with the reason field of the panel request, which carries the count text and the
    // code notice as well. No value means the request must have none either.
    std::optional<QString> panelText;
    std::optional<QString> panelCode;
    QStringList notified;
    QStringList copied;
  };
  const auto none = [](Rig &) {};
  // Together the cases fix an order of decisions. A login code is copied even from a message the
  // importance filter drops and even while sharing, and it replaces the sound and the
  // notifications. Otherwise sharing silences the batch, and a reason lets mail past the filter.
  // In the tie case b and c are both dated 09:07, and b wins as the earlier in the batch.
  const QList<Case> cases = {
      {"two other messages without a reason: nothing", none,
       {message("a", 1, MailCategory::other), message("b", 2, MailCategory::other)}, std::nullopt, 0, {}, {}, {}, {}, {}},
      {"the same batch back from snooze, inactive: sound, panel, two notifications", none,
       {message("a", 1, MailCategory::other), message("b", 2, MailCategory::other)}, QString("Back from snooze"), 1,
       {"b"}, QString("Back from snooze"), {}, {"a", "b"}, {}},
      {"a code in the second message: copied, panel with chip, no sound, no notification", none,
       {message("a", 1), codeMessage("b", 2), message("c", 3)}, std::nullopt, 0, {"b"}, QString("Code copied"),
       QString("482913"), {}, {"482913"}},
      {"a code in a filtered-out message is still copied", none,
       {message("a", 1), codeMessage("b", 2, MailCategory::other)}, std::nullopt, 0, {"b"}, QString("Code copied"),
       QString("482913"), {}, {"482913"}},
      {"codes off: a code message is announced as mail",
       [](Rig &r) { r.prefs.setCopyLoginCodes(false); }, {codeMessage("b", 2)}, std::nullopt, 1, {"b"}, {}, {},
       {"b"}, {}},
      {"a code with the panel off is copied and nothing shows",
       [](Rig &r) { r.prefs.setNotchEnabled(false); }, {codeMessage("b", 2)}, std::nullopt, 0, {}, {}, {}, {},
       {"482913"}},
      {"a code while sharing is copied and nothing shows", [](Rig &r) { r.sharing = true; }, {codeMessage("b", 2)},
       std::nullopt, 0, {}, {}, {}, {}, {"482913"}},
      {"one message: no count text", none, {message("a", 1)}, std::nullopt, 1, {"a"}, {}, {}, {"a"}, {}},
      {"two messages: \"2 new emails\" over the newest", none, {message("a", 5), message("b", 2)}, std::nullopt, 1,
       {"a"}, QString("2 new emails"), {}, {"a", "b"}, {}},
      {"a tie on the newest date: the first of the batch", none, {message("a", 1), message("b", 7), message("c", 7)},
       std::nullopt, 1, {"b"}, QString("3 new emails"), {}, {"a", "b", "c"}, {}},
      {"five with the panel off: the first three of the batch, whatever their dates",
       [](Rig &r) { r.prefs.setNotchEnabled(false); },
       {message("a", 1), message("b", 9), message("c", 2), message("d", 8), message("e", 3)}, std::nullopt, 1, {}, {},
       {}, {"a", "b", "c"}, {}},
      {"panel on and application active: the panel alone", [](Rig &r) { r.active = true; }, {message("a", 1)},
       std::nullopt, 1, {"a"}, {}, {}, {}, {}},
      {"panel off and application active: notifications",
       [](Rig &r) {
         // An active application normally makes the panel enough by itself. With the panel off as
         // well, notifications are the one visible sign left, so they are expected.
         r.active = true;
         r.prefs.setNotchEnabled(false);
       },
       {message("a", 1)}, std::nullopt, 1, {}, {}, {}, {"a"}, {}},
      {"no panel can be made (no screen): notifications all the same", [](Rig &r) { r.screen = false; },
       {message("a", 1)}, std::nullopt, 1, {}, {}, {}, {"a"}, {}},
      {"notifications off: sound and panel", [](Rig &r) { r.prefs.setNotifications(false); }, {message("a", 1)},
       std::nullopt, 1, {"a"}, {}, {}, {}, {}},
      {"a display mirrored: nothing played, shown or posted", [](Rig &r) { r.sharing = true; }, {message("a", 1)},
       std::nullopt, 0, {}, {}, {}, {}, {}},
      {"quiet while sharing off: announced normally",
       [](Rig &r) {
         // Sharing is still detected here; turning the preference off is what stops it from
         // mattering.
         r.sharing = true;
         r.prefs.setQuietWhileSharing(false);
       },
       {message("a", 1)}, std::nullopt, 1, {"a"}, {}, {}, {"a"}, {}},
      {"only important off: other mail is announced",
       [](Rig &r) { r.prefs.setNotifyOnlyImportant(false); }, {message("a", 1, MailCategory::other)}, std::nullopt, 1,
       {"a"}, {}, {}, {"a"}, {}},
      {"an empty batch: nothing", none, {}, std::nullopt, 0, {}, {}, {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new Rig for each case gives empty recorders, no pending timers and the five switches on
    // again.
    Rig rig;
    c.setup(rig);
    rig.presenter->present(c.batch, c.reason);
    EXPECT_EQ(rig.sounds, c.sounds);
    QStringList panelIDs;
    for (const auto &p : rig.panels) panelIDs << p.message.id;
    EXPECT_EQ(panelIDs, c.panelIDs);
    // last() must not be called on an empty list, and the cases without a panel have no text or
    // code to compare.
    if (!rig.panels.isEmpty()) {
      EXPECT_EQ(rig.panels.last().reason, c.panelText);
      EXPECT_EQ(rig.panels.last().code, c.panelCode);
    }
    EXPECT_EQ(rig.notifiedIDs(), c.notified);
    EXPECT_EQ(rig.copied, c.copied);
    // The clock has not moved since present(), so a panel that was opened is still up.
    EXPECT_EQ(rig.presenter->panelShown(), !c.panelIDs.isEmpty());
  }
}

TEST(NewMailPresenter, PanelTimers) {
  struct Case {
    const char *name;
    std::function<void(Rig &)> steps;
    bool shownAtEnd;
    QList<bool> closes;
  };
  const QList<Case> cases = {
      {"plain mail hides after 6 s with a fade",
       [](Rig &r) {
         r.presenter->present({message("a", 1)}, std::nullopt);
         // 5999 ms and then 1 ms pin the limit exactly: hiding a millisecond early fails the check
         // between them, a millisecond late fails the end state.
         r.advance(5999);
         EXPECT_TRUE(r.presenter->panelShown());
         r.advance(1);
       },
       false, {true}},
      {"a code holds 8 s",
       [](Rig &r) {
         r.presenter->present({codeMessage("a", 1)}, std::nullopt);
         r.advance(7999);
         EXPECT_TRUE(r.presenter->panelShown());
         r.advance(1);
       },
       false, {true}},
      {"the pointer entering cancels the hide",
       [](Rig &r) {
         r.presenter->present({message("a", 1)}, std::nullopt);
         r.advance(3000);
         // The timer set at 0 still fires at 6000, inside the 60 s that follow, and must leave the
         // held panel alone.
         r.presenter->keepOpen(true);
         r.advance(60000);
       },
       true, {}},
      {"leaving starts 4 s",
       [](Rig &r) {
         r.presenter->present({message("a", 1)}, std::nullopt);
         r.presenter->keepOpen(true);
         r.advance(10000);
         // The pointer leaves at 10000, so the panel must last through 13999 and hide at 14000.
         // The first timer came due at 6000, during the hold.
         r.presenter->keepOpen(false);
         r.advance(3999);
         EXPECT_TRUE(r.presenter->panelShown());
         r.advance(1);
       },
       false, {true}},
      {"Reply then leaving (the panel holds again): stays open",
       [](Rig &r) {
         r.presenter->present({message("a", 1)}, std::nullopt);
         r.presenter->keepOpen(true);
         // A second hold with no release between must neither toggle the state nor start a timer.
         r.presenter->keepOpen(true);
         r.advance(60000);
       },
       true, {}},
      {"a second batch replaces the panel at once and runs its own timer",
       [](Rig &r) {
         r.presenter->present({message("a", 1)}, std::nullopt);
         r.advance(5000);
         // Replacing the panel closes the first one without a fade, which is the false in the
         // expected closes. The new panel's 6 s run from 5000 to 11000.
         r.presenter->present({message("b", 2)}, std::nullopt);
         EXPECT_EQ(r.panels.size(), 2);
         // The clock reaches 6000, where the first message's timer fires. It must recognise that
         // its panel has been replaced, or the second would vanish after one second.
         r.advance(1000);  // the first timer's moment: nothing
         EXPECT_TRUE(r.presenter->panelShown());
         // Reaches 11000, the second panel's own moment, and gives the faded close.
         r.advance(5000);
       },
       false, {false, true}},
      {"a close from the panel fades once; the timer then does nothing",
       [](Rig &r) {
         r.presenter->present({message("a", 1)}, std::nullopt);
         // Closes with a fade straight away. The timer still pending for 6000 then finds nothing
         // to hide, so one close is recorded and not two.
         r.presenter->hidePanel();
         r.advance(60000);
       },
       false, {true}},
      {"no screen: nothing shown and nothing scheduled",
       [](Rig &r) {
         r.screen = false;
         r.presenter->present({message("a", 1)}, std::nullopt);
         // A refused panel must leave no timer behind, as there would be nothing for it to hide.
         EXPECT_TRUE(r.timers.isEmpty());
       },
       false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.steps(rig);
    EXPECT_EQ(rig.presenter->panelShown(), c.shownAtEnd);
    // The list holds one fade flag per close, so this checks the number and order of closes as
    // well as their kind.
    EXPECT_EQ(rig.closes, c.closes);
  }
}

TEST(NewMailPresenter, NotificationTexts) {
  struct Case {
    const char *name;
    MailMessage message;
    std::optional<QString> reason;
    QString summary, body;
  };
  MailMessage nameless = message("a", 1);
  nameless.from.name = std::nullopt;
  MailMessage emptyName = message("b", 1);
  // This name is present but empty, unlike the missing one above; checking just for a value would
  // give a blank summary.
  emptyName.from.name = QString();
  const QList<Case> cases = {
      {"no reason: subject, then the snippet collapsed", message("a", 1), std::nullopt, "Ada a", "Lunch\nSee you at one"},
      {"a reason: the reason, then the subject", message("a", 1), QString("Back from snooze"), "Ada a",
       "Back from snooze\nLunch"},
      {"no name: the address", nameless, std::nullopt, "a@example.org", "Lunch\nSee you at one"},
      {"an empty name: the address", emptyName, std::nullopt, "b@example.org", "Lunch\nSee you at one"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Called on the class, so the texts are tested without a Rig or any preferences.
    const NotificationResponses::Post p = NewMailPresenter::notificationFor(c.message, c.reason);
    EXPECT_EQ(p.summary, c.summary);
    EXPECT_EQ(p.body, c.body);
    // The message id goes out with the post; handleNotificationAction takes such an id and loads
    // the message by it.
    EXPECT_EQ(p.identifier, c.message.id);
    // A flat list of alternating keys and labels. ARCHIVE and READ are the keys
    // handleNotificationAction acts on, so the two must agree.
    EXPECT_EQ(p.actions, QStringList({"default", "Open", "ARCHIVE", "Archive", "READ", "Mark as Read"}));
    EXPECT_TRUE(p.inlineReply);
    EXPECT_EQ(p.replyPlaceholder, "Reply…");
    EXPECT_EQ(p.replyButton, "Send");
    EXPECT_EQ(p.hints.value("category").toString(), "email.arrived");
    EXPECT_EQ(p.hints.value("desktop-entry").toString(), "quirn");
    // Asks the notification server to stay quiet, since the presenter plays the sound itself
    // through playSound.
    EXPECT_TRUE(p.hints.value("suppress-sound").toBool());
  }
}

TEST(NewMailPresenter, NotificationActions) {
  struct Case {
    const char *name;
    QString action, id;
    std::optional<QString> text;
    QStringList done;
  };
  // The reply is judged blank by its trimmed text but sent untrimmed, as "  ok\n" shows, and the
  // message is marked read after the sending. The id "brief" is decided before the action is
  // looked at, so ARCHIVE on it archives nothing.
  const QList<Case> cases = {
      {"archive", "ARCHIVE", "m1", {}, {"archive m1"}},
      {"read, with undo", "READ", "m1", {}, {"seen m1 undo"}},
      {"reply as typed, then read without undo", "REPLY", "m1", QString("  ok\n"), {"reply m1 [  ok\n]", "seen m1"}},
      {"a blank reply does nothing", "REPLY", "m1", QString(" \n "), {}},
      {"a reply without text does nothing", "REPLY", "m1", {}, {}},
      {"the default action opens the message", "default", "m1", {}, {"open m1"}},
      {"any other action opens it too", "whatever", "m1", {}, {"open m1"}},
      {"the brief, whatever the action", "ARCHIVE", "brief", {}, {"brief"}},
      {"a message gone since: nothing", "ARCHIVE", "gone", {}, {}},
      {"a tap on a message gone since: nothing", "default", "gone", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    QStringList done;
    NewMailPresenter::Actions a;
    a.load = [](const QString &id) -> std::optional<MailMessage> {
      // Makes this id a message that has been removed since its notification was posted; no
      // handler may run for it, not even open.
      if (id == "gone") return std::nullopt;
      return message(id, 1);
    };
    a.archive = [&](const MailMessage &m) { done << "archive " + m.id; };
    // The undo flag goes into the log because READ must offer an undo while the marking after a
    // reply must not.
    a.markSeen = [&](const MailMessage &m, bool undo) { done << "seen " + m.id + (undo ? " undo" : ""); };
    a.open = [&](const MailMessage &m) { done << "open " + m.id; };
    a.reply = [&](const MailMessage &m, const QString &t) { done << "reply " + m.id + " [" + t + "]"; };
    a.showBrief = [&] { done << "brief"; };
    rig.presenter->setActions(std::move(a));
    rig.presenter->handleNotificationAction(c.action, c.id, c.text);
    EXPECT_EQ(done, c.done);
  }
}

TEST(NewMailPresenter, SharingProcessesByComm) {
  const QString root = test::freshDir("proc");
  // Builds the procfs layout of one directory per process with a comm file inside. The file is
  // closed on return, so its bytes are on disk before the scan. A failed ASSERT leaves just this
  // lambda, not the test.
  const auto process = [&](const QString &pid, const QByteArray &comm) {
    QDir(root).mkpath(pid);
    QFile f(root + "/" + pid + "/comm");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(comm + "\n");
  };
  process("1", "systemd");
  process("77", "bash");
  // A directory that is not a process number and has no comm file, which the scan has to pass
  // over.
  QDir(root).mkpath("self");
  EXPECT_FALSE(sharingProcessRunning(root));
  // Added to the same root after a negative answer, so the second call must scan again and not
  // reuse the first result.
  process("901", "x11vnc");
  EXPECT_TRUE(sharingProcessRunning(root));
}

// A process's whole name counts, as procfs writes it or as a program set it.
TEST(NewMailPresenter, SharingProcessNamesMatchWhole) {
  struct Case {
    const char *name;
    QByteArray comm;  // the comm file's bytes
    bool sharing;
  };
  // Space around the name is dropped and the rest must match exactly, letter case included. The
  // 100-character name checks that a comm longer than what is read is not taken for a listed one.
  const Case cases[] = {
      {"a listed name", "x11vnc\n", true},
      {"the last listed name", "krfb-virtualmo\n", true},
      {"no newline", "wayvnc", true},
      {"spaces around it", "  vino-server \n", true},
      {"a listed name with more after it", "x11vncviewer\n", false},
      {"the start of a listed name", "x11vn\n", false},
      {"another case", "X11VNC\n", false},
      {"empty", "", false},
      {"a name longer than the read", QByteArray(100, 'x') + "\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = test::freshDir("proc-names");
    QDir(root).mkpath("12");
    QFile f(root + "/12/comm");
    // Opening with WriteOnly truncates the file, so no name from an earlier case can remain in it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.comm);
    // Flushes the bytes before the scan opens the file for itself.
    f.close();
    EXPECT_EQ(sharingProcessRunning(root), c.sharing);
  }
}

}  // namespace

namespace {

TEST(NewMailPresenter, MirroredMonitors) {
  const QRect laptop(0, 0, 1920, 1080), projector(1920, 0, 1280, 800);
  struct Case {
    const char *name;
    QList<DisplayMonitor> monitors;
    bool mirrored;
  };
  // Nine monitors edge to edge, with x from 0 to 8000, so no two areas are equal. In the copy, the
  // ninth takes the area of the first.
  QList<DisplayMonitor> nineApart, ninthCopies;
  for (int i = 0; i < 9; ++i) nineApart << DisplayMonitor{0, QRect(i * 1000, 0, 1000, 800), 1};
  ninthCopies = nineApart;
  // Index 8 lies just past the eight monitors that are compared, so this exact duplicate is
  // expected to go unnoticed.
  ninthCopies[8].area = ninthCopies[0].area;
  // Mirroring shows in two ways: one monitor with more than one output, or two monitors with equal
  // areas on the same X screen. The three-monitor case has its pair at positions 0 and 2, so
  // comparing neighbours would miss it. A 1280 by 800 area inside the laptop's 1920 by 1080 shares
  // its origin but is not equal, so it does not count.
  const Case cases[] = {
      {"no monitors (not X11)", {}, false},
      {"one monitor", {{0, laptop, 1}}, false},
      {"side by side", {{0, laptop, 1}, {0, projector, 1}}, false},
      {"two outputs on one CRTC", {{0, laptop, 2}}, true},
      {"a second monitor over the same area", {{0, laptop, 1}, {0, projector, 1}, {0, laptop, 1}}, true},
      {"the same area on two X screens", {{0, laptop, 1}, {1, laptop, 1}}, false},
      {"overlapping, not equal", {{0, laptop, 1}, {0, QRect(0, 0, 1280, 800), 1}}, false},
      {"a copy past the eighth monitor is not examined", ninthCopies, false},
      {"nine apart", nineApart, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(monitorsMirrored(c.monitors), c.mirrored);
  }
}

}  // namespace
