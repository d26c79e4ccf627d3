// Phonarel's window over a real database: its connection, its run at the first activation, labels, log and boxes.
#include "phonetic-tool/Form1.h"
#include "common/phonetic/Phonetic.h"
#include "phonetic-tool/PhoneticBatch.h"
#include "tests/phonetic-tool/PhonarelFixture.h"

#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Kind = platform::ScriptedPrompter::Shown::Kind;
using testsupport::StaleKey;

// Runs each test against a fixture database through a Phonarel window, with a scripted prompter
// and password store from PhonarelFixture.
class Form1Test : public testsupport::PhonarelFixture {
protected:
    // The program's folder holds the default database; the working folder holds another, which must stay untouched.
    QTemporaryDir programFolder;
    QTemporaryDir workingFolder;
    QString previousWorkingFolder;

    // The working folder gets a copy of the fixture database under the default file name, then
    // becomes the current folder. A lookup relative to the current folder would find that copy, so
    // tests can show the program folder's copy is the one updated.
    void SetUp() override
    {
        PhonarelFixture::SetUp();
        kad::setProgramFolder(programFolder.path());
        previousWorkingFolder = QDir::currentPath();
        ASSERT_TRUE(QFile::copy(database.path(), workingFolder.filePath(QStringLiteral("KADREX21.FDB"))));
        QDir::setCurrent(workingFolder.path());
    }
    // Restores the current folder and the program folder, in reverse order of SetUp, before the
    // fixture's own teardown.
    void TearDown() override
    {
        QDir::setCurrent(previousWorkingFolder);
        kad::setProgramFolder(QString());
        PhonarelFixture::TearDown();
    }
    // Without this copy the program folder has no database, which is how the later tests make the
    // default one fail to open.
    void placeDefaultDatabase()
    {
        ASSERT_TRUE(QFile::copy(database.path(), programFolder.filePath(QStringLiteral("KADREX21.FDB"))));
    }
    QString defaultDatabase() const { return programFolder.filePath(QStringLiteral("KADREX21.FDB")); }

    // Sent synchronously; the first activation is what starts the batch.
    static void activate(TForm1& form)
    {
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(&form, &activation);
    }
    // Lets the window's event loop run until its batch has ended (the guard only keeps a broken run from hanging).
    static void waitForBatch(TForm1& form)
    {
        // No batch is running: nothing to wait for.
        if (!form.running())
            return;
        QEventLoop loop;
        QObject::connect(&form, &TForm1::batchFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        loop.exec();
        // If the five-minute guard ended the loop, the batch is still running and this fails.
        ASSERT_FALSE(form.running());
    }
    // Splitting an empty text would give one empty line, so an empty log counts as no lines.
    QStringList logLines(TForm1& form) const
    {
        const QString text = form.JvEditor1->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }
    // Counts error boxes only, leaving out file dialogs and other prompts.
    int errorBoxes() const
    {
        return int(std::count_if(prompter.shown().begin(), prompter.shown().end(),
                                 [](const auto& box) { return box.kind == Kind::Error; }));
    }
};

TEST_F(Form1Test, ShowsItsDesignTextsBeforeTheRun)
{
    placeDefaultDatabase();
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(form.JvLabel1->text(), QStringLiteral("Ligne :"));
    EXPECT_EQ(form.JvLabel2->text(), QStringLiteral("Code :"));
    EXPECT_TRUE(form.JvLabel3->text().isEmpty());
    EXPECT_TRUE(form.JvEditor1->toPlainText().isEmpty());
    // The connection is made in the constructor, before the window is shown.
    EXPECT_TRUE(form.JvUIBDataBase1.isConnected());
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(Form1Test, UpdatesTheDatabaseBesideTheProgramAtItsFirstActivation)
{
    sql(QStringLiteral("insert into FILM (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'La Grande Vadrouille', 'OLD')"));
    sql(QStringLiteral("insert into FILM (NUMFILM, TITRE, THE_SOUNDEX) values (2, 'Jour de fête', 'OLD')"));
    sql(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'Don''t Look Now', 'OLD')"));
    sql(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (2, 'The Big Day', 'OLD')"));
    placeDefaultDatabase();
    const QString inWorkingFolder = workingFolder.filePath(QStringLiteral("KADREX21.FDB"));
    // The working folder's copy was made before the inserts above, so it gets its own film 1,
    // which must keep the fixture's stale key.
    sqlOn(inWorkingFolder, QStringLiteral("insert into FILM (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'Autre', 'OLD')"));

    TForm1 form;
    form.show();
    activate(form);
    // Activation only starts the batch; it is still running when activation returns.
    EXPECT_TRUE(form.running());
    waitForBatch(form);

    EXPECT_EQ(form.JvLabel3->text(), QStringLiteral("Mise a Jour terminée !!!"));
    const QStringList otherKeys = {
        QStringLiteral("Code : ") + phonetic::TitlePhoneticKey(QStringLiteral("Don't Look Now")),
        QStringLiteral("Code : ") + phonetic::TitlePhoneticKey(QStringLiteral("The Big Day"))};
    // The label shows the key of the other title handled last; the order is not fixed, so either
    // title's key is accepted.
    EXPECT_TRUE(otherKeys.contains(form.JvLabel1->text())) << form.JvLabel1->text().toStdString();
    EXPECT_EQ(form.JvLabel2->text(), QStringLiteral("Ligne : 2 / 2"));
    EXPECT_TRUE(logLines(form).isEmpty());
    EXPECT_TRUE(prompter.shown().empty());
    // The embedded database asked for no password.
    EXPECT_TRUE(passwords.asked().isEmpty());
    EXPECT_EQ(sqlOn(defaultDatabase(), QStringLiteral("select THE_SOUNDEX from FILM where NUMFILM = 1")).toString(),
              QStringLiteral("LGRNDVDRL"));
    EXPECT_EQ(sqlOn(inWorkingFolder, QStringLiteral("select THE_SOUNDEX from FILM where NUMFILM = 1")).toString(),
              StaleKey);
}

TEST_F(Form1Test, RunsOnlyOncePerStart)
{
    sql(QStringLiteral("insert into FILM (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'La Grande Vadrouille', 'OLD')"));
    placeDefaultDatabase();
    TForm1 form;
    form.show();
    activate(form);
    waitForBatch(form);
    // A value set by hand after the run: a second run would overwrite it.
    sqlOn(defaultDatabase(), QStringLiteral("update FILM set THE_SOUNDEX = 'SET BY HAND'"));

    activate(form);
    EXPECT_FALSE(form.running());
    // Lets any queued work run, so a run started late would have changed the value.
    QCoreApplication::processEvents();
    EXPECT_EQ(sqlOn(defaultDatabase(), QStringLiteral("select THE_SOUNDEX from FILM")).toString(),
              QStringLiteral("SET BY HAND"));
}

TEST_F(Form1Test, IgnoresClosingWhileTheBatchRuns)
{
    placeDefaultDatabase();
    TForm1 form;
    form.show();
    activate(form);
    ASSERT_TRUE(form.running());
    // While the batch runs, close() is refused and the window stays shown; after it ends, closing
    // works.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    waitForBatch(form);
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
}

// A work table too narrow for long keys: their rows fail, each logged, one box for each failing step.
TEST_F(Form1Test, LogsEveryFailureAndShowsOneBoxPerStep)
{
    sql(QStringLiteral("insert into FILM (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'La Grande Vadrouille', 'OLD')"));
    sql(QStringLiteral("insert into FILM (NUMFILM, TITRE, THE_SOUNDEX) values (2, 'Le Cercle rouge', 'OLD')"));
    sql(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (2, 'Le Cercle rouge', 'OLD')"));
    // Created in the fixture database before it is copied to the program folder.
    sql(QStringLiteral("create table TEMP1 (NUMFILM integer, THE_SOUNDEX varchar(4), TITRE varchar(100))"));
    placeDefaultDatabase();

    TForm1 form;
    form.show();
    activate(form);
    waitForBatch(form);

    const QString cercle = phonetic::TitlePhoneticKey(QStringLiteral("Le Cercle rouge"));
    // One line per failing row: title, key and last word for films, and for other titles the film
    // number instead of the title.
    EXPECT_EQ(logLines(form), (QStringList{
                                  QStringLiteral("Erreur :La Grande Vadrouille - LGRNDVDRL - Vadrouille ."),
                                  QStringLiteral("Erreur :Le Cercle rouge - ") + cercle + QStringLiteral(" - rouge ."),
                                  QStringLiteral("Erreur :2 - ") + cercle + QStringLiteral(" - rouge ."),
                              }));
    ASSERT_EQ(errorBoxes(), 2);
    EXPECT_EQ(prompter.shown()[0].title, QStringLiteral("Phonarel"));
    // The box text carries the database's truncation error.
    EXPECT_TRUE(prompter.shown()[0].text.contains(QStringLiteral("truncation")));
    // The step label stays at the last step, without the end's text.
    EXPECT_EQ(form.JvLabel3->text(), QStringLiteral("Effacement Table TEMP1"));
    EXPECT_EQ(form.JvLabel2->text(), QStringLiteral("Ligne : 1 / 1"));
}

// A signal's end, wherever the batch is: nothing of a step half done is kept (the films take their keys in one
// statement, so all or none of them), the work table goes, and the database is detached.
TEST_F(Form1Test, TheEndOnASignalStopsTheBatchAndLeavesNoWorkTable)
{
    for (int number = 1; number <= 20; ++number)
        sql(QStringLiteral("insert into FILM (NUMFILM, TITRE, THE_SOUNDEX) values (?, ?, 'OLD')"),
            {number, QStringLiteral("La Grande Vadrouille %1").arg(number)});
    placeDefaultDatabase();
    // The end arrives once before any activation and once after the batch was started.
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started);
        // Each pass resets every film key, so the count below measures only this pass.
        sqlOn(defaultDatabase(), QStringLiteral("update FILM set THE_SOUNDEX = 'OLD'"));
        TForm1 form;
        form.show();
        if (started)
            activate(form);
        form.EndOnSignal();
        EXPECT_FALSE(form.JvUIBDataBase1.isConnected());
        // No batch after the end.
        activate(form);
        EXPECT_EQ(form.running(), started);
        const int stale =
            sqlOn(defaultDatabase(), QStringLiteral("select count(*) from FILM where THE_SOUNDEX = 'OLD'")).toInt();
        // The films' keys come from one statement, so either all 20 changed or none did.
        EXPECT_TRUE(stale == 0 || stale == 20) << stale;
        if (!started) {
            // Ended before any activation: no key changed.
            EXPECT_EQ(stale, 20);
        }
        // The work table is not left in the database after either end.
        EXPECT_EQ(sqlOn(defaultDatabase(),
                        QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'TEMP1'"))
                      .toInt(),
                  0);
    }
}

// No database was placed in the program folder, so opening it fails during construction and a file
// dialog asks; the scripted answer is the fixture database.
TEST_F(Form1Test, AsksForADatabaseWhenTheDefaultOneCannotBeOpened)
{
    sql(QStringLiteral("insert into FILM (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'La Grande Vadrouille', 'OLD')"));
    prompter.answerFile(database.path());
    TForm1 form;
    ASSERT_EQ(prompter.shown().size(), 1u);
    const auto& dialog = prompter.shown()[0];
    EXPECT_EQ(dialog.kind, Kind::OpenFile);
    EXPECT_EQ(dialog.file.title, QStringLiteral("Choisissez la base à mettre à jour"));
    EXPECT_EQ(dialog.file.filter, QStringLiteral("Base Kadrelio (*.fdb)"));
    ASSERT_TRUE(form.JvUIBDataBase1.isConnected());

    form.show();
    activate(form);
    waitForBatch(form);
    // The batch ran on the chosen database and gave film 1 its new key.
    EXPECT_EQ(filmKey(1), QStringLiteral("LGRNDVDRL"));
}

TEST_F(Form1Test, WithoutADatabaseChosenItStaysWithoutAConnection)
{
    struct Case {
        const char* name;
        std::optional<QString> answer;
        int errorBoxes; // the chosen file's failure
    };
    // A cancelled dialog shows no error; a path that is no database adds one error box while the
    // window is built.
    const Case cases[] = {
        {"cancelled", std::nullopt, 0},
        {"not a database", QStringLiteral("/nonexistent/BASE.FDB"), 1},
    };
    for (const Case& c : cases) {
        prompter.clear();
        prompter.answerFile(c.answer);
        TForm1 form;
        EXPECT_FALSE(form.JvUIBDataBase1.isConnected()) << c.name;
        EXPECT_EQ(errorBoxes(), c.errorBoxes) << c.name;
        form.show();
        activate(form);
        waitForBatch(form);
        // With no connection the run only logs one line, shows no further box, and never reaches
        // its end text.
        EXPECT_EQ(logLines(form), QStringList{QStringLiteral("Erreur : pas de connexion à la base")}) << c.name;
        EXPECT_EQ(errorBoxes(), c.errorBoxes) << c.name;
        EXPECT_NE(form.JvLabel3->text(), QStringLiteral("Mise a Jour terminée !!!")) << c.name;
    }
}

// The administrator's password as the main program has it: none for the embedded engine, the keyring's (or one
// question) for a server.
TEST_F(Form1Test, TakesTheAdministratorPasswordWhereTheMainProgramDoes)
{
    struct Case {
        const char* name;
        QString database;
        QStringList asked;
        QString password;
    };
    placeDefaultDatabase();
    // An empty database name takes the default embedded one and asks no keyring. A host-prefixed
    // name asks the keyring for SYSDBA at that host and uses what it returns.
    const Case cases[] = {
        {"embedded", QString(), {}, QString()},
        {"server",
         QStringLiteral("127.0.0.1:/nonexistent/KADREX21.FDB"),
         {QStringLiteral("SYSDBA@127.0.0.1")},
         QStringLiteral("from the keyring")},
    };
    for (const Case& c : cases) {
        // Holds the server's password in advance and records which entries were asked for; the
        // guard installs it only for this pass.
        platform::FakeCredentials asked;
        asked.set(QStringLiteral("SYSDBA@127.0.0.1"), QStringLiteral("from the keyring"));
        platform::ScopedCredentials guard(asked);
        prompter.clear();
        // Cancels the file dialog that follows the server's failed connection, so no other
        // database is opened.
        prompter.answerFile(std::nullopt);
        TForm1 form(c.database);
        EXPECT_EQ(asked.asked(), c.asked) << c.name;
        EXPECT_EQ(form.JvUIBDataBase1.params().password, c.password) << c.name;
        EXPECT_EQ(form.JvUIBDataBase1.params().user, QStringLiteral("SYSDBA")) << c.name;
    }
}

} // namespace
