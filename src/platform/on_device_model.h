#pragma once

#include <QString>

namespace quirn {

// The system's on-device language model. This platform offers none, so it is
// never available: every caller sees the answer of a computer that cannot
// run one, and no request is ever made.
class OnDeviceModel {
public:
  enum class Availability { available, deviceNotEligible, notEnabled, notReady, otherReason };

  static Availability availability();
  // Why the model cannot be used, in the user's words; empty when it can.
  static QString unavailableMessage();
  static QString messageFor(Availability availability);
};

} // namespace quirn
