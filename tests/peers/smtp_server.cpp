/*
 * Runs a Python SMTP server as a child process for one test and reads back what it recorded. The
 * constructor works in steps that each need the one before: a CA, a certificate, a JSON config,
 * the process, then one line of JSON on its standard output that names the ports. A step that
 * fails sets error_ and returns, which leaves both ports at 0. Later on the two sides meet only in
 * the scratch directory, where events() and messages() parse the record file afresh on each call.
 */
#include "peers/smtp_server.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace quirn::test {

SMTPServer::SMTPServer(const Options &options)
{
    // Id128 prints the UUID as bare hex digits, so its first 12 fit a directory name and keep two
    // servers of one run apart.
    dir_ = freshDir("smtp-" + QUuid::createUuid().toString(QUuid::Id128).left(12));
    ca_ = std::make_unique<TestCa>(dir_ + "/ca");
    if (!ca_->isValid()) {
        error_ = "test CA: " + ca_->error();
        return;
    }
    const TestCa::Issued cert = ca_->issue("smtp");
    if (!cert.ok) {
        error_ = "server certificate: " + ca_->error();
        return;
    }
    QJsonObject config{
        {"record", dir_ + "/record.jsonl"},
        {"cert", cert.certFile},
        {"key", cert.keyFile},
        {"users", options.users},
        {"tokens", options.tokens},
        {"exclude_mechanisms", QJsonArray::fromStringList(options.excludeMechanisms)},
        {"smtputf8", options.smtpUtf8},
        {"auth_require_tls", options.authRequireTLS},
        {"refuse_rcpt", options.refuseRcpt},
        {"drop_in_data", options.dropInData},
        {"silent_after_data", options.silentAfterData},
    };
    if (!options.refuseMail.isEmpty())
        config["refuse_mail"] = options.refuseMail;
    if (!options.refuseData.isEmpty())
        config["refuse_data"] = options.refuseData;
    QFile f(dir_ + "/config.json");
    if (!f.open(QIODevice::WriteOnly)) {
        error_ = "cannot write the server's config";
        return;
    }
    f.write(QJsonDocument(config).toJson());
    // Flushes the JSON to disk before the process below is told to read it.
    f.close();

    proc_ = std::make_unique<QProcess>();
    // Standard output has to carry the ports line alone, so error output stays apart and is read
    // only for the failure text.
    proc_->setProcessChannelMode(QProcess::SeparateChannels);
    proc_->start(kPython, {QString(QUIRN_PEERS_DIR) + "/smtp_server.py", f.fileName()});
    if (!proc_->waitForStarted(10000)) {
        error_ = "python did not start";
        return;
    }
    // One read may bring only part of the line, hence the loop. The 20 seconds bound each wait,
    // not the sum, and a child that exits early ends the wait at once.
    while (!proc_->canReadLine()) {
        if (!proc_->waitForReadyRead(20000)) {
            error_ = "the SMTP server gave no ports: " + QString::fromUtf8(proc_->readAllStandardError());
            return;
        }
    }
    const QJsonObject ports = QJsonDocument::fromJson(proc_->readLine()).object();
    tlsPort_ = quint16(ports["tls"].toInt());
    plainPort_ = quint16(ports["plain"].toInt());
}

SMTPServer::~SMTPServer()
{
    // proc_ is null when the constructor gave up before the start. Waiting for the end comes
    // before the removal, so the child no longer writes into the directory.
    if (proc_ && proc_->state() != QProcess::NotRunning) {
        proc_->kill();
        proc_->waitForFinished(5000);
    }
    if (!dir_.isEmpty())
        QDir(dir_).removeRecursively();
}

QList<QJsonObject> SMTPServer::events() const
{
    QList<QJsonObject> out;
    QFile f(dir_ + "/record.jsonl");
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

QList<SMTPServer::Message> SMTPServer::messages() const
{
    QList<Message> out;
    for (const QJsonObject &e : events()) {
        if (e["event"].toString() != "message")
            continue;
        Message m;
        m.from = e["from"].toString();
        for (const QJsonValue &v : e["to"].toArray())
            m.to.append(v.toString());
        for (const QJsonValue &v : e["options"].toArray())
            m.options.append(v.toString());
        // Base64 carries the message through JSON byte for byte, including bytes that are not
        // valid UTF-8.
        m.data = QByteArray::fromBase64(e["data"].toString().toLatin1());
        out.append(m);
    }
    return out;
}

} // namespace quirn::test
