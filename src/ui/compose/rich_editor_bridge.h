#pragma once
// Joins the editor of a compose window (a QML TextArea in rich-text mode) to
// its model: the text area's QTextDocument becomes the model's document and
// gets the draft's body and signature. The format bar's edits act on that
// document by QTextCursor over the editor's selection (start, end); with no
// selection, bold, italic and underline apply to what is typed next at the
// caret. GUI thread.

#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QUrl>

#include <optional>
#include <QQuickTextDocument>
#include <QSizeF>
#include <QTextCursor>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class ComposeModel;

class RichEditorBridge : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::ComposeModel *model READ model WRITE setModel NOTIFY modelChanged)
  Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)

public:
  explicit RichEditorBridge(QObject *parent = nullptr);

  ComposeModel *model() const { return model_; }
  void setModel(ComposeModel *model);
  QQuickTextDocument *document() const { return document_; }
  void setDocument(QQuickTextDocument *document);

  // The link a typed text names: "https://" before a text without a scheme;
  // none for an empty text or one that is no URL.
  static std::optional<QUrl> linkTarget(const QString &typed);
  // The displayed size of a picture: at most 520 wide, the height scaled too.
  static QSizeF pictureSize(const QSizeF &natural);

  Q_INVOKABLE void toggleBold(int start, int end);
  Q_INVOKABLE void toggleItalic(int start, int end);
  Q_INVOKABLE void toggleUnderline(int start, int end);
  Q_INVOKABLE void toggleStrikethrough(int start, int end);
  Q_INVOKABLE void setFontSize(int start, int end, int points);
  // "Red", "Orange", "Green", "Blue", "Purple", "Grey"; anything else is the
  // default colour (none written).
  Q_INVOKABLE void setColor(int start, int end, const QString &name);
  // Markers only added: "• " or "1. ", "2. "… before each paragraph.
  Q_INVOKABLE void applyList(int start, int end, bool numbers);
  // False when the text names no link.
  Q_INVOKABLE bool addLink(int start, int end, const QString &typed);
  // A picture file in place of the selection; false when it does not load.
  Q_INVOKABLE bool insertPicture(int start, int end, const QUrl &file);
  // The clipboard's picture in place of the selection; false when it holds
  // none, so the text area pastes its text as usual.
  Q_INVOKABLE bool pastePicture(int start, int end);

signals:
  void modelChanged();
  void documentChanged();

private:
  void join();
  QTextDocument *doc() const;
  // The selection as a cursor; none when start equals end.
  std::optional<QTextCursor> selection(int start, int end) const;
  QTextCharFormat formatAt(int position) const;
  void merge(int start, int end, const QTextCharFormat &format);
  // Typing at the caret with no selection takes these attributes.
  void setTypingFormat(int position, const QTextCharFormat &format);
  void contentsChange(int position, int removed, int added);
  bool insertImage(int start, int end, const QImage &image);

  QTextCharFormat typing_;
  int typingAt_ = -1;
  bool applying_ = false;
  int pictures_ = 0;

  QPointer<ComposeModel> model_;
  QPointer<QQuickTextDocument> document_;
};

}  // namespace quirn
