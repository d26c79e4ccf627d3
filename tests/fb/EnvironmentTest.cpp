// The lock folder handed to the embedded engine: a real folder of the user's own, or none at all; and the
// engine root's conf, written for the folder the program runs from.
#include "common/fb/Environment.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or unsets environment variables for the life of the guard.
class ScopedEnvironment {
public:
    // Puts back each variable that set() touched to the value it had before the guard first
    // changed it, unsetting those that were unset.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            put(name.c_str(), value);
    }
    // Only the first old value of a name is recorded, so several set() calls on one name still
    // restore the original. std::nullopt unsets the variable.
    void set(const char* name, const std::optional<QString>& value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        // The value is encoded as a file name with QFile::encodeName, the same bytes the POSIX
        // calls in these tests use.
        put(name, value ? std::optional<std::string>(QFile::encodeName(*value).toStdString()) : std::nullopt);
    }

private:
    // Overwrites an existing value (the last setenv argument is 1), or removes the variable for
    // std::nullopt.
    static void put(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Variable name mapped to its value before the guard first changed it; std::nullopt means it
    // was unset.
    std::map<std::string, std::optional<std::string>> m_saved;
};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// lstat reports a link as itself, so a symlink is never taken for its target.
bool lstatOf(const QString& path, struct stat& st)
{
    return ::lstat(native(path).constData(), &st) == 0;
}

enum class Plant { Nothing, Private, LinkToFolder, LinkToNowhere, OpenToAll, OtherUser, RegularFile };

// Puts `plant` at `path` (its parents made as needed); false when this machine cannot (a folder of
// another user needs root). `elsewhere` is a folder the links point to.
bool put(Plant plant, const QString& path, const QString& elsewhere)
{
    // Only the parents are made. A link or a file cannot replace a folder, so an empty folder
    // already at the path is removed first; for example "run", which the test makes before
    // planting a link there.
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = native(path);
    if (plant == Plant::LinkToFolder || plant == Plant::LinkToNowhere || plant == Plant::RegularFile)
        ::rmdir(name.constData());
    // mkdir is allowed to fail when the folder already exists. chmod then sets the exact mode,
    // whatever the umask, and its result is the lambda's.
    const auto folder = [&](mode_t mode) {
        ::mkdir(name.constData(), 0700);
        return ::chmod(name.constData(), mode) == 0;
    };
    switch (plant) {
    case Plant::Nothing:
        return true;
    case Plant::Private:
        return folder(0700);
    case Plant::LinkToFolder:
        return ::symlink(native(elsewhere).constData(), name.constData()) == 0;
    case Plant::LinkToNowhere:
        return ::symlink(native(elsewhere + QStringLiteral("/absent")).constData(), name.constData()) == 0;
    case Plant::OpenToAll:
        return folder(0777);
    case Plant::OtherUser:
        // chown to 65534 fails unless the test runs as root, so put returns false and the case is
        // skipped.
        return folder(0700) && ::chown(name.constData(), 65534, 65534) == 0;
    case Plant::RegularFile: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
    }
    return false;
}

struct Case {
    const char* what;
    bool runtime; // XDG_RUNTIME_DIR names "run" (else unset)
    bool cache;   // XDG_CACHE_HOME names "cache" (else unset; HOME is "home")
    Plant plant;  // put at `at` beforehand
    // Path under the test's top folder where `plant` goes; a refusal must name this path.
    const char* at;
    const char* found; // the lock folder given, or
    const char* why;   // what the refusal of `at` says
};

// Expected lock folders relative to the top folder: one under XDG_RUNTIME_DIR, one under HOME's
// .cache.
const char* const RunLock = "run/kadrelio-firebird";
const char* const HomeLock = "home/.cache/kadrelio/firebird-lock";

// The cases show two rules. A runtime folder that others can write, that belongs to another user
// or that is a link is passed over for ~/.cache. A fault inside the folder finally chosen is
// refused with an Error.
const Case cases[] = {
    {"a missing lock folder is made", true, false, Plant::Nothing, RunLock, RunLock, nullptr},
    {"the user's own lock folder", true, false, Plant::Private, RunLock, RunLock, nullptr},
    {"a link to a folder", true, false, Plant::LinkToFolder, RunLock, nullptr, "lien symbolique"},
    {"a link to nothing", true, false, Plant::LinkToNowhere, RunLock, nullptr, "lien symbolique"},
    {"a folder open to all", true, false, Plant::OpenToAll, RunLock, nullptr, "0777 au lieu de 0700"},
    {"another user's folder", true, false, Plant::OtherUser, RunLock, nullptr, "autre utilisateur"},
    {"a regular file", true, false, Plant::RegularFile, RunLock, nullptr, "pas un dossier"},
    {"no runtime folder: the cache folder", false, true, Plant::Nothing, "cache", "cache/kadrelio/firebird-lock",
     nullptr},
    {"no runtime or cache folder named: ~/.cache", false, false, Plant::Nothing, "home", HomeLock, nullptr},
    {"a runtime folder others can write is not used", true, false, Plant::OpenToAll, "run", HomeLock, nullptr},
    {"another user's runtime folder is not used", true, false, Plant::OtherUser, "run", HomeLock, nullptr},
    {"a runtime folder that is a link is not used", true, false, Plant::LinkToFolder, "run", HomeLock, nullptr},
    {"a cache folder others can write", false, true, Plant::OpenToAll, "cache", nullptr, "peuvent y écrire"},
    {"another user's cache folder", false, false, Plant::OtherUser, "home/.cache", nullptr, "autre utilisateur"},
    {"a link in the cache folder", false, false, Plant::LinkToFolder, "home/.cache/kadrelio", nullptr,
     "lien symbolique"},
    {"a lock folder open to all in the cache folder", false, false, Plant::OpenToAll, HomeLock, nullptr,
     "0777 au lieu de 0700"},
};

TEST(EngineLockFolder, OnlyAFolderOfTheUsersOwnIsHandedToTheEngine)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir top, elsewhere;
        ::chmod(native(elsewhere.path()).constData(), 0755);
        const QString t = top.path();
        // run and home always exist; whether run is used depends on XDG_RUNTIME_DIR.
        QDir(t).mkdir(QStringLiteral("run"));
        QDir(t).mkdir(QStringLiteral("home"));
        ScopedEnvironment env;
        env.set("XDG_RUNTIME_DIR", c.runtime ? std::optional(t + QStringLiteral("/run")) : std::nullopt);
        env.set("XDG_CACHE_HOME", c.cache ? std::optional(t + QStringLiteral("/cache")) : std::nullopt);
        // HOME always names top/home, so the ~/.cache fallback stays inside the temporary folder.
        env.set("HOME", t + QStringLiteral("/home"));
        const QString at = t + QLatin1Char('/') + QLatin1String(c.at);
        // Cases this machine cannot set up are reported and skipped, not failed.
        if (!put(c.plant, at, elsewhere.path())) {
            std::cout << "skipped (needs root): " << c.what << "\n";
            continue;
        }

        if (c.found) {
            const QString expected = t + QLatin1Char('/') + QLatin1String(c.found);
            // Whether it was made or found, the folder returned must be a real folder of mode
            // exactly 0700, owned by the effective user.
            EXPECT_EQ(fb::engineLockFolder(), expected);
            struct stat st;
            ASSERT_TRUE(lstatOf(expected, st));
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, ::geteuid());
        } else {
            try {
                fb::engineLockFolder();
                ADD_FAILURE() << "accepted";
            } catch (const fb::Error& e) {
                // The refusal names the refused path between « » and gives this case's reason.
                EXPECT_TRUE(e.message().contains(QStringLiteral("« %1 »").arg(at))) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.why))) << e.message().toStdString();
            }
        }
        // Nothing was made or changed through a link.
        struct stat target;
        ASSERT_TRUE(lstatOf(elsewhere.path(), target));
        EXPECT_EQ(target.st_mode & 07777, 0755u);
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    }
}

TEST(EngineLockFolder, SetupSetsNothingWhenTheFolderIsRefused)
{
    QTemporaryDir runtime, elsewhere, program;
    QDir(program.path()).mkdir(QStringLiteral("firebird"));
    // A program folder with an engine root that holds an empty firebird.conf.
    QFile conf(program.filePath(QStringLiteral("firebird/firebird.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.close();
    ScopedEnvironment env;
    env.set("XDG_RUNTIME_DIR", runtime.path());
    // Set beforehand, so the test can see a refusal leaves both variables as they were.
    env.set("FIREBIRD_LOCK", QStringLiteral("/before"));
    env.set("FIREBIRD", QStringLiteral("/before"));
    const QString folder = runtime.filePath(QStringLiteral("kadrelio-firebird"));
    // The lock folder is planted as a link to a folder, which is refused.
    ASSERT_TRUE(put(Plant::LinkToFolder, folder, elsewhere.path()));
    EXPECT_THROW(fb::setupEngineEnvironment(program.path()), fb::Error);
    // Both are unchanged: the lock folder is checked before either variable is set.
    EXPECT_STREQ(std::getenv("FIREBIRD_LOCK"), "/before");
    EXPECT_STREQ(std::getenv("FIREBIRD"), "/before");

    // With the link gone, setup makes the lock folder, points FIREBIRD_LOCK at it and points
    // FIREBIRD at the program's firebird folder.
    ASSERT_EQ(::unlink(native(folder).constData()), 0);
    fb::setupEngineEnvironment(program.path());
    EXPECT_EQ(QString::fromLocal8Bit(std::getenv("FIREBIRD_LOCK")), folder);
    EXPECT_EQ(QString::fromLocal8Bit(std::getenv("FIREBIRD")), program.filePath(QStringLiteral("firebird")));
}

} // namespace

namespace {

using testsupport::readAll;
using testsupport::writeAll;

// The UDF line the conf of `root` must hold.
QByteArray udfLine(const QString& root)
{
    // The root's own UDF folder first, then KAD_SYSTEM_UDF_DIR, separated by ';'. For root
    // /p/firebird the line starts "UdfAccess = Restrict /p/firebird/UDF;".
    return "UdfAccess = Restrict " + native(root + QStringLiteral("/UDF")) + ';' + KAD_SYSTEM_UDF_DIR + '\n';
}

TEST(EngineRoot, TheConfNamesTheRootsOwnUdfFolderAndIsWrittenOnlyWhenItDiffers)
{
    enum class Before {
        Missing,
        OtherFolder,
        OtherFolderAndASettingOfTheUser,
        EarlierVersion,
        Right,
        LinkToAFile,
        LinkToNothing
    };
    const struct {
        const char* what;
        Before before;
        bool written;
        const char* kept; // a line of the user's kept after ours
    } cases[] = {
        {"no conf yet", Before::Missing, true, nullptr},
        {"the conf of the folder it was copied from", Before::OtherFolder, true, nullptr},
        {"a setting of the user's stays", Before::OtherFolderAndASettingOfTheUser, true, "TempCacheLimit = 64M"},
        {"the user's cache size stays", Before::OtherFolderAndASettingOfTheUser, true, "DefaultDbCachePages = 4096"},
        {"the cache size an earlier version wrote goes", Before::EarlierVersion, true, nullptr},
        {"the right conf is left as it is", Before::Right, false, nullptr},
        {"a link is replaced, its file untouched", Before::LinkToAFile, true, nullptr},
        {"a link to nothing is replaced, nothing made", Before::LinkToNothing, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir top;
        const QString root = top.filePath(QStringLiteral("program/firebird"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/UDF")));
        const QString conf = root + QStringLiteral("/firebird.conf");
        // A file that links may point to; it must keep its text.
        const QString victim = top.filePath(QStringLiteral("victim.txt"));
        const QByteArray victimText = "the user's own file\n";
        ASSERT_TRUE(writeAll(victim, victimText));
        // A conf written for another folder, as a program folder copied elsewhere carries it.
        const QByteArray elsewhere = "# Written by the build: the engine root of the Kadrelio programs.\n"
                                     "UdfAccess = Restrict /gone/build/bin/firebird/UDF;" KAD_SYSTEM_UDF_DIR "\n";
        switch (c.before) {
        case Before::Missing:
            break;
        case Before::OtherFolder:
            ASSERT_TRUE(writeAll(conf, elsewhere));
            break;
        case Before::OtherFolderAndASettingOfTheUser:
            ASSERT_TRUE(writeAll(conf, elsewhere + c.kept + '\n'));
            break;
        case Before::EarlierVersion:
            // The right UDF line, plus a DefaultDbCachePages line that must be removed.
            ASSERT_TRUE(writeAll(conf, "# The engine root of the Kadrelio programs, written for the folder they run "
                                       "from.\n" +
                                           udfLine(root) + "DefaultDbCachePages = 32768\n"));
            break;
        case Before::Right:
            // Exactly what engineConf(root) produces, so there is nothing to rewrite.
            ASSERT_TRUE(writeAll(conf, fb::engineConf(root)));
            break;
        case Before::LinkToAFile:
            ASSERT_EQ(::symlink(native(victim).constData(), native(conf).constData()), 0);
            break;
        case Before::LinkToNothing:
            ASSERT_EQ(::symlink(native(top.filePath(QStringLiteral("absent"))).constData(), native(conf).constData()),
                      0);
            break;
        }
        // Zeroed, so a missing conf leaves st_ino 0, which differs from any new file's inode and
        // counts as written.
        struct stat before {};
        lstatOf(conf, before);

        fb::prepareEngineRoot(root);

        struct stat after;
        ASSERT_TRUE(lstatOf(conf, after));
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, 0644u);
        const QByteArray text = readAll(conf);
        // The '\n' before it makes sure the UDF line starts a line of its own.
        EXPECT_TRUE(text.contains('\n' + udfLine(root))) << text.toStdString();
        EXPECT_FALSE(text.contains("/gone/")) << text.toStdString();
        // engineConf given the current text returns that same text, so running the preparation
        // again would write nothing.
        EXPECT_EQ(text, fb::engineConf(root, text));
        // The engine's own page cache size, unless the user set one.
        EXPECT_EQ(text.contains("DefaultDbCachePages"), c.kept && QByteArray(c.kept).contains("DefaultDbCachePages"))
            << text.toStdString();
        // Our UDF line comes last, except for a user's line kept after it.
        EXPECT_TRUE(text.endsWith(udfLine(root) + (c.kept ? QByteArray(c.kept) + '\n' : QByteArray())))
            << text.toStdString();
        // A new inode exactly when written: the conf is replaced by another file, not rewritten in
        // place. That is why a link is replaced and its target left untouched.
        EXPECT_EQ(after.st_ino != before.st_ino, c.written);
        // The link's target keeps its text, and nothing appears where the dangling link pointed.
        EXPECT_EQ(readAll(victim), victimText);
        EXPECT_FALSE(QFileInfo::exists(top.filePath(QStringLiteral("absent"))));
        // The new text went through a file of its own, none left behind.
        EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("firebird.conf")});
    }
}

TEST(EngineRoot, AFolderNameWithAHashIsQuoted)
{
    QTemporaryDir top;
    const QString root = top.filePath(QStringLiteral("Films #2/firebird"));
    // A '#' in the path would otherwise start a comment in the conf, so the value is quoted from
    // Restrict on.
    EXPECT_TRUE(fb::engineConf(root).contains("UdfAccess = \"Restrict " + native(root) + "/UDF;"))
        << fb::engineConf(root).toStdString();
}

TEST(EngineRoot, ARootThatIsNotARealFolderOfTheUsersOwnIsRefused)
{
    const struct {
        const char* what;
        Plant plant;
        const char* name;
        const char* why;
    } cases[] = {
        {"a link to a folder", Plant::LinkToFolder, "firebird", "lien symbolique"},
        {"a link to nothing", Plant::LinkToNowhere, "firebird", "lien symbolique"},
        {"a folder others can write in", Plant::OpenToAll, "firebird", "peuvent y écrire"},
        {"another user's folder", Plant::OtherUser, "firebird", "autre utilisateur"},
        {"a file", Plant::RegularFile, "firebird", "pas un dossier"},
        {"a name the conf cannot hold", Plant::Private, "a;b/firebird", "« ; »"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir top, elsewhere;
        const QString root = top.filePath(QString::fromUtf8(c.name));
        // A folder of another user needs root; without it the case is reported and skipped.
        if (!put(c.plant, root, elsewhere.path())) {
            std::cout << "skipped (needs root): " << c.what << "\n";
            continue;
        }
        try {
            fb::prepareEngineRoot(root);
            ADD_FAILURE() << "accepted";
        } catch (const fb::Error& e) {
            // The refusal names the root between « ». Nothing is made through a link, and no conf
            // is written.
            EXPECT_TRUE(e.message().contains(QStringLiteral("« %1 »").arg(root))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.why))) << e.message().toStdString();
        }
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/firebird.conf")));
    }
}

TEST(ProgramFolder, OnlyARealFolderOfTheUsersOrRootsThatOthersCannotWriteInIsUsed)
{
    enum class Folder { Own, OpenToAll, OpenToAllSticky, LinkToOwn, OtherUsers, System };
    const struct {
        const char* what;
        Folder folder;
        const char* why; // nullptr: used
    } cases[] = {
        {"the user's own folder", Folder::Own, nullptr},
        {"a folder open to all", Folder::OpenToAll, "d'autres utilisateurs peuvent y écrire"},
        {"a sticky folder open to all: others may add files", Folder::OpenToAllSticky,
         "d'autres utilisateurs peuvent y écrire"},
        {"a link to the user's own folder", Folder::LinkToOwn, "c'est un lien symbolique"},
        {"another user's folder", Folder::OtherUsers, "il appartient à un autre utilisateur"},
        {"a folder of root's, as installed", Folder::System, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir top, elsewhere;
        ::chmod(native(elsewhere.path()).constData(), 0755);
        QString folder = top.filePath(QStringLiteral("programme"));
        bool made = true;
        switch (c.folder) {
        case Folder::Own:
            // The user's own folder at 0755: others may read it but not write in it.
            made = put(Plant::Private, folder, {}) && ::chmod(native(folder).constData(), 0755) == 0;
            break;
        case Folder::OpenToAll:
            made = put(Plant::OpenToAll, folder, {});
            break;
        case Folder::OpenToAllSticky:
            // 01777: the sticky bit still lets others add files, so the folder is refused as one
            // open to all.
            made = put(Plant::Private, folder, {}) && ::chmod(native(folder).constData(), 01777) == 0;
            break;
        case Folder::LinkToOwn:
            made = put(Plant::LinkToFolder, folder, elsewhere.path());
            break;
        case Folder::OtherUsers:
            made = put(Plant::OtherUser, folder, {});
            break;
        case Folder::System:
            // KAD_SYSTEM_UDF_DIR as installed, owned by root; it must be accepted.
            folder = QStringLiteral(KAD_SYSTEM_UDF_DIR);
            break;
        }
        if (!made) {
            std::cout << "skipped (needs root): " << c.what << "\n";
            continue;
        }
        // An empty string means the folder may be used; otherwise the whole sentence shown to the
        // user.
        const QString refusal = fb::programFolderRefusal(folder);
        if (c.why)
            EXPECT_EQ(refusal, QStringLiteral("Le programme ne peut pas démarrer depuis le dossier « %1 » : %2.")
                                   .arg(folder, QString::fromUtf8(c.why)));
        else
            EXPECT_EQ(refusal, QString());
    }
}

TEST(FolderPath, EveryFolderFromTheTopDownBelongsToTheUserOrRootAndOnlyAStickyOneAboveMayBeOpenToOthers)
{
    // Laid out under a folder of the test's own in /tmp: top/above/folder, "above" changed by each case.
    enum class Change {
        Nothing,
        AboveOpenToAll,
        AboveOpenToAllSticky,
        AboveOthers,
        AboveWritableByAnotherGroup,
        AboveWritableByTheUsersOwnGroup,
        FolderOpenToAllSticky,
        FolderWritableByAnotherGroup,
        LinkOfTheUsersToAFolderUnderAnOpenOne,
        LinkOfTheUsersToASafeFolder,
        LinkOfAnotherUser,
        DotDotThroughALink,
    };
    const struct {
        const char* what;
        Change change;
        bool needsRoot;
        const char* at;  // the folder named at fault (under top), nullptr: accepted
        const char* why; // its reason
    } cases[] = {
        {"a folder of the user's in /tmp", Change::Nothing, false, nullptr, nullptr},
        {"a folder above open to all", Change::AboveOpenToAll, false, "above",
         "d'autres utilisateurs peuvent y écrire"},
        {"a sticky folder above open to all, its entry the user's", Change::AboveOpenToAllSticky, false, nullptr,
         nullptr},
        {"a folder above of another user's", Change::AboveOthers, true, "above",
         "il appartient à un autre utilisateur"},
        {"a folder above that another group may write in", Change::AboveWritableByAnotherGroup, true, "above",
         "d'autres utilisateurs peuvent y écrire"},
        {"a folder above that only the user's own group may write in", Change::AboveWritableByTheUsersOwnGroup, true,
         nullptr, nullptr},
        {"the folder itself sticky and open to all", Change::FolderOpenToAllSticky, false, "above/folder",
         "d'autres utilisateurs peuvent y écrire"},
        {"the folder itself writable by another group", Change::FolderWritableByAnotherGroup, true, "above/folder",
         "d'autres utilisateurs peuvent y écrire"},
        {"a link of the user's, to a folder under one open to all", Change::LinkOfTheUsersToAFolderUnderAnOpenOne,
         false, "open", "d'autres utilisateurs peuvent y écrire"},
        {"a link of the user's, to a safe folder", Change::LinkOfTheUsersToASafeFolder, false, nullptr, nullptr},
        {"a link of another user's", Change::LinkOfAnotherUser, true, "above",
         "c'est un lien symbolique d'un autre utilisateur"},
        {"\"..\" after a link goes up from where the link leads", Change::DotDotThroughALink, false, "safe/x",
         "d'autres utilisateurs peuvent y écrire"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped (needs root): " << c.what << "\n";
            continue;
        }
        QTemporaryDir top;
        const QString t = top.path();
        ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/above/folder")));
        // Targets for the link cases: "open" is 0777, so anything reached through it is at fault,
        // while "safe" keeps the default mode.
        ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/open/target")));
        ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/safe/target")));
        ASSERT_EQ(::chmod(native(t + QStringLiteral("/open")).constData(), 0777), 0);
        const QByteArray above = native(t + QStringLiteral("/above"));
        const QByteArray folder = native(t + QStringLiteral("/above/folder"));
        // The folder judged; a link replaces "above" in the link cases.
        QString judged = t + QStringLiteral("/above/folder");
        // Removes above/folder and above, then puts a symlink named "above" in their place, so
        // judged paths through above/ follow the link.
        const auto link = [&](const QString& to) {
            return ::rmdir(folder.constData()) == 0 && ::rmdir(above.constData()) == 0 &&
                   ::symlink(native(to).constData(), above.constData()) == 0;
        };
        switch (c.change) {
        case Change::Nothing:
            break;
        case Change::AboveOpenToAll:
            ASSERT_EQ(::chmod(above.constData(), 0777), 0);
            break;
        case Change::AboveOpenToAllSticky:
            ASSERT_EQ(::chmod(above.constData(), 01777), 0);
            break;
        case Change::AboveOthers:
            ASSERT_EQ(::chown(above.constData(), 65534, 65534), 0);
            break;
        case Change::AboveWritableByAnotherGroup:
            // Owned by the user but with group 65534 and group write, so a group other than the
            // user's may write in it: refused.
            ASSERT_EQ(::chown(above.constData(), ::geteuid(), 65534), 0);
            ASSERT_EQ(::chmod(above.constData(), 0775), 0);
            break;
        case Change::AboveWritableByTheUsersOwnGroup:
            // root's own group, as each user of Debian has one.
            ASSERT_EQ(::chown(above.constData(), 0, 0), 0);
            ASSERT_EQ(::chmod(above.constData(), 0775), 0);
            break;
        case Change::FolderOpenToAllSticky:
            ASSERT_EQ(::chmod(folder.constData(), 01777), 0);
            break;
        case Change::FolderWritableByAnotherGroup:
            ASSERT_EQ(::chown(folder.constData(), ::geteuid(), 65534), 0);
            ASSERT_EQ(::chmod(folder.constData(), 0770), 0);
            break;
        case Change::LinkOfTheUsersToAFolderUnderAnOpenOne:
            ASSERT_TRUE(link(t + QStringLiteral("/open")));
            // above/target leads to open/target. The fault is "open", the 0777 folder the link
            // leads through, and not "above".
            judged = t + QStringLiteral("/above/target");
            break;
        case Change::LinkOfTheUsersToASafeFolder:
            // A relative link is resolved from the folder holding it, top, so above/target is
            // safe/target.
            ASSERT_TRUE(link(QStringLiteral("safe")));
            judged = t + QStringLiteral("/above/target");
            break;
        case Change::LinkOfAnotherUser:
            ASSERT_TRUE(link(t + QStringLiteral("/safe")));
            // lchown changes the owner of the link itself, not of its target. The fault is
            // "above", the link.
            ASSERT_EQ(::lchown(above.constData(), 65534, 65534), 0);
            judged = t + QStringLiteral("/above/target");
            break;
        case Change::DotDotThroughALink:
            // above -> safe/target: "above/../x" is safe/x (open to all), not top/x (the user's).
            ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/x")) && QDir().mkpath(t + QStringLiteral("/safe/x")));
            ASSERT_EQ(::chmod(native(t + QStringLiteral("/safe/x")).constData(), 0777), 0);
            ASSERT_TRUE(link(t + QStringLiteral("/safe/target")));
            // ".." is applied after following the link: safe/target/../x is safe/x, which is 0777.
            judged = t + QStringLiteral("/above/../x");
            break;
        }
        // Returns the folder found at fault with its reason, or nothing when the path is accepted.
        const std::optional<fb::FolderFault> fault = fb::folderFault(judged);
        if (c.at) {
            ASSERT_TRUE(fault.has_value());
            EXPECT_EQ(fault->folder, t + QLatin1Char('/') + QLatin1String(c.at));
            EXPECT_EQ(fault->why, QString::fromUtf8(c.why));
            // folderRefusal wraps the same fault as "le dossier « folder » : reason".
            EXPECT_EQ(fb::folderRefusal(judged),
                      QStringLiteral("le dossier « %1 » : %2").arg(fault->folder, QString::fromUtf8(c.why)));
        } else {
            // The streamed message is built only when the check fails, that is when fault has a
            // value, so dereferencing it there is sound.
            EXPECT_FALSE(fault.has_value()) << fault->folder.toStdString() << ": " << fault->why.toStdString();
            EXPECT_EQ(fb::folderRefusal(judged), QString());
        }
        ::chmod(above.constData(), 0700);
    }
}

TEST(FolderPath, TheTopsOfTheSystemAreJudgedAsTheyAre)
{
    // "/" and /usr are root's and closed; /tmp is open to all: a folder of its own, not one to keep files in.
    EXPECT_FALSE(fb::folderFault(QStringLiteral("/")).has_value());
    EXPECT_FALSE(fb::folderFault(QStringLiteral("/usr/lib")).has_value());
    const std::optional<fb::FolderFault> tmp = fb::folderFault(QStringLiteral("/tmp"));
    ASSERT_TRUE(tmp.has_value());
    EXPECT_EQ(tmp->folder, QStringLiteral("/tmp"));
    EXPECT_EQ(tmp->why, QStringLiteral("d'autres utilisateurs peuvent y écrire"));
    // A folder that is not there is told by its users' own failures.
    const std::optional<fb::FolderFault> missing = fb::folderFault(QStringLiteral("/nulle-part/ici"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->folder, QStringLiteral("/nulle-part"));
    // error carries the errno of the failed lookup, yet folderRefusal stays empty for a folder
    // that is missing.
    EXPECT_EQ(missing->error, ENOENT);
    EXPECT_EQ(fb::folderRefusal(QStringLiteral("/nulle-part/ici")), QString());
}

TEST(ProgramFolder, AFolderAboveOthersCanChangeStopsTheProgramAndItsEngineRoot)
{
    const struct {
        const char* what;
        mode_t above;
        bool refused;
    } cases[] = {
        {"above open to all", 0777, true},
        {"above open to all with the sticky bit", 01777, false},
        {"above the user's alone", 0755, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir top;
        const QString above = top.filePath(QStringLiteral("w"));
        const QString program = above + QStringLiteral("/binw");
        const QString root = program + QStringLiteral("/firebird");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/UDF")));
        // The program folder is closed to others, so only the mode of "above" decides each case,
        // and the refusal names "above".
        ASSERT_EQ(::chmod(native(program).constData(), 0755), 0);
        ASSERT_EQ(::chmod(native(above).constData(), c.above), 0);
        const QString why = QStringLiteral("« %1 » : d'autres utilisateurs peuvent y écrire.").arg(above);
        EXPECT_EQ(fb::programFolderRefusal(program),
                  c.refused ? QStringLiteral("Le programme ne peut pas démarrer depuis le dossier ") + why : QString());
        if (c.refused) {
            try {
                fb::prepareEngineRoot(root);
                ADD_FAILURE() << "accepted";
            } catch (const fb::Error& e) {
                // The same "« above » : reason." text as the program's refusal, after the engine's
                // own lead.
                EXPECT_EQ(e.message(), QStringLiteral("Le moteur Firebird ne peut pas utiliser le dossier ") + why);
            }
            EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/firebird.conf")));
        } else {
            EXPECT_NO_THROW(fb::prepareEngineRoot(root));
        }
        ::chmod(native(above).constData(), 0700);
    }
}

TEST(EngineRoot, AReadOnlyProgramFolderGoesOnWhenItsConfIsRight)
{
    // Root writes whatever the modes say, so the read-only folder would test nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes in a read-only folder";
    QTemporaryDir top;
    const QString root = top.filePath(QStringLiteral("firebird"));
    ASSERT_TRUE(QDir().mkpath(root));
    const QString conf = root + QStringLiteral("/firebird.conf");
    ASSERT_TRUE(writeAll(conf, fb::engineConf(root)));
    // Nothing can be written here, and nothing needs to be, since the conf is already right.
    ASSERT_EQ(::chmod(native(root).constData(), 0555), 0);
    EXPECT_NO_THROW(fb::prepareEngineRoot(root));

    ASSERT_EQ(::chmod(native(root).constData(), 0755), 0);
    // A wrong conf in the read-only folder must be refused with an error that the conf cannot be
    // written.
    ASSERT_TRUE(writeAll(conf, "UdfAccess = Restrict /gone/UDF\n"));
    ASSERT_EQ(::chmod(native(root).constData(), 0555), 0);
    try {
        fb::prepareEngineRoot(root);
        ADD_FAILURE() << "accepted";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("impossible d'y écrire firebird.conf")))
            << e.message().toStdString();
    }
    ::chmod(native(root).constData(), 0755);
}

// Environment variable names that pass the database and the output file to the child process.
const char* const SortedListDatabase = "KADRELIO_SORTED_LIST_DATABASE";
const char* const SortedListOutput = "KADRELIO_SORTED_LIST_OUTPUT";
// Ordered by CVRASCII(LOWER(TITRE)), then NUMFILM for ties; the test below expects CVRASCII to
// come from the UDF folder beside the program.
const QString SortedList = QStringLiteral("select TITRE from FILM order by CVRASCII(LOWER(TITRE)), NUMFILM");

// Connects, reads every title in order, closes the cursor and commits. Any engine Error reaches
// the caller.
QStringList sortedTitles(const QString& database)
{
    fb::Attachment db({database, QStringLiteral("SYSDBA"), QString(), QString()});
    db.connect();
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(SortedList);
    st.execute();
    QStringList titles;
    while (st.fetch())
        titles << st.value(0).toString();
    st.close();
    tr.commit();
    return titles;
}

// Run by the test below, in a process of its own started from a copied program folder: the client library reads
// FIREBIRD once per process. Does nothing when run on its own.
TEST(EngineRootProcess, SortedListFromTheFolderOfTheProgram)
{
    const QString database = qEnvironmentVariable(SortedListDatabase);
    if (database.isEmpty())
        return;
    // The canonical path of the running binary with its last part dropped, for example
    // /tmp/t/moved/tests giving /tmp/t/moved.
    fb::setupEngineEnvironment(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2));
    QStringList titles;
    try {
        titles = sortedTitles(database);
    } catch (const fb::Error& e) {
        // FAIL makes the child exit with a non-zero code, and its message reaches the output the
        // parent prints.
        FAIL() << e.message().toStdString();
    }
    // One title per line, in UTF-8.
    ASSERT_TRUE(writeAll(qEnvironmentVariable(SortedListOutput), titles.join(u'\n').toUtf8()));
}

TEST(EngineRoot, AMovedProgramFolderUsesTheServerFunctionsBesideIt)
{
    QTemporaryDir top;
    const QString original = top.filePath(QStringLiteral("original"));
    const QString moved = top.filePath(QStringLiteral("moved"));
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The original folder as a build lays it out: the program, the engine root, its conf naming its UDF folder.
    ASSERT_TRUE(QDir().mkpath(original));
    // The program and its engine root are copied into "original", with a conf that names
    // original's UDF folder.
    ASSERT_TRUE(testsupport::copyProgram(program, original));
    ASSERT_TRUE(testsupport::copyEngineRoot(testsupport::binDir(), original));
    ASSERT_TRUE(writeAll(original + QStringLiteral("/firebird/firebird.conf"),
                         "UdfAccess = Restrict " + native(original) + "/firebird/UDF;" KAD_SYSTEM_UDF_DIR "\n"));
    // The copy lands in "moved" and original's UDF folder is then deleted, so the child can sort
    // only if its conf is rewritten to name moved/firebird/UDF.
    ASSERT_TRUE(testsupport::copyFolder(original, moved));
    ASSERT_TRUE(QDir(original + QStringLiteral("/firebird/UDF")).removeRecursively());

    testsupport::TestDatabase database;
    // Accented and mixed-case titles, so the order depends on the sorting function.
    for (const char* title : {"Zorro", "Écume des jours", "abysse", "Été meurtrier", "Zoo"})
        testsupport::runSql(database.path(), QStringLiteral("select NUMFILM from I_FILM_NEW(?, NULL)"),
                            {QString::fromUtf8(title)});
    // The order read in this process; the child must produce the same one.
    const QStringList expected = sortedTitles(database.path());
    ASSERT_EQ(expected.size(), 5);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString output = top.filePath(QStringLiteral("titles.txt"));
    env.insert(QString::fromLatin1(SortedListDatabase), database.path());
    env.insert(QString::fromLatin1(SortedListOutput), output);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs the moved copy of this test binary, filtered to the EngineRootProcess test. Merged
    // channels make its output show any error on failure.
    child.start(moved + QLatin1Char('/') + QFileInfo(program).fileName(),
                {QStringLiteral("--gtest_filter=EngineRootProcess.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    // The child's output is compared with the expected order line by line.
    EXPECT_EQ(QString::fromUtf8(readAll(output)).split(u'\n'), expected);
    // The moved folder's conf now names moved's own UDF folder.
    EXPECT_TRUE(readAll(moved + QStringLiteral("/firebird/firebird.conf"))
                    .contains('\n' + udfLine(moved + QStringLiteral("/firebird"))));
}

} // namespace
