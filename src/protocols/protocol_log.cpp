#include "protocols/protocol_log.h"

#include "model/app_folder.h"

#include <mutex>

namespace quirn {
namespace {
std::mutex &sinkLock() {
  static std::mutex m;
  return m;
}
ProtocolLogSink &sink() {
  static ProtocolLogSink s;
  return s;
}
} // namespace

void setProtocolLogSink(ProtocolLogSink s) {
  std::lock_guard lock(sinkLock());
  sink() = std::move(s);
}

void protocolLog(const QString &line) {
  ProtocolLogSink s;
  {
    std::lock_guard lock(sinkLock());
    s = sink();
  }
  if (s)
    s(line);
  else
    log(line);
}

} // namespace quirn
