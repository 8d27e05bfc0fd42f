// What a card's banner says about trackers and when its body may load
// remote content: the setting, "Load Images Once" and the trusted senders.
#include "settings/prefs.h"
#include "ui/thread/remote_content_state.h"

#include <gtest/gtest.h>

using namespace quirn;

// A body that isn't there counts as zero trackers, the same as a body without any. The text has a
// singular form for one and a plural for two.
TEST(RemoteContent, TrackerCountAndStatus) {
  struct Row {
    const char *name;
    std::optional<QString> html;
    int count;
    const char *text;
  };
  // A remote picture of one by one pixel. The cid: row is small as well, but it points to a part
  // inside the message, so showing it contacts no server.
  const QString pixel = "<img src=\"https://t.example/o.gif\" width=\"1\" height=\"1\">";
  const Row rows[] = {
      {"still loading or plain text", std::nullopt, 0, "No trackers found"},
      {"one pixel", "<p>x</p>" + pixel, 1, "1 tracker blocked"},
      {"two pixels", pixel + "<p>x</p>" + pixel, 2, "2 trackers blocked"},
      {"cid: picture is not counted", "<img src=\"cid:a\" width=1>", 0, "No trackers found"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const int count = remote_content::trackerCount(row.html);
    EXPECT_EQ(count, row.count);
    EXPECT_EQ(remote_content::trackerStatusText(count), row.text);
  }
}

TEST(RemoteContent, WhenTheBodyMayLoadRemoteContent) {
  struct Row {
    const char *name;
    bool blockTrackers;
    bool allowOnce;
    QStringList trusted;
    const char *sender;
    bool load;
  };
  const Row rows[] = {
      {"blocking, untrusted", true, false, {}, "a@x.example", false},
      {"setting off: always", false, false, {}, "a@x.example", true},
      {"load once", true, true, {}, "a@x.example", true},
      {"trusted, sender written with capitals", true, false, {"a@x.example"}, "A@X.example", true},
      {"entries compared as stored", true, false, {"A@X.example"}, "a@x.example", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(remote_content::loadRemote(row.blockTrackers, row.allowOnce, row.trusted, row.sender), row.load);
  }
}

TEST(RemoteContent, BannerChoices) {
  Prefs &prefs = Prefs::shared();
  prefs.setBlockTrackers(true);
  prefs.setTrustedImageSenders({});
  // Two cards of the same sender share the settings, which shows what belongs to one card and what
  // to all of them.
  RemoteContentState first(prefs), second(prefs);
  for (RemoteContentState *s : {&first, &second}) {
    s->setSenderEmail("News@Sender.example");
    s->setBlocked(true);
  }
  EXPECT_TRUE(first.imagesHidden());
  first.loadOnce();
  EXPECT_TRUE(first.loadRemote());
  EXPECT_FALSE(first.imagesHidden());
  EXPECT_TRUE(second.imagesHidden()) << "once is for one card only";

  second.trustSender();
  // The address is lowered when it is stored, as the comparison needs.
  EXPECT_EQ(prefs.trustedImageSenders(), QStringList{"news@sender.example"});
  EXPECT_TRUE(second.loadRemote());
  RemoteContentState later(prefs);
  later.setSenderEmail("news@sender.example");
  EXPECT_TRUE(later.loadRemote()) << "the sender's later mail";

  prefs.setTrustedImageSenders({});
  prefs.setBlockTrackers(false);
  RemoteContentState open(prefs);
  // This card has blocked content, so the hidden segment is due to the setting alone.
  open.setBlocked(true);
  EXPECT_FALSE(open.imagesHidden()) << "with blocking off the segment never shows";
  prefs.setBlockTrackers(true);
}
