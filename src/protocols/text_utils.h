#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Text helpers shared by snippets, search text, prompts, the reader and the
// new-mail presenter. Stateless, never fail, safe on any thread.
namespace quirn {

// Whitespace runs become one space; invisible joiners, zero-width spaces and
// soft hyphens are dropped; the ends are trimmed.
QString collapseWhitespace(const QString &text);

// Mail HTML to readable plain text: comments and style, script, head and
// title elements go, block ends become line feeds, other tags a space, the
// common entities are decoded. Runs in linear time on hostile input.
QString htmlToPlainText(const QString &html);

// True when a "plain" body really begins like an HTML document.
bool looksLikeHTML(const QString &text);

// A one-time sign-in code in a message, with spaces and hyphens removed.
std::optional<QString> extractOneTimeCode(const QString &subject, const QString &body);

// The first https sign-in or verification link of a sign-in message.
std::optional<QUrl> findSignInLink(const QString &subject, const QString &body,
                                   const std::optional<QString> &html = std::nullopt);

// The first n user-perceived characters (grapheme clusters) of a text.
QString leadingCharacters(const QString &text, qsizetype n);

} // namespace quirn
