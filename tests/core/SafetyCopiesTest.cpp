// The copies an update script or a restore stopped halfway leaves beside the database, found at the next start.
#include "app/core/SafetyCopies.h"
#include "common/schema/Schema.h"
#include "tests/support/EndlessTrigger.h"
#include "tests/support/ProgramTest.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace platform;

namespace {

enum Button { Closed = -1, KeepBoth = 0, PutBack = 1, Delete = 2 };

class SafetyCopiesTest : public testsupport::ProgramTest {
protected:
    // A database at `path` holding one film, `title`.
    void makeDatabase(const QString& path, const char* title)
    {
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), path));
        testsupport::runSql(path, QStringLiteral("select NUMFILM from I_FILM_NEW(?, NULL)"),
                            {QString::fromUtf8(title)});
    }
    static QByteArray bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The titles of the database the program opened.
    QStringList openedTitles()
    {
        QStringList titles;
        fb::Transaction tr(dataKadr->Database);
        fb::Statement st(dataKadr->Database, tr);
        st.setSql(QStringLiteral("select TITRE from FILM"));
        st.execute();
        while (st.fetch())
            titles << st.value(0).toString();
        st.close();
        tr.commit();
        return titles;
    }
    // The files a put-back set aside beside `database`.
    QStringList asideFiles(const QString& database) const
    {
        const QFileInfo info(database);
        return QDir(info.path()).entryList({info.fileName() + QStringLiteral(".remplacée-*")}, QDir::Files);
    }
    const ScriptedPrompter::Shown* question() const
    {
        for (const auto& box : prompter.shown())
            if (box.kind == ScriptedPrompter::Shown::Kind::Choose)
                return &box;
        return nullptr;
    }
};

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
                for (const QString& file : {defaultDatabase(), stored})
                    for (const QString& suffix : {QString(), BeforeScriptSuffix, BeforeRestoreSuffix})
                        QFile::remove(file + suffix);
                makeDatabase(database, "Après");
                makeDatabase(copy, "Avant");
                TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"),
                                                      storedDatabase ? stored : QString());
                const QByteArray databaseBytes = bytes(database);
                const QByteArray copyBytes = bytes(copy);
                prompter.clear();
                if (answer != Closed)
                    prompter.answerButton(answer);
                startProgram();

                ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
                const ScriptedPrompter::Shown* box = question();
                ASSERT_TRUE(box);
                // The first button is the box's default: keeping both files.
                EXPECT_EQ(box->buttons, QStringList({QStringLiteral("Garder les deux fichiers"),
                                                     QStringLiteral("Remettre la copie en place"),
                                                     QStringLiteral("Supprimer la copie")}));
                EXPECT_TRUE(box->text.contains(copy + QStringLiteral("\r\n"))) << box->text.toStdString();
                EXPECT_TRUE(box->text.contains(QString::fromUtf8(kind.tells))) << box->text.toStdString();
                EXPECT_TRUE(box->text.contains(QStringLiteral("La base actuelle :\r\n") + database))
                    << box->text.toStdString();
                EXPECT_TRUE(box->text.contains(database + QStringLiteral(".remplacée-"))) << box->text.toStdString();

                EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Après")});
                EXPECT_EQ(mainForm->DatabaseFileName, database);
                mainForm.reset();
                dataKadr.reset();
                EXPECT_EQ(bytes(copy), copyBytes);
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
        QFile::remove(database);
        for (const QString& name : asideFiles(database))
            QFile::remove(folder.filePath(name));
        makeDatabase(database, "Après");
        makeDatabase(copy, "Avant");
        const QByteArray databaseBytes = bytes(database);
        prompter.clear();
        prompter.answerButton(PutBack);
        startProgram();

        EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("Avant")});
        EXPECT_FALSE(QFileInfo::exists(copy));
        const QStringList aside = asideFiles(database);
        ASSERT_EQ(aside.size(), 1);
        const QString asidePath = folder.filePath(aside[0]);
        EXPECT_EQ(bytes(asidePath), databaseBytes);
        const ScriptedPrompter::Shown* box = question();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->text.contains(asidePath)) << box->text.toStdString();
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
    makeDatabase(database + QStringLiteral(".avant-restauration"), "Avant");
    prompter.answerButton(PutBack);
    startProgram();
    const ScriptedPrompter::Shown* box = question();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text.contains(QStringLiteral("La base ") + database +
                                   QStringLiteral(" n'existe plus : la copie peut reprendre sa place.")))
        << box->text.toStdString();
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
    const QString own = folder.filePath(QStringLiteral(".kadrelio-restauration-AbC123"));
    const QString restored = own + QStringLiteral("/ZunyclZBEADZ52.WFZ");
    ASSERT_TRUE(QDir().mkdir(own));
    makeDatabase(copy, "Avant");
    makeDatabase(restored, "Restaurée");
    prompter.answerButton(KeepBoth).answerButton(1);
    startProgram();
    ASSERT_EQ(prompter.shown().size(), 3u) << prompter.texts().join('\n').toStdString();
    const ScriptedPrompter::Shown& box = prompter.shown()[1];
    EXPECT_EQ(box.buttons,
              QStringList({QStringLiteral("Garder le fichier"), QStringLiteral("Mettre la base restaurée en place"),
                           QStringLiteral("Supprimer le fichier")}));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Une restauration qui ne s'est pas terminée a laissé la base "
                                                   "restaurée à côté de la base :\r\n") +
                                    restored + QStringLiteral("\r\n(modifiée le ")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("Elle est complète : version 2.0.6, 1 film.")))
        << box.text.toStdString();
    EXPECT_EQ(prompter.shown()[2].text,
              QStringLiteral("La base restaurée a pris la place de la base :\r\n") + database);
    ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(openedTitles(), QStringList{QString::fromUtf8("Restaurée")});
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
        half.write(QByteArray(8192, '\0'));
    }
    prompter.clear();
    prompter.answerButton(1).answerNo();
    startProgram();
    ASSERT_EQ(prompter.shown().size(), 2u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.shown()[0].buttons,
              QStringList({QStringLiteral("Garder le fichier"), QStringLiteral("Supprimer le fichier")}));
    EXPECT_TRUE(prompter.shown()[0].text.contains(QStringLiteral("Elle ne peut pas être mise en place : ")));
    EXPECT_EQ(prompter.shown()[1].text,
              QStringLiteral("Supprimer définitivement le fichier\r\n") + restored + QStringLiteral(" ?"));
    EXPECT_TRUE(QFileInfo::exists(restored));
    EXPECT_EQ(openedTitles(), QStringList{QString::fromUtf8("Restaurée")});
}

// The start reads a restored file left beside the database without running its database triggers (here one that
// never ends): it is told as one that cannot be put in place.
TEST_F(SafetyCopiesTest, ARestoredDatabaseWithADatabaseTriggerIsNotOfferedInPlace)
{
    makeDatabase(defaultDatabase(), "Actuelle");
    const QString restored = folder.filePath(QStringLiteral("ZunyclZBEADZ52.WFZ"));
    makeDatabase(restored, "Restaurée");
    testsupport::addEndlessConnectTrigger(restored);
    prompter.answerButton(0);
    startProgram();
    ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.shown()[0].buttons,
              QStringList({QStringLiteral("Garder le fichier"), QStringLiteral("Supprimer le fichier")}));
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
        EXPECT_TRUE(box.text.contains(QStringLiteral(", %1 octets)").arg(QLocale(QLocale::French).toString(1234))))
            << box.text.toStdString();
    }
    EXPECT_TRUE(prompter.shown()[5].text.contains(dated + QStringLiteral("\r\n"))) << prompter.texts()[5].toStdString();
    EXPECT_TRUE(QFileInfo::exists(import));
    EXPECT_FALSE(QFileInfo::exists(backup));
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
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(linked).constData()), 0);
    // Nor is a link named as a restore's folder of ours.
    const QString elsewhereFolder = elsewhere.filePath(QStringLiteral("dossier"));
    ASSERT_TRUE(QDir().mkdir(elsewhereFolder));
    makeDatabase(elsewhereFolder + QStringLiteral("/ZunyclZBEADZ52.WFZ"), "Ailleurs");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(elsewhereFolder).constData(),
                  QFile::encodeName(folder.filePath(QStringLiteral(".kadrelio-restauration-AbC123"))).constData()),
        0);
    EXPECT_TRUE(safetyCopiesOf(database).empty());
    startProgram();
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    mainForm.reset();
    dataKadr.reset();
    ASSERT_TRUE(QFile::remove(linked));

    // A database that is open (here by a connection of the test's own) may be in the middle of the run that keeps
    // the copy.
    const QString copy = database + QStringLiteral(".avant-restauration");
    makeDatabase(copy, "Avant");
    {
        fb::Attachment other({database, QStringLiteral("SYSDBA"), QString(), QString()});
        other.connect();
        prompter.answerButton(PutBack);
        offerSafetyCopies(database);
        EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(asideFiles(database).isEmpty());
    prompter.clear();
}

} // namespace
