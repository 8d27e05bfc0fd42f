#include "peers/dovecot_server.h"

#include "peers/python_peer.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <cstdio>
#include <unistd.h>

namespace quirn::test {

quint16 freeLoopbackPort() {
  QTcpServer s;
  if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
  return s.serverPort();
}

namespace {

bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

void chownTree(const QString &path, int uid, int gid) {
  QProcess::execute("chown", {"-R", QString("%1:%2").arg(uid).arg(gid), path});
}

// Everything a default Dovecot 2.3 offers except MOVE, UIDPLUS, IDLE and
// CONDSTORE (QRESYNC implies CONDSTORE, so it goes too).
const char *kTrimmedCapability =
    "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE SORT THREAD=REFERENCES MULTIAPPEND UNSELECT "
    "CHILDREN NAMESPACE LIST-EXTENDED I18NLEVEL=1 ESEARCH SEARCHRES WITHIN LIST-STATUS "
    "BINARY LITERAL+ SPECIAL-USE";

// True when a user other than the owner may pass through every folder on
// the way to path.
bool traversableByOthers(const QString &path) {
  QString p = QDir(path).canonicalPath();
  while (!p.isEmpty()) {
    struct stat st {};
    if (::stat(QFile::encodeName(p).constData(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (p == QLatin1String("/")) return true;
    p = QFileInfo(p).path();
  }
  return false;
}

// Where Dovecot's folder may go: the temporary folder unless a private one
// (a TMPDIR of mode 0700, say) hides it from Dovecot's own users; then the
// system's shared one.
QString dovecotBase() {
  const QString tmp = QDir::tempPath();
  return traversableByOthers(tmp) ? tmp : QStringLiteral("/tmp");
}

} // namespace

DovecotServer::DovecotServer(Options options) {
  tmp_ = std::make_unique<QTemporaryDir>(dovecotBase() + "/quirn-dovecot-XXXXXX");
  if (!tmp_->isValid()) {
    error_ = "cannot make a temporary folder";
    return;
  }
  // A parent of its own that others may pass through but not list, so the
  // auth and login processes reach the folder whatever the test root's mode.
  QFile::setPermissions(tmp_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ExeGroup | QFileDevice::ExeOther);
  dir_ = tmp_->path() + "/server";
  if (!QDir().mkpath(dir_)) {
    error_ = "cannot make the server's folder";
    return;
  }
  ca_ = std::make_unique<TestCa>(dir_ + "/ca");
  if (!ca_->isValid()) {
    error_ = ca_->error();
    return;
  }
  // The ports are picked free and then bound by Dovecot; a test running
  // beside this one can take one in between. New ports then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    running_ = start(options);
    if (running_ || !error_.contains(QLatin1String("Address already in use"))) break;
    stop();
  }
}

DovecotServer::~DovecotServer() {
  stop();
}

bool DovecotServer::start(const Options &options) {
  const passwd *pw = getpwnam("dovecot");
  if (!pw) {
    error_ = "no dovecot user on this system";
    return false;
  }
  uid_ = int(pw->pw_uid);
  gid_ = int(pw->pw_gid);
  const auto cert = ca_->issue("imap-server");
  if (!cert.ok) {
    error_ = ca_->error();
    return false;
  }
  for (const char *sub : {"run", "state", "home", "users.d"}) QDir().mkpath(dir_ + "/" + sub);
  chownTree(dir_ + "/home", uid_, gid_);
  // Dovecot's login processes must be able to reach their sockets.
  QFile::setPermissions(dir_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                   QFileDevice::ExeOther);

  imapPort_ = freeLoopbackPort();
  imapsPort_ = freeLoopbackPort();
  while (imapsPort_ == imapPort_) imapsPort_ = freeLoopbackPort();

  const QString d = dir_;
  QString conf;
  conf += "protocols = imap\n";
  // 127.0.0.2 reaches the same server under an address its certificate
  // does not name, for tests of host name checks.
  conf += "listen = 127.0.0.1, 127.0.0.2\n";
  conf += "base_dir = " + d + "/run\n";
  conf += "state_dir = " + d + "/state\n";
  conf += "log_path = " + d + "/dovecot.log\n";
  conf += "info_log_path = " + d + "/dovecot.log\n";
  conf += "debug_log_path = " + d + "/dovecot.log\n";
  conf += "ssl = yes\n";
  conf += "ssl_cert = <" + cert.certFile + "\n";
  conf += "ssl_key = <" + cert.keyFile + "\n";
  conf += "ssl_min_protocol = TLSv1.2\n";
  conf += "disable_plaintext_auth = no\n";
  conf += "auth_mechanisms = plain login\n";
  conf += "auth_failure_delay = 0\n";
  conf += "default_login_user = dovenull\n";
  conf += "default_internal_user = dovecot\n";
  conf += QString("first_valid_uid = %1\n").arg(uid_);
  conf += QString("first_valid_gid = %1\n").arg(gid_);
  conf += "mail_location = maildir:~/Maildir\n";
  conf += "mailbox_idle_check_interval = 1 secs\n";
  // Process titles name each session's command: a test can see a client in IDLE.
  conf += "verbose_proctitle = yes\n";
  conf += "mail_max_userip_connections = 200\n";
  conf += "imap_max_line_length = 2M\n";
  if (options.trimmedCapabilities) conf += QString("imap_capability = ") + kTrimmedCapability + "\n";
  conf += "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " + d + "/users.d/%u\n}\n";
  conf += "userdb {\n  driver = passwd-file\n  args = username_format=%u " + d + "/users.d/%u\n}\n";
  conf += "service imap-login {\n  chroot =\n";
  conf += QString("  inet_listener imap {\n    port = %1\n  }\n").arg(imapPort_);
  conf += QString("  inet_listener imaps {\n    port = %1\n    ssl = yes\n  }\n").arg(imapsPort_);
  conf += "}\n";
  conf += "service anvil {\n  chroot =\n}\n";
  conf += "service stats {\n  unix_listener stats-writer {\n    mode = 0666\n  }\n}\n";
  conf += "namespace inbox {\n  inbox = yes\n  separator = /\n";
  const struct {
    const char *name, *use;
  } special[] = {{"Drafts", "\\Drafts"}, {"Sent", "\\Sent"}, {"Trash", "\\Trash"},
                 {"Junk", "\\Junk"},     {"Archive", "\\Archive"}};
  for (const auto &s : special)
    conf += QString("  mailbox %1 {\n    special_use = %2\n    auto = subscribe\n  }\n").arg(s.name, s.use);
  conf += "}\n";
  if (!writeFile(d + "/dovecot.conf", conf.toUtf8())) {
    error_ = "cannot write the configuration";
    return false;
  }

  proc_ = std::make_unique<QProcess>();
  proc_->setProcessChannelMode(QProcess::MergedChannels);
  proc_->start("/usr/sbin/dovecot", {"-F", "-c", d + "/dovecot.conf"});
  if (!proc_->waitForStarted(10000)) {
    error_ = "dovecot did not start: " + proc_->errorString();
    return false;
  }
  // Ready once both listeners accept a connection.
  for (int i = 0; i < 200; ++i) {
    if (proc_->state() != QProcess::Running) break;
    bool all = true;
    for (quint16 port : {imapPort_, imapsPort_}) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port);
      if (!s.waitForConnected(200)) all = false;
      s.abort();
    }
    if (all) return true;
    QThread::msleep(50);
  }
  error_ = "dovecot did not come up: " + QString::fromUtf8(proc_->readAll()) + log();
  return false;
}

void DovecotServer::stop() {
  if (!proc_) return;
  if (proc_->state() != QProcess::NotRunning) {
    proc_->terminate();
    if (!proc_->waitForFinished(10000)) {
      proc_->kill();
      proc_->waitForFinished(5000);
    }
  }
  proc_.reset();
  running_ = false;
}

QString DovecotServer::log() const {
  QFile f(dir_ + "/dovecot.log");
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

bool DovecotServer::addUser(const QString &user, const QString &password) {
  const QString home = dir_ + "/home/" + user;
  QDir().mkpath(home);
  chownTree(home, uid_, gid_);
  // One passwd-file per user: Dovecot re-reads a changed file at most once a
  // second, but a file it has not opened yet it reads at once.
  const QString line = QString("%1:{PLAIN}%2:%3:%4::%5::\n").arg(user, password).arg(uid_).arg(gid_).arg(home);
  return writeFile(dir_ + "/users.d/" + user, line.toUtf8());
}

QByteArray DovecotServer::doveadm(const QStringList &args, const QByteArray &input, bool *ok) {
  QProcess p;
  p.start("/usr/bin/doveadm", QStringList{"-c", dir_ + "/dovecot.conf"} + args);
  bool good = p.waitForStarted(10000);
  if (good) {
    p.write(input);
    p.closeWriteChannel();
    good = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  const QByteArray out = p.readAllStandardOutput();
  if (!good) error_ = "doveadm " + args.join(' ') + ": " + QString::fromUtf8(p.readAllStandardError());
  if (ok) *ok = good;
  return out;
}

bool DovecotServer::createMailbox(const QString &user, const QString &name) {
  bool ok = false;
  doveadm({"mailbox", "create", "-u", user, name}, {}, &ok);
  return ok;
}

bool DovecotServer::deliver(const QString &user, const QString &mailbox, const QByteArray &message) {
  bool ok = false;
  doveadm({"save", "-u", user, "-m", mailbox}, message, &ok);
  return ok;
}

QJsonObject DovecotServer::peekFolders(const QString &user, const QString &password,
                                       const QStringList &folders) const {
  static const char *kPeek = R"PY(
import email, imaplib, json, ssl, sys
host, port, user, password, ca = sys.argv[1:6]
box = imaplib.IMAP4_SSL(host, int(port), ssl_context=ssl.create_default_context(cafile=ca))
box.login(user, password)
out = {}
for folder in sys.argv[6:]:
    rows = []
    typ, _ = box.select('"%s"' % folder, readonly=True)
    if typ == 'OK':
        typ, data = box.uid('FETCH', '1:*', '(FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])')
        for item in data or []:
            if isinstance(item, tuple):
                flags = sorted(f.decode() for f in imaplib.ParseFlags(item[0]) if f != b'\\Recent')
                rows.append({'subject': email.message_from_bytes(item[1]).get('Subject', ''), 'flags': flags})
    out[folder] = rows
box.logout()
print(json.dumps(out))
)PY";
  const PythonResult r =
      runPython(kPeek, QStringList{host(), QString::number(imapsPort()), user, password, caFile()} + folders);
  if (!r.ok()) std::fprintf(stderr, "imaplib peek failed: %s\n", qPrintable(r.err));
  return QJsonDocument::fromJson(r.out).object();
}

QByteArray carolToAnn(const QString &subject) {
  return ("From: Carol <carol@example.com>\r\nTo: Ann <ann@example.com>\r\nSubject: " + subject +
          "\r\nDate: Tue, 29 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" + subject +
          "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n")
      .toUtf8();
}

}  // namespace quirn::test
