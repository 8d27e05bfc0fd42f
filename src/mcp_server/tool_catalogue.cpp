/*
 * Builds the descriptors from which a client learns which tools it can call and with what
 * arguments. toolList makes one makeTool call per tool, and the schema properties come from prop,
 * so data runs from literals through prop and makeTool into one array. The functions share no
 * state and need no order of calls. They only describe arguments: no request is checked against a
 * schema here.
 */
#include "mcp_server/tool_catalogue.h"

namespace quirn {

namespace {

// Without a description the key is left out instead of being written as null, so prop("string")
// gives {"type":"string"}. The description is decoded as UTF-8 and may hold any character, while
// the type is read as Latin-1.
QJsonObject prop(const char *type, const char *description = nullptr) {
  QJsonObject p{{QStringLiteral("type"), QString::fromLatin1(type)}};
  if (description) p.insert(QStringLiteral("description"), QString::fromUtf8(description));
  return p;
}

} // namespace

QJsonObject makeTool(const QString &name, const QString &description,
                     const QJsonObject &properties, const QStringList &required) {
  // The required names are copied as given and not compared with properties, so each must be
  // spelled exactly like its key there.
  return QJsonObject{
      {QStringLiteral("name"), name},
      {QStringLiteral("description"), description},
      {QStringLiteral("inputSchema"),
       QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                   {QStringLiteral("properties"), properties},
                   {QStringLiteral("required"), QJsonArray::fromStringList(required)}}},
  };
}

// The array keeps the order of the calls below, so moving an entry changes what a client sees.
QJsonArray toolList() {
  // Shared by read_message, read_thread, archive and mark_read, so a change here alters all four
  // schemas. label has its own object because it takes a second argument.
  const QJsonObject idOnly{{QStringLiteral("id"), prop("string")}};
  // Defaults such as 20 results or true for important_only stand only in description text, because
  // prop writes no default key; the text must be kept in step with the code that applies them. An
  // argument absent from the last list is optional, as reply_all in draft_reply or cc in
  // draft_email.
  return QJsonArray{
      makeTool(QStringLiteral("search_mail"),
               QStringLiteral("Search the user's email (all accounts) by words in the sender, "
                              "subject or body. Returns newest first."),
               {{QStringLiteral("query"), prop("string", "Words to search for")},
                {QStringLiteral("limit"), prop("integer", "Max results (default 20)")}},
               {QStringLiteral("query")}),
      makeTool(QStringLiteral("list_unread"),
               QStringLiteral("List unread conversations in the inbox, newest first."),
               {{QStringLiteral("limit"), prop("integer")},
                {QStringLiteral("important_only"),
                 prop("boolean", "Only mail from people (default true)")}},
               {}),
      makeTool(QStringLiteral("list_recent"),
               QStringLiteral("List recent inbox conversations, newest first."),
               {{QStringLiteral("limit"), prop("integer")}}, {}),
      makeTool(QStringLiteral("needs_reply"),
               QStringLiteral("Conversations from people that are waiting on the user's reply."),
               {{QStringLiteral("limit"), prop("integer")}}, {}),
      makeTool(QStringLiteral("read_message"), QStringLiteral("Read one message in full by id."),
               idOnly, {QStringLiteral("id")}),
      makeTool(QStringLiteral("read_thread"),
               QStringLiteral(
                   "Read a whole conversation by a message id or thread id, oldest first."),
               idOnly, {QStringLiteral("id")}),
      makeTool(QStringLiteral("list_accounts"), QStringLiteral("The user's email accounts."),
               QJsonObject{}, {}),
      makeTool(QStringLiteral("draft_reply"),
               QStringLiteral("Write a reply and save it in the account's Drafts folder for the "
                              "user to review and send. Never sends."),
               {{QStringLiteral("id"), prop("string", "Message to reply to")},
                {QStringLiteral("body"), prop("string", "Plain-text reply")},
                {QStringLiteral("reply_all"), prop("boolean")}},
               {QStringLiteral("id"), QStringLiteral("body")}),
      makeTool(QStringLiteral("draft_email"),
               QStringLiteral("Write a new email and save it in Drafts for the user to review "
                              "and send. Never sends."),
               {{QStringLiteral("to"), prop("string")},
                {QStringLiteral("cc"), prop("string")},
                {QStringLiteral("subject"), prop("string")},
                {QStringLiteral("body"), prop("string")},
                {QStringLiteral("from"),
                 prop("string", "Which of the user's addresses to send from (optional)")}},
               {QStringLiteral("to"), QStringLiteral("subject"), QStringLiteral("body")}),
      makeTool(QStringLiteral("archive"),
               QString::fromUtf8("Archive a conversation (only if the user allowed this in "
                                 "Quirn \u203a Settings \u203a AI)."),
               idOnly, {QStringLiteral("id")}),
      makeTool(QStringLiteral("mark_read"),
               QString::fromUtf8(
                   "Mark a conversation as read (only if allowed in Settings \u203a AI)."),
               idOnly, {QStringLiteral("id")}),
      makeTool(QStringLiteral("label"),
               QString::fromUtf8("Add or remove a label on a conversation (only if allowed in "
                                 "Settings \u203a AI)."),
               {{QStringLiteral("id"), prop("string")}, {QStringLiteral("label"), prop("string")}},
               {QStringLiteral("id"), QStringLiteral("label")}),
  };
}

} // namespace quirn
