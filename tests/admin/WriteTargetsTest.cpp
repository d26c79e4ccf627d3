// Every file the program writes at a name the user chose: a symbolic link planted at that name, to a file or to
// nothing, is refused with a message and nothing is written through it, even when planted while a print runs;
// backups, exchange files, sheets and settings are private; a temporary backup file left by an interrupted run
// goes at the next backup to that name.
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

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::settle;

const QByteArray Gif = QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024401003b");

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

class WriteTargetsTest : public testsupport::RecordWindowsFixture {
protected:
    TAdminCommands* admin = nullptr;
    TExchange* exchange = nullptr;
    TOutputCommands* output = nullptr;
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

    QString subfolder(const QString& name)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        return path;
    }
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
    int folders = 0;

    // Each writer writes when no link is in the way, and refuses a link to a file or to nothing at its name.
    void refusesLinks(const std::vector<Writer>& writers)
    {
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
                EXPECT_TRUE(prompter.texts().contains(platform::linkRefusal(link)))
                    << prompter.texts().join('\n').toStdString();
                EXPECT_EQ(contentOf(target), dangling ? QByteArray("<absent>") : QByteArray("précieux"));
                EXPECT_EQ(platform::pathKind(link), platform::PathKind::Link);
                if (QString(w.written) != w.name) {
                    EXPECT_FALSE(QFile::exists(dir + "/" + w.written));
                }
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
             QLabel poster;
             poster.setObjectName(QStringLiteral("AffFilm"));
             QMimeData data;
             data.setData(PosterMimeType, "50");
             prompter.answerFile(dir + "/affiche.gif");
             output->TheK7DragDrop(&poster, &data);
         }},
        {"notes", "notes.rtf", "notes.rtf",
         [&](const QString& dir) {
             NotesEditor editor(NotesEditor::Window::Person, QStringLiteral("Biographie"));
             editor.loadNote("{\\rtf1 Biographie\\par}");
             prompter.answerFile(dir + "/notes.rtf");
             editor.FileSaveAs();
         }},
        {"impression PDF", "fiche.pdf", "fiche.pdf",
         [&](const QString& dir) {
             activate(film);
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
        {"sauvegarde, nom provisoire", "b1.fkb.part", "b1.fkb",
         [&](const QString& dir) {
             prompter.answerFile(dir + "/b1");
             admin->SaveBaseClick(true);
         }},
        {"fichier d'extraction", "ExtractKADREX21.FKB", "ExtractKADREX21.FKB",
         [&](const QString& dir) {
             extractionIn(dir);
             exchange->SauvegardeBaseExportation1Click();
         }},
        {"fichier d'extraction, nom provisoire", "ExtractKADREX21.FKB.part", "ExtractKADREX21.FKB",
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
             prompter.answerFile(dir).answerText(QStringLiteral("Films"));
             admin->CrationBasevide2Click();
         }},
        {"base d'extraction", "ExtractKADREX21.FDB", "ExtractKADREX21.FDB",
         [&](const QString& dir) { extractionIn(dir); }},
    });
}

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
    EXPECT_EQ(QDir(saves).entryList(QDir::Files | QDir::Hidden), QStringList{"soir.fkb"});
    EXPECT_EQ(QDir(cards).entryList(QDir::Files | QDir::Hidden), QStringList{"ExtractKADREX21.FKB"});
}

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
        for (const mode_t before : {mode_t(0), mode_t(0644), mode_t(0666), mode_t(04755)}) {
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
    QPaintEngine* paintEngine() const override
    {
        if (plant)
            std::exchange(const_cast<PlantingPrinter*>(this)->plant, nullptr)();
        return QPrinter::paintEngine();
    }
};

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
             QPointer<TPrintForm> preview =
                 qobject_cast<TPrintForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
             ASSERT_NE(preview, nullptr);
             // The plain twin of the script gets its text once the printer is chosen.
             auto* script = preview->findChild<QPlainTextEdit*>(QStringLiteral("LeScript"));
             ASSERT_NE(script, nullptr);
             QMetaObject::Connection planting;
             if (plant)
                 planting = QObject::connect(script, &QPlainTextEdit::textChanged, [&] {
                     QObject::disconnect(planting);
                     plant();
                 });
             mainForm->Printer.setOutputFormat(QPrinter::PdfFormat);
             mainForm->Printer.setOutputFileName(pdf);
             prompter.answerPrint(true);
             preview->JvCaptionButton1Click();
             QObject::disconnect(planting);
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
            p.print(pdf, [&] {
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(pdf).constData()), 0);
            });
            EXPECT_TRUE(prompter.texts().contains(platform::linkRefusal(pdf)))
                << prompter.texts().join('\n').toStdString();
            EXPECT_EQ(contentOf(target), dangling ? QByteArray("<absent>") : QByteArray("précieux"));
            EXPECT_EQ(platform::pathKind(pdf), platform::PathKind::Link);
            QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
            left.sort();
            EXPECT_EQ(left, dangling ? QStringList{"fiche.pdf"} : (QStringList{"fiche.pdf", "important.txt"}));
        }
    }
}

TEST_F(WriteTargetsTest, WhatAnInterruptedBackupLeftGoesAtTheNextBackupToThatName)
{
    const QString saves = subfolder(QStringLiteral("Sauvegardes"));
    const QByteArray junk(4 << 20, 'x');
    for (const char* name : {"b1.fkb.part", "autre.fkb.part"}) {
        QFile left(saves + "/" + name);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(junk);
    }
    prompter.answerFile(saves + "/b1");
    ASSERT_TRUE(admin->SaveBaseClick(true)) << prompter.texts().join('\n').toStdString();
    QStringList left = QDir(saves).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"autre.fkb.part", "b1.fkb"}));
    const QByteArray backup = contentOf(saves + "/b1.fkb");
    EXPECT_GT(backup.size(), 0);
    EXPECT_FALSE(backup.startsWith("xxxx"));

    // The backup is a whole one: it restores.
    prompter.clear();
    prompter.answerYes().answerFile(saves + "/b1.fkb").answerYes();
    admin->RestorBaseClick();
    settle();
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), 1) << prompter.texts().join('\n').toStdString();
}

} // namespace
