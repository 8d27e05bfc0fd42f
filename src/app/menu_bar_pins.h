#pragma once
// The tray popover's pinned people with their unread counts, as rows: a
// change of a count changes its row, so the strip keeps its delegates.

#include "ui/theme/keyed_rows.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QString>

namespace quirn {

struct MenuBarPinRow {
  QString name;
  QString address;
  QString shortName;
  int unread = 0;
  bool operator==(const MenuBarPinRow &) const = default;
};

class MenuBarPins : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The tray popover's pins are made by its model.")

 public:
  enum Role { NameRole = Qt::UserRole + 1, AddressRole, ShortNameRole, UnreadRole };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Replaces the rows by address; returns whether anything changed.
  bool replace(const QList<MenuBarPinRow> &pins);
  const QList<MenuBarPinRow> &rows() const { return rows_; }

 private:
  template <typename Model, typename Row, typename Key>
  friend void replaceKeyedRows(Model &, QList<Row> &, const QList<Row> &, Key);

  QList<MenuBarPinRow> rows_;
};

}  // namespace quirn
