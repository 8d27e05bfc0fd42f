#pragma once
// What the intents do in the running copy: each runs on the GUI thread
// through the shared engine, account list, settings and AI client, and keeps
// nothing between calls. SendEmail is open to any program of the desktop, so
// it only queues into the outbox, where the toast's Undo and the undo delay
// apply as to any send.

#include "model/account.h"
#include "model/mail_records.h"
#include "platform/intents_adaptor.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quirn {

class AppIntents {
 public:
  static constexpr int kSearchLines = 15;
  static constexpr int kSummaryMessages = 200;

  void handle(const IntentsAdaptor::Request &request, const IntentsAdaptor::Reply &reply);

  // The body made safe as HTML, line breaks as <br>, in the message wrapper.
  static QString htmlBody(const QString &body);
  // The account a send goes from and its sending address: the first enabled
  // account that has `from` (in any letter case) among its addresses, which
  // is then used as typed, else the first enabled account with its own
  // address. Nothing without an enabled account.
  static std::optional<std::pair<Account, QString>> sender(const QList<Account> &accounts, const QString &from);
  // A sender's or recipient's text: the name when there is one, else the address.
  static QString displayText(const Address &address);

 private:
  void unreadCount(const IntentsAdaptor::Reply &reply);
  void summarizeUnread(const IntentsAdaptor::Reply &reply);
  void searchMail(const QString &query, const IntentsAdaptor::Reply &reply);
  void newMessage(const QStringList &arguments, const IntentsAdaptor::Reply &reply);
  void sendEmail(const QStringList &arguments, const IntentsAdaptor::Reply &reply);
};

}  // namespace quirn
