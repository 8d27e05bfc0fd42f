/*
 * Serves a flat list of sidebar rows to QML and takes in each new list through setItems. That
 * method compares old and new rows by place: if the places match it patches the changed rows,
 * otherwise it resets the whole model. Lookups go through at(), which turns a bad row into null,
 * so data answers with an empty value.
 */
#include "ui/sidebar/sidebar_model.h"

namespace quirn {

int SidebarModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(items_.size()); }

// The pointer goes into items_, so it holds only until the next setItems; copy the item before
// doing anything that may rebuild the rows.
const SidebarItem *SidebarModel::at(int row) const {
  return row >= 0 && row < items_.size() ? &items_[row] : nullptr;
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const {
  // An invalid index has row -1, which at() turns into null.
  const SidebarItem *item = at(index.row());
  if (!item || index.parent().isValid()) return {};
  switch (role) {
    case HeaderRole: return item->kind == SidebarItem::Kind::header;
    case RowKindRole:
      switch (item->rowKind) {
        case SidebarItem::RowKind::person: return QStringLiteral("person");
        case SidebarItem::RowKind::label: return QStringLiteral("label");
        case SidebarItem::RowKind::folder: return QStringLiteral("folder");
        case SidebarItem::RowKind::plain: break;
      }
      return QStringLiteral("plain");
    case TitleRole: return item->title;
    case SymbolRole: return item->symbol;
    case HasAvatarRole: return item->hasAvatar;
    case AvatarNameRole: return item->avatarName;
    case AvatarEmailRole: return item->avatarEmail;
    // QML gets a drawable colour even without a tint; HasTintRole tells the two cases apart.
    case TintRole: return item->tint.isValid() ? item->tint : QColor(Qt::transparent);
    case HasTintRole: return item->tint.isValid();
    case SelectedRole: return item->selected;
    // -1 means no count at all, while a count of 0 is passed on as 0.
    case CountRole: return item->count ? double(*item->count) : -1.0;
    case VerbatimRole: return item->verbatim;
    case IndentRole: return item->indent;
    case DroppableRole: return item->dropTarget.has_value();
    default: return {};
  }
}

QHash<int, QByteArray> SidebarModel::roleNames() const {
  return {{HeaderRole, "header"},         {RowKindRole, "rowKind"},         {TitleRole, "title"},
          {SymbolRole, "symbol"},         {HasAvatarRole, "hasAvatar"},     {AvatarNameRole, "avatarName"},
          {AvatarEmailRole, "avatarEmail"}, {TintRole, "tint"},             {HasTintRole, "hasTint"},
          {SelectedRole, "selected"},     {CountRole, "count"},             {VerbatimRole, "verbatim"},
          {IndentRole, "indent"},         {DroppableRole, "droppable"}};
}

// Decides between update and reset in setItems, so a changed count, tint or selection must not
// matter here.
bool SidebarModel::samePlace(const SidebarItem &a, const SidebarItem &b) {
  // A row is its mailbox, whatever it is called (an account renamed renames
  // its folder rows); a header, without one, is its title.
  return a.kind == b.kind && a.rowKind == b.rowKind && a.mailbox == b.mailbox && (a.mailbox || a.title == b.title);
}

void SidebarModel::setItems(const QList<SidebarItem> &items) {
  bool same = items.size() == items_.size();
  for (qsizetype i = 0; same && i < items.size(); ++i) same = samePlace(items[i], items_[i]);
  if (!same) {
    beginResetModel();
    items_ = items;
    endResetModel();
    return;
  }
  // Places match from here on. If one unread count of twelve rows changes, one dataChanged goes
  // out, for that row.
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (items[i] == items_[i]) continue;
    items_[i] = items[i];
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

}  // namespace quirn
