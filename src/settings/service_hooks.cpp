/*
 * Keeps one replaceable callback for each of three hooks and runs it on request. A setter
 * overwrites its slot; the matching call copies the handler out and runs it if one is set, so an
 * empty slot makes the call do nothing.
 */
#include "settings/service_hooks.h"

namespace quirn::ServiceHooks {

namespace {
// Function-local, so the slot is built on first use and can take a handler even during another
// file's static initialisation.
std::function<void()> &statusBarHandler() {
  static std::function<void()> h;
  return h;
}
std::function<void()> &backupHandler() {
  static std::function<void()> h;
  return h;
}
std::function<void(double)> &textScaleHandler() {
  static std::function<void(double)> h;
  return h;
}
} // namespace

void setStatusBarApplyPreference(std::function<void()> handler) { statusBarHandler() = std::move(handler); }
void statusBarApplyPreference() {
  if (auto h = statusBarHandler()) h(); // a copy: the handler may replace itself
}

void setCloudBackup(std::function<void()> handler) { backupHandler() = std::move(handler); }
void cloudBackup() {
  if (auto h = backupHandler()) h();
}

void setTextScaleApplied(std::function<void(double)> handler) { textScaleHandler() = std::move(handler); }
void textScaleApplied(double scale) {
  if (auto h = textScaleHandler()) h(scale);
}

} // namespace quirn::ServiceHooks
