// bench_startup [FOLDER]: the real program (Kadrex21 under the offscreen platform) from its launch to the main
// window's caption, on an empty database and on 100,000 films and 200,000 artists, side by side. The program
// runs unchanged, with its real clock: the times include the start's two prescribed pauses (500 ms after the
// connection, 1000 ms before the main window shows), and the line "beyond the pauses" takes them out. A probe
// preloaded into the program reports the caption, and the program's peak memory (its VmHWM) as it ends. Not
// wait4's ru_maxrss: the kernel counts in it the resident size of the image the child replaced at its exec,
// here the bench's own (posix_spawn's child shares the bench's memory until the exec, a fork's copies it).
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchProgram.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int PausesMs = 500 + 1000;
constexpr int Runs = 3;
constexpr int TimeoutMs = 120000;

struct Run {
    double ms = 0;
    long peakKb = 0;
};

// A program folder of the bench's own: the built program copied in, the build's engine root beside it, and a
// settings file naming the database to open.
QString programFolder(const QString& folder)
{
    const QString dir = folder + QStringLiteral("/program");
    QDir().mkpath(dir);
    const QString program = dir + QStringLiteral("/Kadrex21");
    const QFileInfo built(QStringLiteral(KAD_PROGRAM));
    const QFileInfo copy(program);
    if (!copy.exists() || copy.size() != built.size() || copy.lastModified() < built.lastModified()) {
        QFile::remove(program);
        QFile::copy(built.filePath(), program);
    }
    // A real copy: the program refuses an engine root that is a link.
    const QString engine = dir + QStringLiteral("/firebird");
    QFile::remove(engine);
    QDir(engine).removeRecursively();
    testsupport::copyEngineRoot(built.absolutePath(), dir);
    return dir;
}

void pointAt(const QString& dir, const QString& database)
{
    TSettingsFile::setInstancePath(dir + QLatin1Char('/') + kad::SettingsFileName);
    TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"), database);
}

std::optional<Run> launch(const QString& dir, const QString& database)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("QT_QPA_PLATFORM=") && !entry.startsWith("LD_PRELOAD=") &&
            !entry.startsWith("KADRELIO_PROBE_FD="))
            env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("LD_PRELOAD=" + QByteArray(KAD_PROBE));
    env.push_back("KADRELIO_PROBE_FD=" + QByteArray::number(channel[1]));
    std::vector<char*> envp;
    for (QByteArray& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray program = QFile::encodeName(dir + QStringLiteral("/Kadrex21"));
    const QByteArray log = QFile::encodeName(dir + QStringLiteral("/program.log"));
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    if (spawned != 0) {
        ::close(channel[0]);
        return std::nullopt;
    }

    // The caption's line, then the end's, until the program closes its end of the channel.
    QByteArray received;
    double ms = -1;
    bool ended = false;
    while (!ended) {
        pollfd p{channel[0], POLLIN, 0};
        const int left = int(TimeoutMs - clock.elapsed());
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        ended = n <= 0;
        if (n > 0) {
            const bool hadCaption = received.contains('\n');
            received.append(buffer, n);
            if (!hadCaption && received.contains('\n'))
                ms = clock.nsecsElapsed() / 1e6;
        }
    }
    ::close(channel[0]);
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const QList<QByteArray> lines = received.split('\n');
    const QList<QByteArray> fields = lines.value(0).split('\t');
    if (fields.size() < 3 || fields[0] != "caption") {
        std::fprintf(stderr, "bench_startup: no caption from the program (see %s)\n", log.constData());
        return std::nullopt;
    }
    const QString caption = QString::fromUtf8(fields[2]);
    if (!caption.contains(database)) {
        std::fprintf(stderr, "bench_startup: the program did not open %s: %s\n", qPrintable(database),
                     qPrintable(caption));
        return std::nullopt;
    }
    const QList<QByteArray> end = lines.value(1).split('\t');
    if (end.size() != 2 || end[0] != "end" || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_startup: the program did not end cleanly (see %s)\n", log.constData());
        return std::nullopt;
    }
    return Run{ms, std::max(fields[1].toLong(), end[1].toLong())};
}

Run median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
    Run m = runs[runs.size() / 2];
    for (const Run& r : runs)
        m.peakKb = std::max(m.peakKb, r.peakKb);
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString empty = folder + QStringLiteral("/empty.FDB");
    bench::ensureCollection(empty, 0, 0);
    const QString collection = bench::sharedCollection(folder);
    const QString dir = programFolder(folder);

    const QString databases[] = {empty, collection};
    std::vector<Run> runs[2];
    for (int i = -1; i < Runs; ++i) { // the first round warms the caches and is not counted
        for (int d = 0; d < 2; ++d) {
            pointAt(dir, databases[d]);
            const std::optional<Run> run = launch(dir, databases[d]);
            if (!run)
                return 1;
            if (i >= 0)
                runs[d].push_back(*run);
        }
    }
    const Run e = median(runs[0]);
    const Run c = median(runs[1]);
    std::printf("program: %s, QT_QPA_PLATFORM=offscreen, median of %d launches\n", KAD_PROGRAM, Runs);
    std::printf("                              empty     100,000 films\n");
    std::printf("launch to caption          %7.0f ms  %7.0f ms   ratio %.2f (target <= 1.1)\n", e.ms, c.ms,
                c.ms / e.ms);
    std::printf("beyond the %d ms of pauses %7.0f ms  %7.0f ms   ratio %.2f\n", PausesMs, e.ms - PausesMs,
                c.ms - PausesMs, (c.ms - PausesMs) / (e.ms - PausesMs));
    std::printf("peak memory                %7.1f MB  %7.1f MB   (target at 100,000 films <= 100 MB)\n",
                e.peakKb / 1024.0, c.peakKb / 1024.0);
    return 0;
}
