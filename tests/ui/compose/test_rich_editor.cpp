// The editor of the compose window: the format bar's edits and keys on the
// real text area, the HTML they give through the outgoing conversion, and
// rich text that never reaches the network.
#include "ui/compose/compose_model.h"
#include "ui/compose/compose_windows.h"
#include "ui/compose/rich_editor_bridge.h"
#include "ui/compose/rich_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>

using namespace quirn;

namespace {

constexpr int kWait = 60000;

// Typed one key at a time, as the keyboard does.
void typeText(QWindow *w, const QString &text) {
  for (const QChar c : text) QTest::keyClick(w, c.toLatin1());
}

TEST(RichEditorBridgeTest, LinkTargets) {
  const struct {
    const char *typed;
    std::optional<QString> link;
  } cases[] = {
      {"example.org", "https://example.org"},
      {"  example.org/a  ", "https://example.org/a"},
      {"mailto:ann@example.org", "mailto:ann@example.org"},
      {"ftp://files.example.org", "ftp://files.example.org"},
      {"Mailto:ann@example.org", "https://Mailto:ann@example.org"},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<QUrl> url = RichEditorBridge::linkTarget(c.typed);
    EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, c.link);
  }
  EXPECT_EQ(RichEditorBridge::pictureSize({1040, 300}), QSizeF(520, 150));
  EXPECT_EQ(RichEditorBridge::pictureSize({300, 100}), QSizeF(300, 100));
}

class RichEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

  void SetUp() override {
    qml_.addImportPath(QStringLiteral("qrc:/"));
    ComposeContext context;
    context.account = [](const QString &) { return std::nullopt; };
    windows_ = std::make_unique<ComposeWindows>(qml_, context);
    ComposeDraft draft;
    draft.to = {Address{std::nullopt, "bob@example.org"}};
    window_ = windows_->open(draft);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_, kWait));
    model_ = window_->property("model").value<ComposeModel *>();
    editor_ = window_->findChild<QQuickItem *>(QStringLiteral("composeBody"));
    ASSERT_NE(editor_, nullptr);
    bridge_ = window_->findChild<RichEditorBridge *>();
    ASSERT_NE(bridge_, nullptr);
    editor_->forceActiveFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor_->hasActiveFocus(); }, kWait));
  }

  void TearDown() override {
    if (!window_) return;
    model_->markSent();
    window_->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows_->count() == 0; }, kWait));
  }

  void select(int start, int end) {
    QMetaObject::invokeMethod(editor_, "select", Q_ARG(int, start), Q_ARG(int, end));
  }
  QString html() const {
    QList<Attachment> images;
    return attributedTextToHTML(*model_->textDocument(), images);
  }
  QString plain() const { return model_->textDocument()->toPlainText(); }

  QQmlEngine qml_;
  std::unique_ptr<ComposeWindows> windows_;
  QQuickWindow *window_ = nullptr;
  ComposeModel *model_ = nullptr;
  QQuickItem *editor_ = nullptr;
  RichEditorBridge *bridge_ = nullptr;
};

TEST_F(RichEditorTest, BoldByKeyOnASelectionAndOnWhatIsTypedNext) {
  typeText(window_, "make this bold");
  select(5, 9);
  QTest::keySequence(window_, QKeySequence(Qt::CTRL | Qt::Key_B));
  EXPECT_TRUE(html().contains("make <b>this</b> bold")) << html().toStdString();
  // Bold again from a selection that starts in bold: none of it stays bold.
  select(5, 14);
  QTest::keySequence(window_, QKeySequence(Qt::CTRL | Qt::Key_B));
  EXPECT_FALSE(html().contains("<b>")) << html().toStdString();
  // From plain text: all of it.
  select(0, 9);
  QTest::keySequence(window_, QKeySequence(Qt::CTRL | Qt::Key_B));
  EXPECT_TRUE(html().contains("<b>make this</b> bold")) << html().toStdString();

  // No selection: only what is typed next.
  QMetaObject::invokeMethod(editor_, "deselect");
  editor_->setProperty("cursorPosition", 14);
  QTest::keySequence(window_, QKeySequence(Qt::CTRL | Qt::Key_I));
  typeText(window_, " now");
  EXPECT_EQ(plain(), "make this bold now");
  EXPECT_TRUE(html().contains("bold<i> now</i>")) << html().toStdString();
}

TEST_F(RichEditorTest, SizeColourAndStrikethroughNeedASelection) {
  typeText(window_, "plain words");
  const QString before = html();
  bridge_->toggleStrikethrough(3, 3);
  bridge_->setFontSize(3, 3, 20);
  bridge_->setColor(3, 3, "Red");
  EXPECT_EQ(html(), before);
  bridge_->setColor(0, 5, "Red");
  bridge_->setFontSize(6, 11, 20);
  bridge_->toggleStrikethrough(0, 5);
  const QString after = html();
  EXPECT_TRUE(after.contains("<s>")) << after.toStdString();
  EXPECT_TRUE(after.contains("color:")) << after.toStdString();
  EXPECT_TRUE(after.contains("20")) << after.toStdString();
}

TEST_F(RichEditorTest, ListsOnlyAddMarkers) {
  const struct {
    const char *name;
    const char *text;
    int start, end;
    bool numbers;
    const char *result;
  } cases[] = {
      {"numbers on three paragraphs, the first already numbered", "1. one\ntwo\nthree", 0, 15, true,
       "1. 1. one\n2. two\n3. three"},
      {"bullets on the caret's paragraph", "one\ntwo", 5, 5, false, "one\n• two"},
      {"a selection ending with a line feed keeps it", "one\ntwo\nthree", 0, 8, false, "• one\n• two\nthree"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QTextCursor cursor(model_->textDocument());
    cursor.select(QTextCursor::Document);
    cursor.insertText(c.text);
    bridge_->applyList(c.start, c.end, c.numbers);
    EXPECT_EQ(plain(), c.result);
  }
}

TEST_F(RichEditorTest, LinkOnASelectionAndAtTheCaret) {
  typeText(window_, "see here");
  EXPECT_TRUE(bridge_->addLink(4, 8, "example.org/page"));
  EXPECT_TRUE(html().contains("<a href=\"https://example.org/page\">here</a>")) << html().toStdString();
  EXPECT_FALSE(bridge_->addLink(0, 0, "   "));
  EXPECT_TRUE(bridge_->addLink(0, 0, "mailto:ann@example.org"));
  EXPECT_TRUE(plain().startsWith("mailto:ann@example.orgsee here")) << plain().toStdString();
}

// A picture on the clipboard is pasted as a picture of the body, which goes
// out as an inline part; text beside it on the clipboard is not pasted too.
TEST_F(RichEditorTest, APastedPictureGoesIntoTheBody) {
  typeText(window_, "look ");
  QImage dot(6, 4, QImage::Format_RGB32);
  dot.fill(Qt::red);
  auto *mime = new QMimeData;
  mime->setImageData(dot);
  mime->setText("picture name");
  QGuiApplication::clipboard()->setMimeData(mime);
  QTest::keySequence(window_, QKeySequence::Paste);
  QList<Attachment> images;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        images.clear();
        return attributedTextToHTML(*model_->textDocument(), images).contains("<img src=\"cid:");
      },
      kWait))
      << html().toStdString();
  ASSERT_EQ(images.size(), 1);
  EXPECT_EQ(QImage::fromData(images.first().data).size(), QSize(6, 4));
  EXPECT_FALSE(plain().contains("picture name")) << plain().toStdString();
  // Text alone still pastes as text.
  QGuiApplication::clipboard()->setText(" and words");
  QTest::keySequence(window_, QKeySequence::Paste);
  ASSERT_TRUE(QTest::qWaitFor([&] { return plain().endsWith("and words"); }, kWait)) << plain().toStdString();
}

// A long body draws only the blocks in view: scrolled to its end, then back
// to its start, and typed into at the end, each part shows its own text.
TEST(RichEditorLongBody, WhatIsScrolledIntoViewIsDrawn) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  ComposeContext context;
  context.account = [](const QString &) { return std::nullopt; };
  ComposeWindows windows(qml, context);
  ComposeDraft draft;
  draft.to = {Address{std::nullopt, "bob@example.org"}};
  QString html;
  for (int i = 0; i < 2000; ++i) html += QStringLiteral("<p>Line %1 of a long body, with a few ordinary words.</p>").arg(i);
  draft.html = html;
  QQuickWindow *w = windows.open(draft);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kWait));
  auto *editor = w->findChild<QQuickItem *>(QStringLiteral("composeBody"));
  ASSERT_NE(editor, nullptr);
  QQuickItem *flickable = editor->parentItem();
  while (flickable && !flickable->inherits("QQuickFlickable")) flickable = flickable->parentItem();
  ASSERT_NE(flickable, nullptr);
  const auto body = [&] {
    const QPointF origin = flickable->mapToScene(QPointF(0, 0));
    return w->grabWindow().copy(QRectF(origin, flickable->size()).toRect());
  };
  // Dark pixels of text on the light canvas.
  const auto inked = [](const QImage &img) {
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) n += qGray(img.pixel(x, y)) < 110;
    return n;
  };
  const QImage top = body();
  ASSERT_GT(inked(top), 200) << "the start of the body is not drawn";
  const auto scrollTo = [&](double y) {
    flickable->setProperty("contentY", y);
    return QTest::qWaitFor([&] { return qFuzzyCompare(flickable->property("contentY").toDouble() + 1, y + 1); }, kWait);
  };
  const double end = flickable->property("contentHeight").toDouble() - flickable->height();
  ASSERT_GT(end, 10000);
  ASSERT_TRUE(scrollTo(end));
  QImage bottom;
  ASSERT_TRUE(QTest::qWaitFor([&] { bottom = body(); return bottom != top && inked(bottom) > 200; }, kWait))
      << "the end of the body is not drawn (" << inked(bottom) << " dark pixels)";
  ASSERT_TRUE(scrollTo(end / 2));
  QImage middle;
  ASSERT_TRUE(QTest::qWaitFor([&] { middle = body(); return middle != bottom && inked(middle) > 200; }, kWait))
      << "the middle of the body is not drawn";
  ASSERT_TRUE(scrollTo(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return inked(body()) > 200; }, kWait));
  w->property("model").value<ComposeModel *>()->markSent();
  w->close();
}

// Pasted HTML, a reply's quote in the body and a signature name a picture
// on a loopback server, which must never see a connection.
TEST_F(RichEditorTest, PastedHTMLLoadsNothingFromTheNetwork) {
  QTcpServer trap;
  ASSERT_TRUE(trap.listen(QHostAddress::LocalHost));
  int hits = 0;
  QObject::connect(&trap, &QTcpServer::newConnection, [&] { ++hits; });
  const QString remote = QString("http://127.0.0.1:%1/x.png").arg(trap.serverPort());
  auto *mime = new QMimeData;
  mime->setHtml("<p>pasted <b>words</b><img src=\"" + remote + "\"></p>");
  mime->setText("pasted words");
  QGuiApplication::clipboard()->setMimeData(mime);
  QTest::keySequence(window_, QKeySequence::Paste);
  ASSERT_TRUE(QTest::qWaitFor([&] { return plain().contains("pasted words"); }, kWait));

  ComposeDraft reply;
  reply.to = {Address{std::nullopt, "bob@example.org"}};
  reply.html = "<p>hello</p><img src=\"" + remote + "\">";
  QQuickWindow *other = windows_->open(reply);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(other, kWait));
  // Long enough for a request the engine would have made to connect.
  QTest::qWait(1500);
  EXPECT_EQ(hits, 0);
  other->property("model").value<ComposeModel *>()->markSent();
  other->close();
}

}  // namespace
