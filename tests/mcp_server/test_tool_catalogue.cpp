// The catalogue is what AI applications read to decide how to call us: names,
// order, argument types and required lists must be exactly as offered.
#include "mcp_server/tool_catalogue.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace quirn {
namespace {

// A tool's schema squeezed into short strings, so that a whole tool is compared in a few checks
// and a mismatch prints readably.
struct ToolShape {
  const char *name;
  const char *properties; // name:type[*] where * marks a description
  // In the order the catalogue lists them, unlike the properties, which come sorted by key:
  // `draft_email` requires "to subject body" though its properties begin with body.
  const char *required;
};

// Row order is the catalogue's order, since the test pairs rows and tools by index.
const ToolShape kShapes[] = {
    {"search_mail", "limit:integer* query:string*", "query"},
    {"list_unread", "important_only:boolean* limit:integer", ""},
    {"list_recent", "limit:integer", ""},
    {"needs_reply", "limit:integer", ""},
    {"read_message", "id:string", "id"},
    {"read_thread", "id:string", "id"},
    {"list_accounts", "", ""},
    {"draft_reply", "body:string* id:string* reply_all:boolean", "id body"},
    {"draft_email", "body:string cc:string from:string* subject:string to:string", "to subject body"},
    {"archive", "id:string", "id"},
    {"mark_read", "id:string", "id"},
    {"label", "id:string label:string", "id label"},
};

TEST(ToolCatalogue, TwelveToolsInOrderWithTheirSchemas) {
  const QJsonArray tools = toolList();
  // Has to match the number of rows in `kShapes`, and stops the test before the loop could index
  // past them.
  ASSERT_EQ(tools.size(), 12);
  for (qsizetype i = 0; i < tools.size(); ++i) {
    const ToolShape &shape = kShapes[i];
    SCOPED_TRACE(shape.name);
    const QJsonObject tool = tools[i].toObject();
    // QJsonObject gives its keys sorted, so the expected list is alphabetical. Comparing the whole
    // list also refuses extra keys.
    EXPECT_EQ(tool.keys(), (QStringList{"description", "inputSchema", "name"}));
    EXPECT_EQ(tool["name"].toString(), shape.name);
    EXPECT_FALSE(tool["description"].toString().isEmpty());
    const QJsonObject schema = tool["inputSchema"].toObject();
    EXPECT_EQ(schema.keys(), (QStringList{"properties", "required", "type"}));
    EXPECT_EQ(schema["type"].toString(), "object");
    ASSERT_TRUE(schema["properties"].isObject());
    ASSERT_TRUE(schema["required"].isArray());

    QStringList props;
    const QJsonObject properties = schema["properties"].toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
      const QJsonObject p = it.value().toObject();
      EXPECT_TRUE(p.keys() == QStringList{"type"} ||
                  p.keys() == (QStringList{"description", "type"}));
      // Rebuilds the notation of the table: `limit` with type integer and a description becomes
      // "limit:integer*".
      props << it.key() + ':' + p["type"].toString() + (p.contains("description") ? "*" : "");
    }
    EXPECT_EQ(props.join(' '), shape.properties);
    QStringList required;
    for (const QJsonValue &r : schema["required"].toArray()) required << r.toString();
    EXPECT_EQ(required.join(' '), shape.required);
  }
}

TEST(ToolCatalogue, DescriptionsOfChangeToolsNameTheSetting) {
  const QJsonArray tools = toolList();
  // Index 9, counted from zero, is `archive` in the table above. The text goes through fromUtf8
  // because of the angle sign in the settings path.
  EXPECT_EQ(tools[9].toObject()["description"].toString(),
            QString::fromUtf8("Archive a conversation (only if the user allowed this in Quirn "
                              "\u203a Settings \u203a AI)."));
  EXPECT_EQ(tools[0].toObject()["description"].toString(),
            "Search the user's email (all accounts) by words in the sender, subject or body. "
            "Returns newest first.");
}

} // namespace
} // namespace quirn
