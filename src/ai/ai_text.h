#pragma once

#include <QString>

namespace quirn {

// The last n user-perceived characters (grapheme clusters) of a text.
QString trailingCharacters(const QString &text, qsizetype n);

} // namespace quirn
