#pragma once

// A database file that another process's engine holds open: Firebird's isql attached to it, embedded, with the
// test's engine root, until the object goes. The engine of the test process is then refused the file, as a second
// program on one collection is.
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

namespace testsupport {

class HeldDatabase {
public:
    // Failure guard only, for an isql that never answers.
    static constexpr int GuardMs = 60000;

    explicit HeldDatabase(const QString& database)
    {
        m_isql.setProcessChannelMode(QProcess::MergedChannels);
        m_isql.start(QStringLiteral("isql-fb"),
                     {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
        if (!m_isql.waitForStarted(GuardMs))
            return;
        // The answer to a query shows that the file is open and stays so while isql waits for more.
        m_isql.write("select 'HELD' || 'OPEN' from rdb$database;\n");
        QDeadlineTimer guard(GuardMs);
        while (!m_output.contains("HELDOPEN") && !guard.hasExpired() &&
               m_isql.waitForReadyRead(int(guard.remainingTime())))
            m_output += m_isql.readAll();
        m_held = m_output.contains("HELDOPEN");
    }
    ~HeldDatabase()
    {
        m_isql.closeWriteChannel();
        if (!m_isql.waitForFinished(GuardMs))
            m_isql.kill();
        m_isql.waitForFinished();
    }
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

    bool held() const { return m_held; }
    std::string output() const { return m_output.toStdString(); }

private:
    QProcess m_isql;
    QByteArray m_output;
    bool m_held = false;
};

} // namespace testsupport
