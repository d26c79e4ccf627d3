// Where the openers place their windows in a main window of the size a first start gives it: every window wholly
// inside the MDI area, record windows at their design size, dialogs and reference tables showing all they hold.
#include "app/core/MainForm.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/SearchByForm.h"
#include "app/lists/SearchCommands.h"
#include "app/lists/TabRefForm.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/NotesEditor.h"
#include "app/records/RecordLink.h"
#include "app/records/TechForm.h"
#include "tests/records/RecordWindowsFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::settle;

// Extends the record-windows fixture with seeded rows, registered openers and a main window at its
// first-start geometry. Each test opens windows through the main form's commands or the forms'
// static openers, then measures their frames against the MDI viewport.
class WindowPlacementTest : public testsupport::RecordWindowsFixture {
protected:
    // Seeds one category, three films, an other title for film 1, two people, a technician, a
    // distributor, a trade and one tag linked to film 1, person 1 and technician 1. The cases
    // below open these keys: film 1, person 1, person 2 and technician 1. Film 3 is the only title
    // containing "Hôtel" and person 1 the only alias containing "Jean", which the one-result
    // search cases rely on.
    void seed() override
    {
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (1, 'Drame')");
        sql("insert into FILM (NUMFILM, TITRE, NUMCTGIE) values (1, 'Le Jour se lève', 1)");
        sql("insert into FILM (NUMFILM, TITRE, NUMCTGIE) values (2, 'Quai des brumes', 1)");
        sql("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (1, 'Daybreak', 'DBRK')");
        sql("insert into GENS (NUMGENS, ALIAS) values (1, 'Jean Gabin')");
        sql("insert into GENS (NUMGENS, ALIAS) values (2, 'Arletty')");
        sql("insert into FILM (NUMFILM, TITRE, NUMCTGIE) values (3, 'Hôtel du Nord', 1)");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (1, 1, 1, 'François')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Réalisme poétique')");
        sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 1)");
        sql("insert into TAG_GENS (NUMTAG, NUMGENS) values (1, 1)");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'Les Distributeurs Associés du Cinéma')");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Alexandre Trauner')");
        sql("insert into TAG_TECH (NUMTAG, NUMTECH) values (1, 1)");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Chef décorateur')");
    }
    void started() override
    {
        // Registers the film, person and technician openers and the list, search and
        // reference-table windows on the main form, since the tests reach every window through it.
        TFilmForm::registerOpeners(*mainForm);
        TGensForm::registerOpeners(*mainForm);
        TTechForm::registerOpeners(*mainForm);
        registerListWindows(*mainForm);
        registerSearchWindows(*mainForm);
        registerTabRefWindows(*mainForm);
    }
    void SetUp() override
    {
        // Runs the base set-up first, because the geometry line below uses the mainForm it
        // provides.
        RecordWindowsFixture::SetUp();
        // The frame a first start opens on a 1280 x 1024 screen.
        mainForm->setGeometry(TMainForm::FirstStartGeometry(mainForm->FirstStartSize(), QRect(0, 0, 1280, 1024)));
        // Called after the resize and before any test measures the viewport.
        settle();
    }

    // Sub-windows are children of the viewport, so their geometry and this rect share one
    // coordinate system with its origin at 0,0, and contains(frame->geometry()) compares them
    // directly.
    QRect area() const { return mainForm->MdiArea->viewport()->rect(); }
    // May be null when no sub-window is active, which is why every caller asserts on it.
    QMdiSubWindow* activeFrame() const { return mainForm->MdiArea->activeSubWindow(); }
    // Null-safe, so an opener that returns no form yields a null frame for the caller's assertion
    // to catch.
    QMdiSubWindow* frameOf(TChildForm* child) const { return child ? child->subWindow() : nullptr; }
    // Returns whichever frame is active after the action has run, that is, the window the command
    // opened or brought forward.
    QMdiSubWindow* trigger(QAction* action)
    {
        action->trigger();
        settle();
        return activeFrame();
    }
};

// The room the title bar leaves its caption, as the style lays the bar out.
int captionRoom(const QMdiSubWindow* frame)
{
    // Builds a title-bar option for the sub-window so the style lays out its bar the way it draws
    // it.
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    // Takes the bar's height from the frame's top contents margin, the band the sub-window keeps
    // for its title bar.
    option.rect = QRect(0, 0, frame->width(), frame->contentsMargins().top());
    option.text = frame->windowTitle();
    option.titleBarFlags = frame->windowFlags();
    option.titleBarState = Qt::WindowActive;
    // Asks for every sub-control, so the buttons take their share of the bar and the label gets
    // only what is left.
    option.subControls = QStyle::SC_All;
    option.icon = frame->windowIcon();
    // The label rect's width is the caption's room. The tests require the bold title text to fit
    // in it with 14 pixels to spare.
    return frame->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, frame).width();
}

int captionWidth(const QMdiSubWindow* frame)
{
    // Measures the title in the platform font for sub-window title bars, made bold, so the width
    // includes a bold caption's extra advance.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(frame->windowTitle());
}

// At first-start geometry, the viewport must be at least the film window's design size. Every
// visible menu title must lie inside the menu bar. The overflow extension button must be absent or
// hidden, which means no menu was pushed off the bar.
TEST_F(WindowPlacementTest, TheFirstStartFrameHoldsTheMenuBarAndAFilmWindowAtItsDesignSize)
{
    const QRect inside = area();
    EXPECT_GE(inside.width(), TFilmForm::DesignSize.width());
    EXPECT_GE(inside.height(), TFilmForm::DesignSize.height());
    for (QAction* menu : mainForm->KadrMenu->actions()) {
        if (!menu->isVisible())
            continue;
        const QRect title = mainForm->KadrMenu->actionGeometry(menu);
        EXPECT_TRUE(mainForm->KadrMenu->rect().contains(title)) << menu->text().toStdString();
    }
    auto* extension = mainForm->KadrMenu->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    EXPECT_TRUE(!extension || extension->isHidden());
}

TEST_F(WindowPlacementTest, EveryOpenedWindowLiesInsideTheMdiArea)
{
    // One case per opener. open returns the frame to check, and design, when valid, is the exact
    // client size that frame must have.
    struct Case {
        const char* name;
        std::function<QMdiSubWindow*()> open;
        QSize design; // the client size it opens at; empty: not checked
    };
    // Set by the corner-search case and used as the parent of later openers, so every case that
    // uses it must come after that one.
    TListeExtractForm* results = nullptr;
    const Case cases[] = {
        {"film list",
         [&] {
             mainForm->BtnOpenClick();
             settle();
             return activeFrame();
         },
         QSize()},
        {"person list",
         [&] {
             mainForm->BtnOpenGensClick();
             settle();
             return activeFrame();
         },
         QSize()},
        {"new film", [&] { return trigger(mainForm->Nouveau1); }, TFilmForm::DesignSize},
        {"film from a search result placed in the corner",
         [&] {
             // A film search on "e" matches several titles and so returns a result window, not
             // null.
             results = FindOrCreateSearch(search::Target::Films, QStringLiteral("TITRE_ORI"), 70, QStringLiteral("e"),
                                          mainForm.get());
             settle();
             QMdiSubWindow* frame = frameOf(results);
             // Moves the result window to the viewport's bottom-right corner. A film window placed
             // beside it would then overflow, so the check tests that the opener pulls it back
             // inside.
             frame->move(area().width() - frame->width(), area().height() - frame->height());
             return frameOf(TFilmForm::OpenFilmWindow(1, results));
         },
         TFilmForm::DesignSize},
        {"the same film brought forward next to the result window",
         [&] { return frameOf(TFilmForm::OpenFilmWindow(1, results)); }, TFilmForm::DesignSize},
        {"person from the film", [&] { return frameOf(TGensForm::OpenGensWindow(1, activeFrame())); },
         TGensForm::DesignSize},
        {"technician", [&] { return frameOf(TTechForm::OpenTechWindow(1, results, false)); }, TTechForm::DesignSize},
        {"genres", [&] { return trigger(mainForm->TabGenre); }, QSize()},
        {"film tags", [&] { return trigger(mainForm->TabTagFilm); }, QSize()},
        {"person tags", [&] { return trigger(mainForm->TabTagGens); }, QSize()},
        {"technician tags", [&] { return trigger(mainForm->TabTagTech); }, QSize()},
        {"distributors", [&] { return trigger(mainForm->TabDistri); }, QSize()},
        {"trades", [&] { return trigger(mainForm->TabMetiers); }, QSize()},
        {"other titles",
         [&] {
             // Opens or brings forward film 1 and passes its form as the parent of the
             // other-titles window.
             mainForm->openOtherTitlesWindow(1, frameOf(TFilmForm::OpenFilmWindow(1, results))->widget());
             settle();
             return activeFrame();
         },
         QSize()},
        {"person from a link in a film's notes",
         [&] {
             TFilmForm* film = TFilmForm::OpenFilmWindow(1, results);
             settle();
             // Builds the link text a notes field would hold for person 2 and follows it from the
             // film window.
             TGensForm::OpenRecordLink(
                 recordlink::linkText(recordlink::Kind::Gens, QStringLiteral("Arletty"), QStringLiteral("2")), film);
             settle();
             return activeFrame();
         },
         TGensForm::DesignSize},
        {"person from a one-result search",
         [&] {
             // A search with a single match returns no result window. The active frame is then the
             // record window it opened, which the loop checks at the person's design size.
             EXPECT_EQ(FindOrCreateSearch(search::Target::Gens, QStringLiteral("GENS"), 90, QStringLiteral("Jean"),
                                          mainForm.get()),
                       nullptr);
             settle();
             return activeFrame();
         },
         TGensForm::DesignSize},
        {"film from a one-result search",
         [&] {
             // Built with fromUtf8 because the search text is not ASCII. Null is again expected
             // because "Hôtel" matches film 3 alone.
             EXPECT_EQ(FindOrCreateSearch(search::Target::Films, QStringLiteral("TITRE_ORI"), 70,
                                          QString::fromUtf8("Hôtel"), mainForm.get()),
                       nullptr);
             settle();
             return activeFrame();
         },
         TFilmForm::DesignSize},
    };
    // The cases run in order and share the window state each one leaves behind. For example,
    // "person from the film" opens from whatever frame is active after the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMdiSubWindow* frame = c.open();
        // Asserts, not expects, because later cases build on the window this one opened.
        ASSERT_NE(frame, nullptr);
        // Some openers return without settling, so the loop settles before it reads geometry.
        settle();
        EXPECT_TRUE(area().contains(frame->geometry()))
            << frame->geometry().x() << "," << frame->geometry().y() << " " << frame->width() << "x" << frame->height()
            << " in " << area().width() << "x" << area().height();
        // A default QSize is invalid, so the cases that leave design empty skip the size check.
        if (c.design.isValid()) {
            // Compares the widget inside the frame, so the title bar and borders do not count
            // toward the design size.
            EXPECT_EQ(frame->widget()->size(), c.design);
        }
    }
}

// Each reference-table window's caption must fit its title bar with 14 pixels spare, and its
// column 1 must end within the table's viewport. The other-titles window opened from a film is
// then held to the same caption rule.
TEST_F(WindowPlacementTest, ReferenceTablesShowTheirCaptionsWhole)
{
    QAction* const commands[] = {mainForm->TabGenre,   mainForm->TabTagFilm, mainForm->TabTagGens,
                                 mainForm->TabTagTech, mainForm->TabDistri,  mainForm->TabMetiers};
    for (QAction* command : commands) {
        QMdiSubWindow* frame = trigger(command);
        ASSERT_NE(frame, nullptr);
        auto* table = qobject_cast<TTabRefForm*>(frame->widget());
        ASSERT_NE(table, nullptr);
        SCOPED_TRACE(frame->windowTitle().toStdString());
        EXPECT_LE(captionWidth(frame), captionRoom(frame) - 14);
        // The column of labels and its heading are seen whole.
        const int column = table->TabRef->columnViewportPosition(1) + table->TabRef->columnWidth(1);
        EXPECT_LE(column, table->TabRef->viewport()->width());
    }
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    // Opened with the film form as parent, the same way the placement test opens it from a film
    // window.
    mainForm->openOtherTitlesWindow(1, film);
    settle();
    QMdiSubWindow* titles = activeFrame();
    ASSERT_NE(titles, nullptr);
    SCOPED_TRACE(titles->windowTitle().toStdString());
    EXPECT_LE(captionWidth(titles), captionRoom(titles) - 14);
}

// Each search-by dialog must lie inside the MDI area and its caption must fit the title bar. Its
// visible label, list and buttons must lie inside the dialog and be no narrower than their minimum
// size hints.
TEST_F(WindowPlacementTest, SearchDialogsShowAllTheirControls)
{
    QAction* const commands[] = {mainForm->SearchByGenre, mainForm->SearchByTag, mainForm->SearchByDistri,
                                 mainForm->SearchGensByTag, mainForm->SearchTechByJob};
    for (QAction* command : commands) {
        QMdiSubWindow* frame = trigger(command);
        ASSERT_NE(frame, nullptr);
        auto* dialog = qobject_cast<TSearchByForm*>(frame->widget());
        ASSERT_NE(dialog, nullptr);
        SCOPED_TRACE(frame->windowTitle().toStdString());
        EXPECT_TRUE(area().contains(frame->geometry()));
        EXPECT_LE(captionWidth(frame), captionRoom(frame) - 14);
        for (QWidget* control : {static_cast<QWidget*>(dialog->TheLbl), static_cast<QWidget*>(dialog->cb_SearchBy),
                                 static_cast<QWidget*>(dialog->TheBtn), static_cast<QWidget*>(dialog->ButtonSearch)}) {
            // Hidden controls are skipped, so a dialog that does without one of the four is not
            // held to it.
            if (control->isHidden())
                continue;
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_TRUE(dialog->rect().contains(control->geometry()));
            // A control narrower than its minimum size hint would clip its text or frame.
            EXPECT_GE(control->width(), control->minimumSizeHint().width());
        }
        // The label shows its whole text, the list its longest entry.
        EXPECT_GE(dialog->TheLbl->width(), dialog->TheLbl->fontMetrics().horizontalAdvance(dialog->TheLbl->text()));
        EXPECT_GE(dialog->cb_SearchBy->width(), dialog->cb_SearchBy->sizeHint().width());
    }
}

// Opens a film, a person and a technician at their design sizes. Each one's notes toolbar must
// hold all its buttons in one row.
TEST_F(WindowPlacementTest, NotesToolBarsFitTheirRowAtTheWindowsDesignSizes)
{
    TFilmForm* film = TFilmForm::OpenFilmWindow(1, mainForm.get());
    settle();
    // Picks a tab on each record window before its toolbar is measured.
    film->JvPage1->setCurrentIndex(1);
    TGensForm* person = TGensForm::OpenGensWindow(1, mainForm.get());
    settle();
    person->JvPage1->setCurrentIndex(0);
    TTechForm* tech = TTechForm::OpenTechWindow(1, mainForm.get(), true);
    settle();
    const struct {
        const char* window;
        NotesEditor* editor;
    } editors[] = {{"film", film->Notes}, {"person", person->Biographie}, {"technician", tech->Biographie}};
    for (const auto& e : editors) {
        SCOPED_TRACE(e.window);
        ASSERT_NE(e.editor, nullptr);
        QToolBar* bar = e.editor->StandardToolBar;
        // A bar at least as wide as its size hint fits every button without overflowing.
        EXPECT_LE(bar->sizeHint().width(), bar->width());
        // Qt shows this extension button only when toolbar items overflow, so it must be absent or
        // hidden.
        auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(!extension || extension->isHidden());
    }
}

} // namespace
