#pragma once
// What the settings window reaches of the running program that only the
// application owns: the settings backup and the restart that applies it.
// The application installs both at start-up; until then the backup rows see
// no folder and a restore does nothing. GUI thread only.

#include <functional>

namespace quirn {

class CloudBackup;

namespace SettingsHooks {

void setCloudBackup(std::function<CloudBackup *()> source);
CloudBackup *cloudBackup();

// Applies the backup file and starts the program again.
void setRestore(std::function<void()> handler);
void restore();

}  // namespace SettingsHooks
}  // namespace quirn
