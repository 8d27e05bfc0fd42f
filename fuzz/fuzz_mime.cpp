/*
 * Parses arbitrary bytes into a MIME tree, flattens it into a message, and runs each header value
 * through the decoders for words, addresses, dates and parameters.
 */
#include "protocols/mime_parser.h"

#include <cstddef>
#include <cstdint>

using namespace quirn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const MIMEPart root = MIMEParser::parse(raw);
    ParsedMessage message;
    message.headers = root.headers;
    int counter = 0;
    MIMEParser::parsedMessage(root, false, counter, message);

    for (const auto &field : message.headers.fields) {
        (void)MIMEParser::decodeEncodedWords(field.second);
        (void)MIMEParser::parseAddressList(field.second);
        (void)MIMEParser::parseDate(field.second);
        (void)MIMEParser::headerParams(field.second);
    }
    // The recorded size must equal the byte count held; a mismatch traps, so it is reported like a
    // crash.
    for (const Attachment &a : message.attachments)
        if (a.size != a.data.size())
            __builtin_trap();
    return 0;
}
