#pragma once
// Joins the editor of a compose window (a QML TextArea in rich-text mode) to
// its model: the text area's QTextDocument becomes the model's document and
// gets the draft's body and signature. GUI thread.

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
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

signals:
  void modelChanged();
  void documentChanged();

private:
  void join();

  QPointer<ComposeModel> model_;
  QPointer<QQuickTextDocument> document_;
};

}  // namespace quirn
