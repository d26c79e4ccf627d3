// The program folder: Qt takes its plugins from its own folder only, never from the program's, and a program
// folder that others can write in stops the programs before anything in it is loaded, read or written.
#include "tests/support/ProgramFolder.h"
#include "app/core/SharedValues.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::readAll;
using testsupport::writeAll;

// Copies the planted plugin `plugin` to `folder`/`type`/libplanted.so.
bool plant(const char* plugin, const QString& folder, const QString& type)
{
    // Returns false if the type folder cannot be made or the copy fails. QFile::copy also fails
    // when libplanted.so is already there.
    return QDir().mkpath(folder + QLatin1Char('/') + type) &&
           QFile::copy(QString::fromUtf8(plugin), folder + QLatin1Char('/') + type + QStringLiteral("/libplanted.so"));
}

TEST(ProgramFolder, PluginsPlantedInTheProgramFolderAreNeverLoaded)
{
    // There are three ways a plugin might be pulled in from outside Qt's own folder. Each case
    // starts the main program with one of them planted and then checks that no marker file
    // appeared.
    enum class Planted {
        PictureFormat, // loaded to read a picture
        Generic,       // loaded while the application object is made, when the environment names it
        QtConf,        // a qt.conf naming another folder of plugins, Qt's own platform plugins among them
    };
    const struct {
        const char* what;
        Planted planted;
    } cases[] = {
        {"a picture format plugin", Planted::PictureFormat},
        {"a generic plugin", Planted::Generic},
        {"a qt.conf naming another plugin folder", Planted::QtConf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ProgramProcess program(QStringLiteral("Kadrex21"));
        ASSERT_TRUE(program.ready());
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), program.folder(kad::DefaultDatabaseFile)));
        QTemporaryDir elsewhere;
        // The marker path is passed to the process in KADRELIO_PLANTED_MARKER. The test treats the
        // file appearing as proof that a planted plugin ran, and prints its content on failure.
        const QString marker = elsewhere.filePath(QStringLiteral("marker"));
        QProcessEnvironment variables;
        variables.insert(QStringLiteral("KADRELIO_PLANTED_MARKER"), marker);
        switch (c.planted) {
        case Planted::PictureFormat:
            ASSERT_TRUE(plant(KAD_PLANTED_IMAGEFORMAT, program.path(), QStringLiteral("imageformats")));
            break;
        case Planted::Generic:
            ASSERT_TRUE(plant(KAD_PLANTED_GENERIC, program.path(), QStringLiteral("generic")));
            // The variable names "planted", so a generic plugin of that name is requested while
            // the application object is made. The only file of that name is the one in the program
            // folder's generic subfolder.
            variables.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("planted"));
            break;
        case Planted::QtConf: {
            const QString plugins = elsewhere.filePath(QStringLiteral("plugins"));
            // Qt's own platform plugins are copied into the other folder. A program that obeyed
            // the qt.conf could then still show its window and load the planted picture plugin
            // from there. So the test cannot pass just because the qt.conf broke the start.
            ASSERT_TRUE(
                testsupport::copyFolder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"),
                                        plugins + QStringLiteral("/platforms")));
            ASSERT_TRUE(plant(KAD_PLANTED_IMAGEFORMAT, plugins, QStringLiteral("imageformats")));
            // The qt.conf sits in the program folder, and its Plugins key points at the other
            // folder. encodeName gives the path as local 8-bit bytes for the file.
            ASSERT_TRUE(writeAll(program.folder(QStringLiteral("qt.conf")),
                                 "[Paths]\nPlugins = " + QFile::encodeName(plugins) + '\n'));
            break;
        }
        }

        ASSERT_TRUE(program.start({}, variables));
        ASSERT_TRUE(program.waitForWindow(QStringLiteral("TMainForm"))) << program.output();
        // Ending with SIGTERM and requiring a clean end checks that the planted files also left
        // the normal run of the program undisturbed.
        ASSERT_TRUE(program.endWith(SIGTERM)) << program.output();
        EXPECT_TRUE(program.endedCleanly()) << program.exitCode() << program.output();
        EXPECT_FALSE(QFile::exists(marker)) << readAll(marker).toStdString();
    }
}

// Every name under `folder` with its kind, size, inode and time of change: equal texts mean nothing was written.
QString snapshot(const QString& folder)
{
    QStringList lines;
    // Hidden and system entries are listed and subfolders are walked. So a new dotfile, socket or
    // nested file anywhere under the folder changes the text.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        struct stat st;
        // lstat, not stat, so a link is described by itself and not by what it points to. An entry
        // that vanished between the listing and lstat is skipped.
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
            continue;
        // Each line holds the mode in octal, then size, inode, and change time in nanoseconds. A
        // rename over a file changes the inode, and any write or chmod changes the change time. So
        // a rewrite with the same bytes and size still shows. For example, a regular file of mode
        // 0600 prints as 100600.
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(name)
                     .arg(st.st_mode, 0, 8)
                     .arg(st.st_size)
                     .arg(st.st_ino)
                     .arg(st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec);
    }
    // Sorted because QDirIterator gives no fixed order. Two snapshots of an untouched folder then
    // compare equal.
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

namespace {

// The three programs, each with the window it shows when it starts (none for the tool).
const struct {
    const char* program;
    // A null window marks the command-line tool. The tests run it directly with QProcess and judge
    // it by exit code, standard error and the file it would create, not by the windows it shows.
    const char* window;
} EveryProgram[] = {
    {"Kadrex21", "TMainForm"},
    {"Phonarel", "TForm1"},
    {"kadrelio-createdb", nullptr},
};

} // namespace

TEST(ProgramFolder, AFolderOthersCanWriteInStopsEveryProgramWithAMessage)
{
    // Three ways to give others write rights on the program folder: 0777; 01777, where the sticky
    // bit does not make the folder acceptable (unlike a folder above it); and 0757, where others
    // can write but the group cannot.
    const struct {
        const char* what;
        mode_t mode;
    } modes[] = {
        {"open to all", 0777},
        {"open to all, with the sticky bit", 01777},
        {"writable by others only", 0757},
    };
    for (const auto& m : modes) {
        for (const auto& p : EveryProgram) {
            SCOPED_TRACE(std::string(p.program) + ", " + m.what);
            testsupport::ProgramProcess program(QString::fromUtf8(p.program));
            ASSERT_TRUE(program.ready());
            ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), program.folder(kad::DefaultDatabaseFile)));
            // The chmod is applied after the database is copied in, and the snapshot is taken
            // after that. So the comparison covers only what the program itself does.
            ASSERT_EQ(::chmod(QFile::encodeName(program.path()).constData(), m.mode), 0);
            QTemporaryDir elsewhere;
            const QString created = elsewhere.filePath(QStringLiteral("Nouvelle.FDB"));
            const QString before = snapshot(program.path());
            // canonicalFilePath resolves links and dot segments, so the message must name the
            // folder's real path.
            const QString message =
                QStringLiteral("Le programme ne peut pas démarrer depuis le dossier « %1 » : d'autres utilisateurs "
                               "peuvent y écrire.")
                    .arg(QFileInfo(program.path()).canonicalFilePath());

            if (p.window) {
                ASSERT_TRUE(program.start());
                ASSERT_TRUE(program.waitForWindow(QStringLiteral("QMessageBox"))) << program.output();
                ASSERT_TRUE(program.endWith(SIGTERM)) << program.output();
                const QString shown = QString::fromStdString(program.output());
                // The program's output lists shown windows as "shown: <class>:". The main window
                // must never appear, and exactly one window, the message box, must.
                EXPECT_FALSE(shown.contains(QStringLiteral("shown: %1:").arg(QLatin1String(p.window))))
                    << program.output();
                EXPECT_EQ(shown.count(QStringLiteral("shown: ")), 1) << program.output();
                EXPECT_TRUE(shown.contains(message)) << program.output();
                // Exit code 1 is expected here, as from the tool, even though the box was ended by
                // SIGTERM.
                EXPECT_EQ(program.exitCode(), 1) << program.output();
            } else {
                QProcess tool;
                // The tool is given a database path in a temporary folder outside the program
                // folder. A refusal is then told apart by that file not being created.
                tool.start(program.folder(QString::fromUtf8(p.program)), {created});
                // StartGuardMs bounds the wait, so a tool that hangs fails the test instead of
                // blocking it.
                ASSERT_TRUE(tool.waitForFinished(testsupport::ProgramProcess::StartGuardMs));
                EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(tool.exitCode(), 1);
                const QString errors = QString::fromUtf8(tool.readAllStandardError());
                EXPECT_TRUE(errors.contains(message)) << errors.toStdString();
                EXPECT_FALSE(QFileInfo::exists(created));
            }
            // The folder must look exactly as it did before the start: nothing created, renamed,
            // rewritten or chmodded.
            EXPECT_EQ(snapshot(program.path()), before);
            ::chmod(QFile::encodeName(program.path()).constData(), 0700);
        }
    }
}

TEST(ProgramFolder, AFolderAboveItThatOthersCanChangeStopsEveryProgramAndASharedStickyOneDoesNot)
{
    // Three states for the folder above the program's: writable by all, owned by another user, or
    // writable by all with the sticky bit as /tmp is. Only the sticky one lets the programs start.
    enum class Above { OpenToAll, OtherUsers, OpenToAllSticky };
    const struct {
        const char* what;
        Above above;
        const char* why; // nullptr: the program starts
    } cases[] = {
        {"open to all, no sticky bit", Above::OpenToAll, "d'autres utilisateurs peuvent y écrire"},
        {"open to all with the sticky bit, as /tmp", Above::OpenToAllSticky, nullptr},
        {"another user's", Above::OtherUsers, "il appartient à un autre utilisateur"},
    };
    for (const auto& c : cases) {
        for (const auto& p : EveryProgram) {
            SCOPED_TRACE(std::string(p.program) + ", above it: " + c.what);
            // Changing the owner needs root. GTEST_SKIP ends the whole test, but OtherUsers is the
            // last case, so the two earlier cases have already run for every program by then.
            if (c.above == Above::OtherUsers && ::geteuid() != 0)
                GTEST_SKIP() << "a folder of another user needs root";
            // With a second name given, the program folder sits beneath program.top(). That is the
            // folder whose rights or owner each case changes.
            testsupport::ProgramProcess program(QString::fromUtf8(p.program), QStringLiteral("binw"));
            ASSERT_TRUE(program.ready());
            ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), program.folder(kad::DefaultDatabaseFile)));
            const QByteArray above = QFile::encodeName(program.top());
            switch (c.above) {
            case Above::OpenToAll:
                ASSERT_EQ(::chmod(above.constData(), 0777), 0);
                break;
            case Above::OtherUsers:
                // Hands the folder above to uid and gid 65534, a user other than the test's own
                // root.
                ASSERT_EQ(::chown(above.constData(), 65534, 65534), 0);
                break;
            case Above::OpenToAllSticky:
                ASSERT_EQ(::chmod(above.constData(), 01777), 0);
                break;
            }
            QTemporaryDir elsewhere;
            const QString created = elsewhere.filePath(QStringLiteral("Nouvelle.FDB"));
            const QString before = snapshot(program.path());
            // The message names the folder above, not the program folder, followed by the case's
            // reason. For the first case: "... dossier « <top> » : d'autres utilisateurs peuvent y
            // écrire."
            const QString message =
                c.why ? QStringLiteral("Le programme ne peut pas démarrer depuis le dossier « %1 » : "
                                       "%2.")
                            .arg(QFileInfo(program.top()).canonicalFilePath(), QString::fromUtf8(c.why))
                      : QString();

            if (p.window) {
                ASSERT_TRUE(program.start());
                // When the start is accepted, the program's own window is awaited instead of a
                // message box.
                ASSERT_TRUE(program.waitForWindow(c.why ? QStringLiteral("QMessageBox") : QString::fromUtf8(p.window)))
                    << program.output();
                ASSERT_TRUE(program.endWith(SIGTERM)) << program.output();
                const QString shown = QString::fromStdString(program.output());
                if (c.why) {
                    EXPECT_FALSE(shown.contains(QStringLiteral("shown: %1:").arg(QLatin1String(p.window))))
                        << program.output();
                    EXPECT_TRUE(shown.contains(message)) << program.output();
                    EXPECT_EQ(program.exitCode(), 1) << program.output();
                    EXPECT_EQ(snapshot(program.path()), before);
                } else {
                    // For the sticky case only the absence of the refusal is checked. The snapshot
                    // is not compared, since the program then goes through its normal start.
                    EXPECT_FALSE(shown.contains(QStringLiteral("ne peut pas démarrer"))) << program.output();
                }
            } else {
                QProcess tool;
                tool.start(program.folder(QString::fromUtf8(p.program)), {created});
                ASSERT_TRUE(tool.waitForFinished(testsupport::ProgramProcess::StartGuardMs));
                EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
                const QString errors = QString::fromUtf8(tool.readAllStandardError());
                // When the folder above is accepted, the tool must exit 0 and create the database.
                // When it is refused, it must exit 1 and create nothing.
                EXPECT_EQ(tool.exitCode(), c.why ? 1 : 0) << errors.toStdString();
                EXPECT_EQ(QFileInfo::exists(created), !c.why);
                if (c.why) {
                    EXPECT_TRUE(errors.contains(message)) << errors.toStdString();
                    EXPECT_EQ(snapshot(program.path()), before);
                }
            }
            ::chmod(above.constData(), 0700);
            ::chown(above.constData(), ::geteuid(), ::getegid());
        }
    }
}

} // namespace
