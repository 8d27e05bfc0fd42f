#pragma once

#include <QString>

#include <functional>

namespace quirn {

// The protocol clients' one way into the application's log: every program
// (the application, quirn-sync, the tools) writes these lines to quirn.log
// unless a sink is installed in its place (tests that collect the lines).
// Lines that would carry a secret are masked by the caller before they get here.
using ProtocolLogSink = std::function<void(const QString &line)>;
void setProtocolLogSink(ProtocolLogSink sink);
void protocolLog(const QString &line);

} // namespace quirn
