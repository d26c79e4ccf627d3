#pragma once

// A program of the build run as a process over a program folder of its own, where it finds its engine root and
// its default database. The windows it shows are traced on its output (KADRELIO_TRACE_WINDOWS), so a test waits
// for the one it means instead of waiting a fixed time.
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace testsupport {

class ProgramProcess {
public:
    // Failure guards only, for a program that hangs: a loaded machine never comes near them.
    static constexpr int StartGuardMs = 120000;
    static constexpr int EndGuardMs = 30000;

    // `within`: the program folder is that folder of the temporary one (made 0700), whose own folder the test may
    // then change.
    explicit ProgramProcess(const QString& program, const QString& within = {}) : m_program(program)
    {
        const QString bin = binDir();
        m_path = within.isEmpty() ? m_dir.path() : m_dir.filePath(within);
        m_ready = m_dir.isValid() &&
                  (within.isEmpty() ||
                   QDir().mkdir(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) &&
                  QFile::copy(bin + QLatin1Char('/') + program, folder(program)) &&
                  QFile::setPermissions(folder(program),
                                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
                  copyEngineRoot(bin, m_path);
    }
    ~ProgramProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Whether the program folder was laid out.
    bool ready() const { return m_ready; }
    QString folder(const QString& name) const { return m_path + QLatin1Char('/') + name; }

    // The program's folder itself.
    QString path() const { return m_path; }
    // The temporary folder that holds it (the program folder itself unless `within` was given).
    QString top() const { return m_dir.path(); }

    // Starts the program with `arguments`, in the test's environment with `variables` added.
    bool start(const QStringList& arguments = {}, const QProcessEnvironment& variables = {})
    {
        m_output.clear();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KADRELIO_TRACE_WINDOWS"), QStringLiteral("1"));
        env.insert(variables);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setWorkingDirectory(m_path);
        m_process.start(folder(m_program), arguments);
        return m_process.waitForStarted(StartGuardMs);
    }

    // Waits until the program has shown a window of class `className`; false when it ended first.
    bool waitForWindow(const QString& className)
    {
        const QString line = QStringLiteral("shown: ") + className + QLatin1Char(':');
        QDeadlineTimer guard(StartGuardMs);
        for (;;) {
            m_output += QString::fromUtf8(m_process.readAll());
            if (m_output.contains(line))
                return true;
            if (guard.hasExpired() || !m_process.waitForReadyRead(int(guard.remainingTime()))) {
                m_output += QString::fromUtf8(m_process.readAll());
                return m_output.contains(line);
            }
        }
    }

    // Sends `signalNumber` and waits for the end; false when the program is still running at the guard (it is
    // then killed).
    bool endWith(int signalNumber)
    {
        ::kill(pid_t(m_process.processId()), signalNumber);
        const bool ended = m_process.waitForFinished(EndGuardMs);
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished();
        }
        m_output += QString::fromUtf8(m_process.readAll());
        return ended;
    }

    // Seconds of processor time the running program has used so far; -1 when it cannot be read.
    double processorSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th of them.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }

    // Ended by itself with code 0 (not killed by a signal).
    bool endedCleanly() const { return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0; }
    int exitCode() const { return m_process.exitCode(); }
    // What the program wrote, its trace included.
    std::string output() const { return m_output.toStdString(); }

private:
    QString m_program;
    QTemporaryDir m_dir;
    QString m_path;
    QProcess m_process;
    QString m_output;
    bool m_ready = false;
};

} // namespace testsupport
