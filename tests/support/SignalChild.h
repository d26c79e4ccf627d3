#pragma once

// A test of this program run again as a child process, for ends on a signal that the test's own process must not
// take: the child prints a line when it is ready, the parent sends the signal and waits for the end.
#include "common/fb/EngineSignals.h"
#include "platform/TerminationSignals.h"
#include "tests/support/TestDatabase.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <csignal>
#include <memory>

namespace testsupport {

// The child's signals taken as main() takes them: our handlers before the client library's first call, the engine
// told to stay up when the library sees them.
inline std::unique_ptr<platform::TerminationSignals> takeSignalsAsTheProgramDoes()
{
    auto signals_ = std::make_unique<platform::TerminationSignals>();
    setupEngine();
    fb::refuseEngineShutdownOnSignals();
    return signals_;
}

struct ChildEnd {
    bool ready = false; // the child printed its ready line
    bool ended = false; // it ended by itself before the guard after the signal
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray output;
};

// Runs the test `filter` of this test program with `variable` set to `value`, waits for `readyLine` on its
// output, sends `signalNumber`, and waits for the end. The guard only stops a child that hangs.
inline ChildEnd signalChild(const char* filter, const char* variable, const QString& value, const QByteArray& readyLine,
                            int signalNumber)
{
    constexpr int GuardMs = 120000;
    ChildEnd end;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter)});
    if (!child.waitForStarted(GuardMs))
        return end;
    const QDeadlineTimer guard(GuardMs);
    while (!end.output.contains(readyLine) && child.state() == QProcess::Running && !guard.hasExpired()) {
        child.waitForReadyRead(1000);
        end.output += child.readAll();
    }
    end.ready = end.output.contains(readyLine);
    if (end.ready) {
        ::kill(pid_t(child.processId()), signalNumber);
        end.ended = child.waitForFinished(GuardMs);
    }
    end.output += child.readAll();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        end.ended = false;
    }
    end.status = child.exitStatus();
    end.code = child.exitCode();
    return end;
}

} // namespace testsupport
