#pragma once
// The sidebar's headings and rows for QML. A rebuild that keeps the same
// rows in the same places only updates their fields, so delegates (and
// their hover state) stay.

#include "ui/sidebar/sidebar_list.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class SidebarModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The sidebar makes its own rows.")
 public:
  enum Role {
    HeaderRole = Qt::UserRole + 1,
    RowKindRole,
    TitleRole,
    SymbolRole,
    HasAvatarRole,
    AvatarNameRole,
    AvatarEmailRole,
    TintRole,
    HasTintRole,
    SelectedRole,
    CountRole,
    VerbatimRole,
    IndentRole,
    DroppableRole,
  };
  Q_ENUM(Role)

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setItems(const QList<SidebarItem> &items);
  const QList<SidebarItem> &items() const { return items_; }
  const SidebarItem *at(int row) const;

 private:
  // Rows of the same kind and target, so a delegate can stay.
  static bool samePlace(const SidebarItem &a, const SidebarItem &b);
  QList<SidebarItem> items_;
};

}  // namespace quirn
