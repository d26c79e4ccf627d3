// Files written at names the user chose: a link at the name is never followed, new files take the umask, backups
// are private, and the engine writes in a folder of ours.
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using platform::PathKind;

namespace {

// Gives each test its own temporary folder and a umask of 022. The initializer saves the previous
// umask and the destructor restores it, so umask changes made in a test do not reach other tests.
class SafeFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    mode_t savedUmask = ::umask(022);

    ~SafeFileTest() override { ::umask(savedUmask); }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // The mode is set with chmod after writing, so it is exact and not filtered by the umask.
    static void write(const QString& name, const QByteArray& bytes, mode_t mode = 0644)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), mode), 0);
    }
    // Returns "<absent>" when the file cannot be opened, so a missing file never compares equal to
    // an empty one.
    static QByteArray read(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    static void link(const QString& target, const QString& name)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
    }
    // lstat looks at the name itself, so a link's own mode is read, not its target's. Only bits
    // 07777 are kept, and 07777 is also returned for a missing name; no case expects that value.
    static mode_t modeOf(const QString& name)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(name).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
    }
    // Every name of the folder, hidden ones included: no temporary file is left behind.
    QStringList names() const
    {
        QStringList all =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        all.sort();
        return all;
    }
};

TEST_F(SafeFileTest, TheNameItselfIsLookedAt)
{
    write(path("fichier"), "x");
    QDir().mkdir(path("dossier"));
    link(path("fichier"), path("vers-fichier"));
    link(path("nulle-part"), path("pendant"));
    link(path("dossier"), path("vers-dossier"));
    // A link is Link whatever it points to: a file, a folder or nothing. A folder counts as
    // Present, and a name under a regular file is Absent rather than an error.
    const std::pair<const char*, PathKind> cases[] = {
        {"absent", PathKind::Absent},          {"fichier", PathKind::Present}, {"dossier", PathKind::Present},
        {"vers-fichier", PathKind::Link},      {"pendant", PathKind::Link},    {"vers-dossier", PathKind::Link},
        {"fichier/dessous", PathKind::Absent},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(platform::pathKind(path(name)), kind) << name;
}

TEST_F(SafeFileTest, WritingReplacesTheNameAndNeverALinksTarget)
{
    // A new file as the umask says; an existing one keeps its mode.
    ASSERT_EQ(platform::writeFileReplacing(path("neuf.xls"), "neuf"), std::nullopt);
    EXPECT_EQ(read(path("neuf.xls")), "neuf");
    // With the fixture's umask of 022, a new file gets 0666 & ~022 = 0644.
    EXPECT_EQ(modeOf(path("neuf.xls")), 0644u);
    write(path("ancien.xls"), "ancien", 0640);
    ASSERT_EQ(platform::writeFileReplacing(path("ancien.xls"), "remplacé"), std::nullopt);
    EXPECT_EQ(read(path("ancien.xls")), "remplacé");
    EXPECT_EQ(modeOf(path("ancien.xls")), 0640u);

    // A link, to a file or to nothing, is refused: the target keeps its bytes, or stays absent.
    write(path("important.txt"), "précieux");
    link(path("important.txt"), path("liste.xls"));
    link(path("cree.txt"), path("pendant.xls"));
    for (const char* name : {"liste.xls", "pendant.xls"}) {
        const std::optional<QString> error = platform::writeFileReplacing(path(name), "écrasé");
        ASSERT_TRUE(error.has_value()) << name;
        // The error equals linkRefusal's text for the same path, and the link itself stays in
        // place.
        EXPECT_EQ(*error, platform::linkRefusal(path(name)));
        EXPECT_TRUE(error->contains(QString::fromUtf8("est un lien symbolique")));
        EXPECT_EQ(platform::pathKind(path(name)), PathKind::Link);
    }
    EXPECT_EQ(read(path("important.txt")), "précieux");
    EXPECT_FALSE(QFile::exists(path("cree.txt")));
    // The listing shows that neither refusal nor replacement left a temporary file behind.
    EXPECT_EQ(names(), (QStringList{"ancien.xls", "important.txt", "liste.xls", "neuf.xls", "pendant.xls"}));

    // A read-only file is not replaced.
    write(path("protege.xls"), "gardé", 0444);
    // Root bypasses permission bits, so the refusal is only checked under another user.
    if (::geteuid() != 0) {
        EXPECT_TRUE(platform::writeFileReplacing(path("protege.xls"), "non").has_value());
        EXPECT_EQ(read(path("protege.xls")), "gardé");
    }
}

TEST_F(SafeFileTest, AFileWrittenOverKeepsOnlyItsPermissionBitsAsTheUmaskAllows)
{
    struct Case {
        mode_t umask;
        mode_t before; // 0: no file there
        mode_t after;
    };
    // The old mode's setuid, setgid and sticky bits are dropped and the umask applies: 04755 gives
    // 0755, 06711 gives 0711, and 01777 gives 0755. Other-write is never granted, even under umask
    // 0: a new file and one over 0666 both give 0664.
    const Case cases[] = {
        {022, 0, 0644},     {002, 0, 0664},     {0, 0, 0664},       {077, 0, 0600},
        {022, 04755, 0755}, {022, 06711, 0711}, {022, 01777, 0755}, {022, 0666, 0644},
        {0, 0666, 0664},    {022, 0640, 0640},  {022, 0600, 0600},  {002, 0775, 0775},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const platform::FileMode mode : {platform::FileMode::AsBefore, platform::FileMode::Private}) {
            const bool isPrivate = mode == platform::FileMode::Private;
            // std::oct makes the trace print umask and mode in octal.
            SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << ", before " << c.before
                                            << (isPrivate ? ", private" : ""));
            // Each case and mode pair writes a fresh numbered name, so no case starts from
            // another's file.
            const QString name = path(QByteArray::number(++n).constData());
            if (c.before) {
                write(name, "ancien", c.before);
                ASSERT_EQ(modeOf(name), c.before);
            }
            ::umask(c.umask);
            const std::optional<QString> error = platform::writeFileReplacing(name, "nouveau", mode);
            ::umask(022);
            ASSERT_EQ(error, std::nullopt);
            EXPECT_EQ(read(name), "nouveau");
            // Private ignores both umask and old mode and always gives 0600.
            EXPECT_EQ(modeOf(name), isPrivate ? 0600u : c.after);
        }
    }
}

TEST_F(SafeFileTest, ABackupsModeIsPrivateOrTheDatabasesWhenStricter)
{
    // As the cases show, the backup keeps no group or other bits. It is 0600 when the owner can
    // write the database and 0400 otherwise: 0440 and 0060 both give 0400. A missing database
    // gives 0600.
    const std::pair<mode_t, mode_t> cases[] = {{0660, 0600}, {0644, 0600}, {0600, 0600}, {0440, 0400}, {0060, 0400}};
    for (const auto& [database, backup] : cases) {
        write(path("base.fdb"), "", database);
        EXPECT_EQ(platform::privateModeLike(path("base.fdb")), backup) << std::oct << database;
    }
    EXPECT_EQ(platform::privateModeLike(path("absente.fdb")), 0600u);
}

TEST_F(SafeFileTest, AnEngineWrittenFileIsMadePrivateInAFolderOfOursAndPutInPlace)
{
    // What an interrupted run left stays; the new file is empty and private, alone in a private folder, before
    // the engine opens it.
    write(path("b1.fkb.part"), QByteArray(1 << 20, 'x'));
    {
        // Built from the final path, the temporary file's name and a word that appears in the
        // private folder's name.
        platform::EngineWrittenFile file(path("b1.fkb"), QStringLiteral("b1.fkb.part"), QStringLiteral("essai"), true);
        EXPECT_EQ(file.linkProblem(), QString());
        // prepare makes a 0700 folder named ".kadrelio-essai-…" beside the target, holding an
        // empty 0600 file with the temporary name. The leftover b1.fkb.part beside the target is
        // not touched.
        ASSERT_EQ(file.prepare(), std::nullopt);
        const QFileInfo made(file.partial());
        EXPECT_EQ(made.fileName(), "b1.fkb.part");
        EXPECT_EQ(made.absolutePath(), dir.path() + "/" + made.dir().dirName());
        EXPECT_TRUE(made.dir().dirName().startsWith(".kadrelio-essai-")) << made.dir().dirName().toStdString();
        EXPECT_EQ(modeOf(made.absolutePath()), 0700u);
        EXPECT_EQ(read(file.partial()), "");
        EXPECT_EQ(modeOf(file.partial()), 0600u);
        // The engine opens it as it stands: its mode stays.
        QFile engine(file.partial());
        ASSERT_TRUE(engine.open(QIODevice::WriteOnly | QIODevice::Truncate));
        engine.write("sauvegarde");
        engine.close();
        EXPECT_EQ(modeOf(file.partial()), 0600u);
        // putInPlace moves the file to the target with mode 0400. Once the object is gone, its
        // folder is gone too, leaving only b1.fkb and the older leftover.
        ASSERT_EQ(file.putInPlace(0400), std::nullopt);
    }
    EXPECT_EQ(read(path("b1.fkb")), "sauvegarde");
    EXPECT_EQ(modeOf(path("b1.fkb")), 0400u);
    EXPECT_EQ(read(path("b1.fkb.part")), QByteArray(1 << 20, 'x'));
    EXPECT_EQ(names(), (QStringList{"b1.fkb", "b1.fkb.part"}));

    // Not put in place: the folder goes with it.
    {
        platform::EngineWrittenFile file(path("b2.fkb"), QStringLiteral("b2.fkb.part"), QStringLiteral("essai"), true);
        ASSERT_EQ(file.prepare(), std::nullopt);
        EXPECT_TRUE(QFile::exists(file.partial()));
    }
    // Destroyed without putInPlace, the object removes the file and its folder.
    EXPECT_EQ(names(), (QStringList{"b1.fkb", "b1.fkb.part"}));

    // A file put at the temporary name meanwhile is not the one made: it is not put in place.
    {
        platform::EngineWrittenFile file(path("b3.fkb"), QStringLiteral("b3.fkb.part"), QStringLiteral("essai"), true);
        ASSERT_EQ(file.prepare(), std::nullopt);
        // The made file is renamed away and another is written at its name. putInPlace refuses
        // this different file, and the moved one stays as ailleurs.
        ASSERT_TRUE(QFile::rename(file.partial(), path("ailleurs")));
        write(file.partial(), "autre");
        EXPECT_TRUE(file.putInPlace(0600).has_value());
        EXPECT_FALSE(QFile::exists(path("b3.fkb")));
    }

    // Only at a free name when asked: what has the name stays.
    write(path("b4.fkb"), "ancienne");
    {
        platform::EngineWrittenFile file(path("b4.fkb"), QStringLiteral("b4"), QStringLiteral("essai"), true);
        ASSERT_EQ(file.prepare(), std::nullopt);
        // With false as the second argument, an existing file at the target makes putInPlace fail
        // and leaves that file unchanged.
        EXPECT_TRUE(file.putInPlace(std::nullopt, false).has_value());
    }
    EXPECT_EQ(read(path("b4.fkb")), "ancienne");
    EXPECT_EQ(names(), (QStringList{"ailleurs", "b1.fkb", "b1.fkb.part", "b4.fkb"}));
}

TEST_F(SafeFileTest, AnEngineWrittenFileRefusesALinkAtItsTargetAndPutsItselfOverOnePlantedLater)
{
    write(path("important.txt"), "précieux");
    for (const char* linkTarget : {"important.txt", "cree.txt"}) {
        SCOPED_TRACE(linkTarget);
        link(path(linkTarget), path("b.fkb"));
        {
            platform::EngineWrittenFile file(path("b.fkb"), QStringLiteral("b.fkb.part"), QStringLiteral("essai"),
                                             true);
            // Before prepare, linkProblem already reports the refusal text for the link at the
            // target. The test goes on anyway to show that putInPlace replaces the link rather
            // than writing through it.
            EXPECT_EQ(file.linkProblem(), platform::linkRefusal(path("b.fkb")));
            // A link planted once the checks are past is replaced, never followed.
            ASSERT_EQ(file.prepare(), std::nullopt);
            write(file.partial(), "sauvegarde", 0600);
            ASSERT_EQ(file.putInPlace(0600), std::nullopt);
        }
        // The target is now a regular file, and the link's target kept its bytes or stayed absent.
        EXPECT_EQ(platform::pathKind(path("b.fkb")), PathKind::Present);
        EXPECT_EQ(read(path("b.fkb")), "sauvegarde");
        EXPECT_EQ(read(path("important.txt")), "précieux");
        EXPECT_FALSE(QFile::exists(path("cree.txt")));
        // Removing the result frees b.fkb, so the next case can plant a link there.
        ASSERT_TRUE(QFile::remove(path("b.fkb")));
    }
    EXPECT_EQ(names(), QStringList{"important.txt"});
}

} // namespace
