/*
 * Stores two callbacks that the setters replace and the callers look up on each use.
 */
#include "ui/settings/settings_hooks.h"

namespace quirn::SettingsHooks {

namespace {
// A static inside the function is built on first call, so a setter works however early it runs.
std::function<CloudBackup *()> &backupSource() {
  static std::function<CloudBackup *()> f;
  return f;
}
std::function<void()> &restoreHandler() {
  static std::function<void()> f;
  return f;
}
}  // namespace

void setCloudBackup(std::function<CloudBackup *()> source) { backupSource() = std::move(source); }
CloudBackup *cloudBackup() { return backupSource() ? backupSource()() : nullptr; }

void setRestore(std::function<void()> handler) { restoreHandler() = std::move(handler); }
void restore() {
  if (restoreHandler()) restoreHandler()();
}

}  // namespace quirn::SettingsHooks
