#pragma once
// The open compose windows: one window and one model per draft, kept by the
// model's id for as long as the window is open. A new window goes beside the
// main window when that has the focus (each open one moves the next 24 right
// and down), else in the middle of the screen. GUI thread.

#include "settings/compose_draft.h"
#include "ui/compose/compose_context.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QUuid>

#include <optional>

class QQmlEngine;
class QTextDocument;
class QQuickWindow;
class QWindow;

namespace quirn {

class ComposeModel;

class ComposeWindows : public QObject {
  Q_OBJECT

public:
  static constexpr int kWidth = 760;
  static constexpr int kHeight = 640;

  explicit ComposeWindows(QQmlEngine &qml, ComposeContext context = ComposeContext::shared(),
                          QObject *parent = nullptr);
  ~ComposeWindows() override;

  // Always a new window, even for a draft equal to an open one's.
  QQuickWindow *open(const ComposeDraft &draft);
  int count() const { return int(windows_.size()); }
  // A new window with the draft and that body, its reason shown under the
  // AI bar.
  QQuickWindow *reopen(const ComposeDraft &draft, const QTextDocument &body, const QString &reason);

  // Where the n-th open window's top-left corner goes when `focus` is the
  // window in front: beside it when it is the main window (its object name
  // starts with "main", not a tool window); none means centred.
  static std::optional<QPoint> besideMain(const QWindow *focus, int n);

signals:
  void opened(QQuickWindow *window);

private:
  QQmlEngine &qml_;
  ComposeContext context_;
  QHash<QUuid, QPointer<QQuickWindow>> windows_;
};

}  // namespace quirn
