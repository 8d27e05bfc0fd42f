#include "sync/poke_handshake.h"

namespace quirn {

void PokeHandshake::resumeParkedLocked() {
  if (m_parked != 0) {
    m_parked = 0;
    m_cv.notify_all();
  }
}

void PokeHandshake::poke() {
  std::lock_guard g(m_mutex);
  ++m_pokes;
  m_cv.notify_all();
  if (m_parked != 0)
    resumeParkedLocked();
  else
    m_pendingPoke = true;
}

void PokeHandshake::pokeQuick() {
  std::lock_guard g(m_mutex);
  m_quickPoke = true;
  ++m_pokes;
  m_cv.notify_all();
  if (m_parked != 0)
    resumeParkedLocked();
  else
    m_pendingPoke = true;
}

void PokeHandshake::wake() {
  std::lock_guard g(m_mutex);
  resumeParkedLocked();
  m_pendingPoke = false;
}

void PokeHandshake::waitForPoke() {
  std::unique_lock lock(m_mutex);
  if (m_stopped) return;
  resumeParkedLocked();
  const std::uint64_t ticket = ++m_nextTicket;
  m_parked = ticket;
  m_cv.wait(lock, [&] { return m_parked != ticket || m_stopped; });
  if (m_parked == ticket) m_parked = 0;
}

PokeHandshake::WaitEnd PokeHandshake::waitOrPoke(double seconds) {
  std::unique_lock lock(m_mutex);
  if (m_stopped) return WaitEnd::stopped;
  if (m_pendingPoke) {
    m_pendingPoke = false;
    return WaitEnd::skipped;
  }
  resumeParkedLocked();
  const std::uint64_t ticket = ++m_nextTicket;
  m_parked = ticket;
  const bool ended = m_clock.waitFor(lock, m_cv, seconds, [&] { return m_parked != ticket || m_stopped; });
  const bool poked = ended && m_parked != ticket && !m_stopped;
  // The race is over: whichever side lost is settled here under the same lock,
  // so no waiter is left parked and no poke that came meanwhile survives.
  resumeParkedLocked();
  m_pendingPoke = false;
  if (m_stopped) return WaitEnd::stopped;
  return poked ? WaitEnd::poked : WaitEnd::elapsed;
}

bool PokeHandshake::sleep(double seconds) {
  std::unique_lock lock(m_mutex);
  if (m_stopped) return false;
  m_clock.waitFor(lock, m_cv, seconds, [&] { return m_stopped; });
  return !m_stopped;
}

bool PokeHandshake::sleepUnlessPoked(double seconds) {
  std::unique_lock lock(m_mutex);
  if (m_stopped) return false;
  const std::uint64_t seen = m_pokes;
  m_clock.waitFor(lock, m_cv, seconds, [&] { return m_stopped || m_pokes != seen; });
  return !m_stopped;
}

bool PokeHandshake::takeQuickPoke() {
  std::lock_guard g(m_mutex);
  const bool q = m_quickPoke;
  m_quickPoke = false;
  return q;
}

void PokeHandshake::stop() {
  std::lock_guard g(m_mutex);
  m_stopped = true;
  m_parked = 0;
  m_cv.notify_all();
}

bool PokeHandshake::isStopped() const {
  std::lock_guard g(m_mutex);
  return m_stopped;
}

bool PokeHandshake::pendingPoke() const {
  std::lock_guard g(m_mutex);
  return m_pendingPoke;
}

bool PokeHandshake::quickPoke() const {
  std::lock_guard g(m_mutex);
  return m_quickPoke;
}

bool PokeHandshake::hasParkedWaiter() const {
  std::lock_guard g(m_mutex);
  return m_parked != 0;
}

} // namespace quirn
