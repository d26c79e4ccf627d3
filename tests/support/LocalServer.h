#pragma once

#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTcpServer>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// A Firebird server of the tests on 127.0.0.1, started by scripts/fbserver.sh over the build's engine root on a
// port nobody listens on, in a state folder of its own, and stopped by its pid.
class LocalServer {
public:
    ~LocalServer() { stop(); }

    // Empty on success, else what went wrong. Needs root: the server runs as user firebird.
    QString start()
    {
        char name[] = "/tmp/kadrelio-server-XXXXXX";
        if (!mkdtemp(name))
            return QStringLiteral("no state folder");
        m_state = QString::fromLocal8Bit(name);
        // The server, running as firebird, works below it, in folders of its own (see fbserver.sh).
        ::chmod(name, 0755);
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return QStringLiteral("no free port");
        m_port = probe.serverPort();
        probe.close();
        QProcess start;
        start.start(QStringLiteral("bash"),
                    {script(), QStringLiteral("start"), binDir() + "/firebird", m_state, QString::number(m_port)});
        if (!start.waitForFinished(60000))
            return QStringLiteral("fbserver.sh did not finish");
        const QString out = QString::fromLocal8Bit(start.readAllStandardOutput()).trimmed();
        if (start.exitCode() != 0)
            return out + QString::fromLocal8Bit(start.readAllStandardError());
        m_pid = out.split(QLatin1Char('\n')).last().trimmed().toLongLong();
        return m_pid > 0 ? QString() : out;
    }

    void stop()
    {
        if (m_pid > 0)
            QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), m_state});
        m_pid = 0;
        if (!m_state.isEmpty())
            QDir(m_state).removeRecursively();
        m_state.clear();
    }

    const QString& state() const { return m_state; }
    qint64 pid() const { return m_pid; }
    quint16 port() const { return m_port; }

    // A process that has exited but was not reaped yet (a zombie) counts as stopped.
    static bool running(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close > 0 && line.size() > close + 2 && line[close + 2] != 'Z';
    }

private:
    static QString script() { return sourceDir() + QStringLiteral("/scripts/fbserver.sh"); }

    QString m_state;
    qint64 m_pid = 0;
    quint16 m_port = 0;
};

} // namespace testsupport
