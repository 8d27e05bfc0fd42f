/*
 * Works two lists as stacks, adding and taking at the tail, while recording trims the head: a 51st
 * action drops the first.
 */
#include "engine/undo_history.h"

namespace quirn {

void UndoHistory::record(UndoEntry entry) {
  undo_.append(std::move(entry));
  while (undo_.size() > kLimit) undo_.removeFirst();
  redo_.clear();
}

std::optional<UndoEntry> UndoHistory::takeUndo() {
  if (undo_.isEmpty()) return std::nullopt;
  return undo_.takeLast();
}

std::optional<UndoEntry> UndoHistory::takeRedo() {
  if (redo_.isEmpty()) return std::nullopt;
  return redo_.takeLast();
}

}  // namespace quirn
