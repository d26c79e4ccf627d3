// bench_backup [FOLDER]: backup and restore of 100,000 films and about 2 GB of media through the program's service
// layer (fb::Service, verbose, its lines batched as a log window shows them) against Firebird's own gbak, both on
// the embedded engine over the same engine root, as SYSDBA. gbak's times include its process start and engine load,
// as a user running it would wait for them. KADRELIO_BENCH_MEDIA_MB sets the media's size (default 2000, that is
// 1,000 items of 2 MB on average) for a quick run; each size has its own collection, built once.
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchProgram.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Service.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Films = 100000;
constexpr int People = 20000;
constexpr qsizetype MB = 1024 * 1024;
// Sizes of the media in turn: 1 to 3 MB, 2 MB on average, as photos and short extracts are.
const qsizetype MediaSizes[] = {MB, 3 * MB / 2, 2 * MB, 5 * MB / 2, 3 * MB};
const QString Admin = QStringLiteral("SYSDBA");

int mediaMegabytes()
{
    const int asked = qEnvironmentVariableIntValue("KADRELIO_BENCH_MEDIA_MB");
    return asked > 0 ? asked : 2000;
}

fb::ConnectionParams adminConnection(const QString& path)
{
    return {path, Admin, QString(), QString()};
}

// Builds (once) the collection with `items` media linked to films spread over it. Built under a temporary name so
// that a run stopped half-way never leaves a collection without its media.
void ensureFixture(const QString& path, int items)
{
    if (QFileInfo::exists(path))
        return;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    bench::ensureCollection(part, Films, People);
    std::printf("adding %d media of 1 to 3 MB...\n", items);
    QElapsedTimer t;
    t.start();
    {
        fb::Attachment db(adminConnection(part));
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QStringLiteral("select NUMFILM from FILM order by NUMFILM"));
        std::vector<int> films;
        st.execute();
        while (st.fetch())
            films.push_back(st.value(0).toInt());
        st.close();

        fb::Statement next(db, tr);
        next.setSql(QStringLiteral("select next value for MULTIMEDIA_ID from RDB$DATABASE"));
        fb::Statement media(db, tr);
        media.setSql(QStringLiteral("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (:N, :Titre, :Extrait)"));
        fb::Statement link(db, tr);
        link.setSql(QStringLiteral("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (:N, :F, 'Image')"));
        for (int i = 0; i < items; ++i) {
            next.execute();
            next.fetch();
            const int number = next.value(0).toInt();
            next.close();
            media.setParam(QStringLiteral("N"), number);
            media.setParam(QStringLiteral("Titre"), QStringLiteral("photo %1.png").arg(i));
            media.setParam(QStringLiteral("Extrait"),
                           bench::paddedPhoto(i, MediaSizes[std::size_t(i) % std::size(MediaSizes)]));
            media.execute();
            link.setParam(QStringLiteral("N"), number);
            link.setParam(QStringLiteral("F"), films[std::size_t(i) * 97 % films.size()]);
            link.execute();
            // Commits along the way keep one transaction from holding gigabytes of new blobs.
            if (i % 50 == 49)
                tr.commit();
        }
        tr.commit();
    }
    if (!QFile::rename(part, path))
        throw fb::Error(QStringLiteral("cannot rename %1").arg(part));
    std::printf("media added in %.1f s\n", t.elapsed() / 1000.0);
}

struct Contents {
    qint64 films = -1, media = -1, links = -1, mediaBytes = -1;
    bool operator==(const Contents&) const = default;
};

// What a restore must bring back: a restore can end without an error and still have lost rows.
Contents contents(const QString& path)
{
    fb::Attachment db(adminConnection(path));
    db.connect();
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(QStringLiteral("select (select count(*) from FILM), (select count(*) from MULTIMEDIA), "
                             "(select count(*) from XTRA_MVI), (select sum(octet_length(EXTRAIT)) from MULTIMEDIA) "
                             "from RDB$DATABASE"));
    st.execute();
    st.fetch();
    Contents c{st.value(0).toLongLong(), st.value(1).toLongLong(), st.value(2).toLongLong(), st.value(3).toLongLong()};
    st.close();
    tr.commit();
    return c;
}

// The verbose callback as a log window uses it: lines are gathered and shown in one go every 50 ms or so. Counts
// the lines and the time spent inside.
class LogWindow {
public:
    LogWindow() { m_sinceShown.start(); }

    void line(const QString& text)
    {
        QElapsedTimer t;
        t.start();
        m_pending << text;
        ++m_lines;
        if (m_sinceShown.elapsed() >= 50)
            show();
        m_insideNs += t.nsecsElapsed();
    }
    void finish()
    {
        QElapsedTimer t;
        t.start();
        show();
        m_insideNs += t.nsecsElapsed();
    }
    fb::Service::LineCallback callback()
    {
        return [this](const QString& text) { line(text); };
    }

    qint64 lines() const { return m_lines; }
    int batches() const { return m_batches; }
    double insideMs() const { return m_insideNs / 1e6; }

private:
    void show()
    {
        if (m_pending.isEmpty())
            return;
        m_log += m_pending.join(QLatin1Char('\n'));
        m_log += QLatin1Char('\n');
        m_pending.clear();
        ++m_batches;
        m_sinceShown.restart();
    }

    QStringList m_pending;
    QString m_log;
    QElapsedTimer m_sinceShown;
    qint64 m_lines = 0;
    int m_batches = 0;
    qint64 m_insideNs = 0;
};

struct ServiceRun {
    double ms = 0;
    qint64 lines = 0;
    int batches = 0;
    double insideMs = 0;
};

ServiceRun throughService(const std::function<void(fb::Service&, const fb::Service::LineCallback&)>& job)
{
    LogWindow log;
    fb::Service service({QString(), Admin, QString()});
    QElapsedTimer t;
    t.start();
    job(service, log.callback());
    log.finish();
    return {bench::milliseconds(t), log.lines(), log.batches(), log.insideMs()};
}

// gbak in the same environment as this process (FIREBIRD, FIREBIRD_LOCK), its output discarded.
double throughGbak(const QString& gbak, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(gbak);
    process.setArguments(arguments);
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    process.start();
    process.waitForFinished(-1);
    const double ms = bench::milliseconds(t);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw fb::Error(QStringLiteral("gbak %1 failed (exit code %2)")
                            .arg(arguments.join(QLatin1Char(' ')))
                            .arg(process.exitCode()));
    return ms;
}

// Before each timed step: what earlier steps wrote is on disk, and the disk has had a pause. Back-to-back
// gigabytes of writes slow the disk down, and whichever side came second would pay for the first's.
void settle(int pauseMs)
{
    ::sync();
    QThread::msleep(static_cast<unsigned long>(pauseMs));
}

// Both sides read the database from the page cache, as after the program's own use of it.
void readThrough(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fb::Error(QStringLiteral("cannot read %1").arg(path));
    QByteArray chunk(4 * MB, Qt::Uninitialized);
    while (file.read(chunk.data(), chunk.size()) > 0) {
    }
}

double megabytes(const QString& path)
{
    return double(QFileInfo(path).size()) / MB;
}

void report(const char* what, const std::vector<double>& service, const std::vector<double>& gbak,
            const std::vector<ServiceRun>& runs)
{
    const double s = bench::median(service);
    const double g = bench::median(gbak);
    std::vector<double> inside, lines;
    for (const ServiceRun& r : runs)
        inside.push_back(r.insideMs), lines.push_back(double(r.lines));
    const double in = bench::median(inside);
    std::printf("%s\n", what);
    std::printf("  fb::Service, verbose, lines batched every 50 ms : %9.1f ms\n", s);
    std::printf("  gbak -v, output discarded                       : %9.1f ms\n", g);
    std::printf("  ratio %.3f (target <= 1.1: %s)\n", s / g, s / g <= 1.1 ? "met" : "not met");
    std::printf("  verbose lines %.0f in %d batches; time inside the callback %.2f ms (%.3f %% of the run: %s)\n",
                bench::median(lines), runs.back().batches, in, 100 * in / s,
                in <= 0.01 * s ? "negligible" : "not negligible");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString gbak = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    if (gbak.isEmpty()) {
        std::fprintf(stderr, "bench_backup: no gbak on the PATH (Debian package firebird3.0-utils)\n");
        return 1;
    }
    const int mediaMB = mediaMegabytes();
    const int items = std::max(1, mediaMB / 2);
    const QString database = folder + QStringLiteral("/backup-%1mb.FDB").arg(mediaMB);
    const QString serviceBackup = folder + QStringLiteral("/backup-service.fbk");
    const QString gbakBackup = folder + QStringLiteral("/backup-gbak.fbk");
    const QString serviceRestored = folder + QStringLiteral("/restored-service.FDB");
    const QString gbakRestored = folder + QStringLiteral("/restored-gbak.FDB");
    auto removeWork = [&] {
        for (const QString& file : {serviceBackup, gbakBackup, serviceRestored, gbakRestored})
            QFile::remove(file);
    };

    int status = 0;
    try {
        ensureFixture(database, items);
        const Contents source = contents(database);
        std::printf("engine root FIREBIRD=%s, FIREBIRD_LOCK=%s, user %s, embedded; gbak %s\n",
                    qgetenv("FIREBIRD").constData(), qgetenv("FIREBIRD_LOCK").constData(), qPrintable(Admin),
                    qPrintable(gbak));
        std::printf("database %s: %.0f MB, %lld films, %lld media (%.0f MB) linked to films, %lld links\n",
                    qPrintable(database), megabytes(database), source.films, source.media,
                    double(source.mediaBytes) / MB, source.links);

        // The pause grows with the gigabytes each step writes: 5 s for the full size.
        const int pauseMs = std::clamp(mediaMB * 5 / 2, 500, 5000);
        readThrough(database);
        std::vector<double> serviceBackupMs, gbakBackupMs, serviceRestoreMs, gbakRestoreMs;
        std::vector<ServiceRun> backups, restores;
        const int rounds = bench::rounds(3);
        for (int round = 0; round < rounds; ++round) {
            removeWork();
            // Which side goes first alternates, so that neither always finds the caches as the other left them.
            const bool serviceFirst = round % 2 == 0;
            auto serviceBackupStep = [&] {
                settle(pauseMs);
                backups.push_back(throughService([&](fb::Service& s, const fb::Service::LineCallback& log) {
                    s.backup(database, serviceBackup, log);
                }));
                serviceBackupMs.push_back(backups.back().ms);
            };
            auto gbakBackupStep = [&] {
                settle(pauseMs);
                gbakBackupMs.push_back(throughGbak(gbak, {QStringLiteral("-b"), QStringLiteral("-v"),
                                                          QStringLiteral("-user"), Admin, database, gbakBackup}));
            };
            serviceFirst ? (serviceBackupStep(), gbakBackupStep()) : (gbakBackupStep(), serviceBackupStep());

            // Both restore the program's backup, with the program's options (replace, use all space).
            auto serviceRestoreStep = [&] {
                settle(pauseMs);
                restores.push_back(throughService([&](fb::Service& s, const fb::Service::LineCallback& log) {
                    s.restore(serviceBackup, serviceRestored, fb::Service::RestoreOptions{}, log);
                }));
                serviceRestoreMs.push_back(restores.back().ms);
            };
            auto gbakRestoreStep = [&] {
                settle(pauseMs);
                gbakRestoreMs.push_back(
                    throughGbak(gbak, {QStringLiteral("-c"), QStringLiteral("-v"), QStringLiteral("-use_all_space"),
                                       QStringLiteral("-user"), Admin, serviceBackup, gbakRestored}));
            };
            serviceFirst ? (serviceRestoreStep(), gbakRestoreStep()) : (gbakRestoreStep(), serviceRestoreStep());
            std::printf("round %d (%s first): backup %.0f / %.0f ms (%.2f), restore %.0f / %.0f ms (%.2f), "
                        "service / gbak\n",
                        round + 1, serviceFirst ? "service" : "gbak", serviceBackupMs.back(), gbakBackupMs.back(),
                        serviceBackupMs.back() / gbakBackupMs.back(), serviceRestoreMs.back(), gbakRestoreMs.back(),
                        serviceRestoreMs.back() / gbakRestoreMs.back());
        }

        std::printf("%d films and %.0f MB of media, median of %d rounds:\n", Films, double(source.mediaBytes) / MB,
                    rounds);
        report("backup", serviceBackupMs, gbakBackupMs, backups);
        std::printf("  backup files: service %.0f MB, gbak %.0f MB\n", megabytes(serviceBackup), megabytes(gbakBackup));
        report("restore (of the service's backup, into a new file)", serviceRestoreMs, gbakRestoreMs, restores);
        const Contents byService = contents(serviceRestored);
        const Contents byGbak = contents(gbakRestored);
        std::printf("  restored databases: service %.0f MB, gbak %.0f MB; contents %s\n", megabytes(serviceRestored),
                    megabytes(gbakRestored), byService == source && byGbak == source ? "as the source" : "DIFFER");
        if (!(byService == source && byGbak == source))
            status = 1;
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_backup: %s\n", qPrintable(e.message()));
        status = 1;
    }
    removeWork();
    return status;
}
