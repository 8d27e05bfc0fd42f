#pragma once
// What a message list shows: a folder role across accounts, one folder, one
// account's inbox, a label, a person, an inbox tab or a smart view. Saved as
// JSON so that a selection survives a restart.

#include "model/mail_records.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quirn {

class Mailbox {
 public:
  // Declared order; the position is part of the hash.
  enum class Kind {
    allInboxes, important, other, needsReply, snoozed, scheduled, flagged, role, folder, accountInbox, label,
    person, waitingOn, receipts, newsletters, attachments, cleanup, brief, calendar, tab
  };

  Mailbox() = default;  // allInboxes

  static Mailbox allInboxes() { return Mailbox(Kind::allInboxes); }
  static Mailbox important() { return Mailbox(Kind::important); }
  static Mailbox other() { return Mailbox(Kind::other); }
  static Mailbox needsReply() { return Mailbox(Kind::needsReply); }
  static Mailbox snoozed() { return Mailbox(Kind::snoozed); }
  static Mailbox scheduled() { return Mailbox(Kind::scheduled); }
  static Mailbox flagged() { return Mailbox(Kind::flagged); }
  static Mailbox role(FolderRole r);
  static Mailbox folder(const QString &account, const QString &path);
  static Mailbox accountInbox(const QString &accountID);
  static Mailbox label(const QString &name);
  static Mailbox person(const QString &address);
  static Mailbox waitingOn() { return Mailbox(Kind::waitingOn); }
  static Mailbox receipts() { return Mailbox(Kind::receipts); }
  static Mailbox newsletters() { return Mailbox(Kind::newsletters); }
  static Mailbox attachments() { return Mailbox(Kind::attachments); }
  static Mailbox cleanup() { return Mailbox(Kind::cleanup); }
  static Mailbox brief() { return Mailbox(Kind::brief); }
  static Mailbox calendar() { return Mailbox(Kind::calendar); }
  static Mailbox tab(MailTab t);
  // A case without payload (role, folder, accountInbox, label, person and tab
  // take payloads and are made with their own constructors).
  static Mailbox plain(Kind k) { return Mailbox(k); }

  Kind kind() const { return kind_; }
  // Payload accessors; meaningful only for the matching kind.
  FolderRole folderRole() const { return role_; }
  MailTab mailTab() const { return tab_; }
  const QString &account() const { return account_; }  // folder
  const QString &path() const { return text_; }        // folder
  const QString &text() const { return text_; }        // accountInbox, label, person

  QString title() const;

  // {"<case name>": {payload}}
  QJsonObject toJson() const;
  // nullopt on failure; *error gets the decoding error's text when given.
  static std::optional<Mailbox> fromJson(const QJsonValue &v, QString *error = nullptr);

  static QString caseName(Kind k);

  bool operator==(const Mailbox &o) const;

 private:
  explicit Mailbox(Kind k) : kind_(k) {}
  Kind kind_ = Kind::allInboxes;
  FolderRole role_ = FolderRole::inbox;
  MailTab tab_ = MailTab::none;
  QString account_;
  QString text_;
};

size_t qHash(const Mailbox &m, size_t seed = 0);

}  // namespace quirn
