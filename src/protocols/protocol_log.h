#pragma once

#include <QString>

#include <functional>

namespace quirn {

// The protocol clients' one way into the application's log. The application
// installs its log function; until then lines go to Qt's info channel. Lines
// that would carry a secret are masked by the caller before they get here.
using ProtocolLogSink = std::function<void(const QString &line)>;
void setProtocolLogSink(ProtocolLogSink sink);
void protocolLog(const QString &line);

} // namespace quirn
