/*
 * Resets both service hooks to empty, then wipes the stored settings.
 */
#include "support/settings_fixture.h"

#include "settings/service_hooks.h"

namespace quirn::test {

void SettingsTest::TearDown() {
  ServiceHooks::setStatusBarApplyPreference({});
  ServiceHooks::setCloudBackup({});
  clearSettings();
}

} // namespace quirn::test
