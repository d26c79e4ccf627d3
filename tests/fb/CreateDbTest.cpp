// kadrelio-createdb: a name already taken is never written through, and a failed build leaves nothing.
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ToolRun {
    int exitCode;
    QString errors;
};

// Runs the tool on `path`; with `fileLimit` (bytes), no file it writes may grow past that; with `mask`, under
// that umask.
ToolRun createDb(const QString& path, rlim_t fileLimit = 0, std::optional<mode_t> mask = std::nullopt)
{
    QProcess process;
    process.setChildProcessModifier([fileLimit, mask] {
        if (mask)
            ::umask(*mask);
        if (fileLimit > 0) {
            // Ignored, the signal becomes a write error the tool sees, as on a full disk.
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit {
                fileLimit, fileLimit
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    process.start(testsupport::binDir() + QStringLiteral("/kadrelio-createdb"), {path});
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// The names in `folder`, hidden ones too, as one text for readable failures.
std::string entries(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(QLatin1Char('|'))
        .toStdString();
}

TEST(CreateDbTest, ATakenNameIsRefusedAndNothingIsWrittenThroughIt)
{
    enum Kind { LinkToNothing, LinkToFile, LinkToFolder, File };
    struct Case {
        const char* what;
        Kind kind;
    };
    const Case cases[] = {
        {"a link to nothing", LinkToNothing},
        {"a link to a file", LinkToFile},
        {"a link to a folder", LinkToFolder},
        {"a file", File},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder, victims;
        const QString name = folder.filePath(QStringLiteral("KADREX21.FDB"));
        const QString victim = c.kind == LinkToFolder ? victims.path() : victims.filePath(QStringLiteral("précieux"));
        if (c.kind == LinkToFile) {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("à garder");
        }
        if (c.kind == File) {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("à garder");
        } else {
            ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()), 0);
        }
        const std::string victimsBefore = entries(victims.path());

        const ToolRun run = createDb(name);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(QStringLiteral("existe déjà"))) << run.errors.toStdString();
        EXPECT_EQ(entries(victims.path()), victimsBefore);
        EXPECT_EQ(entries(folder.path()), "KADREX21.FDB");
        if (c.kind == File || c.kind == LinkToFile) {
            QFile kept(name);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray("à garder"));
        }
    }
}

TEST(CreateDbTest, AFailedBuildLeavesNothingAndARetrySucceeds)
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("KADREX21.FDB"));
    // An empty database is under 1 MB and a built one over 1.5 MB: the build fails part way.
    const ToolRun failed = createDb(name, 1200 * 1024);
    EXPECT_EQ(failed.exitCode, 1) << failed.errors.toStdString();
    EXPECT_EQ(entries(folder.path()), "");

    const ToolRun retry = createDb(name);
    EXPECT_EQ(retry.exitCode, 0) << retry.errors.toStdString();
    EXPECT_EQ(entries(folder.path()), "KADREX21.FDB");
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_GT(st.st_size, 1200 * 1024);
}

// The engine makes its files 0660 whatever the umask: the tool's database is the user's alone.
TEST(CreateDbTest, TheNewDatabaseIsTheUsersAloneWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(022), mode_t(002)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("KADREX21.FDB"));
        const ToolRun run = createDb(name, 0, mask);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

} // namespace
