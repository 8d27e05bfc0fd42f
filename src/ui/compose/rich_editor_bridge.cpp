#include "ui/compose/rich_editor_bridge.h"

#include "ui/compose/compose_model.h"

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
  if (!model_ || !document_ || !document_->textDocument()) return;
  if (model_->textDocument() == document_->textDocument()) return;
  model_->setTextDocument(document_->textDocument());
  model_->loadInitialText();
}

}  // namespace quirn
