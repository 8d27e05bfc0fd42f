/*
 * Maps each availability state to the text a user sees; availability() is a constant here, so
 * unavailableMessage() always yields the deviceNotEligible text.
 */
#include "platform/on_device_model.h"

namespace quirn {

OnDeviceModel::Availability OnDeviceModel::availability() { return Availability::deviceNotEligible; }

QString OnDeviceModel::unavailableMessage() { return messageFor(availability()); }

QString OnDeviceModel::messageFor(Availability availability) {
  switch (availability) {
  case Availability::available: return {};
  case Availability::deviceNotEligible:
    return QStringLiteral("This computer can't run the on-device AI. Pick another AI in Settings › AI.");
  case Availability::notEnabled:
    return QStringLiteral("The on-device AI is turned off in the system settings. Turn it on, or pick another AI "
                          "in Settings › AI.");
  case Availability::notReady:
    return QStringLiteral("The on-device AI is still downloading. Try again in a little while.");
  // Leaves the switch for the general text below, which also answers a value that matches no case.
  case Availability::otherReason: break;
  }
  return QStringLiteral("The on-device AI isn't available right now. Pick another AI in Settings › AI.");
}

} // namespace quirn
