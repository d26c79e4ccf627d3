// The film window's titles, tags, record links and double-click searches over a real database.
#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/records/FilmForm.h"
#include "app/records/NotesEditor.h"
#include "app/records/RecordLink.h"
#include "app/records/StringGrid.h"
#include "common/phonetic/Phonetic.h"
#include "tests/records/FilmWindowFixture.h"
#include "tests/support/EventPump.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::settle;

// Fixture for the film window: it records the main form's search requests instead of opening
// search windows, and opens films with every page built, so all controls exist before a test
// touches them.
class FilmTitlesTest : public testsupport::FilmWindowFixture {
protected:
    // One recorded call of the main form's search opener: its first four arguments, kept in order;
    // the parent widget is not kept.
    struct Search {
        int target;
        QString kind;
        int code;
        QString value;
    };
    // Filled by the hook installed in SetUp, in the order the double clicks ask for searches;
    // DoubleClicksSearchTheShownValues compares it entry by entry.
    QList<Search> searches;

    void SetUp() override
    {
        FilmWindowFixture::SetUp();
        // Installed after the base SetUp, because mainForm exists only from then on; every search
        // a window asks for lands in searches and no window opens.
        mainForm->openSearchWindow = [this](int target, const QString& kind, int code, const QString& value, QWidget*) {
            searches << Search{target, kind, code, value};
        };
    }
    // Films 13 and 14 have other titles that begin with "le ", one for film 13 and two for film
    // 14. The new-film title check therefore finds film 14 twice, which shows that each film still
    // opens only once.
    void seed() override
    {
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (1, 'Drame')");
        // Film 12's category, country, rating, PROD and year reappear as the values that the
        // double clicks in DoubleClicksSearchTheShownValues search for.
        sql("insert into FILM (NUMFILM, TITRE, TITREORI, PAYS, NUMCTGIE, COUPCOEUR, PROD, ANN_E) values"
            " (12, 'Le Cercle rouge', 'The Red Circle', 'France', 1, 3, '2008-03-12', 1970)");
        sql("insert into FILM (NUMFILM, TITRE) values (13, 'Le Samouraï')");
        sql("insert into FILM (NUMFILM, TITRE) values (14, 'Un flic')");
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE) values (13, 'Le Samourai du cercle')");
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE) values (14, 'Le flic')");
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE) values (14, 'Le flic bis')");
        sql("insert into GENS (NUMGENS, ALIAS) values (7, 'Alain Delon')");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'Corona')");
        sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (1, 12, 1)");
    }
    // Settles first so the window's queued loading is done, then builds every page, then clears
    // the prompter so each test sees only the boxes its own steps show.
    TFilmForm* open(int n)
    {
        TFilmForm* form = TFilmForm::OpenFilmWindow(n, mainForm.get());
        settle();
        form->ensureAllPages();
        prompter.clear();
        return form;
    }
    // An unsaved film window: it has no number, so the title check applies to it and quick title
    // additions wait for the save.
    TFilmForm* newFilm()
    {
        TFilmForm* form = TFilmForm::NewFilmWindow();
        settle();
        form->ensureAllPages();
        prompter.clear();
        return form;
    }
    // The title check runs on focus loss; sending the event directly triggers it without moving
    // real focus between windows.
    static void leave(QWidget* edit)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }
    static void doubleClick(QWidget* w)
    {
        // Two pixels inside the widget, with the global point mapped from the same spot so
        // handlers reading either position agree.
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(FilmTitlesTest, ANewFilmsTitleFoundElsewhereAsksOnceAndOpensTheFilmsFound)
{
    TFilmForm* form = newFilm();
    // Taken before anything opens: the found films' windows cascade from this position in 20-pixel
    // steps.
    const QPoint origin = form->subWindow()->pos();
    // Case and accents aside, the other titles count, and a film found twice opens once.
    form->TitreFilm->setText(QStringLiteral("le *"));
    // Queued before the focus-out, because the question is asked while that event is handled.
    prompter.answerYes();
    leave(form->TitreFilm);
    settle();
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text,
              QStringLiteral("La base contient des films\r\navec ce titre !\r\nVoulez vous les visualiser ???"));
    // Films 13 and 14 match through two titles each, yet the list holds three entries, not five.
    ASSERT_EQ(form->FoundFilms.size(), 3);
    QList<int> found = form->FoundFilms;
    // The test fixes only which films are found, not their order, so a sorted copy is compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<int>{12, 13, 14}));
    auto* first = qobject_cast<TFilmForm*>(mainForm->findChildByClassAndNumber("TFilmForm", form->FoundFilms[0]));
    auto* second = qobject_cast<TFilmForm*>(mainForm->findChildByClassAndNumber("TFilmForm", form->FoundFilms[1]));
    ASSERT_TRUE(first && second);
    // The first window found sits 20 pixels right and down from the new film's window, and the
    // second sits 40.
    EXPECT_EQ(first->subWindow()->pos(), origin + QPoint(20, 20));
    EXPECT_EQ(second->subWindow()->pos(), origin + QPoint(40, 40));

    // The same text is not checked again; a saved film is never checked.
    prompter.clear();
    // The text has not changed since the last check, so this focus-out asks nothing.
    leave(form->TitreFilm);
    EXPECT_TRUE(prompter.shown().empty());
    // open() clears the prompter, so the emptiness checked below concerns only the saved film's
    // title.
    TFilmForm* saved = open(12);
    saved->TitreFilm->setText(QStringLiteral("Un flic"));
    leave(saved->TitreFilm);
    EXPECT_TRUE(prompter.shown().empty());

    // "%" is a plain character; No opens nothing.
    form->TitreFilm->setText(QStringLiteral("le %"));
    leave(form->TitreFilm);
    EXPECT_TRUE(prompter.shown().empty());
    form->TitreOriginal->setText(QStringLiteral("the red CIRCLE"));
    // The box is still shown once, but a No leaves FoundFilms empty and opens no window.
    prompter.answerNo();
    leave(form->TitreOriginal);
    EXPECT_EQ(prompter.shown().size(), 1u);
    EXPECT_TRUE(form->FoundFilms.isEmpty());
}

TEST_F(FilmTitlesTest, QuickTitleAddWaitsForTheSaveAndStoresTheKey)
{
    TFilmForm* form = newFilm();
    // The film has no number yet, so the add shows no prompt and writes nothing: the three seeded
    // other titles remain.
    prompter.answerText(QStringLiteral("Jamais"));
    form->JvgLblTitrePlusClick();
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(sql("select count(*) from AUTRE_TITRE").toInt(), 3);

    form = open(12);
    // A blank answer adds nothing; only the next answer's row exists afterwards.
    prompter.answerText(QStringLiteral("   "));
    form->JvgLblTitrePlusClick();
    prompter.answerText(QStringLiteral("Le cercle"));
    form->JvgLblTitrePlusClick();
    // The row carries the phonetic key computed by the shared function, not one typed by hand.
    EXPECT_EQ(rows("select TITRE, THE_SOUNDEX from AUTRE_TITRE where NUMFILM = 12"),
              QStringList{"Le cercle|" + phonetic::TitlePhoneticKey(QStringLiteral("Le cercle"))});
    // The title controls' hints are refreshed at once with the added title.
    EXPECT_EQ(form->TitreFilm->toolTip(), "Le cercle");
    EXPECT_EQ(form->LeTitreDuFilm2->toolTip(), "Le cercle");
    // The title goes straight to the database, so the window is not marked changed.
    EXPECT_FALSE(form->Dirty);

    form->Copier1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "Le Cercle rouge");
    // Pasting replaces the title box's text from the clipboard and marks the window changed, while
    // copying does not.
    QApplication::clipboard()->setText(QStringLiteral("Le Deuxième Souffle"));
    form->Coller1Click();
    EXPECT_EQ(form->TitreFilm->text(), QString::fromUtf8("Le Deuxième Souffle"));
    EXPECT_TRUE(form->Dirty);
}

TEST_F(FilmTitlesTest, ALinkKeepsTheNumberAsTypedAndOpensItsFilm)
{
    TFilmForm* form = open(13);
    // The number keeps its leading zeros in the link, yet still resolves to film 12 when the link
    // is clicked.
    prompter.answerText(QStringLiteral("0012"));
    form->BtLFClick();
    prompter.answerText(QStringLiteral("7"));
    // The person button inserts a link to person 7 the same way.
    form->BtLGClick();
    // No such film, and a cancelled prompt: nothing.
    prompter.answerText(QStringLiteral("99"));
    form->BtLFClick();
    prompter.answerText(std::nullopt);
    form->BtLFClick();
    const QString text = form->TitreRoman->toPlainText();
    // The link's visible text is the record's name with spaces turned to underscores.
    EXPECT_TRUE(text.contains("Le_Cercle_rouge")) << text.toStdString();
    EXPECT_TRUE(text.contains("Alain_Delon")) << text.toStdString();
    ASSERT_TRUE(form->Dirty);
    // The save and the reopening show that the link survives being stored and read back.
    ASSERT_TRUE(form->SaveFilm()) << prompter.texts().join('\n').toStdString();
    form->subWindow()->close();
    settle();

    form = open(13);
    // The position is two characters into the link's visible text, which is inside the link.
    const QString link = recordlink::linkAt(*form->TitreRoman->document(),
                                            int(form->TitreRoman->toPlainText().indexOf("Le_Cercle")) + 2);
    // The number in the link is "0012" as typed, not "12".
    EXPECT_EQ(link, recordlink::linkText(recordlink::Kind::Film, "Le Cercle rouge", "0012"));
    form->ObservationURLClick(link, Qt::LeftButton);
    settle();
    EXPECT_NE(mainForm->findChildByClassAndNumber("TFilmForm", 12), nullptr);

    // A film deleted since opens nothing.
    sql("delete from DISTRI_FILM where NUMFILM = 12");
    sql("delete from AUTRE_TITRE where NUMFILM = 12");
    mainForm->findChildByClassAndNumber("TFilmForm", 12)->subWindow()->close();
    settle();
    sql("delete from FILM where NUMFILM = 12");
    form->ObservationURLClick(link, Qt::LeftButton);
    settle();
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TFilmForm", 12), nullptr);
}

TEST_F(FilmTitlesTest, ATagDroppedOnTheMemoIsAppendedWithItsSeparator)
{
    TFilmForm* form = open(13);
    // The memo's text before the drop, the table code carried by the dragged row, and the memo
    // expected afterwards.
    struct Case {
        const char* before;
        int tag;
        const char* after;
    };
    const Case cases[] = {
        {"", 20, "Polar"},
        {"Drame", 20, "Drame ; Polar"},
        {"Drame ; ", 20, "Drame ; Polar"},
        {"Drame", 30, "Drame"}, // a person tag is refused
    };
    for (const Case& c : cases) {
        form->LesTags->setPlainText(QString::fromUtf8(c.before));
        // Reset so that the check below sees only this drop's effect: an accepted drop sets -1,
        // the flag that makes the save rewrite the tag links.
        form->LesTagsTag = 0;
        QMimeData data;
        // The payload holds the row's code and label; code 20 is accepted, while code 30 is
        // refused and leaves the memo unchanged.
        data.setData(RefTableRowMimeType, refTableRowPayload(c.tag, QStringLiteral("Polar")));
        // The drag-enter handler runs first, as in a real drag, and both events go to the
        // viewport, which is where a text edit receives drags.
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form->LesTags->viewport(), &enter);
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form->LesTags->viewport(), &drop);
        EXPECT_EQ(form->LesTags->toPlainText(), QString::fromUtf8(c.after)) << c.before << c.tag;
        EXPECT_EQ(form->LesTagsTag, c.tag == 20 ? -1 : 0);
    }
}

// Every value shown in the window becomes one recorded search on a double click, with the kind and
// code checked against expected below.
TEST_F(FilmTitlesTest, DoubleClicksSearchTheShownValues)
{
    TFilmForm* form = open(12);
    // Day/month/year with "/" is the local format for this test, so "12/03/2008" is read as a
    // date.
    FormatsLocaux.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    FormatsLocaux.dateSeparator = u'/';
    form->Prod->setText(QStringLiteral("12/03/2008"));
    // The label beside the production date searches just as the date field itself does.
    doubleClick(form->JvgLabel6);
    // The dotted form is read too, and both dates fall in the same Monday-to-Sunday week, so both
    // searches get the same range.
    form->Prod->setText(QStringLiteral("16.03.2008"));
    doubleClick(form->Prod);
    doubleClick(form->LblNote);
    doubleClick(form->JvgLabel2);
    doubleClick(form->PaysTournage);
    doubleClick(form->Annee);
    form->LesTags->setPlainText(QStringLiteral("Drame ;  Polar ; Noir"));
    QTextCursor at = form->LesTags->textCursor();
    // In "Drame ;  Polar ; Noir", position 11 falls inside "Polar"; the search gets the tag with
    // its blanks trimmed.
    at.setPosition(11);
    form->LesTags->setTextCursor(at);
    doubleClick(form->LesTags->viewport());
    // Row 0 is film 12's only distributor.
    form->DistributeurGrid->setCurrentCell(0, 1);
    form->DistributeurGridDblClick();
    const QString week = QStringLiteral("'2008-03-10' AND '2008-03-16'");
    const QList<std::tuple<QString, int, QString>> expected = {
        {"SORTIEHEBDO", 110, week}, {"SORTIEHEBDO", 110, week},    {"NOTE", 100, "3"},
        {"CATEGORIE", 10, "Drame"}, {"PAYS", 90, "France"},        {"PROD", 130, "1970"},
        {"TAG_FILM", 20, "Polar"},  {"DISTRIBUTEUR", 50, "Corona"}};
    ASSERT_EQ(searches.size(), expected.size());
    for (int i = 0; i < searches.size(); ++i) {
        EXPECT_EQ(searches[i].target, 0);
        EXPECT_EQ(searches[i].kind, std::get<0>(expected[i])) << i;
        EXPECT_EQ(searches[i].code, std::get<1>(expected[i])) << i;
        EXPECT_EQ(searches[i].value, std::get<2>(expected[i])) << i;
    }
    // An unreadable date says so and searches nothing.
    form->Prod->setText(QStringLiteral("bientôt"));
    doubleClick(form->Prod);
    EXPECT_EQ(prompter.texts(), QStringList{"Erreur Date"});
    EXPECT_EQ(searches.size(), expected.size());
}

// TagAt returns the text between the separators around the caret, with its blanks kept.
TEST(FilmTitles, TheTagUnderTheCaret)
{
    struct Case {
        const char* memo;
        int caret;
        const char* tag;
    };
    // Caret 6 stands just before the ";" and gives the left entry, while caret 7 stands just after
    // it and gives the right one. Caret 2 in "A;;B" falls between two separators, so the result is
    // empty.
    const Case cases[] = {{"Drame ; Polar", 2, "Drame "},
                          {"Drame ; Polar", 9, " Polar"},
                          {"Drame ; Polar", 6, "Drame "},
                          {"Drame ; Polar", 7, " Polar"},
                          {"", 0, ""},
                          {"A;;B", 2, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TFilmForm::TagAt(QString::fromUtf8(c.memo), c.caret), QString::fromUtf8(c.tag)) << c.memo << c.caret;
}

} // namespace

namespace {

// The five title controls show the other titles in the balloon with its header, and nowhere as a plain hint; a
// right click on any of them, the page titles included, opens the titles menu.
TEST_F(FilmTitlesTest, EveryTitleControlShowsTheBalloonAndOpensTheTitlesMenu)
{
    // Film 14's two other titles give a balloon that lists "Le flic bis".
    TFilmForm* form = open(14);
    // Each control with the tab page that must be shown for it to be visible; the label and the
    // title box are on page 0.
    const struct {
        QWidget* control;
        int page;
    } controls[] = {{form->LblTitre, 0},
                    {form->TitreFilm, 0},
                    {form->LeTitreDuFilm2, 2},
                    {form->LeTitreDuFilm3, 3},
                    {form->LeTitreDuFilm4, 4}};
    for (const auto& c : controls) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        form->JvPage1->setCurrentIndex(c.page);
        settle();
        // Any balloon left from the previous control is hidden, so the wait below sees a new one.
        QToolTip::hideText();
        const QPoint inside = c.control->rect().center();
        QCursor::setPos(c.control->mapToGlobal(inside));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(c.control, &enter);
        // The balloon appears after a delay, so events are pumped for up to 10000 before the check
        // fails.
        ASSERT_TRUE(testsupport::pumpUntil([] { return QToolTip::isVisible(); }, 10000));
        const QString balloon = QToolTip::text();
        EXPECT_TRUE(balloon.startsWith(QStringLiteral("<b>Autres Titres</b><br>"))) << balloon.toStdString();
        EXPECT_TRUE(balloon.contains(QStringLiteral("Le flic bis"))) << balloon.toStdString();
        // The control's own hint event leaves the balloon as it is.
        QHelpEvent tip(QEvent::ToolTip, inside, c.control->mapToGlobal(inside));
        QApplication::sendEvent(c.control, &tip);
        settle();
        EXPECT_EQ(QToolTip::text(), balloon);
        QToolTip::hideText();

        // The right click opens PopTitre for every title control; the menu is hidden again before
        // the next control.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, inside, c.control->mapToGlobal(inside));
        QApplication::sendEvent(c.control, &menu);
        EXPECT_TRUE(form->PopTitre->isVisible());
        form->PopTitre->hide();
    }
}

// A menu that opens over the balloon closes it; one already open keeps the balloon from showing.
TEST_F(FilmTitlesTest, TheOtherTitlesBalloonClosesWhenAMenuOpens)
{
    TFilmForm* form = open(14);
    form->JvPage1->setCurrentIndex(2);
    settle();
    QWidget* title = form->LeTitreDuFilm2;
    const QPoint inside = title->rect().center();
    // Hides any balloon, puts the real cursor over the title and sends the hover that starts the
    // balloon's delay.
    const auto showBalloon = [&] {
        QToolTip::hideText();
        QCursor::setPos(title->mapToGlobal(inside));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(title, &enter);
    };
    QMenu other;
    other.addAction(QStringLiteral("Autre menu"));
    // Two ways a menu opens over the balloon: the titles menu through a right click, and an
    // unrelated menu popped up directly.
    const struct {
        const char* what;
        std::function<QMenu*()> open;
    } menus[] = {
        {"the titles menu",
         [&] {
             QContextMenuEvent menu(QContextMenuEvent::Mouse, inside, title->mapToGlobal(inside));
             QApplication::sendEvent(title, &menu);
             return form->PopTitre;
         }},
        {"another menu",
         [&] {
             other.popup(title->mapToGlobal(inside));
             return &other;
         }},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.what);
        showBalloon();
        ASSERT_TRUE(testsupport::pumpUntil([] { return QToolTip::isVisible(); }, 10000));
        QMenu* menu = m.open();
        ASSERT_TRUE(menu->isVisible());
        // The balloon closes as the menu opens, and it stays closed after pending events run.
        EXPECT_FALSE(QToolTip::isVisible());
        settle();
        EXPECT_FALSE(QToolTip::isVisible());
        // With the menu still open, the balloon's delay runs out without showing it.
        showBalloon();
        // 1500 is longer than the balloon's delay here, so a balloon that was going to show would
        // have shown by then.
        EXPECT_FALSE(testsupport::pumpUntil([] { return QToolTip::isVisible(); }, 1500));
        // Hidden so that the next case starts with no menu open.
        menu->hide();
        settle();
    }
}

} // namespace
