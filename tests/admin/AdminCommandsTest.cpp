// The administration commands over real databases through the embedded engine: backup and restore, refused
// restores, update scripts, the purge, a new empty database and "Save && Power Off".
#include "app/admin/AdminCommands.h"
#include "app/admin/VerboseForm.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "common/fb/Attachment.h"
#include "common/fb/Service.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"
#include "platform/FakePowerOff.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/EndlessTrigger.h"
#include "tests/support/HeldDatabase.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SeededProgramTest.h"
#include "tests/support/SmallDisk.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

using testsupport::settle;

// SHA-256 of the file's bytes, or an empty array when the file cannot be opened. Tests compare
// these hashes to tell whether a database file changed, so callers check for a non-empty result
// before trusting an equality.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

// Each test runs against a seeded program. The fake power-off is installed for the fixture's whole
// life, and the commands are registered once the program has started. Answers are queued on the
// prompter before a command is clicked, and they are consumed in the order the boxes appear.
class AdminCommandsTest : public testsupport::SeededProgramTest {
protected:
    platform::FakePowerOff power;
    // Declared after `power`, so the guard is destroyed before the fake it installed; while it
    // lives, the power-off command reaches the fake rather than the machine.
    platform::ScopedPowerOff powerGuard{power};
    TAdminCommands* commands = nullptr;

    // Two films, one person and one role. Later tests compare against these counts (FILM 2, ACTEUR
    // 1) after restores, refusals and purges to show the collection came back or stayed as it was.
    void seed() override
    {
        sql("insert into FILM (NUMFILM, TITRE) values (1, 'Le Jour se lève')");
        sql("insert into FILM (NUMFILM, TITRE) values (2, 'Quai des brumes')");
        sql("insert into GENS (NUMGENS, ALIAS) values (1, 'Jean Gabin')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE) values (1, 1, 1)");
    }
    // Registered only after start, because the commands are built on the running main form.
    void started() override { commands = registerAdminCommands(*mainForm); }

    // The live file as the main form knows it. It changes when another database is opened, so
    // tests call it again rather than keeping an earlier value.
    QString database() const { return mainForm->DatabaseFileName; }
    // The collection given up, `path` opened through "Ouvrir une autre Base".
    void openInstead(const QString& path)
    {
        // The current attachment is dropped, and earlier boxes are cleared, so the command's first
        // box, the file dialog, gets `path`. settle() then lets the queued events of the open run.
        dataKadr->DetachDatabase();
        prompter.clear();
        prompter.answerFile(path);
        commands->LocalBaseClick();
        settle();
    }
    // Parent folders are made first. Neither the open nor the write is checked, so a failure only
    // shows later as a missing or empty file.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // A backup of the program's database, through the command.
    QString backUp(const QString& name)
    {
        // The command takes `path` from its file box. The returned name is what backupFileName
        // makes of it, e.g. "Sauvegardes/base" becomes "Sauvegardes/base.fkb". The texts of the
        // boxes are printed if the backup reports failure.
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        prompter.answerFile(path);
        EXPECT_TRUE(commands->SaveBaseClick(true)) << prompter.texts().join('\n').toStdString();
        return TAdminCommands::backupFileName(path);
    }
};

// The suffix ".fkb" is appended unless the name already ends with it, in any letter case. So
// "base.FKB" stays as it is, while "base.fkbx" and "base.old" get ".fkb" appended after their own
// suffix.
TEST_F(AdminCommandsTest, BackupFileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/x/base", "/x/base.fkb"},           {"/x/base.fkb", "/x/base.fkb"},     {"/x/base.FKB", "/x/base.FKB"},
        {"/x/base.fkbx", "/x/base.fkbx.fkb"}, {"/x/base.old", "/x/base.old.fkb"},
    };
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(TAdminCommands::backupFileName(QString::fromUtf8(chosen)), QString::fromUtf8(written)) << chosen;
}

TEST_F(AdminCommandsTest, BackupThenRestoreGivesTheSameDatabase)
{
    const QString backup = backUp(QStringLiteral("Sauvegardes/base"));
    EXPECT_TRUE(QFileInfo::exists(backup));
    // No file named like the backup with ".part" appended remains once the backup has finished.
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".part")));
    // Backing up leaves the program attached to its database.
    EXPECT_TRUE(dataKadr->Database.isConnected());
    EXPECT_TRUE(commands->VerboseForm()->text().contains(QStringLiteral("C'est fini !!!!")));

    // Changes made after the backup go with the restore.
    sql("delete from ACTEUR");
    // Changes made after the backup: the restore must bring FILM back to 2 rows and ACTEUR to 1,
    // and drop the recent entry added next.
    sql("delete from FILM where NUMFILM = 2");
    mainForm->AddRecent(QStringLiteral("Film 1"), 1);
    prompter.clear();
    // Answers in order: yes to the first question, the backup file in the file box, yes to the
    // final replace question.
    prompter.answerYes().answerFile(backup).answerYes();
    commands->RestorBaseClick();
    settle();
    EXPECT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
    // The restored database is attached under the program's own user name.
    EXPECT_EQ(dataKadr->Database.params().user, kad::AppUserName);
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 2);
    EXPECT_EQ(sql("select count(*) from ACTEUR").toInt(), 1);
    EXPECT_EQ(kad::CurrentDbVersion, kad::RequiredDbVersion);
    EXPECT_TRUE(mainForm->recentEntries().isEmpty());
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 2);
    // No file is left beside the live database under the name the test treats as a server
    // restore's output.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(database()).absolutePath() + QStringLiteral("/ZunyclZBEADZ52.WFZ")));
    // No folder of the restore's or the backup's is left.
    for (const QString& beside : {QFileInfo(database()).absolutePath(), QFileInfo(backup).absolutePath()}) {
        // Hidden entries starting with ".kadrelio-" would be the working folders of a restore or a
        // backup. The list must be empty beside both the database and the backup.
        EXPECT_EQ(QDir(beside).entryList({QStringLiteral(".kadrelio-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList())
            << beside.toStdString();
    }

    // Firebird's own tool reads the backup too.
    const QString byGbak = folder.filePath(QStringLiteral("gbak.fdb"));
    // gbak -c builds a new database from the command's backup file. Exit code 0 shows the file is
    // a standard backup.
    const int rc = QProcess::execute(QStringLiteral("gbak"), {QStringLiteral("-c"), QStringLiteral("-user"),
                                                              QStringLiteral("SYSDBA"), backup, byGbak});
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(QFileInfo::exists(byGbak));

    // And the program restores what gbak wrote.
    sql("insert into FILM (NUMFILM, TITRE) values (3, 'Remorques')");
    // A third film is inserted, then the file is backed up by gbak while detached. After the
    // reconnect, film 3 is deleted again, so only a restore of gbak's file can bring FILM to 3.
    dataKadr->DetachDatabase();
    const QString fromGbak = folder.filePath(QStringLiteral("Sauvegardes/gbak.fkb"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"),
                                                         QStringLiteral("SYSDBA"), database(), fromGbak}),
              0);
    // The attachment is pointed back at the live file before reconnecting, as the commands do
    // after a detach.
    dataKadr->Database.params().database = database();
    ASSERT_TRUE(commands->ReconnectDatabase(true));
    sql("delete from FILM where NUMFILM = 3");
    prompter.clear();
    prompter.answerYes().answerFile(fromGbak).answerYes();
    commands->RestorBaseClick();
    settle();
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 3) << prompter.texts().join('\n').toStdString();
}

TEST_F(AdminCommandsTest, ATruncatedOrForeignFileLeavesTheDatabaseAsItWas)
{
    // The truncated file keeps the first half of a real backup. The foreign file is 4096 'x'
    // bytes.
    const QString backup = backUp(QStringLiteral("Sauvegardes/base.fkb"));
    QFile whole(backup);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString truncated = writeFile(QStringLiteral("Sauvegardes/coupee.fkb"), bytes.left(bytes.size() / 2));
    const QString foreign = writeFile(QStringLiteral("Sauvegardes/photo.fkb"), QByteArray(4096, 'x'));
    // The live file is hashed when the refusal is told, before the program attaches it again.
    struct HashAtError : platform::ScriptedPrompter {
        std::function<void()> atError;
        void error(const QString& title, const QString& text) override
        {
            if (atError && text.contains(QString::fromUtf8("La base actuelle n'a pas été modifiée.")))
                atError();
            ScriptedPrompter::error(title, text);
        }
    } boxes;
    platform::ScopedPrompter boxesGuard{boxes};
    const struct {
        QString file;
        QString told;
    } cases[] = {
        {truncated, QString::fromUtf8("Ce fichier est une sauvegarde incomplète ou abîmée :")},
        {foreign, QStringLiteral("Ce fichier n'est pas une sauvegarde de Kadrelio")},
    };
    for (const auto& [file, told] : cases) {
        // Each case starts detached, so the hash reads a file no attachment is changing.
        dataKadr->DetachDatabase();
        const QByteArray before = fileHash(database());
        ASSERT_FALSE(before.isEmpty());
        QByteArray atRefusal;
        boxes.atError = [&] { atRefusal = fileHash(database()); };
        boxes.clear();
        boxes.answerYes().answerFile(file).answerYes();
        // The attachment is pointed back at the live file, which the restore then works against.
        dataKadr->Database.params().database = database();
        commands->RestorBaseClick();
        settle();
        // An equal hash at refusal time means the refused restore never wrote to the live file.
        EXPECT_EQ(atRefusal, before) << file.toStdString() << boxes.texts().join('\n').toStdString();
        // The first error box is the refusal. Its text must begin with the case's own French
        // sentence.
        const auto refusal = std::find_if(boxes.shown().begin(), boxes.shown().end(), [](const auto& box) {
            return box.kind == platform::ScriptedPrompter::Shown::Kind::Error;
        });
        ASSERT_NE(refusal, boxes.shown().end()) << boxes.texts().join('\n').toStdString();
        EXPECT_TRUE(refusal->text.startsWith(told)) << refusal->text.toStdString();
        // After refusing, the program is attached again and nothing of the restore is left beside
        // the database.
        EXPECT_TRUE(dataKadr->Database.isConnected()) << boxes.texts().join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(database()).absolutePath() + QStringLiteral("/ZunyclZBEADZ52.WFZ")));
        EXPECT_EQ(QFileInfo(database())
                      .absoluteDir()
                      .entryList({QStringLiteral(".kadrelio-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
    // Both refusals together leave the two seeded films.
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 2);
}

// A file the restore cannot use is refused in French, with what to do, the engine's text once and last.
TEST_F(AdminCommandsTest, ARefusedBackupFileIsToldInFrenchThenTheEngineText)
{
    // The text case is a 300-line text file. The truncated case is the first half of a real
    // backup.
    const QString backup = backUp(QStringLiteral("Sauvegardes/base.fkb"));
    QFile whole(backup);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const struct {
        const char* what;
        QString file;
        QString told;
    } cases[] = {
        {"a text file",
         writeFile(QStringLiteral("Sauvegardes/notes.fkb"), QByteArray("Liste des films a voir\r\n").repeated(300)),
         QString::fromUtf8("Ce fichier n'est pas une sauvegarde de Kadrelio : choisissez un fichier écrit par "
                           "« Sauvegarde » (Administration).")},
        {"a truncated backup", writeFile(QStringLiteral("Sauvegardes/coupee.fkb"), bytes.left(bytes.size() / 2)),
         QString::fromUtf8("Ce fichier est une sauvegarde incomplète ou abîmée : choisissez-en une autre, "
                           "complète.")},
    };
    // SCOPED_TRACE names the case in every failure inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dataKadr->DetachDatabase();
        prompter.clear();
        prompter.answerYes().answerFile(c.file).answerYes();
        dataKadr->Database.params().database = database();
        commands->RestorBaseClick();
        settle();
        const auto refusal = std::find_if(prompter.shown().begin(), prompter.shown().end(), [](const auto& box) {
            return box.kind == platform::ScriptedPrompter::Shown::Kind::Error;
        });
        ASSERT_NE(refusal, prompter.shown().end()) << prompter.texts().join('\n').toStdString();
        const QString text = refusal->text;
        // Expected start of the box: the case's sentence, a CRLF, then the sentence saying the
        // current database was not changed. The engine's text can only come after this.
        const QString french = c.told + QString::fromUtf8("\r\nLa base actuelle n'a pas été modifiée.");
        EXPECT_TRUE(text.startsWith(french)) << text.toStdString();
        // The engine's lines, each once, after the French ones.
        const QStringList engine =
            text.mid(french.size()).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
        for (const QString& line : engine) {
            // Each engine line appears once in the whole text, and holds no "é", which the test
            // takes as the sign that it is not part of the French part.
            EXPECT_EQ(text.count(line), 1) << line.toStdString();
            EXPECT_FALSE(line.contains(QString::fromUtf8("é"))) << line.toStdString();
        }
        EXPECT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
    }
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 2);
}

// The three-line text expected exactly once when another process holds the database, and never
// otherwise.
const QString ConnectionsActive =
    QString::fromUtf8("Des connexions sont actives\r\n      sur votre base de données.\r\n"
                      "Par sécurité l'opération est annulée");

TEST_F(AdminCommandsTest, AFailedBackupSaysWhyInFrenchAndLeavesTheDatabaseOnline)
{
    // A 64 KiB disk mounted inside the test folder. The test is skipped, with the reason, when it
    // cannot be mounted.
    testsupport::SmallDisk disk(folder.filePath(QStringLiteral("Petit disque")), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure();
    const struct {
        const char* what;
        QString chosen;
        // When true, a second process's engine has the database open while the backup runs, and
        // the program is detached first so that process can take it.
        bool held; // another process's engine has the database open
        QString firstLine;
        bool connections;
    } cases[] = {
        {"a full disk", folder.filePath(QStringLiteral("Petit disque/base")), false,
         QString::fromUtf8("La sauvegarde a échoué : le disque est plein."), false},
        {"another program on the database", folder.filePath(QStringLiteral("Sauvegardes/base")), true,
         QString::fromUtf8("Ca a Buggé au ShutDown!!!"), true},
    };
    QDir().mkpath(folder.filePath(QStringLiteral("Sauvegardes")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The name the backup would have been written under; neither it nor its ".part" may exist
        // afterwards.
        const QString file = TAdminCommands::backupFileName(c.chosen);
        prompter.clear();
        prompter.answerFile(c.chosen);
        {
            // The other process lives only inside this block, so it has let go before the
            // reconnect below.
            std::optional<testsupport::HeldDatabase> other;
            if (c.held) {
                dataKadr->DetachDatabase();
                other.emplace(database());
                ASSERT_TRUE(other->held()) << other->output();
            }
            EXPECT_FALSE(commands->SaveBaseClick());
        }
        const QString texts = prompter.texts().join('\n');
        const auto error = std::find_if(prompter.shown().begin(), prompter.shown().end(), [](const auto& box) {
            return box.kind == platform::ScriptedPrompter::Shown::Kind::Error;
        });
        ASSERT_NE(error, prompter.shown().end()) << texts.toStdString();
        const QString first = error->text;
        // The first error box starts with the case's line: the full disk one, or the shutdown
        // failure when the database is held.
        EXPECT_TRUE(first.startsWith(c.firstLine)) << texts.toStdString();
        EXPECT_EQ(first.contains(ConnectionsActive), c.connections) << texts.toStdString();
        EXPECT_EQ(texts.count(ConnectionsActive), c.connections ? 1 : 0) << texts.toStdString();
        // The target file name is given only when the failure is not about other connections.
        if (!c.connections) {
            EXPECT_TRUE(first.contains(QString::fromUtf8("Elle n'a pas pu être écrite sous : ") + file))
                << texts.toStdString();
        }
        // A full disk is told with what to do, before the engine's text.
        if (std::string(c.what) == "a full disk") {
            // For the full disk, the advice must be in the first paragraph, the text before the
            // first blank CRLF line.
            EXPECT_TRUE(first.section(QStringLiteral("\r\n\r\n"), 0, 0)
                            .contains(QString::fromUtf8("Libérez de la place sur ce disque, puis recommencez.")))
                << texts.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".part")));
        // The cancellation line in the verbose window is checked only when the database was not
        // held.
        if (!c.held) {
            EXPECT_TRUE(commands->VerboseForm()->text().contains(QString::fromUtf8("Sauvegarde Annulée....")));
        }
        // Online again and, once the other program has let go, the program's own.
        if (!dataKadr->Database.isConnected()) {
            dataKadr->Database.params().database = database();
            ASSERT_TRUE(commands->ReconnectDatabase(false)) << prompter.texts().join('\n').toStdString();
        }
        // 0 is the engine's online shutdown mode: the failed backup left the database usable by
        // everyone.
        EXPECT_EQ(sql("select MON$SHUTDOWN_MODE from MON$DATABASE").toInt(), 0);
        EXPECT_EQ(sql("select count(*) from FILM").toInt(), 2);
    }
}

TEST_F(AdminCommandsTest, ADatabaseAnotherProgramHoldsIsNamedWhereverTheProgramAttachesIt)
{
    // A second database file, held later by another process and opened through the command.
    const QString other = folder.filePath(QStringLiteral("Autre.FDB"));
    ASSERT_TRUE(QFile::copy(database(), other));
    const QString opened = QString::fromUtf8("Kadrelio a déjà cette base ouverte : ");
    {
        // The reconnection of the commands.
        dataKadr->DetachDatabase();
        testsupport::HeldDatabase held(database());
        ASSERT_TRUE(held.held()) << held.output();
        dataKadr->Database.params().database = database();
        EXPECT_FALSE(commands->ReconnectDatabase(true));
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_TRUE(prompter.shown()[0].text.startsWith(opened + database())) << prompter.shown()[0].text.toStdString();
    }
    {
        // "Ouvrir une autre Base".
        testsupport::HeldDatabase held(other);
        ASSERT_TRUE(held.held()) << held.output();
        prompter.clear();
        prompter.answerFile(other);
        commands->LocalBaseClick();
        settle();
        EXPECT_FALSE(dataKadr->Database.isConnected());
        ASSERT_EQ(prompter.shown().size(), 2u) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(prompter.shown()[0].kind, platform::ScriptedPrompter::Shown::Kind::OpenFile);
        EXPECT_TRUE(prompter.shown()[1].text.startsWith(opened + other)) << prompter.shown()[1].text.toStdString();
    }
}

// A copy of the database of `version` built from the base script and the shipped updates
// (testsupport::olderTemplate), holding one film of that title.
QString olderDatabase(const QTemporaryDir& folder, const QString& version, const QString& title)
{
    // An older copy under this name is removed first. The title is bound as a parameter, so any
    // quote in it needs no escaping.
    const QString path = folder.filePath(QStringLiteral("ancienne-%1.fdb").arg(version));
    QFile::remove(path);
    testsupport::copyDatabase(testsupport::olderTemplate(version), path);
    testsupport::runSql(path, QStringLiteral("insert into FILM (NUMFILM, TITRE) values (1, ?)"), {title});
    return path;
}

// A backup of olderDatabase.
QString olderBackup(const QTemporaryDir& folder, const QString& version, const QString& title)
{
    // The backup is made through the engine's service as SYSDBA, into a "Sauvegardes" folder
    // created on demand.
    const QString path = olderDatabase(folder, version, title);
    const QString backup = folder.filePath(QStringLiteral("Sauvegardes/ancienne-%1.fkb").arg(version));
    QDir().mkpath(QFileInfo(backup).path());
    fb::Service({QString(), QStringLiteral("SYSDBA"), QString()}).backup(path, backup);
    return backup;
}

// Text of the shipped update starting at `fromVersion`, or an empty string when no shipped update
// starts there.
QString shippedScript(const char* fromVersion)
{
    for (const schema::UpdateScript& update : schema::updateScripts())
        if (update.fromVersion == QLatin1String(fromVersion))
            return update.text;
    return QString();
}

TEST_F(AdminCommandsTest, ARestoreKeepsWhatAnEarlierRunLeftAndTheDatabasesMode)
{
    // A third film is added after the backup, so two films after the restore prove that the
    // restore replaced the database.
    const QString backup = backUp(QStringLiteral("Sauvegardes/base.fkb"));
    sql("insert into FILM (NUMFILM, TITRE) values (3, 'Remorques')");
    const QDir beside = QFileInfo(database()).absoluteDir();
    // A copy the user kept under the name a restore's own copy would take. The folder is one such
    // as a restore of ours makes, left by an earlier run.
    const QString kept = database() + QStringLiteral(".avant-restauration");
    const QString own = beside.filePath(QStringLiteral(".kadrelio-restauration-AbC123"));
    ASSERT_TRUE(QDir().mkdir(own));
    // What stopped restores left: at the name a server's restore uses, and in a restore's folder of ours.
    const QStringList restored{beside.filePath(QStringLiteral("ZunyclZBEADZ52.WFZ")),
                               own + QStringLiteral("/ZunyclZBEADZ52.WFZ")};
    // Distinct contents, so the test can see that none of these files was overwritten.
    const QByteArray keptBytes = "la collection telle qu'elle était, gardée par l'utilisateur";
    const QByteArray restoredBytes = "une base restaurée par une restauration arrêtée";
    writeFile(QFileInfo(kept).fileName(), keptBytes);
    for (const QString& path : restored)
        writeFile(beside.relativeFilePath(path), restoredBytes);
    // The live file's mode is set to 0600 before the restore; the restored file must keep it.
    ASSERT_EQ(::chmod(QFile::encodeName(database()).constData(), 0600), 0);

    // Nothing an earlier run left is asked about, or touched: the restore has a folder of its own.
    prompter.clear();
    prompter.answerYes().answerFile(backup).answerYes();
    commands->RestorBaseClick();
    settle();
    // Exactly three boxes: the first question, the file box and the final question. None asks
    // about the earlier run's leftovers.
    ASSERT_EQ(prompter.shown().size(), 3u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 2) << prompter.texts().join('\n').toStdString();
    for (const QString& path : restored) {
        QFile left(path);
        ASSERT_TRUE(left.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(left.readAll(), restoredBytes);
    }
    // The copy the user kept is the same file, byte for byte; this run's own copy and folder are gone.
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), keptBytes);
    // The only file matching the kept-copy pattern is the user's copy, so this run's own copy was
    // removed.
    EXPECT_EQ(beside.entryList({QStringLiteral("*.avant-restauration*")}, QDir::Files),
              QStringList{QFileInfo(kept).fileName()});
    // Only the folder made beforehand remains; this restore's folder is gone.
    EXPECT_EQ(beside.entryList({QStringLiteral(".kadrelio-*")}, QDir::AllEntries | QDir::Hidden),
              QStringList{QFileInfo(own).fileName()});
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(database()).constData(), &st), 0);
    // Only the permission bits are compared: 0600, as set before the restore.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(AdminCommandsTest, TheLastYesOfARestoreKnowsWhatTheBackupHoldsAgainstTheCollection)
{
    // The backup is given a name like an export file's. The final question then adds the warning
    // about exchange files.
    const QString backup = backUp(QStringLiteral("Fiches/ExtractKADREX21.FKB"));
    for (int n = 3; n <= 5; ++n)
        sql(QStringLiteral("insert into FILM (NUMFILM, TITRE) values (%1, 'Film %1')").arg(n));
    prompter.clear();
    // No to the final question, which must have No as its default.
    prompter.answerYes().answerFile(backup).answerNo();
    commands->RestorBaseClick();
    settle();
    ASSERT_EQ(prompter.shown().size(), 3u) << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(prompter.shown()[2].defaultNo);
    // The final question sets 2 films in the backup, at the required version, against 5 in the
    // live database.
    EXPECT_EQ(prompter.texts()[2],
              QStringLiteral("La sauvegarde ") + backup +
                  QStringLiteral(" contient 2 films (base en version 2.0.6).\r\nLa base actuelle ") + database() +
                  QStringLiteral(" en contient 5 films.\r\n\r\nCe fichier est un fichier d'échange de fiches "
                                 "(Exportation), pas une sauvegarde de votre collection.\r\n\r\nRemplacer la base "
                                 "actuelle par celle de la sauvegarde ?"));
    // No: the collection as it was, open again, nothing left beside it.
    EXPECT_TRUE(dataKadr->Database.isConnected());
    // Answering No leaves the five films, the program attached, and the verbose window hidden.
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 5);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(database()).absolutePath() + QStringLiteral("/ZunyclZBEADZ52.WFZ")));
    EXPECT_FALSE(commands->VerboseForm()->isVisible());
}

// A database trigger runs at every attach of the program's user: a backup that carries one (here one that never
// ends) is read without running it and refused, and the live database stays.
TEST_F(AdminCommandsTest, ABackupWithADatabaseTriggerIsRefusedWithoutRunningIt)
{
    // A backup carrying a connect trigger that never ends, built by the test support.
    const QString backup = folder.filePath(QStringLiteral("Sauvegardes/boucle.fkb"));
    ASSERT_TRUE(testsupport::backUpAnEndlessConnectTrigger(folder.filePath(QStringLiteral("boucle.fdb")), backup));
    // Only two answers are given: the refusal must come before the final question.
    prompter.answerYes().answerFile(backup);
    commands->RestorBaseClick();
    settle();
    const QString texts = prompter.texts().join('\n');
    // The refusal quotes the schema's text about database triggers and says the current database
    // was not changed.
    EXPECT_TRUE(texts.contains(schema::DatabaseTriggersText)) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("La base actuelle n'a pas été modifiée."))) << texts.toStdString();
    EXPECT_TRUE(dataKadr->Database.isConnected());
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 2);
    EXPECT_FALSE(QFileInfo(database()).absoluteDir().exists(QStringLiteral("ZunyclZBEADZ52.WFZ")));
}

TEST_F(AdminCommandsTest, AnOlderBackupIsRestoredAndOffersItsUpdates)
{
    // Newer than the program: refused, the database as it was.
    prompter.answerYes().answerFile(olderBackup(folder, QStringLiteral("2.0.7"), QStringLiteral("Futur")));
    commands->RestorBaseClick();
    settle();
    EXPECT_TRUE(prompter.texts().join('\n').contains(
        QStringLiteral("Cette sauvegarde est celle d'une base en version 2.0.7 ; cette version de Kadrelio demande la "
                       "version 2.0.6.\r\nLa base actuelle n'a pas été modifiée.")))
        << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(dataKadr->Database.isConnected());
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 2);

    // Each restore replaces the last one. The loop ends on 2.0.4, which the update step below
    // starts from.
    for (const char* version : {"2.0.5", "1.0.0", "2.0.4"}) {
        const QString title = QStringLiteral("Film de la %1").arg(QLatin1String(version));
        const QString backup = olderBackup(folder, QLatin1String(version), title);
        prompter.clear();
        prompter.answerYes().answerFile(backup).answerYes();
        commands->RestorBaseClick();
        settle();
        const QStringList texts = prompter.texts();
        // Four boxes: the first question, the file box, the final question, then the version
        // message for the older database.
        ASSERT_EQ(texts.size(), 4) << version << texts.join('\n').toStdString();
        EXPECT_TRUE(texts.last().startsWith(
            QStringLiteral("Votre Base de données n'est pas compatible avec cette version de kadrelio!!!\r\n"
                           "Veuillez télécharger et installer l'ensemble des scripts de mise à jour\r\n"
                           "De la version: %1 à la version 2.0.6\r\n")
                .arg(QLatin1String(version))))
            << version << texts.join('\n').toStdString();
        // The program takes the backup's version, enables the update command and stays detached.
        EXPECT_EQ(kad::CurrentDbVersion, QLatin1String(version));
        EXPECT_TRUE(mainForm->ScriptSQL->isEnabled()) << version;
        EXPECT_FALSE(dataKadr->Database.isConnected()) << version;
        EXPECT_FALSE(commands->VerboseForm()->isVisible());
        // The live file is the backup's database now, with nothing left beside it.
        EXPECT_EQ(rows("select TITRE from FILM"), QStringList{title}) << version;
        const QDir beside = QFileInfo(database()).absoluteDir();
        EXPECT_FALSE(beside.exists(QStringLiteral("ZunyclZBEADZ52.WFZ")));
        EXPECT_FALSE(beside.exists(QFileInfo(database()).fileName() + QStringLiteral(".avant-restauration")));
    }

    // "Mise à jour" takes it from there.
    QString shipped;
    // The shipped script starting at 2.0.4, written to a file and picked in the update command's
    // file box.
    for (const schema::UpdateScript& update : schema::updateScripts())
        if (update.fromVersion == QLatin1String("2.0.4"))
            shipped = update.text;
    prompter.clear();
    prompter.answerFile(writeFile(QStringLiteral("Mise à Jour Base/2.0.4.SQL"), shipped.toUtf8()));
    commands->ScriptSQLClick();
    settle();
    // The second box reports success, and the version moves to 2.0.5.
    EXPECT_EQ(prompter.texts().value(1), QString::fromUtf8("Mise à jour réalisée avec succès !!!"))
        << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(kad::CurrentDbVersion, QStringLiteral("2.0.5"));
}

TEST_F(AdminCommandsTest, AnOldBackupIsBroughtUpToDateWithTheScriptsOfTheProgramFolder)
{
    // The program folder as the build lays it out: every shipped update, under a name that says its versions.
    const QString scripts = folder.filePath(kad::UpdateScriptsFolder);
    // The scripts folder as the build lays it out, copied next to the test's database.
    ASSERT_TRUE(testsupport::copyFolder(testsupport::binDir() + QLatin1Char('/') + kad::UpdateScriptsFolder, scripts));
    const QStringList names = QDir(scripts).entryList(QDir::Files, QDir::Name);
    // One file per shipped update, each named "Script <from> vers <to>.SQL" and holding exactly
    // that update's text.
    ASSERT_EQ(names.size(), qsizetype(schema::updateScripts().size())) << names.join(u',').toStdString();
    for (const schema::UpdateScript& update : schema::updateScripts()) {
        QFile installed(scripts + QStringLiteral("/Script %1 vers %2.SQL").arg(update.fromVersion, update.toVersion));
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly)) << installed.fileName().toStdString();
        EXPECT_EQ(installed.readAll(), update.text.toUtf8()) << installed.fileName().toStdString();
    }
    // Activating the form puts the film count in the caption: 2 for the seeded films.
    mainForm->FormActivate();
    ASSERT_EQ(testsupport::captionCount(mainForm.get()), 2) << mainForm->windowTitle().toStdString();

    // A backup from before the versions were recorded: restored, then the message tells where its scripts are.
    prompter.answerYes()
        .answerFile(olderBackup(folder, QStringLiteral("1.0.0"), QStringLiteral("Remorques")))
        .answerYes();
    commands->RestorBaseClick();
    settle();
    ASSERT_EQ(kad::CurrentDbVersion, QStringLiteral("1.0.0")) << prompter.texts().join('\n').toStdString();
    // With no site set, the version message ends by naming the program's scripts folder in native
    // separators.
    EXPECT_TRUE(prompter.texts().last().endsWith(QStringLiteral("\r\nIls sont livrés dans le dossier ") +
                                                 QDir::toNativeSeparators(scripts) +
                                                 QStringLiteral(" : appliquez-les l'un après l'autre par \"Script de "
                                                                "Mise à Jour...\".")))
        << prompter.texts().last().toStdString();

    // Each script in turn, picked in the update command's own dialog, where its filter shows it.
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.startsWith(QStringLiteral("Script ") + kad::CurrentDbVersion + QStringLiteral(" vers ")));
        prompter.clear();
        prompter.answerFile(scripts + QLatin1Char('/') + name);
        commands->ScriptSQLClick();
        settle();
        ASSERT_FALSE(prompter.shown().empty());
        // The update command's file dialog opens in the scripts folder.
        const platform::FileDialogOptions& dialog = prompter.shown().front().file;
        EXPECT_EQ(QDir(dialog.folder).canonicalPath(), QDir(scripts).canonicalPath());
        // The patterns are taken from between the first "(" and the next ")" of the filter, e.g.
        // "*.SQL *.sql". The file must match one of them, as a wildcard, for the dialog to show
        // it.
        const QString patterns = dialog.filter.section(u'(', 1).section(u')', 0, 0);
        bool shown = false;
        for (const QString& pattern : patterns.split(u' ', Qt::SkipEmptyParts))
            shown = shown ||
                    QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch();
        EXPECT_TRUE(shown) << dialog.filter.toStdString();
        // Each script must succeed before the next is tried.
        ASSERT_EQ(prompter.texts().value(1), QString::fromUtf8("Mise à jour réalisée avec succès !!!"))
            << prompter.texts().join('\n').toStdString();
    }
    EXPECT_EQ(kad::CurrentDbVersion, kad::RequiredDbVersion) << prompter.texts().join('\n').toStdString();
    // After the last script, only the file box and the success box appear: no version message,
    // since the database is now current.
    EXPECT_EQ(prompter.texts().size(), 2) << prompter.texts().join('\n').toStdString();
    ASSERT_TRUE(dataKadr->Database.isConnected());
    EXPECT_EQ(rows("select NUMFILM, TITRE from FILM"), QStringList{QStringLiteral("1|Remorques")});
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 1);
    // The caption counts the film of the backup.
    EXPECT_EQ(testsupport::captionCount(mainForm.get()), 1) << mainForm->windowTitle().toStdString();
}

TEST_F(AdminCommandsTest, TheVersionMessageNamesTheSiteOrElseTheScriptsFolder)
{
    // The current version is set directly, so no database is needed to build the message.
    kad::CurrentDbVersion = QStringLiteral("2.0.1");
    const QString start =
        QStringLiteral("Votre Base de données n'est pas compatible avec cette version de kadrelio!!!\r\n"
                       "Veuillez télécharger et installer l'ensemble des scripts de mise à jour\r\n"
                       "De la version: 2.0.1 à la version 2.0.6\r\n");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("https://kadrelio.test/"), QStringLiteral("Depuis le site :https://kadrelio.test")},
        {QString(), QStringLiteral("Ils sont livrés dans le dossier ") +
                        QDir::toNativeSeparators(folder.filePath(kad::UpdateScriptsFolder)) +
                        QStringLiteral(" : appliquez-les l'un après l'autre par \"Script de Mise à Jour...\".")},
    };
    for (const auto& [site, end] : cases) {
        // With a site set, its trailing slash is dropped ("…test/" gives "…test"). With an empty
        // setting, the message names the scripts folder instead.
        TSettingsFile::instance().writeString(QStringLiteral("Options\\WebSite"), site);
        EXPECT_EQ(kad::olderDatabaseMessage(), start + end);
    }
}

TEST_F(AdminCommandsTest, FilesOfAServerElsewhereAreNotVisibleHere)
{
    const QString here = folder.filePath(QStringLiteral("KADREX21.FDB"));
    const QString nowhere = folder.filePath(QStringLiteral("absent/KADREX21.FDB"));
    const struct {
        QString host;
        QString path;
        bool visible;
    } cases[] = {
        {QString(), here, true},
        {QString(), nowhere, false},
        {QStringLiteral("localhost"), here, true},
        {QStringLiteral("LocalHost/3051"), here, true},
        {QStringLiteral("localhost."), here, true},
        {QStringLiteral("127.0.0.1/3050"), here, true},
        {QStringLiteral("[::1]/3050"), here, true},
        {QHostInfo::localHostName(), here, true},
        {QStringLiteral("localhost"), nowhere, false},
        {QStringLiteral("serveur.example.org"), here, false},
        {QStringLiteral("192.0.2.7/3050"), here, false},
        {QStringLiteral("0.0.0.0"), here, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileVisibleHere(c.host, c.path), c.visible) << c.host.toStdString() << " " << c.path.toStdString();
}

TEST_F(AdminCommandsTest, UpdateScriptHeaders)
{
    const QString current = QStringLiteral("2.0.5");
    const QString body = QStringLiteral("\nCREATE TABLE T (A INTEGER);\n");
    const QString notOurs = QStringLiteral("Ce n'est pas un Script Kadrelio !!!\r\nOn quitte");
    const QString wrongVersion = QStringLiteral("ERREUR SCRIPT : \r\nIl faut le Script :2.0.5-> 2.0.6");
    // The first line must be exactly the header; LF, CRLF or a lone CR may end it. A trailing
    // space or a lowercase "script" gives the "not ours" text. A wrong version, or an extra space
    // around it, gives the wrong-version text.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("-- # Script Kadrelio # --\n-- # 2.0.5 # --") + body, QString()},
        {QStringLiteral("-- # Script Kadrelio # --\r\n-- # 2.0.5 # --\r") + body, QString()},
        {QStringLiteral("-- # Script Kadrelio # -- \n-- # 2.0.5 # --") + body, notOurs},
        {QStringLiteral("-- # script Kadrelio # --\n-- # 2.0.5 # --") + body, notOurs},
        {QStringLiteral("-- # Script Kadrelio # --\n-- # 2.0.4 # --") + body, wrongVersion},
        {QStringLiteral("-- # Script Kadrelio # --\n-- #  2.0.5 # --") + body, wrongVersion},
    };
    for (const auto& [text, problem] : cases)
        EXPECT_EQ(TAdminCommands::scriptProblem(text, current, QStringLiteral("2.0.6")), problem) << text.toStdString();
    // A CONNECT statement in the body is reported, and the problem text names it.
    EXPECT_TRUE(TAdminCommands::scriptProblem(
                    QStringLiteral("-- # Script Kadrelio # --\n-- # 2.0.5 # --\nCONNECT 'autre.fdb' USER 'SYSDBA' "
                                   "PASSWORD 'x';\n"),
                    current, QStringLiteral("2.0.6"))
                    .contains(QStringLiteral("CONNECT")));
}

TEST_F(AdminCommandsTest, AFailingScriptLeavesTheSchemaAsItWas)
{
    // Two schema changes, then an insert into a table that does not exist, so the script fails
    // after its first two statements.
    const QString script = QStringLiteral("-- # Script Kadrelio # --\n-- # %1 # --\n"
                                          "CREATE TABLE NOUVELLE (A INTEGER);\n"
                                          "ALTER TABLE FILM ADD NOUVELLE_COLONNE INTEGER;\n"
                                          "INSERT INTO TABLE_INCONNUE VALUES (1);\n")
                               .arg(kad::CurrentDbVersion);
    prompter.answerFile(writeFile(QStringLiteral("Mise à Jour Base/casse.SQL"), script.toUtf8()));
    commands->ScriptSQLClick();
    settle();
    // The update command stays enabled, and neither the table nor the column exists: the whole
    // script was undone.
    EXPECT_TRUE(mainForm->ScriptSQL->isEnabled());
    EXPECT_EQ(sql("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'NOUVELLE'").toInt(), 0);
    EXPECT_EQ(sql("select count(*) from RDB$RELATION_FIELDS where RDB$FIELD_NAME = 'NOUVELLE_COLONNE'").toInt(), 0);
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 2);
}

TEST_F(AdminCommandsTest, AnOlderDatabaseIsBroughtUpOneScriptAtATime)
{
    // A database at 2.0.4: the program opens it detached, with the update command enabled.
    std::vector<schema::RecordedUpdate> updates;
    {
        // The update history of the default database is read as SYSDBA.
        fb::Attachment db({defaultDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        updates = schema::recordedUpdates(db, tr);
        tr.commit();
    }
    // Later entries are dropped until the last one is 2.0.4. The built database therefore stops at
    // 2.0.4.
    while (!updates.empty() && updates.back().version != QLatin1String("2.0.4"))
        updates.pop_back();
    ASSERT_FALSE(updates.empty());
    const QString older = folder.filePath(QStringLiteral("ancienne.fdb"));
    {
        fb::Attachment db;
        db.params() = {QString(), QStringLiteral("SYSDBA"), QString(), QString()};
        schema::buildDatabaseLike(db, {older, QString()}, updates);
    }
    // Opened through the command, the older database leaves the program detached with only the
    // update command offered.
    openInstead(older);
    EXPECT_EQ(kad::CurrentDbVersion, QStringLiteral("2.0.4"));
    EXPECT_TRUE(mainForm->ScriptSQL->isEnabled());
    EXPECT_FALSE(dataKadr->Database.isConnected());

    QString shipped;
    for (const schema::UpdateScript& update : schema::updateScripts())
        if (update.fromVersion == QLatin1String("2.0.4"))
            shipped = update.text;
    ASSERT_FALSE(shipped.isEmpty());
    prompter.clear();
    prompter.answerFile(writeFile(QStringLiteral("Mise à Jour Base/2.0.4.SQL"), shipped.toUtf8()));
    commands->ScriptSQLClick();
    settle();
    // After success, the next box is the version message from 2.0.5. No ".avant-script" copy is
    // left.
    EXPECT_EQ(prompter.texts().value(1), QString::fromUtf8("Mise à jour réalisée avec succès !!!"));
    EXPECT_TRUE(prompter.texts().value(2).contains(QStringLiteral("De la version: 2.0.5 à la version 2.0.6")))
        << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(mainForm->ScriptSQL->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(older + QStringLiteral(".avant-script")));
}

TEST_F(AdminCommandsTest, AScriptStoppedHalfwayStartsAgainFromItsCleanCopy)
{
    // A database at 2.0.1 whose update was stopped after its first statement, its clean copy beside it.
    const QString older = olderDatabase(folder, QStringLiteral("2.0.1"), QStringLiteral("Le Quai"));
    const QString clean = older + QStringLiteral(".avant-script");
    ASSERT_TRUE(QFile::copy(older, clean));
    testsupport::runSql(older, QStringLiteral("ALTER TABLE GENS ADD NBJ INTEGER DEFAULT 0"));
    const QByteArray cleanBytes = fileHash(clean);
    openInstead(older);
    ASSERT_EQ(kad::CurrentDbVersion, QStringLiteral("2.0.1"));
    const QString script = writeFile(QStringLiteral("Mise à Jour Base/2.0.1.SQL"), shippedScript("2.0.1").toUtf8());
    // Helpers that query the older file directly, and list the files named like it with a suffix.
    const auto onOlder = [&](const char* text) { return testsupport::runSql(older, QString::fromUtf8(text)); };
    const auto copiesBeside = [&] {
        return QFileInfo(older).dir().entryList({QFileInfo(older).fileName() + QStringLiteral(".*")}, QDir::Files);
    };

    // Run on the file as it is: the script fails on the column it already has; the file goes back as it was when
    // the run began and the clean copy stays.
    struct HashAtChoice : platform::ScriptedPrompter {
        QString path;
        QByteArray hash;
        // The database file is hashed while the choice box is open, before the answer is returned.
        int choose(const QString& title, const QString& text, const QStringList& buttons) override
        {
            hash = fileHash(path);
            return ScriptedPrompter::choose(title, text, buttons);
        }
    } boxes;
    boxes.path = older;
    platform::ScopedPrompter boxesGuard{boxes};
    // Button 1 is "Exécuter sur la base actuelle": the script runs on the half-updated file and
    // fails on the column it already has.
    boxes.answerFile(script).answerButton(1);
    commands->ScriptSQLClick();
    settle();
    // Three boxes: the file box, the choice naming the clean copy and its date, then the failure
    // ending with the restore sentence.
    ASSERT_EQ(boxes.shown().size(), 3u) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(boxes.shown()[1].buttons,
              (QStringList{QStringLiteral("Repartir de la copie"), QStringLiteral("Exécuter sur la base actuelle"),
                           QStringLiteral("Annuler")}));
    EXPECT_TRUE(boxes.texts()[1].contains(clean + QStringLiteral("\r\n(modifiée le ")))
        << boxes.texts()[1].toStdString();
    EXPECT_TRUE(boxes.texts()[2].startsWith(QStringLiteral("Le script de mise à jour a échoué :\r\n")));
    EXPECT_TRUE(boxes.texts()[2].endsWith(QStringLiteral("La base a été remise telle qu'elle était avant le script.")))
        << boxes.texts()[2].toStdString();
    EXPECT_TRUE(mainForm->ScriptSQL->isEnabled());
    EXPECT_FALSE(dataKadr->Database.isConnected());
    // The file hashes as it did at the choice: the failed run put it back as it was when the run
    // began. The clean copy is unchanged and is the only one.
    EXPECT_EQ(fileHash(older), boxes.hash);
    EXPECT_EQ(fileHash(clean), cleanBytes);
    EXPECT_EQ(copiesBeside(), QStringList{QFileInfo(clean).fileName()});

    // Started again from the clean copy, the script ends at the next version; the copy stays until it does.
    boxes.clear();
    // Button 0 is "Repartir de la copie": the script starts again from the clean copy.
    boxes.answerFile(script).answerButton(0);
    commands->ScriptSQLClick();
    settle();
    ASSERT_GE(boxes.shown().size(), 3u);
    const QString done = boxes.texts()[2];
    // Success names the copy of the file as it was before the script, under ".remplacée-" followed
    // by a suffix.
    EXPECT_TRUE(done.startsWith(QString::fromUtf8("Mise à jour réalisée avec succès !!!\r\nLa base telle qu'elle "
                                                  "était avant ce script est gardée sous le nom :\r\n") +
                                older + QStringLiteral(".remplacée-")))
        << boxes.texts().join('\n').toStdString();
    // The database is now at 2.0.2. The clean copy is gone, and the ".remplacée-" copy is the only
    // file beside it.
    EXPECT_TRUE(boxes.texts().value(3).contains(QStringLiteral("De la version: 2.0.2 à la version 2.0.6")));
    EXPECT_EQ(kad::CurrentDbVersion, QStringLiteral("2.0.2"));
    EXPECT_FALSE(QFileInfo::exists(clean));
    const QStringList left = copiesBeside();
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(left[0].startsWith(QFileInfo(older).fileName() + QStringLiteral(".remplacée-")));
    // The procedure the 2.0.1 script creates exists, and the seeded title survived the update.
    EXPECT_EQ(onOlder("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = 'U_GENS_NBJ'").toInt(), 1);
    EXPECT_EQ(onOlder("select TITRE from FILM").toString(), QStringLiteral("Le Quai"));
}

// A copy an earlier run left that does not read as a whole database of ours is never started from.
TEST_F(AdminCommandsTest, AScriptDoesNotStartAgainFromACopyThatIsIncomplete)
{
    // The clean copy holds only the first MiB of the database, so it is not a whole database.
    const QString older = olderDatabase(folder, QStringLiteral("2.0.1"), QStringLiteral("Le Quai"));
    const QString clean = older + QStringLiteral(".avant-script");
    {
        QFile whole(older);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile truncated(clean);
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        truncated.write(whole.read(1024 * 1024));
    }
    const QByteArray cleanBytes = fileHash(clean);
    openInstead(older);
    ASSERT_EQ(kad::CurrentDbVersion, QStringLiteral("2.0.1"));
    // Inode by lstat, or 0 when the call fails. An equal inode after the command shows the
    // database file was not replaced.
    const auto fileInode = [](const QString& path) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t olderInode = fileInode(older);
    const QString script = writeFile(QStringLiteral("Mise à Jour Base/2.0.1.SQL"), shippedScript("2.0.1").toUtf8());
    prompter.clear();
    // With only two buttons offered, button 1 is "Annuler".
    prompter.answerFile(script).answerButton(1);
    commands->ScriptSQLClick();
    settle();
    // The file box, the question; then, cancelled, the version message of the database as it stays.
    ASSERT_EQ(prompter.shown().size(), 3u) << prompter.texts().join('\n').toStdString();
    // The choice leaves out starting from the copy and says why.
    EXPECT_EQ(prompter.shown()[1].buttons,
              (QStringList{QStringLiteral("Exécuter sur la base actuelle"), QStringLiteral("Annuler")}));
    EXPECT_TRUE(prompter.texts()[1].contains(clean + QStringLiteral("\r\n(modifiée le ")))
        << prompter.texts()[1].toStdString();
    EXPECT_TRUE(prompter.texts()[1].contains(QStringLiteral("Le script ne peut pas repartir de cette copie : ")))
        << prompter.texts()[1].toStdString();
    // Nothing ran on the database, and it is still the same file.
    EXPECT_EQ(fileInode(older), olderInode);
    // The 2.0.1 script's procedure is absent and the title unchanged: nothing ran on the database.
    EXPECT_EQ(testsupport::runSql(older, QStringLiteral("select count(*) from RDB$PROCEDURES where "
                                                        "RDB$PROCEDURE_NAME = 'U_GENS_NBJ'"))
                  .toInt(),
              0);
    EXPECT_EQ(testsupport::runSql(older, QStringLiteral("select TITRE from FILM")).toString(),
              QStringLiteral("Le Quai"));
    EXPECT_EQ(fileHash(clean), cleanBytes);
    // No working entry starting with ".kadrelio-" is left beside the database.
    EXPECT_EQ(QFileInfo(older)
                  .dir()
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter(QStringLiteral(".kadrelio-")),
              QStringList());
}

// The engine makes its files 0660 whatever the umask: a new collection ("Création Base Vide", a restore where
// there was none) is the user's alone.
TEST_F(AdminCommandsTest, NewCollectionFilesAreTheUsersAloneWhateverTheUmask)
{
    const QString backup = backUp(QStringLiteral("Sauvegardes/base.fkb"));
    // Permission bits by lstat, or 0 when the call fails.
    const auto modeOf = [](const QString& path) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // Two umasks, one of which leaves group write open. Files are 0600 under both.
    for (const mode_t mask : {mode_t(022), mode_t(002)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        // The old umask comes back only after the restore, so the new empty base and the restore
        // both run under `mask`.
        const mode_t old = ::umask(mask);
        const QString target = folder.filePath(QStringLiteral("Nouvelle-%1").arg(mask));
        ASSERT_TRUE(QDir().mkpath(target));
        prompter.clear();
        prompter.answerFile(target).answerText(QStringLiteral("Films"));
        commands->CrationBasevide2Click();
        EXPECT_EQ(modeOf(target + QStringLiteral("/Films.FDB")), 0600u) << prompter.texts().join('\n').toStdString();

        dataKadr->DetachDatabase();
        // The live file is removed, so the restore makes a collection where there was none.
        ASSERT_TRUE(QFile::remove(database()));
        prompter.clear();
        prompter.answerYes().answerFile(backup).answerYes();
        commands->RestorBaseClick();
        settle();
        ::umask(old);
        EXPECT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(modeOf(database()), 0600u);
    }
}

TEST_F(AdminCommandsTest, PurgeKeepsWhatIsStillReferenced)
{
    // Person 2 is referenced nowhere. Person 3 is in PSEUDOS, 4 in XTRA_GENS, and 1 is in ACTEUR
    // and TAG_GENS.
    sql("insert into GENS (NUMGENS, ALIAS) values (2, 'Personne')");
    sql("insert into GENS (NUMGENS, ALIAS) values (3, 'Pseudonyme')");
    sql("insert into GENS (NUMGENS, ALIAS) values (4, 'Photographié')");
    sql("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (1, 3)");
    sql("insert into MULTIMEDIA (NUMXTRA, TITRE) values (1, 'photo.png')");
    sql("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (1, 4, 'Image')");
    // Tag 1 is unused and tag 2 is used. Category 1 and the job title are expected gone, while
    // category 2 is expected kept.
    sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Inutile')");
    sql("insert into TAG (NUMTAG, LIBELLE) values (2, 'Utile')");
    sql("insert into TAG_GENS (NUMTAG, NUMGENS) values (2, 1)");
    sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (1, 'Vide')");
    sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (2, '')");
    sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Décors')");
    // The purge runs twice, with a person inserted and deleted between rounds. The second round
    // must find the same rows to keep.
    for (int round = 0; round < 2; ++round) {
        prompter.clear();
        prompter.answerYes();
        commands->EpurageBase1Click();
        settle();
        // The second box reports success. GENS keeps 1, 3 and 4, TAG keeps "Utile", CATEGORIE
        // keeps 2, and METIERS_TECH ends empty.
        EXPECT_EQ(prompter.texts().value(1), QString::fromUtf8("Nettoyage réalisé avec succès !!!"))
            << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(rows("select NUMGENS from GENS order by NUMGENS"),
                  (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));
        EXPECT_EQ(rows("select LIBELLE from TAG"), QStringList{QStringLiteral("Utile")});
        EXPECT_EQ(rows("select NUMCTGIE from CATEGORIE"), QStringList{QStringLiteral("2")});
        EXPECT_EQ(sql("select count(*) from METIERS_TECH").toInt(), 0);
        EXPECT_TRUE(dataKadr->Database.isConnected());
        sql("insert into GENS (NUMGENS, ALIAS) values (5, 'Nouveau')");
        sql("delete from GENS where NUMGENS = 5");
    }
}

TEST_F(AdminCommandsTest, NewEmptyDatabaseInAFolderWithAQuote)
{
    // The folder name holds an apostrophe, which the creation must handle in the path.
    const QString target = folder.filePath(QString::fromUtf8("Films d'été"));
    QDir().mkpath(target);
    prompter.answerFile(target).answerText(QStringLiteral("Films"));
    commands->CrationBasevide2Click();
    const QString path = target + QStringLiteral("/Films.FDB");
    ASSERT_TRUE(QFileInfo::exists(path)) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.texts().value(2), QString::fromUtf8("Une base vide viens d'être créée sous :\r\n") + path);
    // The new base records the same update history as the live database, row for row.
    const QStringList mainRows = rows("select NUM_VERSION, SCRIPT_MODIF from VERSION_BASE order by ID_MODIF");
    fb::Attachment db(dataKadr->appConnection(path));
    db.connect();
    fb::Transaction tr(db);
    QStringList newRows;
    for (const schema::RecordedUpdate& update : schema::recordedUpdates(db, tr))
        newRows << update.version + QLatin1Char('|') + update.scriptText;
    EXPECT_EQ(newRows, mainRows);
    fb::Statement st(db, tr);
    // A procedure of the new schema runs and returns NUMFILM 2. The transaction is rolled back, so
    // the new base stays empty.
    st.setSql(QStringLiteral("select NUMFILM from I_FILM_NEW('Premier', 'PRMR')"));
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toInt(), 2);
    st.close();
    tr.rollback();

    // Cancelling the name box cancels; a name that is no file name is refused.
    prompter.clear();
    // A cancelled name box creates nothing, and a name with "../" is refused. Only Films.FDB is
    // left, and nothing is written in the parent folder.
    prompter.answerFile(target).answerText(std::nullopt);
    commands->CrationBasevide2Click();
    prompter.answerFile(target).answerText(QStringLiteral("../ailleurs"));
    commands->CrationBasevide2Click();
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{QStringLiteral("Films.FDB")});
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("ailleurs.FDB"))));
}

TEST_F(AdminCommandsTest, ANewEmptyDatabaseWithNoDatabaseOpenHasThisProgramsSchema)
{
    // With no database attached, the new base still gets the program's schema.
    dataKadr->DetachDatabase();
    const QString target = folder.filePath(QStringLiteral("Nouvelle"));
    ASSERT_TRUE(QDir().mkpath(target));
    prompter.answerFile(target).answerText(QStringLiteral("Kadrex21"));
    commands->CrationBasevide2Click();
    const QString path = target + QStringLiteral("/Kadrex21.FDB");
    ASSERT_TRUE(QFileInfo::exists(path)) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.texts().value(2), QString::fromUtf8("Une base vide viens d'être créée sous :\r\n") + path);
    // Neither connection is left attached after the creation.
    EXPECT_FALSE(dataKadr->ExtractDB.isConnected());
    EXPECT_FALSE(dataKadr->Database.isConnected());
    // Probed directly: the required version and no films.
    const schema::DatabaseProbe probe = schema::probeDatabase(path, QStringLiteral("SYSDBA"), QString());
    EXPECT_EQ(probe.version, kad::RequiredDbVersion);
    EXPECT_EQ(probe.films, 0);
    // The updates the program ships, recorded as they apply.
    QStringList shipped, recorded;
    // The recorded versions are, in order, the target versions of the shipped updates.
    for (const schema::UpdateScript& update : schema::updateScripts())
        shipped << update.toVersion;
    fb::Attachment db({path, QStringLiteral("SYSDBA"), QString(), QString()});
    db.connect();
    fb::Transaction tr(db);
    for (const schema::RecordedUpdate& update : schema::recordedUpdates(db, tr))
        recorded << update.version;
    tr.commit();
    EXPECT_EQ(recorded, shipped);
}

TEST_F(AdminCommandsTest, ANewDatabaseTakesItsNameOnlyWhenWhole)
{
    // The case's expectation: the file-system events seen on the final name, and the entries left
    // in the target folder.
    struct Case {
        const char* what;
        bool replayFails;
        std::vector<uint32_t> eventsOnName;
        QStringList left;
    };
    const Case cases[] = {
        {"a replay that fails", true, {}, {}},
        {"a whole build", false, {IN_MOVED_TO}, {QStringLiteral("Films.FDB")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = folder.filePath(QString::fromUtf8(c.what));
        ASSERT_TRUE(QDir().mkpath(target));
        // A history row whose statement alters a missing table, so replaying the history into the
        // new base fails. The row is deleted again after the case.
        if (c.replayFails)
            sql("insert into VERSION_BASE (NUM_VERSION, SCRIPT_MODIF) values ('9.9.9', "
                "'ALTER TABLE TABLE_INCONNUE ADD A INTEGER;')");
        // What happens under the final name, as the file system saw it while the command ran.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // Every event in the target folder is watched while the command runs.
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(target).constData(), IN_ALL_EVENTS), 0);
        prompter.clear();
        prompter.answerFile(target).answerText(QStringLiteral("Films"));
        commands->CrationBasevide2Click();
        std::vector<uint32_t> events;
        // Aligned for inotify_event. The non-blocking read returns -1 once the queue is empty,
        // which ends the loop.
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Only events whose name is the final file name are kept.
                if (event->len > 0 && QString::fromUtf8(event->name) == QLatin1String("Films.FDB"))
                    events.push_back(event->mask);
                // Each record is the fixed header followed by `len` bytes of name.
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        // A failed replay gives no event under the final name and leaves nothing. A whole build
        // gives a single IN_MOVED_TO: the file appears by rename, never written under its final
        // name.
        EXPECT_EQ(events, c.eventsOnName);
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  c.left);
        // Three boxes either way: the folder, the name, then the failure naming the missing table
        // or the success naming the path.
        EXPECT_EQ(prompter.texts().size(), 3) << prompter.texts().join('\n').toStdString();
        if (c.replayFails) {
            EXPECT_TRUE(prompter.texts().value(2).contains(QStringLiteral("TABLE_INCONNUE")))
                << prompter.texts().join('\n').toStdString();
            sql("delete from VERSION_BASE where NUM_VERSION = '9.9.9'");
        } else {
            EXPECT_EQ(prompter.texts().value(2), QString::fromUtf8("Une base vide viens d'être créée sous :\r\n") +
                                                     target + QStringLiteral("/Films.FDB"));
        }
        // The connection used to build the new base is not left attached.
        EXPECT_FALSE(dataKadr->ExtractDB.isConnected());
    }
}

// Everything under `path` but the names in `kept`: what a refused command would have left.
QStringList entriesBut(const QString& path, const QStringList& kept = {})
{
    // Hidden and system entries are included, and the list is sorted so comparisons do not depend
    // on listing order.
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : kept)
        names.removeAll(name);
    names.sort();
    return names;
}

// The folders a chosen file goes to, under the test's folder: the folder itself open to all, one above it open to
// all (the folder itself the user's), the folder itself open to all with the sticky bit.
struct SharedFolder {
    const char* what;
    const char* folder; // the folder chosen
    const char* opened; // the folder made open to all
    mode_t mode;        // its mode
};
// World-writable folders, the chosen folder itself or one above it. The sticky bit does not make
// the folder acceptable.
const SharedFolder sharedFolders[] = {
    {"a folder open to all", "partage", "partage", 0777},
    {"a folder of the user's under one open to all", "ouvert/moi", "ouvert", 0777},
    {"a sticky folder open to all", "collant", "collant", 01777},
};

// The full refusal text: the command's name, the chosen folder, the folder others can write, and
// the advice on a new line.
QString refusalOf(const QString& command, const QString& chosen, const QString& opened, const QString& advice)
{
    return command + QString::fromUtf8(" est refusée : ses fichiers seraient écrits dans le dossier « ") + chosen +
           QString::fromUtf8(" », que d'autres utilisateurs peuvent modifier (le dossier « ") + opened +
           QString::fromUtf8(" » : d'autres utilisateurs peuvent y écrire) : ils pourraient y mettre des fichiers à "
                             "eux à la place de ceux de Kadrelio.\r\n") +
           advice;
}

TEST_F(AdminCommandsTest, ABackupOrANewBaseIsNotWrittenInAFolderOthersCanChange)
{
    for (const SharedFolder& f : sharedFolders) {
        SCOPED_TRACE(f.what);
        const QString chosen = folder.filePath(QString::fromUtf8(f.folder));
        const QString opened = folder.filePath(QString::fromUtf8(f.opened));
        ASSERT_TRUE(QDir().mkpath(chosen));
        // Only the `opened` folder gets the shared mode. In the second case the chosen folder
        // below it keeps its own mode.
        ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), f.mode), 0);

        prompter.clear();
        prompter.answerFile(chosen + QStringLiteral("/base"));
        // Refused before writing: the file box and the refusal are the only boxes.
        EXPECT_FALSE(commands->SaveBaseClick());
        EXPECT_EQ(prompter.texts().value(1),
                  refusalOf(QStringLiteral("La sauvegarde"), chosen, opened, ChooseYourOwnFolder));
        EXPECT_EQ(prompter.texts().size(), 2);
        EXPECT_TRUE(dataKadr->Database.isConnected());

        prompter.clear();
        prompter.answerFile(chosen).answerText(QStringLiteral("Films"));
        // The creation is refused after the folder and name boxes, with nothing written in the
        // folder.
        commands->CrationBasevide2Click();
        EXPECT_EQ(prompter.texts().value(2),
                  refusalOf(QString::fromUtf8("La création de la base"), chosen, opened, ChooseYourOwnFolder));
        EXPECT_EQ(prompter.texts().size(), 3);
        EXPECT_EQ(entriesBut(chosen), QStringList());

        // The same folder closed to others takes them.
        ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), 0700), 0);
        prompter.clear();
        prompter.answerFile(chosen + QStringLiteral("/base"));
        EXPECT_TRUE(commands->SaveBaseClick(true)) << prompter.texts().join('\n').toStdString();
        prompter.answerFile(chosen).answerText(QStringLiteral("Films"));
        commands->CrationBasevide2Click();
        EXPECT_EQ(entriesBut(chosen), (QStringList{QStringLiteral("Films.FDB"), QStringLiteral("base.fkb")}))
            << prompter.texts().join('\n').toStdString();
    }
}

TEST_F(AdminCommandsTest, ARestoreOrAnUpdateScriptBesideACollectionInAFolderOthersCanChangeIsRefused)
{
    // After the backup, one film is deleted, so the live database has 1 film and a restore would
    // bring 2 back.
    const QString backup = backUp(QStringLiteral("Sauvegardes/base"));
    sql("delete from FILM where NUMFILM = 2");
    // A valid script at the current version, so only the folder check can stop it.
    const QString script = writeFile(QStringLiteral("Mise à Jour Base/nouvelle.SQL"),
                                     QStringLiteral("-- # Script Kadrelio # --\n-- # %1 # --\n"
                                                    "CREATE TABLE NOUVELLE (A INTEGER);\n")
                                         .arg(kad::CurrentDbVersion)
                                         .toUtf8());
    enum class Place { ProgramFolderOpen, AFolderAboveOpen };
    const struct {
        const char* what;
        Place place;
    } cases[] = {
        {"the collection's folder open to all", Place::ProgramFolderOpen},
        {"a folder above the collection's open to all", Place::AFolderAboveOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // By default the collection sits directly in the test folder, and that folder is the one
        // opened to all.
        QString collectionFolder = folder.path();
        QString opened = folder.path();
        if (c.place == Place::AFolderAboveOpen) {
            // Another collection, opened through the command.
            opened = folder.filePath(QStringLiteral("ouvert"));
            collectionFolder = opened + QStringLiteral("/moi");
            ASSERT_TRUE(QDir().mkpath(collectionFolder));
            dataKadr->DetachDatabase();
            ASSERT_TRUE(QFile::copy(database(), collectionFolder + QStringLiteral("/Films.FDB")));
            prompter.clear();
            prompter.answerFile(collectionFolder + QStringLiteral("/Films.FDB"));
            commands->LocalBaseClick();
            ASSERT_EQ(database(), collectionFolder + QStringLiteral("/Films.FDB"))
                << prompter.texts().join('\n').toStdString();
        }
        const QStringList before = entriesBut(collectionFolder);
        // The folder is opened to all only after the listing, so the comparison shows what the
        // refused commands added.
        ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), 0777), 0);

        prompter.clear();
        prompter.answerYes().answerFile(backup).answerYes();
        commands->RestorBaseClick();
        settle();
        ASSERT_FALSE(prompter.texts().isEmpty());
        // The restore's last box is the refusal, and the program stays attached.
        EXPECT_EQ(prompter.texts().last(),
                  refusalOf(QStringLiteral("La restauration"), collectionFolder, opened, MoveTheCollection));
        EXPECT_TRUE(dataKadr->Database.isConnected());

        prompter.clear();
        prompter.answerFile(script);
        commands->ScriptSQLClick();
        settle();
        // The update is refused before any other box: the refusal is the only text.
        EXPECT_EQ(prompter.texts(), QStringList{refusalOf(QString::fromUtf8("La mise à jour"), collectionFolder, opened,
                                                          MoveTheCollection)});

        // Nothing restored, run or left beside the collection.
        EXPECT_EQ(entriesBut(collectionFolder), before);
        EXPECT_EQ(testsupport::runSql(database(), QStringLiteral("select count(*) from FILM")).toInt(), 1);
        EXPECT_EQ(testsupport::runSql(database(), QStringLiteral("select count(*) from RDB$RELATIONS where "
                                                                 "RDB$RELATION_NAME = 'NOUVELLE'"))
                      .toInt(),
                  0);
        // The folder is closed again before the next case.
        ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), 0700), 0);
    }
}

TEST_F(AdminCommandsTest, SaveAndPowerOffNeedsItsBackup)
{
    // The backup dialog cancelled: no power-off, the program stays as it was.
    prompter.answerFile(std::nullopt);
    commands->SaveQuitte1Click();
    settle();
    EXPECT_EQ(power.requests(), 0);
    EXPECT_TRUE(dataKadr->Database.isConnected());

    // A refused power-off is reported and the program reconnects.
    power.setResult(false);
    QDir().mkpath(folder.filePath(QStringLiteral("Sauvegardes")));
    prompter.clear();
    prompter.answerFile(folder.filePath(QStringLiteral("Sauvegardes/soir")));
    commands->SaveQuitte1Click();
    settle();
    // One request. The failure is reported, there is no completion text, and the program is
    // attached again.
    EXPECT_EQ(power.requests(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("Sauvegardes/soir.fkb"))));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(kad::SettingsBackupFileName)));
    EXPECT_TRUE(prompter.texts().join('\n').contains(QString::fromUtf8("L'arrêt de l'ordinateur a échoué")));
    EXPECT_FALSE(prompter.texts().join('\n').contains(QStringLiteral("Sauvegarde Teminée")));
    EXPECT_TRUE(dataKadr->Database.isConnected());
}

} // namespace
