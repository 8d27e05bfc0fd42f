#include "engine/engine_services.h"

#if QUIRN_ENGINE_HAS_SETTINGS
#include "settings/prefs.h"
#endif

namespace quirn {

#if QUIRN_ENGINE_HAS_SETTINGS
bool EngineServices::smartInbox() const { return Prefs::shared().smartInbox(); }
bool EngineServices::dockBadge() const { return Prefs::shared().dockBadge(); }
bool EngineServices::liveSync() const { return Prefs::shared().liveSync(); }
#else
bool EngineServices::smartInbox() const { return true; }
bool EngineServices::dockBadge() const { return true; }
bool EngineServices::liveSync() const { return true; }
#endif

}  // namespace quirn
