// One quirn per session: the roles a copy can take when it claims the name on
// a bus of the test's own.
#include "platform/single_instance.h"
#include "peers/private_bus.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace quirn;

namespace {

TEST(SingleInstance, ClaimsRolesOnOneBus) {
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  SingleInstance owner(bus.connect("owner"));
  QSignalSpy opened(&owner, &SingleInstance::openRequested);
  EXPECT_EQ(owner.claim({}), SingleInstance::Role::owner);

  // The later copy blocks in its call, so it runs on a thread of its own
  // while this one delivers the request to the owner.
  SingleInstance::Role role = SingleInstance::Role::alone;
  std::thread later([&] {
    SingleInstance second(bus.connect("second"));
    role = second.claim({"mailto:b@example.org"});
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 5000));
  later.join();
  EXPECT_EQ(role, SingleInstance::Role::handedOver);
  EXPECT_EQ(opened.first().first().toStringList(), QStringList{"mailto:b@example.org"});

  SingleInstance noBus(QDBusConnection::connectToBus(QStringLiteral("disabled:"), "none"));
  EXPECT_EQ(noBus.claim({}), SingleInstance::Role::alone);

  // An owner that cannot answer (its thread is this one, blocked in the
  // call) leaves the later copy unanswered, never running alone beside it.
  SingleInstance third(bus.connect("third"));
  EXPECT_EQ(third.claim({"mailto:c@example.org"}, 300), SingleInstance::Role::unanswered);
  EXPECT_FALSE(third.lastError().isEmpty());
}

}  // namespace
