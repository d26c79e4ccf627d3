// The copies an update script or a restore stopped halfway leaves beside the database, found at the next start.
#include "app/core/SafetyCopies.h"
#include "common/schema/Schema.h"
#include "common/text/FileOps.h"
#include "tests/support/EndlessTrigger.h"
#include "tests/support/ProgramTest.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// Button indices as the scripted prompter answers them. 0 to 2 follow the order of the three
// buttons the copy question shows. Closed is never passed to the prompter: for it the test scripts
// no answer at all.
enum Button { Closed = -1, KeepBoth = 0, PutBack = 1, Delete = 2 };

// The fixture builds on ProgramTest, which provides the folder, the scripted prompter and
// startProgram(). The helpers here make databases and read back what the started program opened
// and what its boxes showed.
class SafetyCopiesTest : public testsupport::ProgramTest {
protected:
    // A database at `path` holding one film, `title`.
    void makeDatabase(const QString& path, const char* title)
    {
        // Copies the template database and adds one film through I_FILM_NEW. The film's title is
        // what later tells which file the program actually opened.
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), path));
        testsupport::runSql(path, QStringLiteral("select NUMFILM from I_FILM_NEW(?, NULL)"),
                            {QString::fromUtf8(title)});
    }
    static QByteArray bytes(const QString& path)
    {
        QFile file(path);
        // A missing or unreadable file gives an empty array, so a vanished file compares unequal
        // to any real content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The titles of the database the program opened.
    QStringList openedTitles()
    {
        QStringList titles;
        // Reads through the program's own connection, so the titles come from the file the start
        // connected to, not from whatever sits at a path now.
        fb::Transaction tr(dataKadr->Database);
        fb::Statement st(dataKadr->Database, tr);
        st.setSql(QStringLiteral("select TITRE from FILM"));
        st.execute();
        while (st.fetch())
            titles << st.value(0).toString();
        // The statement is closed and the transaction committed, so no transaction stays open on
        // the program's connection between checks.
        st.close();
        tr.commit();
        return titles;
    }
    // The files a put-back set aside beside `database`.
    QStringList asideFiles(const QString& database) const
    {
        const QFileInfo info(database);
        // A put-back renames the old database to its own name plus ".remplacée-" and a suffix.
        // Matching that pattern in the database's folder finds every such file.
        return QDir(info.path()).entryList({info.fileName() + QStringLiteral(".remplacée-*")}, QDir::Files);
    }
    // The boxes that offered to put something in the place of the database.
    int offersInPlace() const
    {
        int offers = 0;
        for (const auto& box : prompter.shown())
            for (const QString& button : box.buttons)
                offers += button.startsWith(QStringLiteral("Remettre")) || button.startsWith(QStringLiteral("Mettre"));
        return offers;
    }
    static mode_t modeOf(const QString& path)
    {
        struct stat st;
        // Returns the permission bits only (07777 keeps setuid, setgid and sticky along with rwx).
        // A failed lstat gives 0, so a missing file reads as mode 0.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    static void chmodTo(const QString& path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    const ScriptedPrompter::Shown* question() const
    {
        // The first box of kind Choose is the question about a leftover file. Null means the start
        // asked nothing.
        for (const auto& box : prompter.shown())
            if (box.kind == ScriptedPrompter::Shown::Kind::Choose)
                return &box;
        return nullptr;
    }
};

// Each kind of copy the start must find: the suffix after the database's name, and a piece of text
// the question must contain to name the run it came from.
const struct Kind {
    const char* what;
    const char* suffix;
    const char* tells; // a piece of the question
} kinds[] = {
    {"an update script", ".avant-script", "avant un script de mise à jour qui ne s'est pas terminé"},
    {"a restore", ".avant-restauration", "avant une restauration qui ne s'est pas terminée"},
};

TEST_F(SafetyCopiesTest, ACopyIsToldAndBothFilesStayUnlessTheUserChoosesOtherwise)
{
    const QString stored = folder.filePath(QStringLiteral("Collection.FDB"));
    for (const Kind& kind : kinds) {
        for (const bool storedDatabase : {false, true}) {
            for (const int answer : {Closed, KeepBoth}) {
                SCOPED_TRACE(std::string(kind.what) + (storedDatabase ? ", stored database" : ", default database") +
                             ", answer " + std::to_string(answer));
                const QString database = storedDatabase ? stored : defaultDatabase();
                const QString copy = database + QString::fromUtf8(kind.suffix);
                // Removes every database and copy from earlier rounds at both paths. makeDatabase
                // copies with QFile::copy, which does not overwrite.
                for (const QString& file : {defaultDatabase(), stored})
                    for (const QString& suffix : {QString(), BeforeScriptSuffix, BeforeRestoreSuffix})
                        QFile::remove(file + suffix);
                makeDatabase(database, "Après");
                makeDatabase(copy, "Avant");
                // An empty stored name is written for the default-database round. The test then
                // expects the program to open the default database.
                TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"),
                                                      storedDatabase ? stored : QString());
                const QByteArray databaseBytes = bytes(database);
                const QByteArray copyBytes = bytes(copy);
                prompter.clear();
                if (answer != Closed)
                    prompter.answerButton(answer);
                startProgram();

                // Exactly one box, the question: closing it or keeping both files shows nothing
                // more.
                ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
                const ScriptedPrompter::Shown* box = question();
                ASSERT_TRUE(box);
                // The first button is the box's default: keeping both files.
                EXPECT_EQ(box->buttons, QStringList({QStringLiteral("Garder les deux fichiers"),
                                                     QStringLiteral("Remettre la copie en place"),
                                                     QStringLiteral("Supprimer la copie")}));
                // Box texts use \r\n as the line break. Requiring one after the copy's path keeps
                // a longer name that merely starts with it from matching.
                EXPECT_TRUE(box->text.contains(copy + QStringLiteral("\r\n"))) << box->text.toStdString();
                EXPECT_TRUE(box->text.contains(QString::fromUtf8(kind.tells))) << box->text.toStdString();
                EXPECT_TRUE(box->text.contains(QStringLiteral("La base actuelle :\r\n") + database))
                    << box->text.toStdString();
                // The question names where the current database would be put aside, its path plus
                // ".remplacée-", even when the answer keeps both files.
                EXPECT_TRUE(box->text.contains(database + QStringLiteral(".remplacée-"))) << box->text.toStdString();

                // The program opened the current database ("Après"), not the copy ("Avant").
                EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Après")});
                EXPECT_EQ(mainForm->DatabaseFileName, database);
                // Dropping the form and the data module closes the program's connection before the
                // files are compared and before the next round starts the program again.
                mainForm.reset();
                dataKadr.reset();
                EXPECT_EQ(bytes(copy), copyBytes);
                // Only the database's size is compared, because the program had it open. The copy
                // was never opened, so it must match byte for byte.
                EXPECT_EQ(bytes(database).size(), databaseBytes.size());
                EXPECT_TRUE(asideFiles(database).isEmpty());
            }
        }
    }
}

TEST_F(SafetyCopiesTest, PuttingTheCopyBackKeepsTheCurrentFileAsideBeforeTheConnect)
{
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const QString database = defaultDatabase();
        const QString copy = database + QString::fromUtf8(kind.suffix);
        // Clears the database and any set-aside files left by the previous kind, so asideFiles
        // finds exactly the one this round creates.
        QFile::remove(database);
        for (const QString& name : asideFiles(database))
            QFile::remove(folder.filePath(name));
        makeDatabase(database, "Après");
        makeDatabase(copy, "Avant");
        const QByteArray databaseBytes = bytes(database);
        prompter.clear();
        prompter.answerButton(PutBack);
        startProgram();

        // The copy's film is now what the program opened and the copy's name is gone, so it was
        // moved into place.
        EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Avant")});
        EXPECT_FALSE(QFileInfo::exists(copy));
        const QStringList aside = asideFiles(database);
        ASSERT_EQ(aside.size(), 1);
        const QString asidePath = folder.filePath(aside[0]);
        // The set-aside file holds the old database's exact bytes. So it was moved aside before
        // the program connected.
        EXPECT_EQ(bytes(asidePath), databaseBytes);
        const ScriptedPrompter::Shown* box = question();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->text.contains(asidePath)) << box->text.toStdString();
        // Two boxes: the question, then an Information box naming both the database and the path
        // it was set aside to.
        ASSERT_EQ(prompter.shown().size(), 2u) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(prompter.shown()[1].kind, ScriptedPrompter::Shown::Kind::Information);
        EXPECT_EQ(prompter.shown()[1].text, QStringLiteral("La copie a repris la place de la base :\r\n") + database +
                                                QStringLiteral("\r\nL'ancienne base est gardée sous le nom :\r\n") +
                                                asidePath);
        mainForm.reset();
        dataKadr.reset();
    }
}

TEST_F(SafetyCopiesTest, ARestoreStoppedBetweenItsRenamesGetsItsDatabaseBack)
{
    const QString database = defaultDatabase();
    // Only a copy exists and nothing is at the database's path, as a restore stopped between its
    // renames leaves things.
    makeDatabase(database + QStringLiteral(".avant-restauration"), "Avant");
    prompter.answerButton(PutBack);
    startProgram();
    const ScriptedPrompter::Shown* box = question();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text.contains(QStringLiteral("La base ") + database +
                                   QStringLiteral(" n'existe plus : la copie peut reprendre sa place.")))
        << box->text.toStdString();
    // The copy took the database's place with nothing to set aside. So no ".remplacée-" file
    // appears, and the information text has no second part.
    ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Avant")});
    EXPECT_TRUE(asideFiles(database).isEmpty());
    ASSERT_EQ(prompter.shown().size(), 2u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.shown()[1].text, QStringLiteral("La copie a repris la place de la base :\r\n") + database);
}

TEST_F(SafetyCopiesTest, ARestoreStoppedBetweenItsRenamesOffersItsRestoredDatabase)
{
    // Killed between the renames: no database, the old one aside, the restored one in the restore's folder.
    const QString database = defaultDatabase();
    const QString copy = database + QStringLiteral(".avant-restauration");
    // The restore's working folder beside the database, with the restored file inside it. The
    // start must find the file there.
    const QString own = folder.filePath(QStringLiteral(".kadrelio-restauration-AbC123"));
    const QString restored = own + QStringLiteral("/ZunyclZBEADZ52.WFZ");
    ASSERT_TRUE(QDir().mkdir(own));
    makeDatabase(copy, "Avant");
    makeDatabase(restored, "Restaurée");
    // Answers KeepBoth to the copy question, then button 1, "Mettre la base restaurée en place",
    // on the second box. The third box is the information.
    prompter.answerButton(KeepBoth).answerButton(1);
    startProgram();
    ASSERT_EQ(prompter.shown().size(), 3u) << prompter.texts().join('\n').toStdString();
    const ScriptedPrompter::Shown& box = prompter.shown()[1];
    EXPECT_EQ(box.buttons,
              QStringList({QStringLiteral("Garder le fichier"), QStringLiteral("Mettre la base restaurée en place"),
                           QStringLiteral("Supprimer le fichier")}));
    // The date after "(modifiée le " varies, so only the text up to it is compared.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Une restauration qui ne s'est pas terminée a laissé la base "
                                                   "restaurée à côté de la base :\r\n") +
                                    restored + QStringLiteral("\r\n(modifiée le ")))
        << box.text.toStdString();
    // The start reads the file before offering it. It reports the version and the one film
    // makeDatabase added.
    EXPECT_TRUE(box.text.contains(QStringLiteral("Elle est complète : version 2.0.6, 1 film.")))
        << box.text.toStdString();
    EXPECT_EQ(prompter.shown()[2].text,
              QStringLiteral("La base restaurée a pris la place de la base :\r\n") + database);
    ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(openedTitles(), QStringList{QString::fromUtf8("Restaurée")});
    // Putting the restored file in place removes both it and its now empty folder. The copy from
    // before the restore stays, as it was kept.
    EXPECT_FALSE(QFileInfo::exists(restored));
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(copy));
    mainForm.reset();
    dataKadr.reset();

    // A restored file the engine had not finished cannot be put in place: kept, or deleted after a yes.
    QFile::remove(copy);
    ASSERT_TRUE(QDir().mkdir(own));
    {
        QFile half(restored);
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        // 8192 zero bytes at the restored name, which the engine cannot read as a finished
        // database.
        half.write(QByteArray(8192, '\0'));
    }
    prompter.clear();
    // Without a put-in-place button, button 1 is "Supprimer le fichier". The no that follows keeps
    // the file.
    prompter.answerButton(1).answerNo();
    startProgram();
    ASSERT_EQ(prompter.shown().size(), 2u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.shown()[0].buttons,
              QStringList({QStringLiteral("Garder le fichier"), QStringLiteral("Supprimer le fichier")}));
    EXPECT_TRUE(prompter.shown()[0].text.contains(QStringLiteral("Elle ne peut pas être mise en place : ")));
    EXPECT_EQ(prompter.shown()[1].text,
              QStringLiteral("Supprimer définitivement le fichier\r\n") + restored + QStringLiteral(" ?"));
    EXPECT_TRUE(QFileInfo::exists(restored));
    // The database put in place in the first half, "Restaurée", is still the one that opens.
    EXPECT_EQ(openedTitles(), QStringList{QString::fromUtf8("Restaurée")});
}

// The start reads a restored file left beside the database without running its database triggers (here one that
// never ends): it is told as one that cannot be put in place.
TEST_F(SafetyCopiesTest, ARestoredDatabaseWithADatabaseTriggerIsNotOfferedInPlace)
{
    makeDatabase(defaultDatabase(), "Actuelle");
    const QString restored = folder.filePath(QStringLiteral("ZunyclZBEADZ52.WFZ"));
    makeDatabase(restored, "Restaurée");
    // The added connect trigger never ends. A start that connected to the file with its triggers
    // would hang, so the test finishing shows the file was read without them.
    testsupport::addEndlessConnectTrigger(restored);
    prompter.answerButton(0);
    startProgram();
    ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.shown()[0].buttons,
              QStringList({QStringLiteral("Garder le fichier"), QStringLiteral("Supprimer le fichier")}));
    // The reason shown is the schema's text for database triggers, and only keep and delete are
    // offered.
    EXPECT_TRUE(prompter.shown()[0].text.contains(schema::DatabaseTriggersText))
        << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(restored));
    ASSERT_TRUE(dataKadr->Database.isConnected());
    EXPECT_EQ(openedTitles(), QStringList{QString::fromUtf8("Actuelle")});
}

TEST_F(SafetyCopiesTest, AnImportOrABackupStoppedHalfwayIsToldAndDeletedOnlyAfterAYes)
{
    makeDatabase(defaultDatabase(), "Après");
    // A dated copy, taken by a run while a plain one was there, counts as a copy too.
    const QString dated = defaultDatabase() + QStringLiteral(".avant-restauration-20261216-101010");
    makeDatabase(dated, "Avant");
    EXPECT_EQ(safetyCopiesOf(defaultDatabase()).size(), 1u);
    // In the folders of ours the runs write in, or beside their targets as a server's run leaves them.
    const QString import =
        folder.filePath(QStringLiteral(".kadrelio-importation-AbC123/ExtractKADREX21.FDB.restauration"));
    const QString backup = folder.filePath(QStringLiteral("Sauvegardes/.kadrelio-sauvegarde-AbC123/autre.fkb.part"));
    const QString exchange = folder.filePath(QStringLiteral("Fiches/ExtractKADREX21.FKB.part"));
    for (const QString& path : {import, backup, exchange})
        QDir().mkpath(QFileInfo(path).path());
    for (const QString& path : {import, backup, exchange}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file is 1234 bytes, so the size the box shows can be checked in French number
        // formatting.
        file.write(QByteArray(1234, 'x'));
    }
    // Kept; deleted after a yes; kept after a no.
    prompter.answerButton(0).answerButton(1).answerYes().answerButton(1).answerNo().answerButton(KeepBoth);
    startProgram();
    ASSERT_EQ(prompter.shown().size(), 6u) << prompter.texts().join('\n').toStdString();
    const struct {
        size_t box;
        QString path;
        QString tells;
    } told[] = {
        {0, import, QStringLiteral("Une importation de fiches qui ne s'est pas terminée a laissé ce fichier :\r\n")},
        {1, backup, QStringLiteral("Une sauvegarde qui ne s'est pas terminée a laissé ce fichier :\r\n")},
        {3, exchange, QStringLiteral("Une sauvegarde qui ne s'est pas terminée a laissé ce fichier :\r\n")},
    };
    for (const auto& t : told) {
        const ScriptedPrompter::Shown& box = prompter.shown()[t.box];
        EXPECT_EQ(box.buttons,
                  QStringList({QStringLiteral("Garder le fichier"), QStringLiteral("Supprimer le fichier")}));
        EXPECT_TRUE(box.text.startsWith(t.tells + t.path + QStringLiteral("\r\n(modifiée le ")))
            << box.text.toStdString();
        // The expected number is formatted with the French locale, as the box must format it,
        // rather than with a hardcoded separator.
        EXPECT_TRUE(box.text.contains(QStringLiteral(", %1 octets)").arg(QLocale(QLocale::French).toString(1234))))
            << box.text.toStdString();
    }
    // The last box is the copy question about the dated copy.
    EXPECT_TRUE(prompter.shown()[5].text.contains(dated + QStringLiteral("\r\n"))) << prompter.texts()[5].toStdString();
    EXPECT_TRUE(QFileInfo::exists(import));
    EXPECT_FALSE(QFileInfo::exists(backup));
    // Deleting the backup's file also removed its emptied working folder. The exchange .part file
    // survives the no.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(backup).path()));
    EXPECT_TRUE(QFileInfo::exists(exchange));
    EXPECT_TRUE(QFileInfo::exists(dated));
    EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Après")});
}

TEST_F(SafetyCopiesTest, TheCopyIsDeletedOnlyAfterAYes)
{
    const QString database = defaultDatabase();
    const QString copy = database + QStringLiteral(".avant-script");
    makeDatabase(database, "Après");
    makeDatabase(copy, "Avant");
    // The same files serve both rounds: the no round keeps the copy, so the yes round finds it
    // again.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        prompter.clear();
        prompter.answerButton(Delete);
        if (yes)
            prompter.answerYes();
        else
            prompter.answerNo();
        startProgram();
        ASSERT_EQ(prompter.shown().size(), 2u) << prompter.texts().join('\n').toStdString();
        // The confirmation defaults to no, so pressing Enter by accident keeps the copy.
        EXPECT_TRUE(prompter.shown()[1].defaultNo);
        EXPECT_EQ(prompter.shown()[1].text,
                  QStringLiteral("Supprimer définitivement la copie\r\n") + copy + QStringLiteral(" ?"));
        EXPECT_EQ(QFileInfo::exists(copy), !yes);
        EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Après")});
        mainForm.reset();
        dataKadr.reset();
    }
}

TEST_F(SafetyCopiesTest, ALinkOrADatabaseAnotherProgramHasOpenIsLeftAlone)
{
    const QString database = defaultDatabase();
    makeDatabase(database, "Après");
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("important.fdb"));
    makeDatabase(victim, "Ailleurs");
    const QString linked = database + QStringLiteral(".avant-script");
    // A symbolic link at the copy's name, pointing to a database outside the folder. It must be
    // neither offered nor followed.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(linked).constData()), 0);
    // Nor is a link named as a restore's folder of ours.
    const QString elsewhereFolder = elsewhere.filePath(QStringLiteral("dossier"));
    ASSERT_TRUE(QDir().mkdir(elsewhereFolder));
    makeDatabase(elsewhereFolder + QStringLiteral("/ZunyclZBEADZ52.WFZ"), "Ailleurs");
    // A link named as a restore's working folder, leading to a folder that holds a file named as a
    // restored database.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(elsewhereFolder).constData(),
                  QFile::encodeName(folder.filePath(QStringLiteral(".kadrelio-restauration-AbC123"))).constData()),
        0);
    // safetyCopiesOf counts neither link, and the start shows no box at all.
    EXPECT_TRUE(safetyCopiesOf(database).empty());
    startProgram();
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    mainForm.reset();
    dataKadr.reset();
    // QFile::remove deletes the link itself, not the database it points to.
    ASSERT_TRUE(QFile::remove(linked));

    // A database that is open (here by a connection of the test's own) may be in the middle of the run that keeps
    // the copy.
    const QString copy = database + QStringLiteral(".avant-restauration");
    makeDatabase(copy, "Avant");
    {
        // The test's own connection keeps the database open while offerSafetyCopies is called
        // directly. Even with PutBack scripted it shows nothing, so the copy stays and nothing is
        // set aside.
        fb::Attachment other({database, QStringLiteral("SYSDBA"), QString(), QString()});
        other.connect();
        prompter.answerButton(PutBack);
        offerSafetyCopies(database);
        EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(asideFiles(database).isEmpty());
    // Drops the PutBack answer that no box used up.
    prompter.clear();
}

// The umask of the test process for one scope.
class ScopedUmask {
public:
    // umask returns the previous mask, which is stored and put back when the scope ends. Copying
    // is deleted so the mask is restored exactly once.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

// The copy an update script takes, killed while it is written (a file size limit stops the writer as a kill
// does, nothing of its own running after): no file is left at the copy's name, and what it wrote is told as a
// folder a build left, never as the base before the script. A truncated file at the copy's name itself (left by
// a writer that wrote in place) is read first and told as one that cannot be put back.
TEST_F(SafetyCopiesTest, ACopyKilledWhileItWasWrittenIsNeverOfferedAsTheBaseBeforeTheScript)
{
    const QString database = defaultDatabase();
    const QString copy = database + BeforeScriptSuffix;
    makeDatabase(database, "Après");
    const QByteArray databaseBytes = bytes(database);
    ASSERT_GT(databaseBytes.size(), 1024 * 1024);

    // The child limits its file size to 512 KiB and copies the database, which is over 1 MiB.
    // Writing past the limit raises SIGXFSZ, whose default action ends the child as a kill would.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const struct rlimit limit {
            512 * 1024, 512 * 1024
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(files::copyNoReplace(database, copy, 0600) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // The child must have died of a signal. A normal exit would mean the copy finished or failed
    // on its own.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Nothing is at the copy's name. What was written sits in one hidden .kadrelio-build- folder
    // instead.
    EXPECT_FALSE(QFileInfo::exists(copy));
    const QStringList builds =
        QDir(folder.path())
            .entryList({QStringLiteral(".kadrelio-build-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(builds.size(), 1);
    const QString build = folder.filePath(builds[0]);
    // The file in it stops exactly at the limit: 512 × 1024 = 524288 bytes.
    EXPECT_EQ(bytes(build + QStringLiteral("/KADREX21.FDB.avant-script")).size(), 512 * 1024);

    // Kept, then deleted after a yes.
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "kept");
        prompter.clear();
        if (deleted)
            prompter.answerButton(1).answerYes();
        else
            prompter.answerButton(0);
        startProgram();
        // Keeping shows one box. Deleting shows that box and then the yes.
        ASSERT_EQ(prompter.shown().size(), deleted ? 2u : 1u) << prompter.texts().join('\n').toStdString();
        const ScriptedPrompter::Shown& box = prompter.shown()[0];
        EXPECT_EQ(box.buttons,
                  QStringList({QStringLiteral("Garder le dossier"), QStringLiteral("Supprimer le dossier")}));
        // The box names the build folder, its one file and its size, formatted the French way.
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Une copie ou une création de base qui ne s'est pas terminée a "
                                                       "laissé ce dossier à côté de la base :\r\n") +
                                        build + QStringLiteral("\r\n(1 fichier, ") +
                                        QLocale(QLocale::French).toString(512 * 1024) + QStringLiteral(" octets)")))
            << box.text.toStdString();
        // No box offers to put the half-written copy in place.
        EXPECT_EQ(offersInPlace(), 0);
        EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Après")});
        EXPECT_EQ(QFileInfo::exists(build), !deleted);
        mainForm.reset();
        dataKadr.reset();
    }
    EXPECT_EQ(bytes(database).size(), databaseBytes.size());

    // A truncated file at the copy's own name.
    {
        QFile truncated(copy);
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        // The first 1 MiB of the database, written under the copy's own name, as a writer copying
        // in place would leave it.
        truncated.write(databaseBytes.left(1024 * 1024));
    }
    prompter.clear();
    // Without a put-back button, PutBack (index 1) meets "Supprimer la copie". The no that follows
    // keeps the file.
    prompter.answerButton(PutBack).answerNo();
    startProgram();
    ASSERT_EQ(prompter.shown().size(), 2u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.shown()[0].buttons,
              QStringList({QStringLiteral("Garder les deux fichiers"), QStringLiteral("Supprimer la copie")}));
    EXPECT_TRUE(prompter.shown()[0].text.contains(QStringLiteral("La copie ne peut pas être remise en place : ")))
        << prompter.shown()[0].text.toStdString();
    EXPECT_EQ(offersInPlace(), 0);
    EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Après")});
    // The truncated copy is left byte for byte as written, and nothing was set aside.
    EXPECT_EQ(bytes(copy), databaseBytes.left(1024 * 1024));
    EXPECT_TRUE(asideFiles(database).isEmpty());
}

// The collection a put-back set aside is told at the next start and can take its place again.
TEST_F(SafetyCopiesTest, AfterAPutBackTheFileSetAsideIsOfferedAtTheNextStart)
{
    const QString database = defaultDatabase();
    makeDatabase(database, "Après");
    makeDatabase(database + BeforeScriptSuffix, "Avant");
    prompter.answerButton(PutBack);
    startProgram();
    // The first start puts the copy back, so the "Après" database ends up set aside.
    ASSERT_EQ(openedTitles(), QStringList{QStringLiteral("Avant")});
    const QStringList aside = asideFiles(database);
    ASSERT_EQ(aside.size(), 1);
    const QString asidePath = folder.filePath(aside[0]);
    mainForm.reset();
    dataKadr.reset();

    // Each later start finds the set-aside file. Keeping it leaves "Avant" open. Putting it back
    // reopens "Après" and sets "Avant" aside in turn, so one set-aside file remains, but a
    // different one.
    for (const int answer : {KeepBoth, PutBack}) {
        SCOPED_TRACE(answer);
        prompter.clear();
        prompter.answerButton(answer);
        startProgram();
        ASSERT_GE(prompter.shown().size(), 1u);
        const ScriptedPrompter::Shown& box = prompter.shown()[0];
        EXPECT_EQ(box.buttons, QStringList({QStringLiteral("Garder les deux fichiers"),
                                            QStringLiteral("Remettre ce fichier en place"),
                                            QStringLiteral("Supprimer le fichier")}));
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Une base mise de côté quand un autre fichier a pris sa place "
                                                       "est restée à côté de la base :\r\n") +
                                        asidePath + QStringLiteral("\r\n(modifiée le ")))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("Le fichier est complet : version 2.0.6, 1 film.")))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("Si ce fichier est remis en place, la base actuelle est gardée "
                                                     "sous le nom :\r\n") +
                                      database + QStringLiteral(".remplacée-")))
            << box.text.toStdString();
        if (answer == KeepBoth) {
            EXPECT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
            EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Avant")});
        } else {
            ASSERT_EQ(prompter.shown().size(), 2u) << prompter.texts().join('\n').toStdString();
            EXPECT_TRUE(prompter.shown()[1].text.startsWith(
                QStringLiteral("Le fichier a repris la place de la base :\r\n") + database))
                << prompter.shown()[1].text.toStdString();
            EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Après")});
            EXPECT_FALSE(QFileInfo::exists(asidePath));
            // The earlier set-aside path is gone, and exactly one new set-aside file holds the
            // database that was replaced.
            EXPECT_EQ(asideFiles(database).size(), 1);
        }
        mainForm.reset();
        dataKadr.reset();
    }
}

// Files the start must not put in place: another user's, one everybody may write, one that carries a database
// trigger. Each is named with its reason, the database stays, and the file may still be deleted after a yes.
TEST_F(SafetyCopiesTest, AFileItCannotTrustIsNamedAndNeverPutInPlace)
{
    enum Fault { OtherUser, WritableByAll, ConnectTrigger };
    const struct Case {
        const char* what;
        const char* name; // a suffix of the database's name, or a name beside it
        Fault fault;
        const char* reason;
    } cases[] = {
        {"another user's copy before a script", ".avant-script", OtherUser,
         "le fichier appartient à un autre utilisateur (nobody)"},
        {"another user's copy before a restore", ".avant-restauration", OtherUser,
         "le fichier appartient à un autre utilisateur (nobody)"},
        {"another user's restored database", "ZunyclZBEADZ52.WFZ", OtherUser,
         "le fichier appartient à un autre utilisateur (nobody)"},
        {"another user's file set aside", ".remplacée-20261216-101010", OtherUser,
         "le fichier appartient à un autre utilisateur (nobody)"},
        {"a copy everybody may write", ".avant-restauration", WritableByAll,
         "tous les utilisateurs de l'ordinateur peuvent modifier ce fichier"},
        {"a copy with a connect trigger", ".avant-restauration", ConnectTrigger, ""},
        {"a file set aside with a connect trigger", ".remplacée-20261216-101010", ConnectTrigger, ""},
    };
    const QString database = defaultDatabase();
    makeDatabase(database, "Après");
    const QByteArray databaseBytes = bytes(database);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changing the owner needs root. continue skips only that case, so the others still run.
        if (c.fault == OtherUser && ::geteuid() != 0)
            continue;
        const QString file =
            c.name[0] == '.' ? database + QString::fromUtf8(c.name) : folder.filePath(QString::fromUtf8(c.name));
        makeDatabase(file, "Avant");
        if (c.fault == OtherUser) {
            chmodTo(file, 0644);
            // Mode 0644, then owner uid and gid 65534, which the expected reason calls nobody.
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        } else if (c.fault == WritableByAll) {
            chmodTo(file, 0666);
        } else {
            // The trigger is added over a connection with noDatabaseTriggers set. The trigger body
            // is empty, so only its presence should count against the file.
            fb::ConnectionParams params{file, QStringLiteral("SYSDBA"), QString(), QString()};
            params.noDatabaseTriggers = true;
            fb::Attachment db(params);
            db.connect();
            fb::Transaction tr(db);
            fb::Statement st(db, tr);
            st.setSql(QStringLiteral("CREATE TRIGGER KAD_CONNECT ACTIVE ON CONNECT AS BEGIN END"));
            st.execute();
            tr.commit();
            db.disconnect();
        }
        const QByteArray fileBytes = bytes(file);
        const QStringList asideBefore = asideFiles(database);
        // The second button, had it been put in place; then no to the deletion.
        prompter.clear();
        // Button 1 would put the file in place in a full box. Here only keep and delete exist, so
        // it asks to delete, and the no keeps the file.
        prompter.answerButton(1).answerNo();
        startProgram();
        ASSERT_EQ(prompter.shown().size(), 2u) << prompter.texts().join('\n').toStdString();
        const ScriptedPrompter::Shown& box = prompter.shown()[0];
        EXPECT_TRUE(box.text.contains(file + QStringLiteral("\r\n"))) << box.text.toStdString();
        const QString reason = c.fault == ConnectTrigger ? schema::DatabaseTriggersText : QString::fromUtf8(c.reason);
        // The reason follows " en place : ", after the text saying the file cannot be put in
        // place.
        EXPECT_TRUE(box.text.contains(QStringLiteral(" en place : ") + reason)) << box.text.toStdString();
        EXPECT_EQ(box.buttons.size(), 2);
        EXPECT_EQ(offersInPlace(), 0);
        EXPECT_TRUE(prompter.shown()[1].text.startsWith(QStringLiteral("Supprimer définitivement ")));
        EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Après")});
        mainForm.reset();
        dataKadr.reset();
        // The file's bytes, the database's size and the list of set-aside files are all unchanged.
        EXPECT_EQ(bytes(file), fileBytes);
        EXPECT_EQ(bytes(database).size(), databaseBytes.size());
        EXPECT_EQ(asideFiles(database), asideBefore);
        // Removed so the next case's makeDatabase can copy to the same name.
        ASSERT_TRUE(QFile::remove(file));
    }
}

// A file put at the copy's name after the copy was read (while the question was shown) is not the file read: it is
// not put in place.
TEST_F(SafetyCopiesTest, AFileSwappedAfterTheReadingIsNotPutInPlace)
{
    const QString database = defaultDatabase();
    const QString copy = database + BeforeRestoreSuffix;
    const QString other = folder.filePath(QStringLiteral("autre.fdb"));
    makeDatabase(database, "Après");
    makeDatabase(copy, "Avant");
    makeDatabase(other, "Autre");
    // The first time a choice box is shown, this prompter renames the other database over the
    // copy. That happens after the start has read the copy and before the answer is given.
    // Clearing from keeps later boxes from renaming again.
    struct SwapAtChoice : ScriptedPrompter {
        QString from, to;
        int choose(const QString& title, const QString& text, const QStringList& buttons) override
        {
            if (!from.isEmpty()) {
                EXPECT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
            }
            from.clear();
            return ScriptedPrompter::choose(title, text, buttons);
        }
    } boxes;
    boxes.from = other;
    boxes.to = copy;
    // Kept for the whole test, so the start's boxes go to this prompter.
    const ScopedPrompter boxesGuard{boxes};
    boxes.answerButton(PutBack);
    startProgram();
    ASSERT_EQ(boxes.shown().size(), 2u) << boxes.texts().join('\n').toStdString();
    // The put-back fails with an Error box, because the file at the copy's name is not the one
    // that was read. No file was moved.
    EXPECT_EQ(boxes.shown()[1].kind, ScriptedPrompter::Shown::Kind::Error);
    EXPECT_EQ(boxes.shown()[1].text, QStringLiteral("La copie n'a pas pu être remise en place :\r\n") + copy +
                                         QStringLiteral(" : le fichier a changé depuis qu'il a été lu\r\nLes "
                                                        "fichiers sont restés tels qu'ils étaient."));
    EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Après")});
    EXPECT_TRUE(asideFiles(database).isEmpty());
    // The swapped-in file is still at the copy's name, and "Après" still opens.
    EXPECT_TRUE(QFileInfo::exists(copy));
}

// What the start puts in place takes the mode of the file it replaces, or 0600 when there is none: never the
// engine's 0660 nor what the umask leaves.
TEST_F(SafetyCopiesTest, AFilePutInPlaceKeepsTheModeOfTheFileItReplaces)
{
    const struct Case {
        const char* what;
        const char* name; // a suffix of the database's name, or a name beside it
        bool database;
        mode_t databaseMode;
        mode_t expected;
    } cases[] = {
        {"a copy over a private database", ".avant-script", true, 0600, 0600},
        {"a copy over a database its group reads", ".avant-restauration", true, 0640, 0640},
        {"a copy with no database", ".avant-restauration", false, 0, 0600},
        {"a restored database over a private one", "ZunyclZBEADZ52.WFZ", true, 0600, 0600},
        {"a restored database with none", "ZunyclZBEADZ52.WFZ", false, 0, 0600},
    };
    const QString database = defaultDatabase();
    // Runs under umasks 022 and 002. With 002 a new file could be group-writable, so passing under
    // both shows the mode does not come from the umask.
    for (const mode_t mask : {mode_t(022), mode_t(002)}) {
        const ScopedUmask umask(mask);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", umask " + std::to_string(mask));
            QFile::remove(database);
            for (const QString& name : asideFiles(database))
                QFile::remove(folder.filePath(name));
            const QString file =
                c.name[0] == '.' ? database + QString::fromUtf8(c.name) : folder.filePath(QString::fromUtf8(c.name));
            if (c.database) {
                makeDatabase(database, "Après");
                chmodTo(database, c.databaseMode);
            }
            makeDatabase(file, "Avant");
            // As the engine leaves its files.
            chmodTo(file, 0660);
            prompter.clear();
            // Button 1 puts the file in place in both the copy question and the restored-file
            // question.
            prompter.answerButton(1);
            startProgram();
            ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
            EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Avant")})
                << prompter.texts().join('\n').toStdString();
            // For example, a copy over a 0640 database gives 0640. With no database it gives 0600,
            // whatever the umask and the file's own 0660.
            EXPECT_EQ(modeOf(database), c.expected);
            mainForm.reset();
            dataKadr.reset();
        }
    }
}

} // namespace
