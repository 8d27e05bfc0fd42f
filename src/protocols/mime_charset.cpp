/*
 * Decodes message bytes into text. A charset label is resolved to a TextEncoding, a strict decoder
 * then reads the whole input or returns nothing, and decodeWithFallback chains such attempts until
 * one gives a text. Common encodings are handled by Qt or a small table, the others by an ICU
 * converter opened for each call. The only shared state is a cache of label lookups, used under a
 * mutex.
 */
#include "protocols/mime_charset.h"

#include <QHash>
#include <QMutex>
#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace quirn::mime_charset {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves
// undefined, which make the bytes invalid in it.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::optional<QString> decodeCp1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80 && b < 0xA0) {
            const char16_t c = kCp1252High[b - 0x80];
            if (c == 0)
                return std::nullopt;
            dst[i] = c;
        } else {
            dst[i] = b;
        }
    }
    return out;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    // Stateless makes a sequence cut off at the end of the input an error instead of something
    // kept for a later call. hasError() is meaningful only after decode() has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Canonical ICU names of charset labels already looked up; ICU's alias table
// is searched once per distinct label.
QHash<QString, QByteArray> &lookupCache()
{
    // The reference may be used only while lookupMutex() is held, because QHash does not guard
    // against concurrent changes.
    static QHash<QString, QByteArray> cache;
    return cache;
}
QMutex &lookupMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<QString> decodeIcu(QByteArrayView bytes, const QByteArray &name)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(name.constData(), &status);
    if (U_FAILURE(status) || !conv)
        return std::nullopt;
    status = U_ZERO_ERROR;
    // ICU by default replaces malformed input and reports success. The stop callback turns it into
    // a failure status, which the caller needs in order to try another encoding.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Every supported charset yields at most two UTF-16 units per input byte.
    QString out(bytes.size() * 2 + 2, Qt::Uninitialized);
    UChar *target = reinterpret_cast<UChar *>(out.data());
    UChar *const targetStart = target;
    const char *source = bytes.data();
    status = U_ZERO_ERROR;
    // The call moves target past the last unit written, which gives the final length below. The
    // flush argument, true, makes an incomplete character at the end an error. The converter is
    // closed before the status is checked, so both outcomes release it.
    ucnv_toUnicode(conv, &target, targetStart + out.size(), &source, bytes.data() + bytes.size(),
                   nullptr, true, &status);
    ucnv_close(conv);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(target - targetStart);
    return out;
}

} // namespace

TextEncoding encodingForCharset(QStringView rawName)
{
    const QString name = rawName.trimmed().toString().toLower();
    // ASCII is a subset of UTF-8, so its labels share that decoder.
    if (name.isEmpty() || name == u"utf-8" || name == u"utf8" || name == u"us-ascii" || name == u"ascii")
        return TextEncoding::utf8();
    if (name == u"iso-8859-1" || name == u"latin1")
        return {TextEncoding::Kind::latin1, {}};
    if (name == u"windows-1252" || name == u"cp1252")
        return TextEncoding::windows1252();

    // Held until the function returns, so the iterator, the ICU lookup and the insert all see the
    // same cache.
    QMutexLocker lock(&lookupMutex());
    auto &cache = lookupCache();
    auto it = cache.constFind(name);
    QByteArray canonical;
    if (it != cache.constEnd()) {
        canonical = *it;
    } else {
        // Only IANA and MIME labels count; a name ICU knows only from another
        // standard (a platform code page number, say) is unknown to mail.
        const QByteArray latin = name.toLatin1();
        for (const char *standard : {"IANA", "MIME"}) {
            UErrorCode status = U_ZERO_ERROR;
            const char *c = ucnv_getCanonicalName(latin.constData(), standard, &status);
            if (!U_FAILURE(status) && c && *c) {
                canonical = c;
                break;
            }
        }
        // Unknown names are stored too, as an empty array, so they are not searched for again.
        // Once 512 labels are held, new ones are still resolved but no longer remembered.
        if (cache.size() < 512)
            cache.insert(name, canonical);
    }
    if (canonical.isEmpty())
        return TextEncoding::utf8();
    const QByteArray lowered = canonical.toLower();
    // An alias not listed at the top can still resolve to one of these two; returning the direct
    // kind keeps it out of ICU and equal to TextEncoding::utf8() in comparisons.
    if (lowered == "utf-8")
        return TextEncoding::utf8();
    if (lowered == "iso-8859-1")
        return {TextEncoding::Kind::latin1, {}};
    return {TextEncoding::Kind::icu, canonical};
}

std::optional<QString> decodeStrict(QByteArrayView bytes, const TextEncoding &encoding)
{
    switch (encoding.kind) {
    case TextEncoding::Kind::utf8:
        return decodeUtf8Strict(bytes);
    case TextEncoding::Kind::latin1:
        return QString::fromLatin1(bytes);
    case TextEncoding::Kind::windows1252:
        return decodeCp1252(bytes);
    case TextEncoding::Kind::icu:
        return decodeIcu(bytes, encoding.icuName);
    }
    return std::nullopt;
}

QString decodeUtf8Lossy(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QString decodeWithFallback(QByteArrayView bytes, QStringView charset)
{
    const TextEncoding enc = encodingForCharset(charset);
    if (auto text = decodeStrict(bytes, enc))
        return *text;
    // A second strict UTF-8 attempt is pointless if the label already meant UTF-8. A lone byte
    // 0xE9 labelled utf-8 therefore goes straight to Windows-1252 and becomes U+00E9. Bytes E9 81
    // fail there as well, since 0x81 is undefined, and end in the lossy decoder.
    if (enc != TextEncoding::utf8())
        if (auto text = decodeUtf8Strict(bytes))
            return *text;
    if (auto text = decodeCp1252(bytes))
        return *text;
    return decodeUtf8Lossy(bytes);
}

} // namespace quirn::mime_charset
