/*
 * Backs the sidebar editor with a cached list of entries, while the ticks are read from the
 * settings on demand. Edits go one way round: a method writes to Prefs, the change signals of
 * Prefs call reload, and reload tells the views.
 */
#include "ui/sidebar/sidebar_settings_model.h"

#include "settings/prefs.h"

namespace quirn {

SidebarSettingsModel::SidebarSettingsModel(QObject *parent) : SidebarSettingsModel(Prefs::shared(), parent) {}

SidebarSettingsModel::SidebarSettingsModel(Prefs &prefs, QObject *parent)
    : QAbstractListModel(parent), prefs_(prefs), entries_(SidebarSettings::entries(prefs)) {
  connect(&prefs_, &Prefs::sidebarOrderChanged, this, &SidebarSettingsModel::reload);
  connect(&prefs_, &Prefs::hiddenMailboxesChanged, this, &SidebarSettingsModel::reload);
}

int SidebarSettingsModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}

QVariant SidebarSettingsModel::data(const QModelIndex &index, int role) const {
  if (index.parent().isValid() || index.row() < 0 || index.row() >= entries_.size()) return {};
  const SidebarEntry e = entries_[index.row()];
  switch (role) {
    case RawRole: return toRaw(e);
    case TitleRole: return sidebarEntryTitle(e);
    case SymbolRole: return sidebarEntrySymbol(e);
    // Not cached in entries_, so a changed tick leaves that list equal and needs its own signal
    // from reload.
    case ShownRole: return SidebarSettings::isShown(prefs_, e);
    default: return {};
  }
}

QHash<int, QByteArray> SidebarSettingsModel::roleNames() const {
  return {{RawRole, "raw"}, {TitleRole, "title"}, {SymbolRole, "symbol"}, {ShownRole, "shown"}};
}

void SidebarSettingsModel::setShown(int row, bool shown) {
  if (row < 0 || row >= entries_.size()) return;
  // Nothing is updated here; the view follows when Prefs reports the change.
  SidebarSettings::setShown(prefs_, entries_[row], shown);
}

void SidebarSettingsModel::move(int from, int to) {
  if (from < 0 || from >= entries_.size()) return;
  // Just the source row is checked here; the target is passed on as given.
  SidebarSettings::move(prefs_, {from}, to);
}

void SidebarSettingsModel::reset() { SidebarSettings::reset(prefs_); }

void SidebarSettingsModel::reload() {
  const QList<SidebarEntry> entries = SidebarSettings::entries(prefs_);
  if (entries != entries_) {
    beginResetModel();
    entries_ = entries;
    endResetModel();
    return;
  }
  // The entries are equal, so at most ticks differ. Which one is not known here, so the whole
  // range is announced, for ShownRole alone.
  emit dataChanged(index(0), index(int(entries_.size()) - 1), {ShownRole});
}

}  // namespace quirn
