// The conversation lists walk the newest matching rows instead of grouping
// the whole mailbox; they must answer exactly what the store's grouping query
// answers, for every condition and limit the tools use.
#include "mcp_server/conversations.h"
#include "mcp_server/mcp_tools.h"

#include "support/mcp_fixture.h"

#include <gtest/gtest.h>

namespace quirn {
namespace {

TEST(Conversations, SameAnswerAsTheGroupingQuery) {
  const test::SeededFolder folder = test::seedMailFolder("conversations", 400);
  MailStore store(folder.database);
  // Give the fillers many-message conversations, mixed flags and folders,
  // with distinct dates so that the newest row of each is unambiguous.
  ASSERT_TRUE(store.run("UPDATE messages SET thread_id = 't-mixed-' || (uid % 37), seen = (uid % 3 = 0), "
                        "category = (uid % 5 = 0), folder_role = CASE WHEN uid % 7 = 0 THEN 'sent' "
                        "ELSE folder_role END, date = date + ((uid * 7919) % 100000) WHERE uid >= 1000"));
  ASSERT_TRUE(store.run("UPDATE messages SET thread_id = NULL WHERE uid IN (1003, 1010, 1017)"));

  McpTools tools(store, folder.accounts);
  const McpTools::Condition needsReply = tools.needsReplyCondition(folder.now + 86400);
  const struct {
    const char *what;
    QString condition;
    QList<MailStore::Value> values;
  } conditions[] = {
      {"recent", "folder_role='inbox'", {}},
      {"unread", "folder_role='inbox' AND seen=0", {}},
      {"unread important", "folder_role='inbox' AND seen=0 AND category=0", {}},
      {"needs reply", needsReply.sql, needsReply.values},
      {"everything", "1=1", {}},
      {"sent", "folder_role='sent'", {}},
      {"nothing", "folder_role='none'", {}},
  };
  for (const auto &c : conditions) {
    for (int limit : {0, 1, 3, 20, 64, 100}) {
      SCOPED_TRACE(std::string(c.what) + " limit " + std::to_string(limit));
      const QList<MailMessage> expected = store.threads(c.condition, c.values, limit);
      const QList<MailMessage> got = newestConversations(store, c.condition, c.values, limit);
      ASSERT_EQ(got.size(), expected.size());
      for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, expected[i].id) << i;
        EXPECT_EQ(got[i].threadCount, expected[i].threadCount) << i;
        EXPECT_EQ(got[i].threadUnread, expected[i].threadUnread) << i;
        EXPECT_TRUE(got[i] == expected[i]) << i;
      }
    }
  }
}

} // namespace
} // namespace quirn
