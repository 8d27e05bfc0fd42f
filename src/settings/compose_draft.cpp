/*
 * Keeps one process-wide handler; each install replaces the last, and a call runs a copy, so the
 * handler may be replaced meanwhile.
 */
#include "settings/compose_draft.h"

namespace quirn::ComposeHooks {

namespace {
std::function<void(const ComposeDraft &)> &handler() {
  static std::function<void(const ComposeDraft &)> h;
  return h;
}
} // namespace

void setOpenComposeWindow(std::function<void(const ComposeDraft &)> h) { handler() = std::move(h); }

void openComposeWindow(const ComposeDraft &draft) {
  if (auto h = handler()) h(draft);
}

} // namespace quirn::ComposeHooks
