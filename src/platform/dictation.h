#pragma once

namespace quirn {

// Speech-to-text into the focused field. The desktops this runs on offer no
// system dictation service, so there is none to start and the views hide
// their microphone buttons.
class Dictation {
public:
  static bool available();
  // Starts dictation into the focused field; false when there is no service.
  static bool start();
};

} // namespace quirn
