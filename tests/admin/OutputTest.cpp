// "Transfert Excel " and the cassette: the BIFF records byte for byte, sheets read back by a spreadsheet reader,
// and stored pictures saved unchanged.
#include "app/admin/Output.h"
#include "app/admin/Spreadsheet.h"
#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/MainForm.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeFilmForm.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "common/text/TextHelpers.h"
#include "tests/records/RecordWindowsFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::settle;

// Tests the Excel export and the cassette drop against real files: raw BIFF records are compared
// byte for byte, written sheets are read back by an outside spreadsheet reader, and dropped
// pictures are compared with the stored bytes. The fixture seeds two films, one person and one
// stored picture, then registers the record windows, list windows and output commands. Each window
// test activates a window, queues answers on the prompter, calls ransfertExcel1Click or
// TheK7DragDrop, and then checks both the prompts shown and the file left behind. Gif is the
// picture stored for film 1, and the cassette test expects it back unchanged.
const QByteArray Gif = QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024401003b");

// The cells a real spreadsheet reader finds in the file, "row,column=text" per line. The reader is not told the
// encoding: the file's code page says it.
QStringList readBack(const QString& path)
{
    // Uses the absolute interpreter path when it exists and otherwise falls back to a PATH lookup.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
    QProcess reader;
    // xlrd writes one line for each non-empty cell, with its row first and its column second, so
    // empty cells never appear in the result.
    reader.start(python,
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xlrd\n"
                                 "sh = xlrd.open_workbook(sys.argv[1])"
                                 ".sheet_by_index(0)\n"
                                 "for r in range(sh.nrows):\n"
                                 "    for c in range(sh.ncols):\n"
                                 "        v = sh.cell_value(r, c)\n"
                                 "        if v != '':\n"
                                 "            sys.stdout.buffer.write(('%d,%d=%s\\n' % (r, c, v)).encode('utf-8'))\n"),
                  path});
    reader.waitForFinished(30000);
    // A failed or timed-out reader fails the calling test and shows its error output. The function
    // then still returns whatever output it got, usually an empty list.
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    return QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Judging by the expected bytes and the read-back below, labelRecord takes the column first and
// the row second.
TEST(SpreadsheetTest, RecordsByteForByte)
{
    // The Part's example: three bytes at row 2, column 1.
    EXPECT_EQ(xls::labelRecord(1, 2, "abc"), QByteArray::fromHex("04020b000200010000000300") + "abc");
    // An empty text gives the bare 12-byte record. "abc" adds exactly its three bytes after it, so
    // a record grows by one byte for each text byte.
    EXPECT_EQ(xls::labelRecord(0, 0, QByteArray()), QByteArray::fromHex("040208000000000000000000"));

    // A 2 x 2 string grid: BOF, four labels column by column, EOF.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grille.xls"));
    xls::Sheet sheet{{{QStringLiteral("ab"), QStringLiteral("cd")}, {QStringLiteral("ef"), QStringLiteral("gh")}},
                     true};
    ASSERT_FALSE(xls::writeSheet(sheet, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Each two-character label takes 12 + 2 = 14 bytes, so four labels take 56. With the 6-byte
    // code page record that makes 62, which leaves 16 bytes for BOF and EOF together.
    EXPECT_EQ(bytes.size(), 78);
    EXPECT_EQ(xls::codepageRecord(), QByteArray::fromHex("42000200e404"));
    EXPECT_EQ(bytes, xls::bofRecord() + xls::codepageRecord() + xls::labelRecord(0, 0, "ab") +
                         xls::labelRecord(0, 1, "ef") + xls::labelRecord(1, 0, "cd") + xls::labelRecord(1, 1, "gh") +
                         xls::eofRecord());
    // The file holds the labels column by column, yet the reader sees each inner list as a row:
    // "cd" sits at row 0, column 1.
    EXPECT_EQ(readBack(path), (QStringList{QStringLiteral("0,0=ab"), QStringLiteral("0,1=cd"), QStringLiteral("1,0=ef"),
                                           QStringLiteral("1,1=gh")}));
}

// writeSheet returns an error value when a sheet is too big, and has_value() is true in that case.
TEST(SpreadsheetTest, PastTheBiffLimitsNothingIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trop.xls"));
    xls::Sheet rows;
    rows.rows.assign(xls::MaxRows + 1, QStringList{QStringLiteral("x")});
    EXPECT_TRUE(xls::writeSheet(rows, path).has_value());
    // Each 'x' is a single byte, so this one cell is one byte over the text limit.
    xls::Sheet text{{{QString(xls::MaxTextBytes + 1, u'x')}}, false};
    EXPECT_TRUE(xls::writeSheet(text, path).has_value());
    // Neither rejected sheet left a file behind, so the size checks run before the file is
    // created.
    EXPECT_FALSE(QFileInfo::exists(path));
    xls::Sheet fits;
    fits.rows.assign(xls::MaxRows, QStringList{QStringLiteral("x")});
    // Exactly MaxRows rows is still accepted, so the limit is inclusive.
    EXPECT_FALSE(xls::writeSheet(fits, path).has_value());
}

class OutputTest : public testsupport::RecordWindowsFixture {
protected:
    TOutputCommands* output = nullptr;

    void seed() override
    {
        // Film 1 points through NUM_AFF to multimedia 50, the stored picture. Its title contains
        // '?' and ':', which the cassette test expects to be stripped from the proposed file name.
        sql("insert into FILM (NUMFILM, TITRE, ANN_E, NUM_AFF) values (1, 'Qui? Où: Quand', 1959, 50)");
        // Œ and € lie outside Latin-1 but have Windows-1252 bytes, so this title checks the
        // code-page conversion.
        sql("insert into FILM (NUMFILM, TITRE, ANN_E) values (2, 'Œuvre à 5 €', 1960)");
        sql("insert into GENS (NUMGENS, ALIAS) values (1, 'Jean Gabin')");
        // Person 1 plays 'Lui' in film 2 and directs film 1, so the filmography has both an actor
        // section and a director section.
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (2, 1, 1, 'Lui')");
        sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (1, 1, 1)");
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (50, 'affiche.gif', ?)", {Gif});
        sql("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (50, 1, 'Image')");
    }
    void started() override
    {
        TFilmForm::registerOpeners(*mainForm);
        TGensForm::registerOpeners(*mainForm);
        registerListWindows(*mainForm);
        // The returned pointer gives the tests direct access to the menu and drop handlers.
        output = registerOutputCommands(*mainForm);
    }
};

TEST_F(OutputTest, TheFilmListAndAFilmographyAreWrittenAsSheets)
{
    mainForm->BtnOpenClick();
    settle();
    auto* list =
        qobject_cast<TListeFilmForm*>(mainForm->findChildByClassAndTag("TListeFilmForm", TMainForm::FilmListTag));
    ASSERT_NE(list, nullptr);
    activate(list);
    const QString path = folder.filePath(QStringLiteral("films.xls"));
    prompter.answerFile(path);
    // With the film list active, the transfer writes that list.
    output->ransfertExcel1Click();
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown()[0].file.title, QStringLiteral("Selection du fichier Extraction"));
    EXPECT_EQ(prompter.shown()[0].file.fileTypeLabel, QStringLiteral("Type du Fichier :"));
    const QStringList cells = readBack(path);
    EXPECT_TRUE(cells.contains(QStringLiteral("0,0=NUMFILM"))) << cells.join(' ').toStdString();
    // Either data row is accepted, because the order of the list is not pinned down here.
    EXPECT_TRUE(cells.contains(QString::fromUtf8("1,1=Qui? Où: Quand")) ||
                cells.contains(QString::fromUtf8("2,1=Qui? Où: Quand")))
        << cells.join(' ').toStdString();
    EXPECT_TRUE(cells.join('\n').contains(QString::fromUtf8("Œuvre à 5 €")));
    // The cells keep their Windows-1252 bytes.
    {
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().contains(QByteArray("\x8c"
                                                          "uvre \xe0 5 \x80")));
    }

    // Again over the same file: asked first, No keeps it.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    prompter.clear();
    // The file answer is given again, and the No then declines the overwrite question.
    prompter.answerFile(path).answerNo();
    // Changing the data before the second run means a rewrite could differ from the saved bytes.
    sql("delete from ACTEUR");
    output->ransfertExcel1Click();
    EXPECT_EQ(prompter.shown().back().text, QString::fromUtf8("Voulez Vous écrasez le fichier : \r\n") + path);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);

    // An empty list: the field names alone.
    list->Ib_Search->setText(QStringLiteral("zzz"));
    list->ButtonSearchClick();
    settle();
    const QString empty = folder.filePath(QStringLiteral("vide.xls"));
    prompter.clear();
    prompter.answerFile(empty);
    output->ransfertExcel1Click();
    const QStringList header = readBack(empty);
    ASSERT_FALSE(header.isEmpty());
    for (const QString& cell : header)
        EXPECT_TRUE(cell.startsWith(QStringLiteral("0,"))) << cell.toStdString();
}

TEST_F(OutputTest, AFilmographySheetAndNothingForAFilmWindow)
{
    // The person window is the active window here, so the transfer writes that person's
    // filmography.
    TGensForm* person = TGensForm::OpenGensWindow(1, mainForm.get());
    settle();
    activate(person);
    const QString path = folder.filePath(QStringLiteral("gabin.xls"));
    prompter.answerFile(path);
    output->ransfertExcel1Click();
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown()[0].file.title, QStringLiteral("Selection du fichier Extraction"));
    EXPECT_EQ(prompter.shown()[0].file.fileTypeLabel, QStringLiteral("Type du Fichier :"));
    const QStringList cells = readBack(path);
    EXPECT_EQ(cells.value(0), QStringLiteral("0,0=Filmographie de : Jean Gabin"));
    // Row 1 stays empty, and each section title is followed by its films. Column 3 holds the year.
    EXPECT_TRUE(cells.contains(QStringLiteral("2,0=Acteur")));
    EXPECT_TRUE(cells.contains(QString::fromUtf8("3,0=Œuvre à 5 €")));
    EXPECT_TRUE(cells.contains(QStringLiteral("3,3=1960")));
    EXPECT_TRUE(cells.contains(QStringLiteral("5,0=Realisateur")));
    // The character name from ACTEUR is not exported.
    EXPECT_FALSE(cells.join('\n').contains(QStringLiteral("Lui")));

    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    activate(film);
    // A film window has nothing to export, so no dialog or message is shown at all.
    output->ransfertExcel1Click();
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(OutputTest, TheCassetteSavesAPosterUnchanged)
{
    QLabel poster;
    poster.setObjectName(QStringLiteral("AffFilm"));
    poster.setToolTip(QString::fromUtf8("Qui? Où: Quand"));
    QMimeData data;
    // The poster payload carries the NUMXTRA key of the multimedia row as text.
    data.setData(PosterMimeType, "50");
    const QString path = folder.filePath(QStringLiteral("affiche.gif"));
    prompter.answerFile(path);
    output->TheK7DragDrop(&poster, &data);
    ASSERT_FALSE(prompter.shown().empty());
    // The proposed name comes from the label's tooltip with a ".GIF" suffix, passed through
    // NomFichierSur.
    EXPECT_EQ(prompter.shown()[0].file.proposedName, text::NomFichierSur(QString::fromUtf8("Qui? Où: Quand.GIF")));
    EXPECT_FALSE(prompter.shown()[0].file.proposedName.contains(u'?'));
    EXPECT_TRUE(prompter.shown()[0].file.folder.endsWith(QStringLiteral("/Images")));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), Gif);

    // A person without a photo has nothing to save.
    prompter.clear();
    QMimeData head;
    // The payload names the person kind and its key on separate lines. GENS row 1 has no photo, so
    // only the message appears.
    head.setData(HeadPhotoMimeType, "gens\n1");
    output->TheK7DragDrop(&poster, &head);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("Y a pas de photo la!!!")});
}

// A head photo whose query cannot open says so and stops; one that cannot be fetched says so and leaves nothing to
// save. The technician's table is changed under the program so that each step fails for real.
TEST_F(OutputTest, TheCassetteTellsAPhotoThatCannotBeOpenedFromOneThatCannotBeFetched)
{
    sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Henri Decae')");
    struct Case {
        const char* photo; // the PHOTO column of TECHNICIEN, none when empty
        QStringList messages;
    };
    // The order of the cases matters. The first case runs with PHOTO dropped, so the query cannot
    // be prepared. The second case adds a column that divides by zero on every row, so opening
    // works but fetching fails and leaves nothing to save.
    const Case cases[] = {
        {"", {QStringLiteral("Erreur Extraction Photo Artiste")}},
        {"PHOTO computed by (iif(1 / (NUMTECH - NUMTECH) = 0, ALIAS, ALIAS))",
         {QStringLiteral("Erreur Extraction Photo Multimedia"), QStringLiteral("Y a pas de photo la!!!")}},
    };
    QLabel photo;
    photo.setObjectName(QStringLiteral("PhotoGens"));
    photo.setToolTip(QStringLiteral("Henri Decae"));
    QMimeData head;
    head.setData(HeadPhotoMimeType, "tech\n1");
    sql("alter table TECHNICIEN drop PHOTO");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        // An empty photo string leaves the column absent. The column added by the second case
        // stays for the rest of the test.
        if (*c.photo)
            sql(QStringLiteral("alter table TECHNICIEN add %1").arg(QLatin1String(c.photo)));
        prompter.clear();
        output->TheK7DragDrop(&photo, &head);
        EXPECT_EQ(prompter.texts(), c.messages);
    }
}

} // namespace
