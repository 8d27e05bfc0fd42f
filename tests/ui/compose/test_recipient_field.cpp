// The recipient field as the compose window shows it: keys and typed text on
// the real QML field, suggestions from the store's contacts, and the line
// breaking of its tokens.
#include "store/mail_store.h"
#include "ui/compose/compose_model.h"
#include "ui/compose/compose_windows.h"
#include "ui/compose/flow_layout.h"
#include "ui/compose/recipient_field_logic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quirn;

namespace {

constexpr int kWait = 60000;

// Typed one key at a time, as the keyboard does.
void typeText(QWindow *w, const QString &text) {
  for (const QChar c : text) QTest::keyClick(w, c.toLatin1());
}

QList<Address> addresses(const QStringList &emails) {
  QList<Address> out;
  for (const QString &e : emails) out << Address{std::nullopt, e};
  return out;
}

QStringList emails(const QList<Address> &list) {
  QStringList out;
  for (const Address &a : list) out << a.email;
  return out;
}

class RecipientFieldTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Most written to first: the store's order.
    ASSERT_TRUE(MailStore::shared().addContactCounts({{"ann.lee@example.com", "Ann Lee", 2, 9, 100},
                                                      {"anna@example.org", "Anna Berg", 5, 3, 200},
                                                      {"bob@example.net", "", 1, 1, 50}}));
  }

  void SetUp() override {
    qml_.addImportPath(QStringLiteral("qrc:/"));
    ComposeContext context;
    context.account = [](const QString &) { return std::nullopt; };
    windows_ = std::make_unique<ComposeWindows>(qml_, context);
  }

  QQmlEngine qml_;
  std::unique_ptr<ComposeWindows> windows_;
};

// One row per interaction: the steps on the field of `row` (0 To, 1 Cc), then
// what the draft, the typed text, the suggestions and the focus show.
TEST_F(RecipientFieldTest, KeysAndTextOnTheRealField) {
  const struct {
    const char *name;
    int row;
    QStringList to;
    QStringList steps;  // "type:…", "key:Return|Tab|Backspace|Down|Up", "paste:…", "leave", "remove:N"
    QStringList tokens;
    QString text;
    QStringList suggested;
    bool focused;
  } cases[] = {
      {"a comma commits", 0, {}, {"type:zed@example.net,"}, {"zed@example.net"}, "", {}, true},
      {"a semicolon commits", 0, {}, {"type:zed@example.net;"}, {"zed@example.net"}, "", {}, true},
      {"a space commits after @", 0, {}, {"type:zed@example.net "}, {"zed@example.net"}, "", {}, true},
      {"a first and family name suggest, commit nothing", 0, {}, {"type:Ann Lee"}, {}, "Ann Lee",
       {"ann.lee@example.com"}, true},
      {"Return takes the first suggestion", 0, {}, {"type:ann", "key:Return"}, {"ann.lee@example.com"}, "", {}, true},
      {"Down on the last stays", 0, {}, {"type:ann", "key:Down", "key:Down", "key:Down", "key:Return"},
       {"anna@example.org"}, "", {}, true},
      {"Up on the first stays", 0, {}, {"type:ann", "key:Up", "key:Return"}, {"ann.lee@example.com"}, "", {}, true},
      {"Tab with empty text moves focus", 0, {}, {"key:Tab"}, {}, "", {}, false},
      {"Tab with unparsable text keeps it", 0, {}, {"type:qqq", "key:Tab"}, {}, "qqq", {}, true},
      {"Backspace in an empty field drops the last token", 0, {"a@x.org", "b@x.org"}, {"key:Backspace"},
       {"a@x.org"}, "", {}, true},
      {"Backspace with text edits the text", 0, {"a@x.org"}, {"type:qq", "key:Backspace"}, {"a@x.org"}, "q", {},
       true},
      {"leaving with a name keeps it", 0, {}, {"type:qqq", "leave"}, {}, "qqq", {}, false},
      {"leaving with an address makes exactly that token", 0, {}, {"type:ann.lee@example.co", "leave"},
       {"ann.lee@example.co"}, "", {}, false},
      {"two pasted addresses and Return", 0, {}, {"paste:x@a.org, Yo <y@b.org>", "key:Return"},
       {"x@a.org", "y@b.org"}, "", {}, true},
      {"remove drops the same address in other case", 0, {"Ann@Example.org", "bob@x.org", "ann@example.org"},
       {"remove:0"}, {"bob@x.org"}, "", {}, true},
      {"an address in this row is not offered again", 0, {"anna@example.org"}, {"type:ann"},
       {"anna@example.org"}, "ann", {"ann.lee@example.com"}, true},
      {"an address in To is still offered for Cc", 1, {"anna@example.org"}, {"type:ann"}, {}, "ann",
       {"ann.lee@example.com", "anna@example.org"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ComposeDraft draft;
    draft.to = addresses(c.to);
    QQuickWindow *w = windows_->open(draft);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kWait));
    auto *model = w->property("model").value<ComposeModel *>();
    model->setShowCc(true);
    QTest::qWait(20);
    auto *input = w->findChild<QQuickItem *>(QStringLiteral("recipientInput%1").arg(c.row));
    ASSERT_NE(input, nullptr);
    input->forceActiveFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasActiveFocus(); }, kWait));
    RecipientFieldLogic *logic = nullptr;
    for (auto *l : w->findChildren<RecipientFieldLogic *>())
      if (l->row() == c.row) logic = l;
    ASSERT_NE(logic, nullptr);
    for (const QString &step : c.steps) {
      if (step.startsWith("type:")) {
        typeText(w, step.mid(5));
      } else if (step.startsWith("paste:")) {
        QGuiApplication::clipboard()->setText(step.mid(6));
        QTest::keySequence(w, QKeySequence::Paste);
      } else if (step.startsWith("key:")) {
        const QString k = step.mid(4);
        const Qt::Key key = k == "Return" ? Qt::Key_Return : k == "Tab" ? Qt::Key_Tab
                            : k == "Backspace" ? Qt::Key_Backspace : k == "Down" ? Qt::Key_Down : Qt::Key_Up;
        QTest::keyClick(w, key);
      } else if (step == "leave") {
        w->findChild<QQuickItem *>("composeSubject")->forceActiveFocus();
      } else if (step.startsWith("remove:")) {
        logic->remove(step.mid(7).toInt());
      }
      QTest::qWait(10);
    }
    EXPECT_EQ(emails(model->recipients(c.row)), c.tokens);
    EXPECT_EQ(model->pending(c.row), c.text);
    EXPECT_EQ(input->property("text").toString(), c.text);
    EXPECT_EQ(emails(logic->suggestions()), c.suggested);
    EXPECT_EQ(input->hasActiveFocus(), c.focused);
    model->markSent();
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows_->count() == 0; }, kWait));
  }
}

TEST(RecipientFieldLogic, ArrowKeysAreConsumedEvenWithoutSuggestions) {
  ComposeModel model(ComposeDraft{}, ComposeContext{});
  RecipientFieldLogic logic;
  logic.setSources({}, {});
  logic.setModel(&model);
  const struct {
    const char *name;
    Qt::Key key;
    bool consumed;
  } cases[] = {
      {"Down", Qt::Key_Down, true},
      {"Up", Qt::Key_Up, true},
      {"Tab with nothing typed", Qt::Key_Tab, false},
      {"Backspace with no token", Qt::Key_Backspace, false},
      {"a letter", Qt::Key_A, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(logic.key(c.key), c.consumed);
    EXPECT_EQ(logic.highlighted(), 0);
  }
}

TEST(RecipientFieldLogic, SuggestionsMergeStoreAndContactsUpToEight) {
  ComposeModel model(ComposeDraft{}, ComposeContext{});
  RecipientFieldLogic logic;
  logic.setModel(&model);
  int knownLimit = 0, contactsLimit = 0;
  logic.setSources(
      [&](const QString &, int limit) {
        knownLimit = limit;
        return addresses({"a1@x.org", "a2@x.org", "a3@x.org", "a4@x.org", "a5@x.org", "A6@x.org"});
      },
      [&](const QString &, int limit) {
        contactsLimit = limit;
        return addresses({"a6@X.org", "c1@x.org", "c2@x.org", "c3@x.org"});
      });
  logic.textChanged("a");
  EXPECT_EQ(knownLimit, 6);
  EXPECT_EQ(contactsLimit, 5);
  EXPECT_EQ(emails(logic.suggestions()),
            (QStringList{"a1@x.org", "a2@x.org", "a3@x.org", "a4@x.org", "a5@x.org", "A6@x.org", "c1@x.org", "c2@x.org"}));
  logic.textChanged("   ");
  EXPECT_TRUE(logic.suggestions().isEmpty());
}

TEST(RecipientFieldLogic, AnUnlikelyAddressIsShownAsSuch) {
  ComposeDraft draft;
  draft.to = addresses({"ann@example.org", "not an address", "@example.org"});
  ComposeModel model(draft, ComposeContext{});
  RecipientFieldLogic logic;
  logic.setModel(&model);
  const QVariantList tokens = logic.tokens();
  ASSERT_EQ(tokens.size(), 3);
  EXPECT_TRUE(tokens[0].toMap()["valid"].toBool());
  EXPECT_FALSE(tokens[1].toMap()["valid"].toBool());
  EXPECT_FALSE(tokens[2].toMap()["valid"].toBool());
}

TEST(FlowLayoutTest, WidthAndLineBreaks) {
  const struct {
    const char *name;
    std::optional<qreal> width;
    QList<QSizeF> children;
    QList<QPointF> at;
    QSizeF size;
  } cases[] = {
      {"no width given: 400", std::nullopt, {{100, 20}, {100, 20}}, {{0, 0}, {105, 0}}, {400, 20}},
      {"breaks before the item that passes the edge", 250, {{100, 20}, {100, 24}, {100, 20}},
       {{0, 0}, {105, 0}, {0, 29}}, {250, 49}},
      {"a token wider than the row stands alone", 200, {{50, 20}, {300, 20}, {50, 20}},
       {{0, 0}, {0, 25}, {0, 50}}, {200, 70}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FlowLayout flow;
    if (c.width) flow.setWidth(*c.width);
    QList<QQuickItem *> items;
    for (const QSizeF &s : c.children) {
      auto *item = new QQuickItem(&flow);
      item->setImplicitWidth(s.width());
      item->setImplicitHeight(s.height());
      item->setParentItem(&flow);
      items << item;
    }
    // Without a window the polish is run by hand.
    flow.ensurePolished();
    for (qsizetype i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->position(), c.at[i]) << i;
    EXPECT_EQ(QSizeF(flow.implicitWidth(), flow.implicitHeight()), c.size);
  }
}

}  // namespace
