#pragma once

#include <functional>

namespace quirn {

// Entry points into services that other parts of the application own: the
// shell's status bar item and the settings backup. The owner installs its
// handler at start-up; until then a call does nothing. GUI thread only.
namespace ServiceHooks {

// Shows or removes the menu-bar item by Prefs::menuBarEnabled.
void setStatusBarApplyPreference(std::function<void()> handler);
void statusBarApplyPreference();

// Writes the settings backup now; its failures stay with the backup.
void setCloudBackup(std::function<void()> handler);
void cloudBackup();

// Hears every assignment of the text scale (the clamped value); the theme
// listens here, so the views' scale follows the setting.
void setTextScaleApplied(std::function<void(double)> handler);
void textScaleApplied(double scale);

} // namespace ServiceHooks
} // namespace quirn
