/*
 * An in-memory IMAP server for tests. The sessions from factory() share one FakeIMAPServer's
 * mailboxes, while each keeps its own connection state and selected folder. A command first passes
 * through step(), which logs it, refuses it on a closed connection and runs the test's `before`
 * hook; the method then locks the server and works on the messages. A hook that throws therefore
 * fails the command before it changes anything. The server must outlive its sessions, which hold a
 * plain reference to it.
 */
#include "support/fake_imap.h"

#include "protocols/mail_net_error.h"

#include <QLocale>

#include <algorithm>

namespace quirn::test {

namespace {

// Expands a numeric UID set: "3:5,9" gives 3, 4, 5, 9, and a reversed range "5:3" gives 3, 4, 5.
// Overlapping parts leave duplicates.
QList<qint64> parseSet(const QString &set) {
  QList<qint64> out;
  for (const QString &part : set.split(',', Qt::SkipEmptyParts)) {
    const QStringList ends = part.split(':');
    const qint64 a = ends[0].toLongLong();
    const qint64 b = ends.size() > 1 ? ends[1].toLongLong() : a;
    for (qint64 u = std::min(a, b); u <= std::max(a, b); ++u) out << u;
  }
  return out;
}

class FakeSession final : public IMAPSession {
public:
  explicit FakeSession(FakeIMAPServer &server) : srv_(server) {}

  bool isConnected() const override { return connected_; }
  void connect(const QString &secret) override {
    // step() locks the server's mutex itself, so it must come before the lock here, as in the
    // other commands. If the hook throws, the attempt is logged but not counted in `connects`.
    step("CONNECT");
    std::lock_guard g(srv_.mutex);
    ++srv_.connects;
    srv_.secrets << secret;
    connected_ = true;
    // A new connection starts with no folder selected, so select() is needed again.
    selected_.reset();
  }
  void disconnect() override {
    connected_ = false;
    selected_.reset();
  }
  void abort() override {}
  bool hasCapability(const QString &name) const override { return srv_.capabilities.contains(name.toUpper()); }
  QList<IMAPListItem> list() override {
    step("LIST");
    std::lock_guard g(srv_.mutex);
    QList<IMAPListItem> out;
    for (auto it = srv_.boxes.begin(); it != srv_.boxes.end(); ++it)
      out.push_back({it->attributes, QStringLiteral("/"), it.key()});
    return out;
  }
  IMAPSelectResult select(const QString &path, bool readOnly) override {
    step(readOnly ? "EXAMINE " + path : "SELECT " + path);
    std::lock_guard g(srv_.mutex);
    // Thrown before selected_ changes, so a failed select leaves the earlier folder selected.
    if (!srv_.boxes.contains(path)) throw MailNetError::server("no such folder");
    const auto &box = srv_.boxes[path];
    selected_ = path;
    return {box.messages.size(), box.uidValidity};
  }
  std::optional<QString> selected() const override { return selected_; }
  QList<qint64> uidSearch(const QString &criteria) override {
    step("SEARCH " + criteria);
    std::lock_guard g(srv_.mutex);
    auto &box = current();
    QList<qint64> out;
    // Understands four forms: ALL, SINCE with a date such as 5-Jan-2027, UID with a set, and
    // X-GM-RAW. Other criteria find nothing and raise no error.
    if (criteria == "ALL") {
      for (const auto &m : box.messages) out << m.uid;
    } else if (criteria.startsWith("SINCE ")) {
      // The C locale keeps month names English whatever the machine's language.
      const QDate since = QLocale::c().toDate(criteria.mid(6), "d-MMM-yyyy");
      for (const auto &m : box.messages)
        if (m.internalDate.date() >= since) out << m.uid;
    } else if (criteria.startsWith("UID ")) {
      const QList<qint64> wanted = parseSet(criteria.mid(4));
      for (const auto &m : box.messages)
        if (wanted.contains(m.uid)) out << m.uid;
    } else if (criteria.startsWith("X-GM-RAW ")) {
      // The key is the whole criteria string, "X-GM-RAW " included, so a test must store its
      // prepared answer under that.
      out = srv_.gmailSearches.value(criteria);
    }
    return out;
  }
  QList<qint64> searchServer(const QString &query, bool) override {
    step("SEARCHTEXT " + query);
    std::lock_guard g(srv_.mutex);
    QList<qint64> out;
    // A case-sensitive byte search through the raw message, headers included. The second argument
    // has no effect.
    for (const auto &m : current().messages)
      if (m.raw.contains(query.toUtf8())) out << m.uid;
    return out;
  }
  QList<IMAPFetched> fetchFlags(const QList<qint64> &uids) override {
    step(QString("FETCHFLAGS %1").arg(uids.size()));
    return fetch(uids, false);
  }
  QList<IMAPFetched> fetchHeaders(const QList<qint64> &uids) override {
    step(QString("FETCHHEADERS %1").arg(uids.size()));
    return fetch(uids, true);
  }
  std::optional<QByteArray> fetchBody(qint64 uid) override {
    step(QString("FETCHBODY %1").arg(uid));
    std::lock_guard g(srv_.mutex);
    for (const auto &m : current().messages)
      if (m.uid == uid) return m.raw;
    return std::nullopt;
  }
  void storeFlags(const QList<qint64> &uids, bool add, const QStringList &flags) override {
    // An empty list leaves no trace in the command log and needs no connection.
    if (uids.isEmpty()) return;
    step(QString("STORE %1 %2").arg(add ? "+" : "-", flags.join(' ')));
    std::lock_guard g(srv_.mutex);
    for (auto &m : current().messages)
      if (uids.contains(m.uid))
        for (const QString &f : flags) {
          if (add && !m.flags.contains(f)) m.flags << f;
          if (!add) m.flags.removeAll(f);
        }
  }
  void storeGmailLabels(const QList<qint64> &uids, bool add, const QStringList &labels) override {
    step(QString("LABELS %1 %2").arg(add ? "+" : "-", labels.join(' ')));
    std::lock_guard g(srv_.mutex);
    for (auto &m : current().messages)
      if (uids.contains(m.uid))
        for (const QString &l : labels) add ? void(m.labels << l) : void(m.labels.removeAll(l));
  }
  QMap<qint64, qint64> move(const QList<qint64> &uids, const QString &destination) override {
    step("MOVE " + destination);
    std::lock_guard g(srv_.mutex);
    QMap<qint64, qint64> map;
    if (!srv_.boxes.contains(destination)) throw MailNetError::server("no such folder");
    auto &from = current();
    auto &to = srv_.boxes[destination];
    // Goes from the end so that taking a message out does not shift those still to visit. The last
    // message thus gets the first new UID: moving 1 and 2 into a folder whose next UID is 10 maps
    // 2 to 10 and 1 to 11. UIDs not found are missing from the map.
    for (qsizetype i = from.messages.size() - 1; i >= 0; --i) {
      if (!uids.contains(from.messages[i].uid)) continue;
      auto m = from.messages.takeAt(i);
      map[m.uid] = to.nextUID;
      m.uid = to.nextUID++;
      to.messages << m;
    }
    return map;
  }
  void expunge(const QList<qint64> &uids) override {
    step("EXPUNGE");
    std::lock_guard g(srv_.mutex);
    auto &box = current();
    // Both conditions must hold: a listed message without \Deleted stays, and so does a deleted
    // one that is not listed.
    box.messages.removeIf([&](const auto &m) { return uids.contains(m.uid) && m.flags.contains("\\Deleted"); });
  }
  void append(const QString &path, const QByteArray &raw, const QStringList &flags) override {
    step("APPEND " + path);
    std::lock_guard g(srv_.mutex);
    // Creates the folder if it does not exist, instead of failing as select() and move() do.
    auto &box = srv_.boxes[path];
    box.messages.push_back({box.nextUID++, flags, QDateTime::currentDateTimeUtc(), raw, {}});
  }
  void createMailbox(const QString &name) override {
    step("CREATE " + name);
    std::lock_guard g(srv_.mutex);
    // The lookup alone adds an empty mailbox; an existing one keeps its messages.
    srv_.boxes[name];
  }
  // Returns at once and ignores the wait it is given; a test can act during it through the hook on
  // "IDLE".
  bool idle(double) override {
    step("IDLE");
    return false;
  }
  void noop() override { step("NOOP"); }
  QString decodeMailboxName(const QString &name) const override { return name; }

private:
  void step(const QString &command) {
    {
      // Held only for logging, so the hook below runs unlocked and may call add() or
      // commandsNamed(). A command on a closed connection is logged before it is refused.
      std::lock_guard g(srv_.mutex);
      srv_.commands << command;
    }
    if (command != "CONNECT" && !connected_) throw MailNetError::closed();
    if (srv_.before) srv_.before(command);
  }
  // Call with the server's mutex held. Throws as well when the selected folder has since been
  // removed.
  FakeIMAPServer::Mailbox &current() {
    if (!selected_ || !srv_.boxes.contains(*selected_)) throw MailNetError::server("no folder selected");
    return srv_.boxes[*selected_];
  }
  // Answers in the order of `uids` and leaves out unknown ones. Without `headers` only the UID and
  // flags are filled in.
  QList<IMAPFetched> fetch(const QList<qint64> &uids, bool headers) {
    std::lock_guard g(srv_.mutex);
    QList<IMAPFetched> out;
    for (qint64 uid : uids)
      for (const auto &m : current().messages)
        if (m.uid == uid) {
          IMAPFetched f;
          f.uid = uid;
          f.flags = m.flags;
          if (headers) {
            f.internalDate = m.internalDate;
            f.size = m.raw.size();
            const qsizetype end = m.raw.indexOf("\r\n\r\n");
            // The 4 keeps the blank line that ends the header; a message without one is returned
            // whole.
            f.header = end < 0 ? m.raw : m.raw.left(end + 4);
            f.gmailLabels = m.labels;
          }
          out << f;
        }
    return out;
  }

  FakeIMAPServer &srv_;
  bool connected_ = false;
  std::optional<QString> selected_;
};

} // namespace

// Takes the server's mutex, so do not call it with that held. A folder not yet there is created.
qint64 FakeIMAPServer::add(const QString &folder, const QByteArray &raw, const QDateTime &internalDate,
                           const QStringList &flags) {
  std::lock_guard g(mutex);
  auto &box = boxes[folder];
  const qint64 uid = box.nextUID++;
  box.messages.push_back({uid, flags, internalDate, raw, {}});
  return uid;
}

QStringList FakeIMAPServer::commandsNamed(const QString &prefix) {
  std::lock_guard g(mutex);
  // The prefix is escaped because commands such as "STORE + \Seen" hold pattern characters.
  // "SEARCH" also matches "SEARCHTEXT ..."; "SEARCH " with the space does not.
  return commands.filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
}

IMAPSessionFactory FakeIMAPServer::factory() {
  // The account is ignored: whichever one is passed, the session works on this server.
  return [this](const Account &) -> std::unique_ptr<IMAPSession> { return std::make_unique<FakeSession>(*this); };
}

Account fakeAccount(ProviderKind provider) {
  Account a;
  a.id = "a1";
  a.email = "alice@example.org";
  a.provider = provider;
  a.imap = {"127.0.0.1", 1, ConnectionSecurity::none};
  return a;
}

QByteArray simpleMail(const QString &subject, const QDateTime &date, const QString &from, const QStringList &headers) {
  QString s = "From: " + from + "\r\nTo: alice@example.org\r\nSubject: " + subject +
              "\r\nDate: " + date.toUTC().toString(Qt::RFC2822Date) + "\r\n";
  // Extra headers come without a line end. The next line's leading CRLF makes the blank line at
  // which fetch() cuts the header.
  for (const QString &h : headers) s += h + "\r\n";
  s += "\r\nbody of " + subject + "\r\n";
  return s.toUtf8();
}

} // namespace quirn::test
