#pragma once

// Plain-text forms of stored mail for AI applications.

#include <QString>

namespace quirn {

// The first `count` user-perceived characters (grapheme clusters) of `text`:
// never cuts a surrogate pair, a combining sequence or an emoji sequence apart.
QString cutToCharacters(const QString &text, qsizetype count);

// HTML mail as readable text: drops style, script and head elements, turns line
// and block ends into line feeds, other tags into blanks, decodes six common
// entities and tidies white space. Runs in linear time on any input.
QString htmlToText(const QString &html);

} // namespace quirn
