// The stages behind header fetches: rows are written in the order their
// chunks were fetched, folders never share a write, chunks that queued up go
// together, and nothing pushed is lost to a failure or to the end of a pass.

#include "sync/header_pipeline.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace quirn {
namespace {

// A guard against a hang, never a timing.
constexpr auto kGuard = std::chrono::seconds(60);

QList<IMAPFetched> chunk(std::initializer_list<qint64> uids) {
  QList<IMAPFetched> out;
  for (qint64 uid : uids) {
    IMAPFetched f;
    f.uid = uid;
    out << f;
  }
  return out;
}

// Records every write as "folder:uid,uid,..." (one entry per write) and every
// action as its name; a write can be held back until the test lets it go.
struct Recorder {
  std::mutex mutex;
  QStringList writes;
  std::atomic<int> built{0};
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  bool holdFirstWrite = false;
  bool firstWriteDone = false;

  std::shared_ptr<HeaderPipeline::Sink> sink(const QString &folder, qint64 failingUID = -1) {
    auto s = std::make_shared<HeaderPipeline::Sink>();
    s->folder = folder;
    s->build = [this, failingUID](const QList<IMAPFetched> &fetched) {
      // With the first write held, the first chunk is written alone: the
      // others are built only once that write has begun.
      if (holdFirstWrite && built > 0)
        for (auto until = std::chrono::steady_clock::now() + kGuard; !writeBegun() && std::chrono::steady_clock::now() < until;)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      BuiltChunk c;
      for (const IMAPFetched &f : fetched) {
        if (f.uid == failingUID) throw std::runtime_error("build failed");
        MailMessage m;
        m.uid = f.uid;
        c.messages << m;
      }
      ++built;
      return c;
    };
    s->write = [this, folder](QList<BuiltChunk> &batch) {
      bool hold;
      {
        std::lock_guard g(mutex);
        hold = holdFirstWrite && !firstWriteDone;
        firstWriteDone = true;
      }
      if (hold) open.wait();
      QStringList uids;
      for (const BuiltChunk &c : batch)
        for (const MailMessage &m : c.messages) uids << QString::number(m.uid);
      std::lock_guard g(mutex);
      writes << folder + ":" + uids.join(',');
    };
    return s;
  }
  std::function<void()> action(const QString &name) {
    return [this, name] {
      std::lock_guard g(mutex);
      writes << name;
    };
  }
  bool writeBegun() {
    std::lock_guard g(mutex);
    return firstWriteDone;
  }
  // Every written message as "folder:uid", in write order.
  QStringList rows() {
    QStringList out;
    for (const QString &w : taken()) {
      const QString folder = w.section(':', 0, 0);
      for (const QString &uid : w.section(':', 1).split(',', Qt::SkipEmptyParts)) out << folder + ":" + uid;
    }
    return out;
  }
  QStringList taken() {
    std::lock_guard g(mutex);
    return writes;
  }
};

// The inbox's chunks 1 and 2 pushed, with the first write held back.
std::shared_ptr<HeaderPipeline::Sink> pushTwoHeld(Recorder &r, HeaderPipeline &p) {
  r.holdFirstWrite = true;
  auto inbox = r.sink("INBOX");
  p.push(inbox, chunk({1}));
  p.push(inbox, chunk({2}));
  return inbox;
}

TEST(HeaderPipeline, WritesInFetchOrderAndBatchesOnlyQueuedChunksOfOneFolder) {
  Recorder r;
  r.holdFirstWrite = true;
  HeaderPipeline p(4);
  auto inbox = r.sink("INBOX");
  auto sent = r.sink("Sent");
  for (qint64 uid = 1; uid <= 6; ++uid) p.push(inbox, chunk({uid * 10, uid * 10 + 1}));
  p.then(r.action("inbox done"));
  p.push(sent, chunk({7}));
  p.push(sent, chunk({8}));
  p.push(inbox, chunk({90}));
  // Everything is built while the first write is held back.
  for (auto until = std::chrono::steady_clock::now() + kGuard; r.built < 9 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(r.built, 9);
  r.gate.set_value();
  p.drain();
  EXPECT_EQ(r.taken(), (QStringList{"INBOX:10,11", "INBOX:20,21,30,31,40,41,50,51", "INBOX:60,61", "inbox done",
                                     "Sent:7,8", "INBOX:90"}));
}

TEST(HeaderPipeline, FailuresSurfaceInDrainAndTheOtherChunksAreWritten) {
  struct Case {
    const char *name;
    bool failBuild;
    bool failAction;
  };
  for (const Case &c : {Case{"build", true, false}, Case{"action", false, true}, Case{"both", true, true}}) {
    SCOPED_TRACE(c.name);
    Recorder r;
    HeaderPipeline p(4);
    auto inbox = r.sink("INBOX", c.failBuild ? 2 : -1);
    p.push(inbox, chunk({1}));
    p.push(inbox, chunk({2}));
    if (c.failAction) p.then([] { throw std::runtime_error("action failed"); });
    p.push(inbox, chunk({3}));
    p.then(r.action("end"));
    EXPECT_THROW(p.drain(), std::runtime_error);
    const QStringList writes = r.taken();
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.last(), "end");
    EXPECT_EQ(writes.join(' ').split(QRegularExpression("[^0-9]+"), Qt::SkipEmptyParts),
              c.failBuild ? QStringList({"1", "3"}) : QStringList({"1", "2", "3"}));
    // The failure is reported once; the pipeline goes on working.
    p.push(inbox, chunk({4}));
    EXPECT_NO_THROW(p.drain());
    EXPECT_TRUE(r.taken().last().endsWith(":4"));
  }
}

TEST(HeaderPipeline, SettleWaitsOnlyForItsOwnFolderAndTheEndWritesEverything) {
  Recorder r;
  {
    HeaderPipeline p(4);
    auto inbox = pushTwoHeld(r, p);
    // Nothing of Sent is on its way: no wait behind the held inbox write.
    auto other = std::async(std::launch::async, [&] { p.settle("Sent"); });
    EXPECT_EQ(other.wait_for(kGuard), std::future_status::ready);
    auto own = std::async(std::launch::async, [&] { p.settle("INBOX"); });
    r.gate.set_value();
    EXPECT_EQ(own.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(r.rows(), (QStringList{"INBOX:1", "INBOX:2"}));
    p.push(inbox, chunk({3}));
    p.push(r.sink("Sent"), chunk({4}));
  }
  EXPECT_EQ(r.rows(), (QStringList{"INBOX:1", "INBOX:2", "INBOX:3", "Sent:4"}));
}

// Another job of a folder waits for the folder's rows and for an action that
// writes the folder's state, but a failure stays for the pipeline's owner.
TEST(HeaderPipeline, WaitForCoversAFoldersActionAndLeavesFailuresToDrain) {
  Recorder r;
  r.holdFirstWrite = true;
  HeaderPipeline p(4);
  p.push(r.sink("INBOX"), chunk({1}));
  p.then([] { throw std::runtime_error("state write failed"); }, "Sent");
  p.then(r.action("INBOX state"), "INBOX");
  auto waiting = std::async(std::launch::async, [&] { p.waitFor("INBOX"); });
  r.gate.set_value();
  ASSERT_EQ(waiting.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(r.taken(), (QStringList{"INBOX:1", "INBOX state"}));
  EXPECT_THROW(p.drain(), std::runtime_error);
}

// An action after the builds runs once the chunks before it are built, while
// their writes are still held back; drain waits for it, and its failure
// fails nothing.
TEST(HeaderPipeline, AfterBuiltRunsAheadOfHeldWritesAndDrainWaitsForIt) {
  Recorder r;
  HeaderPipeline p(4);
  auto inbox = pushTwoHeld(r, p);
  std::promise<int> ran;
  std::future<int> builtBefore = ran.get_future();
  p.afterBuilt([&] { ran.set_value(r.built); });
  p.afterBuilt([] { throw std::runtime_error("not the pass's failure"); });
  p.push(inbox, chunk({3}));
  ASSERT_EQ(builtBefore.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(builtBefore.get(), 2);
  EXPECT_TRUE(r.rows().isEmpty());
  std::atomic<bool> late{false};
  p.afterBuilt([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    late = true;
  });
  r.gate.set_value();
  EXPECT_NO_THROW(p.drain());
  EXPECT_TRUE(late);
  EXPECT_EQ(r.rows(), (QStringList{"INBOX:1", "INBOX:2", "INBOX:3"}));
}

} // namespace
} // namespace quirn
