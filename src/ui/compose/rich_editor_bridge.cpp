/*
 * Connects a text area's document to the compose model and carries out the format bar's edits on
 * it. setModel and setDocument both lead to join, which hands the document over once both are
 * there. Formatting of a selection goes through selection() and mostly merge(). Bold, italic and
 * underline at a bare caret are kept in typing_ and typingAt_ instead, until contentsChange puts
 * them on the text inserted there. Lists, links at a caret and pictures insert content through a
 * cursor of their own.
 */
#include "ui/compose/rich_editor_bridge.h"

#include "ui/compose/compose_model.h"
#include "ui/compose/rich_text.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextDocument>

namespace quirn {

RichEditorBridge::RichEditorBridge(QObject *parent) : QObject(parent) {}

void RichEditorBridge::setModel(ComposeModel *model) {
  if (model_ == model) return;
  model_ = model;
  emit modelChanged();
  join();
}

void RichEditorBridge::setDocument(QQuickTextDocument *document) {
  if (document_ == document) return;
  document_ = document;
  emit documentChanged();
  join();
}

void RichEditorBridge::join() {
  // The two properties may arrive in either order: the first call stops here and the second
  // completes the join.
  if (!model_ || !document_ || !document_->textDocument()) return;
  // A document the model already has is not loaded a second time, which would also connect
  // contentsChange twice.
  if (model_->textDocument() == document_->textDocument()) return;
  // Only the blocks in view get drawing nodes. The text area turns this on
  // itself only for long text set through its text property, never for a
  // document filled here, and without it a keystroke in a long body rebuilt
  // the nodes of every block after the caret.
  if (auto *edit = qobject_cast<QQuickItem *>(document_->parent())) edit->setFlag(QQuickItem::ItemObservesViewport);
  model_->setTextDocument(document_->textDocument());
  model_->loadInitialText();
  // Connected after loadInitialText, so what that call writes into the document is not reported as
  // typing.
  connect(document_->textDocument(), &QTextDocument::contentsChange, this, &RichEditorBridge::contentsChange);
}

QTextDocument *RichEditorBridge::doc() const { return model_ ? model_->textDocument() : nullptr; }

std::optional<QTextCursor> RichEditorBridge::selection(int start, int end) const {
  QTextDocument *d = doc();
  if (!d) return std::nullopt;
  // characterCount includes the final paragraph separator, so "abc" counts 4 and its last cursor
  // position is 3. A selection given as 9, 1 there becomes 1 to 3.
  const int last = d->characterCount() - 1;
  const int from = std::clamp(std::min(start, end), 0, last);
  const int to = std::clamp(std::max(start, end), 0, last);
  if (from == to) return std::nullopt;
  QTextCursor cursor(d);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  return cursor;
}

QTextCharFormat RichEditorBridge::formatAt(int position) const {
  QTextDocument *d = doc();
  if (!d) return {};
  // A cursor reports the format of the character before it.
  QTextCursor cursor(d);
  // In "abc", position 0 puts the cursor at 1 and reads the format of a; position 3 is clamped to
  // 3 and reads that of c.
  cursor.setPosition(std::clamp(position + 1, 0, d->characterCount() - 1));
  return cursor.charFormat();
}

void RichEditorBridge::merge(int start, int end, const QTextCharFormat &format) {
  std::optional<QTextCursor> cursor = selection(start, end);
  if (!cursor) return;
  cursor->beginEditBlock();
  // Merging changes only the properties set in format, so a size change keeps bold and colour.
  cursor->mergeCharFormat(format);
  cursor->endEditBlock();
}

void RichEditorBridge::setTypingFormat(int position, const QTextCharFormat &format) {
  // Choices at one caret add up, so bold and then italic gives both; a choice at another position
  // starts afresh.
  if (typingAt_ != position) typing_ = QTextCharFormat();
  typing_.merge(format);
  typingAt_ = position;
}

void RichEditorBridge::contentsChange(int position, int removed, int added) {
  // The merge below makes the document report a change again, with removed above 0. Without
  // applying_ that nested call would take it for an edit elsewhere and forget the format.
  if (applying_ || typingAt_ < 0) return;
  // The attributes chosen at the caret go to the text typed there, and on
  // while typing goes on; a change elsewhere forgets them.
  if (position != typingAt_ || removed != 0 || added <= 0) {
    typingAt_ = -1;
    typing_ = QTextCharFormat();
    return;
  }
  applying_ = true;
  QTextCursor cursor(doc());
  cursor.setPosition(position);
  cursor.setPosition(position + added, QTextCursor::KeepAnchor);
  cursor.mergeCharFormat(typing_);
  applying_ = false;
  // Follows the caret: one letter typed at 5 is formatted from 5 to 6, and the next one is
  // expected at 6.
  typingAt_ = position + added;
}

void RichEditorBridge::toggleBold(int start, int end) {
  const int first = std::min(start, end);
  // The first character decides for a mixed selection: if it is bold, the whole range becomes
  // normal. At a caret a pending weight comes before the document's, so a second toggle undoes the
  // first.
  const bool bold = (typingAt_ == first && typing_.hasProperty(QTextFormat::FontWeight) ? typing_ : formatAt(first))
                        .fontWeight() >= QFont::Bold;
  QTextCharFormat f;
  f.setFontWeight(bold ? QFont::Normal : QFont::Bold);
  if (start == end) setTypingFormat(start, f);
  else merge(start, end, f);
}

void RichEditorBridge::toggleItalic(int start, int end) {
  const int first = std::min(start, end);
  // typing_ counts only when it holds this property; with just bold pending, italic is still read
  // from the document.
  const bool italic =
      (typingAt_ == first && typing_.hasProperty(QTextFormat::FontItalic) ? typing_ : formatAt(first)).fontItalic();
  QTextCharFormat f;
  f.setFontItalic(!italic);
  if (start == end) setTypingFormat(start, f);
  else merge(start, end, f);
}

void RichEditorBridge::toggleUnderline(int start, int end) {
  const int first = std::min(start, end);
  const bool underlined =
      (typingAt_ == first && typing_.hasProperty(QTextFormat::FontUnderline) ? typing_ : formatAt(first))
          .fontUnderline();
  QTextCharFormat f;
  f.setFontUnderline(!underlined);
  if (start == end) setTypingFormat(start, f);
  else merge(start, end, f);
}

void RichEditorBridge::toggleStrikethrough(int start, int end) {
  // Strikethrough has no pending form for a bare caret, so without a selection nothing happens.
  if (start == end) return;
  QTextCharFormat f;
  f.setFontStrikeOut(!formatAt(std::min(start, end)).fontStrikeOut());
  merge(start, end, f);
}

void RichEditorBridge::setFontSize(int start, int end, int points) {
  if (start == end || points <= 0) return;
  QTextCharFormat f;
  f.setFontPointSize(points);
  merge(start, end, f);
}

void RichEditorBridge::setColor(int start, int end, const QString &name) {
  std::optional<QTextCursor> cursor = selection(start, end);
  if (!cursor) return;
  static const QHash<QString, QColor> colours = {
      {QStringLiteral("Red"), QColor(255, 59, 48)},     {QStringLiteral("Orange"), QColor(255, 149, 0)},
      {QStringLiteral("Green"), QColor(40, 205, 65)},   {QStringLiteral("Blue"), QColor(0, 122, 255)},
      {QStringLiteral("Purple"), QColor(175, 82, 222)}, {QStringLiteral("Grey"), QColor(142, 142, 147)}};
  cursor->beginEditBlock();
  // Each run keeps its other attributes; the default colour is no colour.
  for (int pos = cursor->selectionStart(); pos < cursor->selectionEnd();) {
    QTextCursor run(doc());
    run.setPosition(pos);
    // With the cursor just after the character, charFormat reports that very character's format.
    run.setPosition(pos + 1, QTextCursor::KeepAnchor);
    QTextCharFormat f = run.charFormat();
    if (colours.contains(name)) f.setForeground(colours.value(name));
    else f.clearForeground();
    // Set, not merged: a merge can add or change properties but cannot remove the foreground that
    // clearForeground took out.
    run.setCharFormat(f);
    ++pos;
  }
  cursor->endEditBlock();
}

// Rewrites whole paragraphs: the range is widened to paragraph bounds, its text split, marked and
// inserted in place of the old.
void RichEditorBridge::applyList(int start, int end, bool numbers) {
  QTextDocument *d = doc();
  if (!d) return;
  QTextCursor cursor(d);
  const int last = d->characterCount() - 1;
  cursor.setPosition(std::clamp(std::min(start, end), 0, last));
  cursor.movePosition(QTextCursor::StartOfBlock);
  const int from = cursor.position();
  cursor.setPosition(std::clamp(std::max(start, end), 0, last), QTextCursor::KeepAnchor);
  // A selection that ends at the start of a paragraph ends with a line feed.
  const bool endsWithFeed = std::max(start, end) > from && cursor.atBlockStart() && cursor.position() > from;
  if (!endsWithFeed) cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  QStringList pieces = text.split(u'\n');
  bool feed = false;
  // The empty last piece stands for the line feed, not for a paragraph: it gets no marker, and the
  // feed is put back after joining. A lone empty paragraph is a single piece and does get one.
  if (pieces.size() > 1 && pieces.last().isEmpty()) {
    pieces.removeLast();
    feed = true;
  }
  for (qsizetype i = 0; i < pieces.size(); ++i)
    pieces[i] = (numbers ? QString::number(i + 1) + QStringLiteral(". ") : QStringLiteral("• ")) + pieces[i];
  const QString replacement = pieces.join(u'\n') + (feed ? QStringLiteral("\n") : QString());
  // Read before the insertion replaces the text; all of the new text takes this one format.
  const QTextCharFormat format = formatAt(std::min(from, std::max(0, last - 1)));
  cursor.beginEditBlock();
  cursor.insertText(replacement, format);
  cursor.endEditBlock();
}

std::optional<QUrl> RichEditorBridge::linkTarget(const QString &typed) {
  QString text = typed.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // Only "://" anywhere or a leading "mailto:" counts as a scheme; other text gets the prefix
  // before it is parsed.
  if (!text.contains(QLatin1String("://")) && !text.startsWith(QLatin1String("mailto:")))
    text.prepend(QStringLiteral("https://"));
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return url;
}

bool RichEditorBridge::addLink(int start, int end, const QString &typed) {
  const std::optional<QUrl> url = linkTarget(typed);
  QTextDocument *d = doc();
  if (!url || !d) return false;
  QTextCharFormat f;
  f.setAnchor(true);
  f.setAnchorHref(url->toString(QUrl::FullyEncoded));
  // A selection keeps its text and gains the link; at a caret the URL itself is inserted as the
  // linked text.
  if (start != end) {
    merge(start, end, f);
    return true;
  }
  QTextCursor cursor(d);
  cursor.setPosition(std::clamp(start, 0, d->characterCount() - 1));
  QTextCharFormat run = f;
  // Text inserted with an explicit format takes nothing from its surroundings, so the size is
  // given here.
  run.setFontPointSize(kHouseFontPointSize);
  cursor.insertText(url->toString(), run);
  return true;
}

QSizeF RichEditorBridge::pictureSize(const QSizeF &natural) {
  constexpr qreal kWidest = 520;
  if (natural.width() <= kWidest || natural.width() <= 0) return natural;
  // 1040 by 600 becomes 520 by 300.
  return {kWidest, natural.height() * kWidest / natural.width()};
}

bool RichEditorBridge::insertPicture(int start, int end, const QUrl &file) {
  if (!doc() || !file.isLocalFile()) return false;
  return insertImage(start, end, QImage(file.toLocalFile()));
}

bool RichEditorBridge::pastePicture(int start, int end) {
  // The text area's own paste takes text and HTML only: a picture is taken
  // from the clipboard here, as pixels, never by a name it may carry.
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  if (!doc() || !data || !data->hasImage()) return false;
  return insertImage(start, end, qvariant_cast<QImage>(data->imageData()));
}

bool RichEditorBridge::insertImage(int start, int end, const QImage &image) {
  QTextDocument *d = doc();
  if (!d || image.isNull()) return false;
  // Named in the document's own scheme: nothing ever loads it from outside.
  const QUrl name(QStringLiteral("quirn-picture:%1").arg(++pictures_));
  d->addResource(QTextDocument::ImageResource, name, image);
  QTextImageFormat format;
  format.setName(name.toString());
  // Only the displayed size shrinks; the resource keeps the full pixels.
  const QSizeF size = pictureSize(image.size());
  format.setWidth(size.width());
  format.setHeight(size.height());
  QTextCursor cursor(d);
  const int last = d->characterCount() - 1;
  // selection() does not serve here: it gives no cursor for a bare caret, where a picture must
  // still go in.
  cursor.setPosition(std::clamp(std::min(start, end), 0, last));
  cursor.setPosition(std::clamp(std::max(start, end), 0, last), QTextCursor::KeepAnchor);
  cursor.insertImage(format);
  return true;
}

}  // namespace quirn
