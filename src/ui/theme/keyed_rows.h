#pragma once
// Replacing a list model's rows by identity: the rows that went are removed
// and the new ones inserted where they stand, in runs, and kept rows that
// differ are told as changed, so the views keep the delegates of every row
// that stays; a reset would make them all again.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace quirn {

// `model` holds `rows` and declares this its friend (the row signals are
// protected). When the kept rows are not in the same order in both lists, or
// an identity repeats, only a reset can show the change, and the model is
// reset.
template <typename Model, typename Row, typename Key>
void replaceKeyedRows(Model &model, QList<Row> &rows, const QList<Row> &fresh, Key key) {
  QHash<QString, qsizetype> where;
  where.reserve(fresh.size());
  for (qsizetype i = 0; i < fresh.size(); ++i) where.insert(key(fresh[i]), i);
  bool inOrder = where.size() == fresh.size();
  QSet<QString> seen;
  qsizetype last = -1;
  for (qsizetype i = 0; inOrder && i < rows.size(); ++i) {
    const QString id = key(rows[i]);
    inOrder = !seen.contains(id);
    seen.insert(id);
    const auto it = where.constFind(id);
    if (!inOrder || it == where.cend()) continue;
    inOrder = it.value() > last;
    last = it.value();
  }
  if (!inOrder) {
    model.beginResetModel();
    rows = fresh;
    model.endResetModel();
    return;
  }
  // Rows that went, in runs from the end so the earlier indexes hold.
  for (qsizetype end = rows.size(); end > 0;) {
    if (where.contains(key(rows[end - 1]))) {
      --end;
      continue;
    }
    qsizetype begin = end - 1;
    while (begin > 0 && !where.contains(key(rows[begin - 1]))) --begin;
    model.beginRemoveRows({}, int(begin), int(end - 1));
    rows.remove(begin, end - begin);
    model.endRemoveRows();
    end = begin;
  }
  // What is left is in the fresh order: the new rows go in by runs.
  for (qsizetype i = 0; i < fresh.size();) {
    if (i < rows.size() && key(rows[i]) == key(fresh[i])) {
      if (!(rows[i] == fresh[i])) {
        rows[i] = fresh[i];
        emit model.dataChanged(model.index(int(i)), model.index(int(i)));
      }
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < fresh.size() && (i >= rows.size() || key(fresh[end]) != key(rows[i]))) ++end;
    model.beginInsertRows({}, int(i), int(end - 1));
    rows.insert(i, end - i, Row{});
    for (qsizetype k = i; k < end; ++k) rows[k] = fresh[k];
    model.endInsertRows();
    i = end;
  }
}

}  // namespace quirn
