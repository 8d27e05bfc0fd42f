// AI providers' replies: the status check and the four answer parsers on
// any body. A refusal is an AIError; nothing else may escape.
#include "ai/ai_error.h"
#include "ai/ai_http.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
  const int status = size ? 200 + (data[0] % 4) * 100 : 200;
  try {
    const QJsonObject reply = quirn::AIHTTP::checkResponse(status, body);
    for (quirn::AIWireFormat f : {quirn::AIWireFormat::chatCompletions, quirn::AIWireFormat::anthropic,
                                  quirn::AIWireFormat::gemini, quirn::AIWireFormat::ollama})
      (void)quirn::AIHTTP::parse(f, reply);
  } catch (const quirn::AIError &) {
  }
  return 0;
}
