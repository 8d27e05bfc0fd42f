#pragma once
// The rows of the sidebar editor: all 24 entries in the user's order, hidden
// ones included, each with its tick. Every change is stored at once.

#include "ui/sidebar/sidebar_entry.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class Prefs;

class SidebarSettingsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
 public:
  enum Role { RawRole = Qt::UserRole + 1, TitleRole, SymbolRole, ShownRole };
  // Over the shared settings (as QML makes it).
  explicit SidebarSettingsModel(QObject *parent = nullptr);
  SidebarSettingsModel(Prefs &prefs, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void setShown(int row, bool shown);
  // The row `from` before the row that stood at `to` (a list move).
  Q_INVOKABLE void move(int from, int to);
  Q_INVOKABLE void reset();

 private:
  void reload();
  Prefs &prefs_;
  QList<SidebarEntry> entries_;
};

}  // namespace quirn
