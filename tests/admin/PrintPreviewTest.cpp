// The print previews: what the sheets show of their record windows, their limits, and a sheet printed to PDF.
#include "app/admin/PrintPreview.h"
#include "app/core/LineMetrics.h"
#include "app/core/MainForm.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/NotesEditor.h"
#include "app/records/StringGrid.h"
#include "app/records/TechForm.h"
#include "platform/FakeShell.h"
#include "tests/records/RecordWindowsFixture.h"
#include "tests/support/TestPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using testsupport::settle;

TEST(PrintPreviewTest, CutToLines)
{
    // Each case pairs a text with a line limit and the text the cut must give; the expected
    // strings show the last kept line losing four characters to make room for "... ", so "quatre"
    // becomes "qu... " and "ab" keeps nothing before it.
    const struct {
        const char* text;
        int lines;
        const char* shown;
    } cases[] = {
        {"un\ndeux\ntrois\nquatre", 4, "un\ndeux\ntrois\nquatre"},
        {"un\ndeux\ntrois\nquatre\ncinq", 4, "un\ndeux\ntrois\nqu... \ncinq"},
        {"un\ndeux\ntrois\nab\ncinq", 4, "un\ndeux\ntrois\n... \ncinq"},
        {"", 4, ""},
    };
    // Every case is checked twice: once for the returned text and once for the flag written
    // through the pointer.
    for (const auto& c : cases) {
        bool cut = false;
        EXPECT_EQ(TPrintForm::cutToLines(QString::fromUtf8(c.text), c.lines, &cut), QString::fromUtf8(c.shown))
            << c.text;
        // The flag is expected set exactly when the text has more lines than the limit: three
        // newlines with a limit of four leave it clear, four newlines set it.
        EXPECT_EQ(cut, QString::fromUtf8(c.text).count(u'\n') >= c.lines) << c.text;
    }
}

TEST(PrintPreviewTest, CutToShownLinesCutsTheLinesTheMemoShows)
{
    // QFont and QFontMetrics need a GUI application before they can be built, so one is made
    // first.
    testsupport::widgetApplication();
    // A fixed face and pixel size keep the wrap points stable across machines, so the widths 390
    // and 200 below give the same lines each run.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    // Five short paragraphs: the same cut as by paragraphs.
    EXPECT_EQ(TPrintForm::cutToShownLines(QStringLiteral("un\ndeux\ntrois\nquatre\ncinq"), font, 390, 4),
              QStringLiteral("un\ndeux\ntrois\nqu... \ncinq"));
    // Four short paragraphs at width 390 fit the four-line limit, so nothing is cut and no "... "
    // is added.
    EXPECT_EQ(TPrintForm::cutToShownLines(QStringLiteral("un\ndeux\ntrois\nquatre"), font, 390, 4),
              QStringLiteral("un\ndeux\ntrois\nquatre"));

    // One long paragraph wrapped over many lines: the fourth line shown ends with "... " and the rest of the text
    // starts on the fifth.
    QStringList words;
    // Eighty words "mot1" to "mot80" make one paragraph that wraps over many lines at width 200,
    // so the cut falls inside a paragraph rather than between them.
    for (int i = 1; i <= 80; ++i)
        words << QStringLiteral("mot%1").arg(i);
    const QString text = words.join(u' ');
    const QString cut = TPrintForm::cutToShownLines(text, font, 200, 4);
    const QStringList parts = cut.split(u'\n');
    // The text has no newline of its own, so the cut result must be exactly two parts: the shown
    // lines, then the rest after the one newline the cut adds.
    ASSERT_EQ(parts.size(), 2) << cut.toStdString();
    EXPECT_TRUE(parts[0].endsWith(QStringLiteral("... "))) << cut.toStdString();
    // Dropping the four characters of "... " must leave a prefix of the original, so the shown
    // part is the text's start with nothing rewritten.
    EXPECT_TRUE(text.startsWith(parts[0].chopped(4))) << cut.toStdString();
    // The rest keeps the text through to its last word, so the words after the cut are not
    // dropped.
    EXPECT_TRUE(parts[1].endsWith(QStringLiteral("mot80")));
    // Laid out again at the same width, the kept part is four lines, the last of them ending in "... ".
    QTextLayout shown(parts[0], font);
    shown.beginLayout();
    int lines = 0;
    // Each line is laid out at the width the cut used, so the count matches what a memo of width
    // 200 would show.
    for (QTextLine line = shown.createLine(); line.isValid(); line = shown.createLine()) {
        line.setLineWidth(200);
        ++lines;
    }
    shown.endLayout();
    EXPECT_EQ(lines, 4);
    // Four lines of memo must hold at least four full font heights, yet stay short of a fifth
    // line: under four line spacings plus half an ascent.
    EXPECT_GE(TPrintForm::memoHeight(font, 4), 4 * metrics.height());
    EXPECT_LT(TPrintForm::memoHeight(font, 4), 4 * metrics.lineSpacing() + metrics.ascent() / 2);
}

// The words pdftotext reads in the printed page.
QStringList printedWords(const QString& pdf)
{
    // Runs pdftotext with "-" as its output, so the page's text arrives on standard output; the
    // wait is capped at thirty seconds.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.waitForFinished(30000));
    return QString::fromUtf8(text.readAllStandardOutput())
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Seeds one film, ten people and one technician, then registers the openers and previews that
// Imprimer2Click relies on.
class PrintPreviewSheetTest : public testsupport::RecordWindowsFixture {
protected:
    void seed() override
    {
        // The synopsis has five lines, one more than the sheet's four, so it is always cut.
        sql("insert into FILM (NUMFILM, TITRE, TITREORI, SYNOPSYS, ANN_E) values (1, 'Le Jour se lève', 'Daybreak',"
            " ?, 1939)",
            {QStringLiteral("un\ndeux\ntrois\nquatre\ncinq")});
        // Ten actors, each with a numbered role, and the first five also as directors; both exceed
        // what the sheet lists.
        for (int i = 1; i <= 10; ++i) {
            sql("insert into GENS (NUMGENS, ALIAS) values (?, ?)", {i, QStringLiteral("Acteur %1").arg(i)});
            sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, ?, ?, ?)",
                {i, i, QStringLiteral("Rôle %1").arg(i)});
            if (i <= 5)
                sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (1, ?, ?)", {i, i});
        }
        QStringList awards;
        for (int i = 1; i <= 12; ++i)
            awards << QStringLiteral("Prix numéro %1").arg(i);
        // Twelve award lines go into person 1's OBSERVATION, three more than the sheet's nine.
        sql("update GENS set OBSERVATION = ?, DATE_N = '17 mai 1904' where NUMGENS = 1", {awards.join(u'\n')});
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Trauner')");
    }
    void started() override
    {
        // The film, person and technician openers come before the print previews are registered.
        TFilmForm::registerOpeners(*mainForm);
        TGensForm::registerOpeners(*mainForm);
        TTechForm::registerOpeners(*mainForm);
        registerPrintPreviews(*mainForm);
    }
};

TEST_F(PrintPreviewSheetTest, FilmSheetLimitsAndItsPrint)
{
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    activate(film);
    // Asked with the film window active, the command opens the film's preview, found below by
    // class name and record number 1.
    Imprimer2Click(*mainForm);
    settle();
    auto* preview = qobject_cast<TPrintFilmForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->subWindow()->windowTitle(),
              QString::fromUtf8("Apercu avant impression du Film N° : 1 (PrintFilmForm)"));
    // Of the ten actors the sheet lists eight, and the list is eight preview lines tall.
    EXPECT_EQ(preview->Acteurs->toPlainText().split(u'\n').size(), 8);
    EXPECT_EQ(preview->Acteurs->height(), 8 * TPrintFilmForm::PreviewLineHeight);
    // Line eight (index 7) holds the eighth role, so roles stay aligned with their actors.
    EXPECT_EQ(preview->Personnages->toPlainText().split(u'\n').value(7), QString::fromUtf8("Rôle 8"));
    // Five directors show as three lines.
    EXPECT_EQ(preview->Realisateur->toPlainText().split(u'\n').size(), 3);
    // The same cut as CutToLines gives for this text with a limit of four.
    EXPECT_EQ(preview->Synopsys->toPlainText(), QStringLiteral("un\ndeux\ntrois\nqu... \ncinq"));
    // No duration was seeded, so only the unit is shown.
    EXPECT_EQ(preview->Duree->text(), QStringLiteral(" min"));
    EXPECT_EQ(preview->TitreOri->text(), QStringLiteral("Daybreak"));
    // The technicians' label follows the actors list by exactly PreviewGap, so it moves with the
    // list's height.
    EXPECT_EQ(preview->LblTech->y(), preview->Acteurs->y() + preview->Acteurs->height() + TPrintFilmForm::PreviewGap);

    // Asked again after an edit: the same preview, unchanged.
    activate(film);
    // The window's title is changed but the preview already open is reused: it keeps the saved
    // title and no second preview appears.
    film->TitreFilm->setText(QStringLiteral("Autre"));
    Imprimer2Click(*mainForm);
    EXPECT_EQ(preview->LeTitreDuFilm->text(), QString::fromUtf8("Le Jour se lève"));
    int previews = 0;
    for (TChildForm* child : mainForm->childForms())
        previews += qobject_cast<TPrintFilmForm*>(child) != nullptr;
    EXPECT_EQ(previews, 1);

    // Printed to a PDF that a PDF tool reads back.
    const QString pdf = folder.filePath(QStringLiteral("film.pdf"));
    // Printing goes to a PDF file, and the scripted prompter accepts the printer dialog.
    mainForm->Printer.setOutputFormat(QPrinter::PdfFormat);
    mainForm->Printer.setOutputFileName(pdf);
    prompter.answerPrint(true);
    ASSERT_TRUE(preview->JvCaptionButton1Click());
    settle();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QString::fromUtf8("Le Jour se lève"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Acteur 8"))) << printed.toStdString();
    // The ninth actor is not on the sheet, so it must not reach the page.
    EXPECT_FALSE(printed.contains(QStringLiteral("Acteur 9")));
    // A finished print closes the preview.
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1), nullptr);

    // A cancelled printer dialog keeps the preview.
    activate(film);
    Imprimer2Click(*mainForm);
    auto* again = qobject_cast<TPrintFilmForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
    ASSERT_NE(again, nullptr);
    // With the printer dialog refused the click returns false and the preview stays open.
    prompter.answerPrint(false);
    EXPECT_FALSE(again->JvCaptionButton1Click());
    EXPECT_NE(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1), nullptr);
}

TEST_F(PrintPreviewSheetTest, PersonSheetShowsNineAwardsAndTechniciansGetNone)
{
    TGensForm* person = TGensForm::OpenGensWindow(1, mainForm.get());
    settle();
    activate(person);
    Imprimer2Click(*mainForm);
    auto* preview = qobject_cast<TPrintGensForm*>(mainForm->findChildByClassAndNumber("TPrintGensForm", 1));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->LeNomDuGens->text(), QStringLiteral("Acteur 1"));
    EXPECT_EQ(preview->DateN->text(), QStringLiteral("17 mai 1904"));
    EXPECT_EQ(preview->Observation[0]->text(), QString::fromUtf8("Prix numéro 1"));
    // The ninth of twelve awards is the last shown; "Prix numéro 9" loses four characters to "...
    // ", giving "Prix numé... ", and it stays visible.
    EXPECT_EQ(preview->Observation[8]->text(), QString::fromUtf8("Prix numé... "));
    EXPECT_FALSE(preview->Observation[8]->isHidden());

    // A technician window has no preview: asking for one adds no child form.
    TTechForm* tech = TTechForm::OpenTechWindow(1, mainForm.get(), false);
    settle();
    activate(tech);
    const int before = int(mainForm->childForms().size());
    Imprimer2Click(*mainForm);
    EXPECT_EQ(int(mainForm->childForms().size()), before);
}

TEST_F(PrintPreviewSheetTest, PrintedFilmSheetWrapsItsTextsAndKeepsTheSynopsisCut)
{
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    QStringList script;
    // Sixteen words in the novel's title field, long enough to wrap on the sheet; each must reach
    // the page.
    for (int i = 1; i <= 16; ++i)
        script << QStringLiteral("roman%1").arg(i);
    film->TitreRoman->setPlainText(script.join(u' '));
    activate(film);
    Imprimer2Click(*mainForm);
    settle();
    auto* preview = qobject_cast<TPrintFilmForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
    ASSERT_NE(preview, nullptr);

    // On screen the synopsis shows four whole lines and nothing of the fifth.
    QTextEdit* synopsis = preview->Synopsys;
    // The first four rows of the synopsis add up to its viewport height, give or take one pixel,
    // so the fifth row has no room.
    int fourLines = 0;
    QTextBlock block = synopsis->document()->firstBlock();
    for (int i = 0; i < 4; ++i, block = block.next())
        fourLines += testsupport::blockRow(block).height();
    EXPECT_LE(fourLines, synopsis->viewport()->height());
    EXPECT_GE(fourLines, synopsis->viewport()->height() - 1);

    const QString pdf = folder.filePath(QStringLiteral("film.pdf"));
    mainForm->Printer.setOutputFormat(QPrinter::PdfFormat);
    mainForm->Printer.setOutputFileName(pdf);
    prompter.answerPrint(true);
    ASSERT_TRUE(preview->JvCaptionButton1Click());
    const QStringList words = printedWords(pdf);
    for (const QString& word : script)
        EXPECT_TRUE(words.contains(word)) << word.toStdString() << " in " << words.join(' ').toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("trois")));
    // On the page the cut line "qu..." is printed but "cinq", the fifth line held in the text, is
    // not.
    EXPECT_TRUE(words.contains(QStringLiteral("qu...")));
    EXPECT_FALSE(words.contains(QStringLiteral("cinq"))) << words.join(' ').toStdString();
    // The star box is printed with the rating.
    EXPECT_TRUE(words.contains(QString::fromUtf8("★"))) << words.join(' ').toStdString();
}

TEST_F(PrintPreviewSheetTest, PrintedPersonSheetHoldsTheWholeBiography)
{
    TGensForm* person = TGensForm::OpenGensWindow(1, mainForm.get());
    settle();
    person->Biographie->ensureLoaded();
    QStringList biography;
    // Seventy-two words of biography must all be printed, however many lines they wrap over.
    for (int i = 1; i <= 72; ++i)
        biography << QString::fromUtf8("récit%1").arg(i);
    person->Biographie->Memo->setPlainText(biography.join(u' '));
    activate(person);
    Imprimer2Click(*mainForm);
    settle();
    auto* preview = qobject_cast<TPrintGensForm*>(mainForm->findChildByClassAndNumber("TPrintGensForm", 1));
    ASSERT_NE(preview, nullptr);
    const QString pdf = folder.filePath(QStringLiteral("gens.pdf"));
    mainForm->Printer.setOutputFormat(QPrinter::PdfFormat);
    mainForm->Printer.setOutputFileName(pdf);
    prompter.answerPrint(true);
    ASSERT_TRUE(preview->JvCaptionButton1Click());
    const QStringList words = printedWords(pdf);
    for (const QString& word : biography)
        EXPECT_TRUE(words.contains(word)) << word.toStdString() << " in " << words.join(' ').toStdString();
    // Nine award lines, the ninth cut.
    EXPECT_TRUE(words.contains(QString::fromUtf8("numé...")));
    // The tenth award and after are not printed; whitespace splitting would give "10" as a word if
    // the tenth were there.
    EXPECT_FALSE(words.contains(QStringLiteral("10")));
}

// The darkness of the text a memo shows between two positions of its first line.
double inkBetween(QTextEdit* memo, int from, int to)
{
    // The viewport is grabbed, and the box runs from the top-left of the cursor at `from` to the
    // left of the cursor at `to`, on the first line's height; darkness sums 255 minus the grey
    // level of each pixel, skipping any outside the image.
    const QImage shot = memo->viewport()->grab().toImage();
    QTextCursor at(memo->document());
    at.setPosition(from);
    const QRect start = memo->cursorRect(at);
    at.setPosition(to);
    const QRect area(start.topLeft(), QPoint(memo->cursorRect(at).left(), start.bottom()));
    double ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.rect().contains(x, y))
                ink += 255 - qGray(shot.pixel(x, y));
    return ink;
}

// Bold looks bold, in the program's faces: in the notes of a film, in a biography and on the person's sheet.
TEST_F(PrintPreviewSheetTest, BoldLooksBoldInTheNotesAndOnTheSheet)
{
    // Rich text with the word "Gras" twice, the second in bold.
    const QByteArray note =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\\pard\\fs28 Gras \\b Gras\\b0\\par}";
    // In "Gras Gras" positions 0 to 4 cover the plain word and 5 to 9 the bold one; the bold one
    // must be over a quarter darker.
    auto expectBold = [](QTextEdit* memo) {
        ASSERT_EQ(memo->toPlainText(), "Gras Gras");
        const double normal = inkBetween(memo, 0, 4), bold = inkBetween(memo, 5, 9);
        EXPECT_GT(normal, 0);
        EXPECT_GT(bold, 1.25 * normal) << memo->objectName().toStdString();
    };
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    // The film's notes are loaded with its second page shown.
    film->JvPage1->setCurrentIndex(1);
    settle();
    film->Notes->loadNote(note);
    settle();
    expectBold(film->Notes->Memo);

    TGensForm* person = TGensForm::OpenGensWindow(1, mainForm.get());
    settle();
    // The biography is loaded before a note is put into it.
    person->Biographie->ensureLoaded();
    person->Biographie->loadNote(note);
    settle();
    activate(person);
    settle();
    expectBold(person->Biographie->Memo);
    Imprimer2Click(*mainForm);
    settle();
    auto* preview = qobject_cast<TPrintGensForm*>(mainForm->findChildByClassAndNumber("TPrintGensForm", 1));
    ASSERT_NE(preview, nullptr);
    // The preview's biography must keep the bold as well.
    expectBold(preview->Biographie);
}

TEST_F(PrintPreviewSheetTest, APreviewOpensInsideTheMdiAreaWholeWhenItFits)
{
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    // A tall frame that holds the whole sheet, then one that is too short for it.
    for (const QSize frame : {QSize(1400, 1200), QSize(1000, 700)}) {
        SCOPED_TRACE(frame.height());
        mainForm->resize(frame);
        settle();
        activate(film);
        Imprimer2Click(*mainForm);
        settle();
        auto* preview = qobject_cast<TPrintFilmForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
        ASSERT_NE(preview, nullptr);
        const QRect area = mainForm->MdiArea->viewport()->rect();
        // In both frames the preview's window lies wholly inside the MDI viewport.
        EXPECT_TRUE(area.contains(preview->subWindow()->geometry()));
        const QWidget* shown = preview->Sheet->parentWidget();
        // Only the 1200-pixel frame is taller than 1000: there the sheet shows whole and centred
        // to one pixel; in the 700-pixel frame the shown part is shorter than the sheet.
        if (frame.height() > 1000) {
            // The whole sheet, centred.
            EXPECT_EQ(shown->size(), preview->Sheet->size());
            EXPECT_LE(std::abs(preview->subWindow()->geometry().center().x() - area.center().x()), 1);
        } else {
            EXPECT_LT(shown->height(), preview->Sheet->height());
        }
        // Closed so the next frame opens a fresh preview.
        preview->subWindow()->close();
        settle();
    }
}

TEST_F(PrintPreviewSheetTest, TheSiteLabelActsAsALink)
{
    // The fake shell stands in for the platform's while the guard lives and records each opened
    // address.
    platform::FakeShell shell;
    platform::ScopedShell shellGuard{shell};
    TSettingsFile::instance().writeString(QStringLiteral("Options\\WebSite"), QStringLiteral("https://kadrelio.test"));
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    activate(film);
    Imprimer2Click(*mainForm);
    settle();
    auto* preview = qobject_cast<TPrintFilmForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
    ASSERT_NE(preview, nullptr);
    QLabel* link = preview->JvLabel1;
    // At rest the label is blue, underlined and upright.
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(link->font().underline());
    EXPECT_FALSE(link->font().italic());

    // Hovering turns the text italic and leaving turns it back; the underline stays throughout.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->font().italic());
    EXPECT_TRUE(link->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_FALSE(link->font().italic());
    EXPECT_TRUE(link->font().underline());

    const QPointF at(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, link->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // A left press and release open the site once through the shell.
    QCoreApplication::sendEvent(link, &press);
    QCoreApplication::sendEvent(link, &release);
    EXPECT_EQ(shell.opened(), QStringList{QStringLiteral("https://kadrelio.test")});

    // The star box stays ticked.
    auto* star = qobject_cast<QCheckBox*>(preview->JvgCheckBox1);
    ASSERT_NE(star, nullptr);
    star->click();
    EXPECT_TRUE(star->isChecked());
}

// The lists of the film sheet give each line its font's full line height: an accented capital shows whole on every
// line, the first one included, on the sheet and on the printed page.
TEST_F(PrintPreviewSheetTest, AccentedCapitalsShowWholeOnEveryLineOfTheListsAndOnThePage)
{
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    // Every page of the film window is built before its grids are written.
    film->ensureAllPages();
    const QStringList names = {QString::fromUtf8("Émile Genevois"), QString::fromUtf8("Ôscar Muller")};
    for (int r = 0; r < names.size(); ++r) {
        // Column 1 takes the actors' names and column 4 a role, each starting with an accented
        // capital.
        film->ListeActeurGrid->setCells(1, r, names[r]);
        film->ListeActeurGrid->setCells(4, r, QString::fromUtf8("Ïsaac"));
    }
    film->RealisateurGrid->setCells(1, 0, QString::fromUtf8("Éric Rohmer"));
    activate(film);
    Imprimer2Click(*mainForm);
    settle();
    auto* preview = qobject_cast<TPrintFilmForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
    ASSERT_NE(preview, nullptr);

    for (QTextEdit* list : {preview->Acteurs, preview->Personnages, preview->Realisateur, preview->Synopsys}) {
        SCOPED_TRACE(list->objectName().toStdString());
        const QFont font = list->font();
        // Each list's line height reaches at least the font's full line height, and every row gets
        // exactly that height.
        EXPECT_GE(TPrintForm::lineHeight(font), lines::fullLineHeight(font));
        const QTextDocument* doc = list->document();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            EXPECT_EQ(testsupport::blockRow(block).height(), TPrintForm::lineHeight(font));
        const QImage shot = list->viewport()->grab().toImage();
        for (QTextBlock block = doc->begin(); block.isValid() && block.blockNumber() < 2; block = block.next()) {
            const QString capital = block.text().left(1);
            // Only first characters with a decomposition, accented letters such as "É", are
            // checked; "un" in the synopsis is skipped.
            if (capital.isEmpty() || capital.at(0).decompositionTag() == QChar::NoDecomposition)
                continue;
            SCOPED_TRACE(block.text().toStdString());
            const QRect box = testsupport::blockRow(block);
            const std::pair<int, int> rows = testsupport::darkRows(
                shot, QRect(box.left(), box.top(), QFontMetrics(font).horizontalAdvance(capital), box.height()));
            ASSERT_GE(rows.first, 0);
            // Ink starting below the row's top means the accent is not touching the top, and ink
            // as tall as the glyph's whole height means none of it was clipped.
            EXPECT_GT(rows.first, box.top()) << "the accent touches the line's top";
            EXPECT_EQ(rows.second - rows.first + 1, testsupport::wholeTextHeight(font, capital)) << "clipped";
        }
    }

    // On the page, drawn at twice the sheet's size: the first actor's capital, accent and all, inside the list.
    const QFont font = preview->Acteurs->font();
    // The actors list's place on the sheet, which is what is printed.
    const QRect list(preview->Acteurs->mapTo(preview->Sheet, QPoint(0, 0)), preview->Acteurs->size());
    const QString pdf = folder.filePath(QStringLiteral("accents.pdf"));
    QPrinter& printer = mainForm->Printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    prompter.answerPrint(true);
    ASSERT_TRUE(preview->JvCaptionButton1Click());
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The smaller of the two ratios, so the sheet keeps its proportions on the page.
    const double scale = std::min(page.width() / 615, page.height() / 870);
    constexpr double k = 2;
    // A sheet unit becomes `scale` printer pixels, and rendering at k times resolution over scale
    // makes it k image pixels: with resolution 1200 and scale 1.5, dpi is 1600.
    const double dpi = k * printer.resolution() / scale;
    const QString prefix = folder.filePath(QStringLiteral("page"));
    QProcess render;
    // With -singlefile pdftoppm writes one page as the prefix followed by ".png".
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi, 'f', 3),
                                              QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage image(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull());
    // Sheet point to image pixel: offset by the paint rect, scaled to printer pixels, then to the
    // rendered resolution.
    auto onPage = [&](QPointF sheet) { return (page.topLeft() + sheet * scale) * dpi / printer.resolution(); };
    const QPointF top = onPage(list.topLeft());
    const int width = int(std::ceil(k * QFontMetrics(font).horizontalAdvance(names[0].left(1))));
    // The search starts four sheet units above the list, so ink cut off at the list's top edge
    // would still be found.
    const std::pair<int, int> rows = testsupport::darkRows(
        image, QRect(int(top.x()), int(top.y()) - int(4 * k), width, int(k * (TPrintForm::lineHeight(font) + 4))));
    // White above the accent inside the list: nothing of it cut at the list's top.
    ASSERT_GE(rows.first, 0);
    // The first dark row lies at least one sheet unit inside the list, and the last lies within
    // the first line.
    EXPECT_GE(rows.first, int(top.y() + k)) << "the accent is cut at the list's top";
    EXPECT_LT(rows.second, int(top.y() + k * TPrintForm::lineHeight(font)));
}

} // namespace
