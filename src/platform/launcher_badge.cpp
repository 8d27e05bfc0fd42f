/*
 * Broadcasts the badge state as a D-Bus signal when it differs from the last one recorded.
 */
#include "platform/launcher_badge.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace quirn {

LauncherBadge::LauncherBadge(QDBusConnection bus) : bus_(std::move(bus)) {}

void LauncherBadge::show(std::optional<int> count) {
  // Zero and negatives become nullopt, so show(0) after show(nullopt) counts as a repeat.
  if (count && *count <= 0) count.reset();
  // shown_ starts as nullopt, so sentOnce_ is what lets a first hide through.
  if (sentOnce_ && count == shown_) return;
  shown_ = count;
  sentOnce_ = true;
  if (!bus_.isConnected()) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kInterface, "Update");
  QVariantMap props;
  props.insert("count", QVariant::fromValue<qint64>(count.value_or(0)));
  props.insert("count-visible", count.has_value());
  signal << QString::fromLatin1(kAppURI) << props;
  bus_.send(signal);
}

}  // namespace quirn
