/*
 * Serves the pinned people to the popover's strip as list rows; data reads one field per role, and
 * replace swaps in a new list through replaceKeyedRows.
 */
#include "app/menu_bar_pins.h"

namespace quirn {

int MenuBarPins::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant MenuBarPins::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const MenuBarPinRow &p = rows_.at(index.row());
  switch (role) {
    case NameRole: return p.name;
    case AddressRole: return p.address;
    case ShortNameRole: return p.shortName;
    case UnreadRole: return p.unread;
    default: return {};
  }
}

QHash<int, QByteArray> MenuBarPins::roleNames() const {
  return {{NameRole, "name"}, {AddressRole, "address"}, {ShortNameRole, "shortName"}, {UnreadRole, "unread"}};
}

bool MenuBarPins::replace(const QList<MenuBarPinRow> &pins) {
  // Rows compare by all four fields and by order, so two pins that trade places count as a change.
  if (pins == rows_) return false;
  replaceKeyedRows(*this, rows_, pins, [](const MenuBarPinRow &p) { return p.address; });
  return true;
}

}  // namespace quirn
