/*
 * Answers three settings from the shared Prefs at each call, so a changed preference counts from
 * the next question on.
 */
#include "engine/engine_services.h"

#include "settings/prefs.h"

namespace quirn {

bool EngineServices::smartInbox() const { return Prefs::shared().smartInbox(); }
bool EngineServices::dockBadge() const { return Prefs::shared().dockBadge(); }
bool EngineServices::liveSync() const { return Prefs::shared().liveSync(); }

}  // namespace quirn
