// Phonarel's batch over a real database, without its window.
#include "phonetic-tool/PhoneticBatch.h"
#include "common/phonetic/Phonetic.h"
#include "tests/phonetic-tool/PhonarelFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using testsupport::StaleKey;

// One emission of the batch's failed signal: the engine's text, the log line, and whether the
// batch asked for a box.
struct Failure {
    QString message;
    QString logLine;
    bool shown;
};

// Collects what a run emits. run clears both lists first, so after a second run they hold only
// that run's steps and failures.
class PhoneticBatchTest : public testsupport::PhonarelFixture {
protected:
    QStringList stepsShown;
    std::vector<Failure> failures;

    // One run on its own connection, as the program makes it.
    bool runBatch()
    {
        // The connection is opened before the batch is built. WithoutAConnectionNothingRuns shows
        // that a batch on an unconnected attachment runs nothing.
        fb::Attachment db(admin(database.path()));
        db.connect();
        phonarel::PhoneticBatch batch(db);
        return run(batch);
    }
    bool run(phonarel::PhoneticBatch& batch)
    {
        stepsShown.clear();
        failures.clear();
        // Connected anew for each run. Qt drops these connections when the batch object is
        // destroyed at the end of its scope.
        QObject::connect(&batch, &phonarel::PhoneticBatch::stepChanged,
                         [this](const QString& step) { stepsShown << step; });
        QObject::connect(&batch, &phonarel::PhoneticBatch::failed,
                         [this](const QString& message, const QString& line, bool shown) {
                             failures.push_back({message, line, shown});
                         });
        // The result is false whenever a run had a failure or was stopped, as the tests below
        // expect.
        return batch.run();
    }
    QStringList logLines() const
    {
        QStringList lines;
        for (const Failure& f : failures)
            lines << f.logLine;
        return lines;
    }
    // The log with the engine's texts, for a failure's explanation.
    std::string report() const
    {
        QStringList lines;
        for (const Failure& f : failures)
            lines << f.logLine + QStringLiteral(": ") + f.message;
        return lines.join(u'\n').toStdString();
    }
    int messagesShown() const
    {
        return int(std::count_if(failures.begin(), failures.end(), [](const Failure& f) { return f.shown; }));
    }
};

// The order in which a complete run announces its steps: the film keys go through TEMP1, the table
// is emptied, the other titles go through it, the table is dropped, then the run is done.
const QStringList AllSteps = {
    phonarel::steps::InsertFilm,
    phonarel::steps::UpdateFilm,
    phonarel::steps::DeleteTemp1,
    phonarel::steps::InsertOtherTitle,
    phonarel::steps::UpdateOtherTitle,
    phonarel::steps::DropTemp1,
    phonarel::steps::Done,
};

TEST(PhonarelLastWord, IsTheLastWordAsTheKeySplitsTitles)
{
    struct Case {
        const char* title;
        const char* word;
    };
    // The cases show that the word is split at an apostrophe, a slash or a hyphen, that trailing
    // dots, blanks and hyphens are skipped, and that an empty title gives an empty word.
    const Case cases[] = {
        {"La Grande Vadrouille", "Vadrouille"}, {"L'Été meurtrier", "meurtrier"}, {"Star Wars IV/V", "V"},
        {"Monsieur Hulot.", "Hulot"},           {"Le Jour - ", "Jour"},           {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(phonarel::lastWord(QString::fromUtf8(c.title)), QString::fromUtf8(c.word)) << c.title;
}

TEST_F(PhoneticBatchTest, StoresTheKeysTheMainProgramWritesAndDropsItsWorkTable)
{
    struct Case {
        const char* title;
        const char* key; // worked by hand; empty when only TitlePhoneticKey says
    };
    const Case films[] = {
        {"La Grande Vadrouille", "LGRNDVDRL"},
        {"L'Été meurtrier", "LETMRTR"},
        {"Le Cercle rouge", ""},
        {"Œuvre 1984", ""},
        {"Jour de fête", ""},
    };
    int number = 1;
    for (const Case& c : films)
        addFilm(number++, QString::fromUtf8(c.title));
    // Inserted out of title order on purpose: otherKeys sorts by title, so "Die große Sause" is
    // read back before "Don't Look Now".
    addOtherTitle(1, QStringLiteral("Don't Look Now... We're Being Shot At!"));
    addOtherTitle(1, QStringLiteral("Die große Sause"));
    addOtherTitle(2, QStringLiteral("One Deadly Summer"));
    ASSERT_FALSE(hasWorkTable());

    EXPECT_TRUE(runBatch());

    number = 1;
    for (const Case& c : films) {
        const QString title = QString::fromUtf8(c.title);
        const QString key = filmKey(number++);
        EXPECT_EQ(key, phonetic::TitlePhoneticKey(title)) << c.title;
        if (*c.key) {
            EXPECT_EQ(key, QString::fromLatin1(c.key)) << c.title;
        }
    }
    EXPECT_EQ(otherKeys(1),
              (QStringList{phonetic::TitlePhoneticKey(QStringLiteral("Die große Sause")),
                           phonetic::TitlePhoneticKey(QStringLiteral("Don't Look Now... We're Being Shot At!"))}));
    EXPECT_EQ(otherKeys(2), QStringList{phonetic::TitlePhoneticKey(QStringLiteral("One Deadly Summer"))});
    EXPECT_TRUE(failures.empty()) << report();
    // A clean run announces every step exactly once, in order.
    EXPECT_EQ(stepsShown, AllSteps);
    EXPECT_FALSE(hasWorkTable());
}

TEST_F(PhoneticBatchTest, RunsAgainOnTheSameDatabase)
{
    addFilm(1, QStringLiteral("La Grande Vadrouille"));
    addOtherTitle(1, QStringLiteral("Don't Look Now"));
    ASSERT_TRUE(runBatch());
    // The keys are reset between runs, so the second run has to write every key again on a
    // database it has already worked on.
    sql(QStringLiteral("update FILM set THE_SOUNDEX = 'OLD'"));
    sql(QStringLiteral("update AUTRE_TITRE set THE_SOUNDEX = 'OLD'"));

    EXPECT_TRUE(runBatch()) << report();
    EXPECT_EQ(filmKey(1), QStringLiteral("LGRNDVDRL"));
    EXPECT_EQ(otherKeys(1), QStringList{phonetic::TitlePhoneticKey(QStringLiteral("Don't Look Now"))});
    EXPECT_FALSE(hasWorkTable());
}

TEST_F(PhoneticBatchTest, AWorkTableLeftBehindIsEmptiedThenDropped)
{
    addFilm(1, QStringLiteral("La Grande Vadrouille"));
    addFilm(2, QStringLiteral("Jour de fête"));
    sql(QStringLiteral("create table TEMP1 (NUMFILM integer, THE_SOUNDEX varchar(255), TITRE varchar(100))"));
    // A stale row for film 1 in a leftover TEMP1. Film 1 must still end with its real key, not
    // 'STALE'.
    sql(QStringLiteral("insert into TEMP1 values (1, 'STALE', '')"));

    EXPECT_TRUE(runBatch()) << report();
    EXPECT_EQ(filmKey(1), QStringLiteral("LGRNDVDRL"));
    EXPECT_EQ(filmKey(2), phonetic::TitlePhoneticKey(QStringLiteral("Jour de fête")));
    EXPECT_FALSE(hasWorkTable());
}

// A work table too narrow for some keys, as an older one may be: those rows cannot be written to it.
TEST_F(PhoneticBatchTest, ATitleWhoseKeyCouldNotBeWrittenKeepsItsOldKey)
{
    const QString shortTitle = QStringLiteral("Zazie");
    const QString shortKey = phonetic::TitlePhoneticKey(shortTitle);
    // Only Zazie's key fits in varchar(4), so only rows with that key reach the work table. The
    // other titles' keys are longer.
    ASSERT_LE(shortKey.size(), 4);
    addFilm(1, QStringLiteral("La Grande Vadrouille"));
    addFilm(2, shortTitle);
    addFilm(3, QStringLiteral("Le Cercle rouge"));
    addOtherTitle(2, QStringLiteral("Zazie dans le métro"));
    addOtherTitle(3, shortTitle);
    sql(QStringLiteral("create table TEMP1 (NUMFILM integer, THE_SOUNDEX varchar(4), TITRE varchar(100))"));

    // The run reports false because some rows could not be written, yet the rows that were written
    // are still applied.
    EXPECT_FALSE(runBatch());

    EXPECT_EQ(filmKey(1), StaleKey);
    EXPECT_EQ(filmKey(2), shortKey);
    // Films 1 and 3 keep OLD while film 2 gets its key: a row that fails leaves its title
    // unchanged and does not stop the others.
    EXPECT_EQ(filmKey(3), StaleKey);
    EXPECT_EQ(otherKeys(2), QStringList{StaleKey});
    EXPECT_EQ(otherKeys(3), QStringList{shortKey});
    const QString cercle = phonetic::TitlePhoneticKey(QStringLiteral("Le Cercle rouge"));
    const QString metro = phonetic::TitlePhoneticKey(QStringLiteral("Zazie dans le métro"));
    // A failed film row is logged with its title, its new key and its last word. A failed other
    // title is logged with its film number instead of the title.
    EXPECT_EQ(logLines(), (QStringList{
                              QStringLiteral("Erreur :La Grande Vadrouille - LGRNDVDRL - Vadrouille ."),
                              QStringLiteral("Erreur :Le Cercle rouge - ") + cercle + QStringLiteral(" - rouge ."),
                              QStringLiteral("Erreur :2 - ") + metro + QStringLiteral(" - métro ."),
                          }));
    // One box per step, with the engine's own text.
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_TRUE(failures[0].shown);
    // The second failure comes from the same film step as the first, so it is logged without a
    // second box.
    EXPECT_FALSE(failures[1].shown);
    EXPECT_TRUE(failures[2].shown);
    EXPECT_TRUE(failures[0].message.contains(QStringLiteral("truncation"))) << failures[0].message.toStdString();
    EXPECT_FALSE(stepsShown.contains(phonarel::steps::Done));
    // The drop step still runs after rows have failed, but Done is never announced.
    EXPECT_EQ(stepsShown.back(), phonarel::steps::DropTemp1);
    EXPECT_FALSE(hasWorkTable());
}

// A database whose other titles lost their primary key can hold one title twice.
TEST_F(PhoneticBatchTest, IdenticalOtherTitlesDoNotStopTheOthers)
{
    addFilm(1, QStringLiteral("La Grande Vadrouille"));
    addFilm(2, QStringLiteral("Jour de fête"));
    // Without the primary key the same film and title can be stored twice, and both rows must
    // receive the key.
    sql(QStringLiteral("alter table AUTRE_TITRE drop constraint PK_AUTRE_TITRE"));
    addOtherTitle(1, QStringLiteral("Don't Look Now"));
    addOtherTitle(1, QStringLiteral("Don't Look Now"));
    addOtherTitle(2, QStringLiteral("The Big Day"));

    EXPECT_TRUE(runBatch()) << report();
    const QString look = phonetic::TitlePhoneticKey(QStringLiteral("Don't Look Now"));
    EXPECT_EQ(otherKeys(1), (QStringList{look, look}));
    EXPECT_EQ(otherKeys(2), QStringList{phonetic::TitlePhoneticKey(QStringLiteral("The Big Day"))});
}

TEST_F(PhoneticBatchTest, ATableThatCannotBeReadIsReportedAndTheRestGoesOn)
{
    addFilm(1, QStringLiteral("La Grande Vadrouille"));
    // With AUTRE_TITRE gone, both the reading step and the update step of the other titles fail.
    // The films, which come first, are already written.
    sql(QStringLiteral("drop trigger TR_FILM_BD"));
    sql(QStringLiteral("drop table AUTRE_TITRE"));

    EXPECT_FALSE(runBatch());
    EXPECT_EQ(filmKey(1), QStringLiteral("LGRNDVDRL"));
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("Erreur : SELECT AUTRE_TITRE"),
                                       QStringLiteral("Erreur : UPDATE AUTRE_TITRE")}));
    EXPECT_FALSE(hasWorkTable());
}

TEST_F(PhoneticBatchTest, WithoutAConnectionNothingRuns)
{
    // Never connected: the run fails before announcing any step, with one log line and no box.
    fb::Attachment db(admin(database.path()));
    phonarel::PhoneticBatch batch(db);
    EXPECT_FALSE(run(batch));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Erreur : pas de connexion à la base")});
    EXPECT_EQ(messagesShown(), 0);
    EXPECT_TRUE(stepsShown.isEmpty());
}

TEST_F(PhoneticBatchTest, AStoppedRunChangesNoKeyAndTheNextOneWorks)
{
    addFilm(1, QStringLiteral("La Grande Vadrouille"));
    {
        fb::Attachment db(admin(database.path()));
        db.connect();
        phonarel::PhoneticBatch batch(db);
        // A stop asked before the run begins means no step runs, and a later batch on a new
        // connection works normally.
        batch.requestStop();
        EXPECT_FALSE(run(batch));
    }
    EXPECT_EQ(filmKey(1), StaleKey);
    EXPECT_TRUE(runBatch()) << report();
    EXPECT_EQ(filmKey(1), QStringLiteral("LGRNDVDRL"));
}

// A stop asked while a step runs (from the batch's own thread, as a signal's end asks it) keeps nothing of that
// step; the steps committed before it keep their keys, and the work table goes as at the end of a run.
TEST_F(PhoneticBatchTest, AStopKeepsNothingOfTheStepUnderWayAndDropsTheWorkTable)
{
    struct Case {
        const QString& step;
        // True only for steps announced after UpdateFilm, when the film keys have already been
        // committed.
        bool filmKeysKept;
    };
    const Case cases[] = {
        {phonarel::steps::InsertFilm, false},      {phonarel::steps::UpdateFilm, false},
        {phonarel::steps::DeleteTemp1, true},      {phonarel::steps::InsertOtherTitle, true},
        {phonarel::steps::UpdateOtherTitle, true},
    };
    addFilm(1, QStringLiteral("La Grande Vadrouille"));
    addFilm(2, QStringLiteral("Le Corniaud"));
    addOtherTitle(1, QStringLiteral("Don't Look Now"));
    const QString film = phonetic::TitlePhoneticKey(QStringLiteral("La Grande Vadrouille"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.toStdString());
        // Reset at every round, because an earlier round may already have written film 1's key.
        sql(QStringLiteral("update FILM set THE_SOUNDEX = ?"), {StaleKey});
        sql(QStringLiteral("update AUTRE_TITRE set THE_SOUNDEX = ?"), {StaleKey});
        {
            fb::Attachment db(admin(database.path()));
            db.connect();
            phonarel::PhoneticBatch batch(db);
            // The stop is asked from the stepChanged handler, on the batch's thread, as the named
            // step begins. The step itself must then leave nothing behind.
            QObject::connect(&batch, &phonarel::PhoneticBatch::stepChanged, [&](const QString& step) {
                if (step == c.step)
                    batch.requestStop();
            });
            EXPECT_FALSE(run(batch));
        }
        EXPECT_EQ(filmKey(1), c.filmKeysKept ? film : StaleKey);
        // The other titles always stay stale, since their update is the last step a stop can hit
        // here.
        EXPECT_EQ(otherKeys(1), QStringList{StaleKey});
        EXPECT_FALSE(hasWorkTable());
        // A stop is not a failure: nothing is logged and no box is shown.
        EXPECT_TRUE(failures.empty()) << report();
        EXPECT_FALSE(stepsShown.contains(phonarel::steps::Done));
    }
}

// A stop asked while the step's statement runs (here an update that a trigger keeps from ever ending, as a long one
// over a big collection) cancels it: nothing of the step is kept, the work table goes, and no failure is told.
TEST_F(PhoneticBatchTest, AStopDuringTheStatementOfAStepCancelsItAndKeepsNothing)
{
    addFilm(1, QStringLiteral("La Grande Vadrouille"));
    // Any update of FILM loops forever, so the UpdateFilm statement ends only when it is
    // cancelled.
    sql(QStringLiteral("CREATE TRIGGER KAD_ENDLESS_UPDATE FOR FILM BEFORE UPDATE AS DECLARE VARIABLE I INTEGER = 0; "
                       "BEGIN WHILE (1 = 1) DO I = 1 - I; END"));
    fb::Attachment db(admin(database.path()));
    db.connect();
    phonarel::PhoneticBatch batch(db);
    // Shared between the worker thread running the batch and this thread, which asks for the stop.
    std::atomic<bool> updating{false};
    std::atomic<bool> done{false};
    QObject::connect(&batch, &phonarel::PhoneticBatch::stepChanged, [&](const QString& step) {
        if (step == phonarel::steps::UpdateFilm)
            updating = true;
    });
    bool clean = true;
    // The run happens on a worker thread so that this thread can keep asking for a stop. The
    // stepChanged handler runs on the worker.
    std::thread worker([&] {
        clean = run(batch);
        done = true;
    });
    while (!updating)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked again until the batch ends, as the window does: a stop just before the statement starts has nothing
    // to cancel yet.
    while (!done) {
        batch.requestStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    EXPECT_FALSE(clean);
    // The cancelled update keeps nothing, so film 1 still holds OLD.
    EXPECT_EQ(filmKey(1), StaleKey);
    EXPECT_FALSE(hasWorkTable());
    EXPECT_TRUE(failures.empty()) << report();
    EXPECT_FALSE(stepsShown.contains(phonarel::steps::Done));
}

} // namespace
