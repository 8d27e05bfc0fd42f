// A one-time code from new mail goes to the clipboard as text, marked for
// clipboard managers to keep out of their history.
#include "integration/new_mail_presenter.h"
#include "settings/prefs.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace quirn;

TEST(NewMailClipboard, ACodeIsCopiedAsASecret) {
  Prefs prefs;
  prefs.setCopyLoginCodes(true);
  NewMailPresenter::Outlets outlets = NewMailPresenter::desktopOutlets();
  int notified = 0;
  outlets.postNotification = [&](const NotificationResponses::Post &) { ++notified; };
  NewMailPresenter presenter(prefs, std::move(outlets));
  QGuiApplication::clipboard()->setText("something older");

  MailMessage m;
  m.id = "m1";
  m.subject = "Your sign-in code";
  m.snippet = "Use 482 913 to sign in.";
  m.from.email = "no-reply@example.org";
  m.date = QDateTime::currentDateTimeUtc();
  presenter.present({m}, std::nullopt);

  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), "482913");
  EXPECT_EQ(data->data("x-kde-passwordManagerHint"), QByteArray("secret"));
  EXPECT_EQ(notified, 0);
}
