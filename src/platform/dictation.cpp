/*
 * Reports dictation as unavailable and refuses each start, keeping no state.
 */
#include "platform/dictation.h"

namespace quirn {

bool Dictation::available() { return false; }

bool Dictation::start() { return false; }

} // namespace quirn
