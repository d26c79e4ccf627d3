// Every file the program writes at a name the user chose: a symbolic link planted at that name, to a file or to
// nothing, is refused with a message and nothing is written through it, even when planted while a print runs;
// backups, exchange files, sheets and settings are private; the engine's temporary files are out of reach of links
// planted at their names, before and while it writes.
#include "app/admin/AdminCommands.h"
#include "app/admin/Exchange.h"
#include "app/admin/Output.h"
#include "app/admin/PrintPreview.h"
#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/MainForm.h"
#include "app/core/SettingsFile.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/NotesEditor.h"
#include "platform/SafeFile.h"
#include "tests/records/RecordWindowsFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::settle;

// Picture data stored as MULTIMEDIA row 50 in the seed; the cassette writer must write it out as
// affiche.gif.
const QByteArray Gif = QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024401003b");

// Uses lstat, so a link's own mode is read and not its target's; keeps the permission and special
// bits, and gives 07777, which matches no expected mode, when the path is missing.
mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Opening follows links, so a link to nothing, like a missing file, reads as "<absent>".
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// Fixture for the writers: it keeps the admin, exchange and output command objects registered in
// started, and runs every test under umask 022, putting the previous mask back on destruction.
class WriteTargetsTest : public testsupport::RecordWindowsFixture {
protected:
    TAdminCommands* admin = nullptr;
    TExchange* exchange = nullptr;
    TOutputCommands* output = nullptr;
    // Set as the fixture is constructed; for example, a PDF written over a 0666 file is expected
    // to end at 0666 & ~022 = 0644.
    mode_t savedUmask = ::umask(022);

    ~WriteTargetsTest() override { ::umask(savedUmask); }

    void seed() override
    {
        sql("insert into FILM (NUMFILM, TITRE, NUM_AFF) values (1, 'Le Jour se lève', 50)");
        sql("insert into GENS (NUMGENS, ALIAS) values (1, 'Jean Gabin')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 1, 1, 'François')");
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (50, 'affiche.gif', ?)", {Gif});
        sql("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (50, 1, 'Image')");
    }
    void started() override
    {
        TFilmForm::registerOpeners(*mainForm);
        TGensForm::registerOpeners(*mainForm);
        admin = registerAdminCommands(*mainForm);
        exchange = registerExchange(*mainForm, *admin);
        output = registerOutputCommands(*mainForm);
        registerPrintPreviews(*mainForm);
    }

    // Creates a folder under the fixture folder (mkpath also succeeds when it already exists) and
    // returns its path.
    QString subfolder(const QString& name)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // Answers the folder prompt with `dir` and runs the empty-base command; the tests then expect
    // ExtractKADREX21.FDB in that folder.
    void extractionIn(const QString& dir)
    {
        prompter.answerFile(dir);
        exchange->CrationBaseVide1Click();
        settle();
    }
};

// One writer: what it is asked to write in `dir`, the name it writes there first.
struct Writer {
    const char* what;
    const char* name;    // where the link is planted
    const char* written; // what a run with no link leaves
    std::function<void(const QString& dir)> run;
};

class LinkedTargetsTest : public WriteTargetsTest {
protected:
    // Numbers the folders, plain1, case2, case3 and so on, so each run starts in an empty folder.
    int folders = 0;

    // Each writer writes when no link is in the way, and refuses a link to a file or to nothing at its name.
    void refusesLinks(const std::vector<Writer>& writers)
    {
        // Per writer: one run with no link must leave a non-empty file, then one run against a
        // link to an existing file and one against a link to nothing.
        for (const Writer& w : writers) {
            {
                SCOPED_TRACE(w.what);
                const QString dir = subfolder(QStringLiteral("plain%1").arg(++folders));
                prompter.clear();
                w.run(dir);
                EXPECT_GT(QFileInfo(dir + "/" + w.written).size(), 0) << prompter.texts().join('\n').toStdString();
            }
            for (const bool dangling : {false, true}) {
                SCOPED_TRACE(std::string(w.what) + (dangling ? ", link to nothing" : ", link to a file"));
                const QString dir = subfolder(QStringLiteral("case%1").arg(++folders));
                // The target is either a file holding "précieux" or a name that does not exist;
                // the link is then planted at the writer's name.
                const QString target = dir + (dangling ? "/cree.txt" : "/important.txt");
                if (!dangling) {
                    QFile f(target);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write("précieux");
                }
                const QString link = dir + "/" + w.name;
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
                prompter.clear();
                w.run(dir);
                // The refusal naming the link must be among the prompts, the target unchanged or
                // still absent, and the link still a link.
                EXPECT_TRUE(prompter.texts().contains(platform::linkRefusal(link)))
                    << prompter.texts().join('\n').toStdString();
                EXPECT_EQ(contentOf(target), dangling ? QByteArray("<absent>") : QByteArray("précieux"));
                EXPECT_EQ(platform::pathKind(link), platform::PathKind::Link);
                // When the writer writes under another name first, no file may appear under that
                // name either.
                if (QString(w.written) != w.name) {
                    EXPECT_FALSE(QFile::exists(dir + "/" + w.written));
                }
                // The database connection survives the refusal.
                EXPECT_TRUE(dataKadr->Database.isConnected());
            }
        }
    }
};

TEST_F(LinkedTargetsTest, FilesWrittenByTheProgram)
{
    TGensForm* person = TGensForm::OpenGensWindow(1, mainForm.get());
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    refusesLinks({
        {"Transfert Excel", "liste.xls", "liste.xls",
         [&](const QString& dir) {
             activate(person);
             prompter.answerFile(dir + "/liste.xls");
             output->ransfertExcel1Click();
         }},
        {"cassette", "affiche.gif", "affiche.gif",
         [&](const QString& dir) {
             // A label named AffFilm and data carrying the poster type with "50" make the cassette
             // drop write picture 50.
             QLabel poster;
             poster.setObjectName(QStringLiteral("AffFilm"));
             QMimeData data;
             data.setData(PosterMimeType, "50");
             prompter.answerFile(dir + "/affiche.gif");
             output->TheK7DragDrop(&poster, &data);
         }},
        {"notes", "notes.rtf", "notes.rtf",
         [&](const QString& dir) {
             // The notes editor gets a short RTF note, then Save As to the answered name.
             NotesEditor editor(NotesEditor::Window::Person, QStringLiteral("Biographie"));
             editor.loadNote("{\\rtf1 Biographie\\par}");
             prompter.answerFile(dir + "/notes.rtf");
             editor.FileSaveAs();
         }},
        {"impression PDF", "fiche.pdf", "fiche.pdf",
         [&](const QString& dir) {
             activate(film);
             // Opens the print preview of film 1, then prints it to a PDF file through the caption
             // button, with the print question answered yes.
             Imprimer2Click(*mainForm);
             settle();
             auto* preview = qobject_cast<TPrintForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
             ASSERT_NE(preview, nullptr);
             mainForm->Printer.setOutputFormat(QPrinter::PdfFormat);
             mainForm->Printer.setOutputFileName(dir + "/fiche.pdf");
             prompter.answerPrint(true);
             preview->JvCaptionButton1Click();
             settle();
         }},
    });
}

TEST_F(LinkedTargetsTest, FilesWrittenByTheEngine)
{
    refusesLinks({
        {"sauvegarde", "b1.fkb", "b1.fkb",
         [&](const QString& dir) {
             prompter.answerFile(dir + "/b1");
             admin->SaveBaseClick(true);
         }},
        {"fichier d'extraction", "ExtractKADREX21.FKB", "ExtractKADREX21.FKB",
         [&](const QString& dir) {
             extractionIn(dir);
             exchange->SauvegardeBaseExportation1Click();
         }},
    });
}

TEST_F(LinkedTargetsTest, DatabasesCreatedByTheEngine)
{
    refusesLinks({
        {"base vide", "Films.FDB", "Films.FDB",
         [&](const QString& dir) {
             // The folder is answered first, then the base name "Films", which yields Films.FDB.
             prompter.answerFile(dir).answerText(QStringLiteral("Films"));
             admin->CrationBasevide2Click();
         }},
        {"base d'extraction", "ExtractKADREX21.FDB", "ExtractKADREX21.FDB",
         [&](const QString& dir) { extractionIn(dir); }},
    });
}

// Backups, including one written over an earlier backup, and exchange files end at mode 0600, and
// each folder holds only the final file.
TEST_F(WriteTargetsTest, BackupsAndExchangeFilesArePrivate)
{
    const QString saves = subfolder(QStringLiteral("Sauvegardes"));
    prompter.answerFile(saves + "/soir");
    ASSERT_TRUE(admin->SaveBaseClick(true)) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(modeOf(saves + "/soir.fkb"), 0600u);
    // Again over it.
    prompter.answerFile(saves + "/soir.fkb").answerYes();
    ASSERT_TRUE(admin->SaveBaseClick(true)) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(modeOf(saves + "/soir.fkb"), 0600u);

    const QString cards = subfolder(QStringLiteral("Fiches"));
    extractionIn(cards);
    prompter.clear();
    exchange->SauvegardeBaseExportation1Click();
    ASSERT_TRUE(QFile::exists(cards + "/ExtractKADREX21.FKB")) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(modeOf(cards + "/ExtractKADREX21.FKB"), 0600u);
    // Hidden is included so that any dot-named file left behind would show up.
    const auto entries = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    EXPECT_EQ(QDir(saves).entryList(entries), QStringList{"soir.fkb"});
    EXPECT_EQ(QDir(cards).entryList(entries), QStringList{"ExtractKADREX21.FKB"});
}

// Each writer is run over no file and over files of mode 0644, 0666 and 04755; it must replace the
// content and leave mode 0600.
TEST_F(WriteTargetsTest, SheetsAndSettingsArePrivateWhateverStoodThere)
{
    TGensForm* person = TGensForm::OpenGensWindow(1, mainForm.get());
    settle();
    struct Case {
        const char* what;
        const char* name;
        std::function<void(const QString& path)> write;
    };
    const Case writers[] = {
        {"Transfert Excel", "liste.xls",
         [&](const QString& path) {
             activate(person);
             prompter.answerFile(path);
             // The transfer asks before replacing an existing file, so Yes is queued only then.
             if (QFileInfo::exists(path))
                 prompter.answerYes();
             output->ransfertExcel1Click();
         }},
        {"TheXml.xml", "TheXml.xml",
         [](const QString& path) {
             TSettingsFile(path).writeString(QStringLiteral("MainForm\\DataBaseName"),
                                             QStringLiteral("/films/BASE.FDB"));
         }},
        {"Kadrelio.xml", "Kadrelio.xml",
         [&](const QString& path) {
             TSettingsFile settings(folder.filePath(QStringLiteral("source.xml")));
             settings.writeString(QStringLiteral("MainForm\\ImageFond"), QStringLiteral("fond.jpg"));
             ASSERT_TRUE(settings.copyTo(path));
         }},
    };
    const QByteArray Old = "<?xml version=\"1.0\"?><Configuration/>";
    int n = 0;
    for (const Case& w : writers) {
        // Mode 0 stands for no earlier file: nothing is created.
        for (const mode_t before : {mode_t(0), mode_t(0644), mode_t(0666), mode_t(04755)}) {
            // std::oct prints the modes in octal, as they are written here.
            SCOPED_TRACE(testing::Message() << w.what << std::oct << ", before " << before);
            const QString path = subfolder(QStringLiteral("prive%1").arg(++n)) + "/" + w.name;
            if (before) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(Old);
                f.close();
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), before), 0);
            }
            prompter.clear();
            w.write(path);
            EXPECT_NE(contentOf(path), Old) << prompter.texts().join('\n').toStdString();
            EXPECT_EQ(modeOf(path), 0600u) << std::oct << modeOf(path);
        }
    }
}

// A printer that meets a link at its file's name as it starts: planted by someone else after the program looked.
class PlantingPrinter : public QPrinter {
public:
    std::function<void()> plant;
    // Runs `plant` once, on the first request for the paint engine; std::exchange empties the
    // member before the call, so a nested request does not plant again.
    QPaintEngine* paintEngine() const override
    {
        // paintEngine is const, so the cast is needed to clear the member.
        if (plant)
            std::exchange(const_cast<PlantingPrinter*>(this)->plant, nullptr)();
        return QPrinter::paintEngine();
    }
};

// For two print paths, a link planted after the program looked at the name but before printing is
// refused, and a plain run over an existing file writes a whole PDF.
TEST_F(WriteTargetsTest, PrintsToPdfNeverWriteThroughALinkPlantedMeanwhile)
{
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    struct Path {
        const char* what;
        // Prints to `pdf`, calling `plant` (when given) after the program looked at the name, before the print.
        std::function<void(const QString& pdf, std::function<void()> plant)> print;
    };
    const Path paths[] = {
        {"aperçu",
         [&](const QString& pdf, std::function<void()> plant) {
             activate(film);
             Imprimer2Click(*mainForm);
             settle();
             // QPointer, because the preview may close while it prints; it is checked before use
             // below.
             QPointer<TPrintForm> preview =
                 qobject_cast<TPrintForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
             ASSERT_NE(preview, nullptr);
             // The plain twin of the script gets its text once the printer is chosen.
             auto* script = preview->findChild<QTextEdit*>(QStringLiteral("LeScript"));
             ASSERT_NE(script, nullptr);
             // The connection removes itself on the first text change, so plant runs once; it is
             // also removed after the print in case no change came.
             QMetaObject::Connection planting;
             if (plant)
                 planting = QObject::connect(script, &QTextEdit::textChanged, [&] {
                     QObject::disconnect(planting);
                     plant();
                 });
             mainForm->Printer.setOutputFormat(QPrinter::PdfFormat);
             mainForm->Printer.setOutputFileName(pdf);
             prompter.answerPrint(true);
             preview->JvCaptionButton1Click();
             QObject::disconnect(planting);
             // The printer's output name is left as it was given.
             EXPECT_EQ(mainForm->Printer.outputFileName(), pdf);
             if (preview && preview->subWindow())
                 preview->subWindow()->close();
             settle();
         }},
        {"notes",
         [&](const QString& pdf, std::function<void()> plant) {
             NotesEditor editor(NotesEditor::Window::Person, QStringLiteral("Biographie"));
             editor.loadNote("{\\rtf1 Biographie\\par}");
             PlantingPrinter printer;
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(pdf);
             printer.plant = std::move(plant);
             editor.setPrinter(&printer);
             prompter.answerPrint(true);
             editor.FilePrint();
             EXPECT_EQ(printer.outputFileName(), pdf);
         }},
    };
    int n = 0;
    for (const Path& p : paths) {
        {
            // Over an existing file: a whole PDF, with the file's permissions as the umask allows.
            SCOPED_TRACE(std::string(p.what) + ", no link");
            // The existing file is 0666; afterwards it must be 0644 under umask 022, with no other
            // file left beside it.
            const QString dir = subfolder(QStringLiteral("pdf%1").arg(++n));
            const QString pdf = dir + "/fiche.pdf";
            QFile old(pdf);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.close();
            ASSERT_EQ(::chmod(QFile::encodeName(pdf).constData(), 0666), 0);
            prompter.clear();
            p.print(pdf, nullptr);
            EXPECT_TRUE(contentOf(pdf).startsWith("%PDF")) << prompter.texts().join('\n').toStdString();
            EXPECT_EQ(modeOf(pdf), 0644u) << std::oct << modeOf(pdf);
            EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"fiche.pdf"});
        }
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(p.what) + (dangling ? ", link to nothing" : ", link to a file"));
            const QString dir = subfolder(QStringLiteral("pdf%1").arg(++n));
            const QString pdf = dir + "/fiche.pdf";
            const QString target = dir + (dangling ? "/cree.txt" : "/important.txt");
            if (!dangling) {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("précieux");
            }
            prompter.clear();
            // The link is created at the PDF's own name, pointing to the target, only at the
            // moment the path calls plant.
            p.print(pdf, [&] {
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(pdf).constData()), 0);
            });
            EXPECT_TRUE(prompter.texts().contains(platform::linkRefusal(pdf)))
                << prompter.texts().join('\n').toStdString();
            EXPECT_EQ(contentOf(target), dangling ? QByteArray("<absent>") : QByteArray("précieux"));
            EXPECT_EQ(platform::pathKind(pdf), platform::PathKind::Link);
            // After a refusal the folder holds only the link, plus the target when it exists.
            QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
            left.sort();
            EXPECT_EQ(left, dangling ? QStringList{"fiche.pdf"} : (QStringList{"fiche.pdf", "important.txt"}));
        }
    }
}

// Stray b1.fkb.part files, one beside the target and one in a hidden folder, are left as they
// were, and the new backup is complete enough to restore.
TEST_F(WriteTargetsTest, WhatAnInterruptedBackupLeftStaysAsItWasAndTheNextBackupIsWhole)
{
    const QString saves = subfolder(QStringLiteral("Sauvegardes"));
    const QString own = saves + "/.kadrelio-sauvegarde-AbC123";
    ASSERT_TRUE(QDir().mkdir(own));
    // 4 << 20 = 4,194,304 bytes of 'x', so a backup built on the stray file would start with
    // "xxxx".
    const QByteArray junk(4 << 20, 'x');
    for (const QString& path : {saves + "/b1.fkb.part", own + "/b1.fkb.part"}) {
        QFile left(path);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(junk);
    }
    prompter.answerFile(saves + "/b1");
    ASSERT_TRUE(admin->SaveBaseClick(true)) << prompter.texts().join('\n').toStdString();
    QStringList left = QDir(saves).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    // Only the final b1.fkb is added to what was already there.
    EXPECT_EQ(left, (QStringList{".kadrelio-sauvegarde-AbC123", "b1.fkb", "b1.fkb.part"}));
    for (const QString& path : {saves + "/b1.fkb.part", own + "/b1.fkb.part"})
        EXPECT_EQ(contentOf(path), junk) << path.toStdString();
    const QByteArray backup = contentOf(saves + "/b1.fkb");
    EXPECT_GT(backup.size(), 0);
    EXPECT_FALSE(backup.startsWith("xxxx"));

    // The backup is a whole one: it restores.
    prompter.clear();
    // The restore asks, takes the file, then asks again: Yes, the path, Yes.
    prompter.answerYes().answerFile(saves + "/b1.fkb").answerYes();
    admin->RestorBaseClick();
    settle();
    // The restored database holds the one seeded film.
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 1) << prompter.texts().join('\n').toStdString();
}

// Another user of a folder that others can write: plants `name -> victim` at each temporary name there, moving
// away a file found there (and, run as root, tries the same in every folder of ours it sees there), once before
// the command and all along it.
class Planter {
public:
    // Starts the thread and spins until its first round is done, so the links stand before the
    // command begins.
    Planter(QString dir, QStringList beside, QStringList inside, QString victim)
        : m_dir(std::move(dir)), m_beside(std::move(beside)), m_inside(std::move(inside)),
          m_victim(QFile::encodeName(victim))
    {
        m_thread = std::thread([this] { run(); });
        while (!m_ready)
            std::this_thread::yield();
    }
    ~Planter() { stop(); }
    Planter(const Planter&) = delete;
    Planter& operator=(const Planter&) = delete;

    // Sets the flag and joins; the destructor calls it again, and joinable keeps the second join
    // from happening.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int planted() const { return m_planted; }

private:
    void run()
    {
        // This thread's file calls are checked as nobody's: a folder of ours stays closed to it.
        const bool asOther = ::geteuid() == 0;
        if (asOther) {
            ::setfsgid(65534);
            ::setfsuid(65534);
        }
        plant(asOther);
        m_ready = true;
        // The loop ends on stop, after a million rounds, or after five minutes, pausing 50 µs
        // between rounds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        for (int round = 0; round < 1000000 && !m_stop && std::chrono::steady_clock::now() < end; ++round) {
            plant(asOther);
            ::usleep(50);
        }
    }
    // Plants at each name beside the target and, when `inOurFolders` is set, at each inside name
    // of every hidden .kadrelio-* folder in the directory.
    void plant(bool inOurFolders)
    {
        const QDir dir(m_dir);
        // A file made there is moved away, and the link takes its name.
        auto at = [&](const QString& path) {
            const QByteArray name = QFile::encodeName(path);
            struct stat st;
            // Only a regular file is moved aside, to name.deplace; symlink fails while something
            // still holds the name, and only successes are counted.
            if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode))
                ::rename(name.constData(), (name + ".deplace").constData());
            if (::symlink(m_victim.constData(), name.constData()) == 0)
                ++m_planted;
        };
        for (const QString& name : m_beside)
            at(dir.filePath(name));
        if (!inOurFolders)
            return;
        for (const QString& own : dir.entryList({QStringLiteral(".kadrelio-*")}, QDir::Dirs | QDir::Hidden))
            for (const QString& name : m_inside)
                at(dir.filePath(own) + QLatin1Char('/') + name);
    }

    QString m_dir;
    QStringList m_beside;
    QStringList m_inside;
    QByteArray m_victim;
    // Shared between the test thread and the planting thread, hence atomic.
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_planted{0};
    std::thread m_thread;
};

// In a folder others can write, each engine command is refused with a message naming the folder;
// the victim outside is never written, even as links appear beside and inside the folder.
TEST_F(WriteTargetsTest, LinksPlantedAtTheEngineTemporariesBeforeAndWhileTheyRunReachNothing)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victime.txt"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("précieux");
    }
    // The victim is checked after each case: content "précieux" and mode 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
    const QString program = folder.path();
    // The other user reaches the folders below the program folder.
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0711), 0);
    const QString saves = subfolder(QStringLiteral("Sauvegardes"));
    const QString cards = subfolder(QStringLiteral("Fiches"));
    const QString exchangeFile = cards + "/ExtractKADREX21.FKB";
    // An exchange file to import, and an extraction database to write out, made while only the user can change the
    // folder.
    extractionIn(cards);
    exchange->SauvegardeBaseExportation1Click();
    ASSERT_EQ(platform::pathKind(exchangeFile), platform::PathKind::Present)
        << prompter.texts().join('\n').toStdString();
    extractionIn(cards);
    const QString extraction = exchange->extractionDatabase();
    ASSERT_EQ(extraction, cards + "/ExtractKADREX21.FDB");
    const QByteArray exchangeBytes = contentOf(exchangeFile);
    // A folder others can write in takes no engine file: the command is refused, and says why.
    const auto refusedIn = [&](const QString& dir) {
        EXPECT_EQ(prompter.texts()
                      .filter(QStringLiteral("« %1 », que d'autres utilisateurs peuvent modifier").arg(dir))
                      .size(),
                  1)
            << prompter.texts().join('\n').toStdString();
    };
    const struct {
        const char* what;
        QString dir;
        QStringList beside; // the temporary names beside the target
        QStringList inside; // the file names in a folder of ours
        std::function<void()> run;
    } cases[] = {
        {"sauvegarde",
         saves,
         {"b1.fkb.part"},
         {"b1.fkb.part"},
         [&] {
             prompter.answerFile(saves + "/b1");
             // The backup command reports failure and no b1.fkb is made.
             EXPECT_FALSE(admin->SaveBaseClick(true));
             refusedIn(saves);
             EXPECT_NE(platform::pathKind(saves + "/b1.fkb"), platform::PathKind::Present);
         }},
        {"restauration",
         program,
         {"ZunyclZBEADZ52.WFZ"},
         {"ZunyclZBEADZ52.WFZ"},
         [&] {
             // An extra film makes a restore visible: after the refusal, two films remain and the
             // connection holds.
             sql("insert into FILM (NUMFILM, TITRE) values (2, 'Quai des brumes')");
             prompter.answerYes().answerFile(saves + "/b1.fkb").answerYes();
             admin->RestorBaseClick();
             settle();
             refusedIn(program);
             EXPECT_TRUE(dataKadr->Database.isConnected());
             EXPECT_EQ(sql("select count(*) from FILM").toInt(), 2);
             EXPECT_EQ(platform::pathKind(mainForm->DatabaseFileName), platform::PathKind::Present);
         }},
        {"base d'extraction",
         cards,
         {},
         {"ExtractKADREX21.FDB"},
         [&] {
             // The new extraction is refused, and the earlier extraction database stays the
             // current one.
             extractionIn(cards);
             refusedIn(cards);
             EXPECT_EQ(exchange->extractionDatabase(), extraction);
             EXPECT_EQ(platform::pathKind(extraction), platform::PathKind::Present);
         }},
        {"fichier d'extraction",
         cards,
         {"ExtractKADREX21.FKB.part"},
         {"ExtractKADREX21.FKB.part"},
         [&] {
             // The exchange file keeps the bytes read before the case.
             exchange->SauvegardeBaseExportation1Click();
             refusedIn(cards);
             EXPECT_EQ(contentOf(exchangeFile), exchangeBytes);
             EXPECT_EQ(exchange->extractionDatabase(), extraction);
         }},
        {"importation",
         program,
         {"ExtractKADREX21.FDB.restauration"},
         {"ExtractKADREX21.FDB.restauration"},
         [&] {
             // Opening and closing the exchange file still work, and the extraction database in
             // the program folder is still there afterwards.
             prompter.answerFile(exchangeFile);
             exchange->N1OuvrirSauvegarde1Click();
             settle();
             EXPECT_TRUE(exchange->importOpen());
             exchange->N3FermerlaBasedeSauvegarde1Click();
             settle();
             EXPECT_FALSE(exchange->importOpen());
             EXPECT_EQ(platform::pathKind(program + "/ExtractKADREX21.FDB"), platform::PathKind::Present);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's folder is opened to everyone while it runs and set back to 0711 afterwards.
        ASSERT_EQ(::chmod(QFile::encodeName(c.dir).constData(), 0777), 0);
        prompter.clear();
        {
            Planter other(c.dir, c.beside, c.inside, victim);
            c.run();
            other.stop();
            // The names beside are free at first: the other user's links stand there.
            if (!c.beside.isEmpty()) {
                // When there are names beside the target, at least one link was planted there.
                EXPECT_GT(other.planted(), 0);
            }
        }
        EXPECT_EQ(contentOf(victim), QByteArray("précieux")) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(modeOf(victim), 0600u);
        // No prompt mentions a symbolic link: the refusal comes from the folder check, not from
        // meeting a link.
        EXPECT_EQ(prompter.texts().filter(QStringLiteral("lien symbolique")), QStringList())
            << prompter.texts().join('\n').toStdString();
        // The links and moved-aside files are removed, so the next case starts without them.
        for (const QString& name : c.beside) {
            QFile::remove(c.dir + "/" + name);
            QFile::remove(c.dir + "/" + name + ".deplace");
        }
        ::chmod(QFile::encodeName(c.dir).constData(), 0711);
    }
    ::chmod(QFile::encodeName(program).constData(), 0700);
}

} // namespace
