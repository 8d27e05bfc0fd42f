#pragma once
// The small text functions around the user's own words: which address and
// signature a message goes out with, the quote of the answered or forwarded
// message, the body of an HTML document and template placeholders. Pure.

#include "model/account.h"
#include "model/mail_records.h"
#include "protocols/mime_parser.h"
#include "settings/compose_draft.h"

#include <QString>

#include <optional>

namespace quirn {

// & < > " to entities (in that order) and each line feed to <br>.
QString escapeHTMLText(const QString &text);

// The signature HTML for a From address: the alias's own signature when the
// first alias with that address (any case) has one, else for replies the
// account's reply signature when set (also when empty), else the account's.
QString signatureFor(const Account &account, const std::optional<QString> &fromEmail, bool isReply);

// The first To or Cc address of the message that is one of the account's
// own, in the message's letter case; else the account's address.
QString replyFromAddress(const MailMessage &message, const Account &account);

// What stands inside the first <body …> and the last </body> (any case);
// the input itself when it has no body start tag.
QString htmlBodyContent(const QString &html);
// The same without a copy: a view into `html`.
QStringView htmlBodyContentView(QStringView html);

enum class QuoteStyle { reply, forward };

// Sets the draft's quotedHTML and quotedText: `header` then the message (the
// parsed HTML and text when given, else the stored body, else the snippet),
// in a block quote with "> " lines (reply) or flat (forward).
void quotedOriginalHTML(const MailMessage &message, const std::optional<ParsedMessage> &parsed, ComposeDraft &draft,
                        const QString &header, QuoteStyle style);

// {first_name}, {name}, {my_name} and {my_full_name} replaced everywhere;
// empty without a recipient or account. Other braces stay.
QString expandTemplatePlaceholders(const QString &text, const std::optional<Address> &recipient,
                                   const std::optional<Account> &account);

}  // namespace quirn
