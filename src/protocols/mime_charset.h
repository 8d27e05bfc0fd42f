#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace quirn {

// A character set that message text is decoded in. The three that mail uses
// most are handled here directly; every other name goes to an ICU converter.
struct TextEncoding {
    enum class Kind { utf8, latin1, windows1252, icu };
    Kind kind = Kind::utf8;
    QByteArray icuName;  // the converter's canonical name, for Kind::icu

    bool operator==(const TextEncoding &) const = default;

    static TextEncoding utf8() { return {}; }
    static TextEncoding windows1252() { return {Kind::windows1252, {}}; }
};

namespace mime_charset {

// The encoding for a charset name: empty and unknown names mean UTF-8.
TextEncoding encodingForCharset(QStringView name);

// The bytes read in the encoding, or nothing when they are not valid in it.
std::optional<QString> decodeStrict(QByteArrayView bytes, const TextEncoding &encoding);

// UTF-8 with invalid sequences replaced by U+FFFD.
QString decodeUtf8Lossy(QByteArrayView bytes);

// The bytes in the charset, then UTF-8, then Windows-1252, then UTF-8 with
// replacement characters: always a text.
QString decodeWithFallback(QByteArrayView bytes, QStringView charset);

} // namespace mime_charset
} // namespace quirn
