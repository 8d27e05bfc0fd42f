#include "peers/smtp_server.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace quirn::test {

SmtpServer::SmtpServer(const Options &options)
{
    m_dir = freshDir("smtp-" + QUuid::createUuid().toString(QUuid::Id128).left(12));
    m_ca = std::make_unique<TestCa>(m_dir + "/ca");
    if (!m_ca->isValid()) {
        m_error = "test CA: " + m_ca->error();
        return;
    }
    const TestCa::Issued cert = m_ca->issue("smtp");
    if (!cert.ok) {
        m_error = "server certificate: " + m_ca->error();
        return;
    }
    QJsonObject config{
        {"record", m_dir + "/record.jsonl"},
        {"cert", cert.certFile},
        {"key", cert.keyFile},
        {"users", options.users},
        {"tokens", options.tokens},
        {"exclude_mechanisms", QJsonArray::fromStringList(options.excludeMechanisms)},
        {"smtputf8", options.smtpUtf8},
        {"auth_require_tls", options.authRequireTls},
        {"refuse_rcpt", options.refuseRcpt},
        {"drop_in_data", options.dropInData},
        {"silent_after_data", options.silentAfterData},
    };
    if (!options.refuseMail.isEmpty())
        config["refuse_mail"] = options.refuseMail;
    if (!options.refuseData.isEmpty())
        config["refuse_data"] = options.refuseData;
    QFile f(m_dir + "/config.json");
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = "cannot write the server's config";
        return;
    }
    f.write(QJsonDocument(config).toJson());
    f.close();

    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessChannelMode(QProcess::SeparateChannels);
    m_proc->start(kPython, {QString(QUIRN_PEERS_DIR) + "/smtp_server.py", f.fileName()});
    if (!m_proc->waitForStarted(10000)) {
        m_error = "python did not start";
        return;
    }
    while (!m_proc->canReadLine()) {
        if (!m_proc->waitForReadyRead(20000)) {
            m_error = "the SMTP server gave no ports: " + QString::fromUtf8(m_proc->readAllStandardError());
            return;
        }
    }
    const QJsonObject ports = QJsonDocument::fromJson(m_proc->readLine()).object();
    m_tlsPort = quint16(ports["tls"].toInt());
    m_plainPort = quint16(ports["plain"].toInt());
}

SmtpServer::~SmtpServer()
{
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        m_proc->kill();
        m_proc->waitForFinished(5000);
    }
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

QList<QJsonObject> SmtpServer::events() const
{
    QList<QJsonObject> out;
    QFile f(m_dir + "/record.jsonl");
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

QList<SmtpServer::Message> SmtpServer::messages() const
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
        m.data = QByteArray::fromBase64(e["data"].toString().toLatin1());
        out.append(m);
    }
    return out;
}

} // namespace quirn::test
