// The lock folder handed to the embedded engine: a real folder of the user's own, or none at all.
#include "common/fb/Environment.h"
#include "common/fb/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            put(name.c_str(), value);
    }
    void set(const char* name, const std::optional<QString>& value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        put(name, value ? std::optional<std::string>(QFile::encodeName(*value).toStdString()) : std::nullopt);
    }

private:
    static void put(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool lstatOf(const QString& path, struct stat& st)
{
    return ::lstat(native(path).constData(), &st) == 0;
}

enum class Plant { Nothing, Private, LinkToFolder, LinkToNowhere, OpenToAll, OtherUser, RegularFile };

// Puts `plant` at `path` (its parents made as needed); false when this machine cannot (a folder of
// another user needs root). `elsewhere` is a folder the links point to.
bool put(Plant plant, const QString& path, const QString& elsewhere)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = native(path);
    if (plant == Plant::LinkToFolder || plant == Plant::LinkToNowhere || plant == Plant::RegularFile)
        ::rmdir(name.constData());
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
    const char* at;
    const char* found; // the lock folder given, or
    const char* why;   // what the refusal of `at` says
};

const char* const RunLock = "run/kadrelio-firebird";
const char* const HomeLock = "home/.cache/kadrelio/firebird-lock";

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
        QDir(t).mkdir(QStringLiteral("run"));
        QDir(t).mkdir(QStringLiteral("home"));
        ScopedEnvironment env;
        env.set("XDG_RUNTIME_DIR", c.runtime ? std::optional(t + QStringLiteral("/run")) : std::nullopt);
        env.set("XDG_CACHE_HOME", c.cache ? std::optional(t + QStringLiteral("/cache")) : std::nullopt);
        env.set("HOME", t + QStringLiteral("/home"));
        const QString at = t + QLatin1Char('/') + QLatin1String(c.at);
        if (!put(c.plant, at, elsewhere.path())) {
            std::cout << "skipped (needs root): " << c.what << "\n";
            continue;
        }

        if (c.found) {
            const QString expected = t + QLatin1Char('/') + QLatin1String(c.found);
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
    QFile conf(program.filePath(QStringLiteral("firebird/firebird.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.close();
    ScopedEnvironment env;
    env.set("XDG_RUNTIME_DIR", runtime.path());
    env.set("FIREBIRD_LOCK", QStringLiteral("/before"));
    env.set("FIREBIRD", QStringLiteral("/before"));
    const QString folder = runtime.filePath(QStringLiteral("kadrelio-firebird"));
    ASSERT_TRUE(put(Plant::LinkToFolder, folder, elsewhere.path()));
    EXPECT_THROW(fb::setupEngineEnvironment(program.path()), fb::Error);
    EXPECT_STREQ(std::getenv("FIREBIRD_LOCK"), "/before");
    EXPECT_STREQ(std::getenv("FIREBIRD"), "/before");

    ASSERT_EQ(::unlink(native(folder).constData()), 0);
    fb::setupEngineEnvironment(program.path());
    EXPECT_EQ(QString::fromLocal8Bit(std::getenv("FIREBIRD_LOCK")), folder);
    EXPECT_EQ(QString::fromLocal8Bit(std::getenv("FIREBIRD")), program.filePath(QStringLiteral("firebird")));
}

} // namespace
