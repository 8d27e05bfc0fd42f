#pragma once
// The actions that can be undone and redone, newest last. The history runs
// nothing itself: the engine takes a step, runs it, and hands it to the
// other side.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quirn {

struct UndoEntry {
  QString title;
  std::function<void()> undo;
  std::function<void()> redo;
};

class UndoHistory {
 public:
  // At most this many actions can be undone.
  static constexpr int kLimit = 50;

  const QList<UndoEntry> &undoStack() const { return undo_; }
  const QList<UndoEntry> &redoStack() const { return redo_; }
  bool canUndo() const { return !undo_.isEmpty(); }
  bool canRedo() const { return !redo_.isEmpty(); }

  // A new action: the oldest beyond the limit go, and nothing can be redone.
  void record(UndoEntry entry);
  // The newest step of each side, taken off it; nullopt when there is none.
  std::optional<UndoEntry> takeUndo();
  std::optional<UndoEntry> takeRedo();
  // A step that was just undone (or redone) goes to the other side.
  void undone(UndoEntry entry) { redo_.append(std::move(entry)); }
  void redone(UndoEntry entry) { undo_.append(std::move(entry)); }

 private:
  QList<UndoEntry> undo_;
  QList<UndoEntry> redo_;
};

}  // namespace quirn
