// The print previews: what the sheets show of their record windows, their limits, and a sheet printed to PDF.
#include "app/admin/PrintPreview.h"
#include "app/core/MainForm.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/TechForm.h"
#include "tests/records/RecordWindowsFixture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using testsupport::settle;

TEST(PrintPreviewTest, CutToLines)
{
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
    for (const auto& c : cases) {
        bool cut = false;
        EXPECT_EQ(TPrintForm::cutToLines(QString::fromUtf8(c.text), c.lines, &cut), QString::fromUtf8(c.shown))
            << c.text;
        EXPECT_EQ(cut, QString::fromUtf8(c.text).count(u'\n') >= c.lines) << c.text;
    }
}

class PrintPreviewSheetTest : public testsupport::RecordWindowsFixture {
protected:
    void seed() override
    {
        sql("insert into FILM (NUMFILM, TITRE, TITREORI, SYNOPSYS, ANN_E) values (1, 'Le Jour se lève', 'Daybreak',"
            " ?, 1939)",
            {QStringLiteral("un\ndeux\ntrois\nquatre\ncinq")});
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
        sql("update GENS set OBSERVATION = ?, DATE_N = '17 mai 1904' where NUMGENS = 1", {awards.join(u'\n')});
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Trauner')");
    }
    void started() override
    {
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
    Imprimer2Click(*mainForm);
    settle();
    auto* preview = qobject_cast<TPrintFilmForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->subWindow()->windowTitle(),
              QString::fromUtf8("Apercu avant impression du Film N° : 1 (PrintFilmForm)"));
    EXPECT_EQ(preview->Acteurs->toPlainText().split(u'\n').size(), 8);
    EXPECT_EQ(preview->Acteurs->height(), 8 * TPrintFilmForm::PreviewLineHeight);
    EXPECT_EQ(preview->Personnages->toPlainText().split(u'\n').value(7), QString::fromUtf8("Rôle 8"));
    EXPECT_EQ(preview->Realisateur->toPlainText().split(u'\n').size(), 3);
    EXPECT_EQ(preview->Synopsys->toPlainText(), QStringLiteral("un\ndeux\ntrois\nqu... \ncinq"));
    EXPECT_EQ(preview->Duree->text(), QStringLiteral(" min"));
    EXPECT_EQ(preview->TitreOri->text(), QStringLiteral("Daybreak"));
    EXPECT_EQ(preview->LblTech->y(), preview->Acteurs->y() + preview->Acteurs->height() + TPrintFilmForm::PreviewGap);

    // Asked again after an edit: the same preview, unchanged.
    activate(film);
    film->TitreFilm->setText(QStringLiteral("Autre"));
    Imprimer2Click(*mainForm);
    EXPECT_EQ(preview->LeTitreDuFilm->text(), QString::fromUtf8("Le Jour se lève"));
    int previews = 0;
    for (TChildForm* child : mainForm->childForms())
        previews += qobject_cast<TPrintFilmForm*>(child) != nullptr;
    EXPECT_EQ(previews, 1);

    // Printed to a PDF that a PDF tool reads back.
    const QString pdf = folder.filePath(QStringLiteral("film.pdf"));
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
    EXPECT_FALSE(printed.contains(QStringLiteral("Acteur 9")));
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1), nullptr);

    // A cancelled printer dialog keeps the preview.
    activate(film);
    Imprimer2Click(*mainForm);
    auto* again = qobject_cast<TPrintFilmForm*>(mainForm->findChildByClassAndNumber("TPrintFilmForm", 1));
    ASSERT_NE(again, nullptr);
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
    EXPECT_EQ(preview->Observation[8]->text(), QString::fromUtf8("Prix numé... "));
    EXPECT_FALSE(preview->Observation[8]->isHidden());

    TTechForm* tech = TTechForm::OpenTechWindow(1, mainForm.get(), false);
    settle();
    activate(tech);
    const int before = int(mainForm->childForms().size());
    Imprimer2Click(*mainForm);
    EXPECT_EQ(int(mainForm->childForms().size()), before);
}

} // namespace
