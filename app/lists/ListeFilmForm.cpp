/*
 * Sets up the shared list form for films. filmListDesign fills the ListDesign that TMainListForm
 * is built from: the data module's film table, count data set, remembered filter, current film
 * number and scroll handler, plus the count statements, grid columns and sort choices. The form
 * itself maps each of the seven sort choices to its fields and applies the choice to the shared
 * table. It also opens a film window for the record number that the base hands to openRecord.
 */
#include "app/lists/ListeFilmForm.h"

#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/lists/ListOpeners.h"

#include <QTableView>

namespace {

TMainListForm::ListDesign filmListDesign()
{
    TMainListForm::ListDesign d;
    d.frame.filterField = QStringLiteral("TITRE");
    d.frame.countText = QStringLiteral(" Films trouvés en ");
    d.frame.designCountCaption = QStringLiteral("X Films trouvés");
    d.frame.searchBoxCaption = QStringLiteral("Recherche rapide d'un Titre");
    d.frame.exitTag = 572;
    d.frame.searchBoxTag = 232;
    d.frame.groupBoxHeightOffset = 235;
    d.frame.radioWidthOffset = 25;
    d.objectName = QStringLiteral("ListeFilmForm");
    d.caption = QStringLiteral("Liste des films (ListeFilmForm)");
    d.tag = TMainForm::FilmListTag;
    d.settingsPath = QStringLiteral("XML\\ListFilmForm\\");
    d.table = &TDataKadr::MListeFilm;
    d.countDataset = &TDataKadr::TheNbFilm;
    d.rememberedFilter = &TDataKadr::FiltreFilm;
    d.currentNumber = &TDataKadr::NumFilmCourant;
    d.afterScroll = &TDataKadr::MListeFilmAfterScroll;
    d.sortIndex = &TMainForm::FilmListSortIndex;
    d.numberField = QStringLiteral("NumFilm");
    d.countAllSql = QStringLiteral("select count(TITRE) NbRec from film");
    // countRows appends this after countAllSql and a newline, then the letter, "%')" and, for a
    // one-character letter, the accented initials. For "a" that gives the count statement, a
    // newline, WHERE LOWER(TITRE) like Lower('a%') and the accented part.
    d.letterConditionStart = QStringLiteral("WHERE LOWER(TITRE) like Lower('");
    d.letterColumn = QStringLiteral("TITRE");
    // The digit button's condition: titles whose first character is 0 to 9.
    d.digitCondition = QStringLiteral(
        "WHERE titre Like '0%'or titre Like '1%'or titre Like '2%'or titre Like '3%'or titre Like '4%'or titre "
        "Like '5%'or titre Like '6%'or titre Like '7%'or titre Like '8%'or titre Like '9%'");
    d.loadingText = QStringLiteral(" Films lus...");
    d.gridName = QStringLiteral("ListeFilmGrid");
    // Field, title, width. Column 0 is the record number, width 0, and restoreColumns hides it.
    // The genre column shows field LIBELLE under the title GENRE.
    d.columns = {
        {QStringLiteral("NUMFILM"), QStringLiteral("NUMFILM"), 0},
        {QStringLiteral("TITRE"), QStringLiteral("TITRE"), 235},
        {QStringLiteral("REALISATEUR"), QStringLiteral("REALISATEUR"), 160},
        {QStringLiteral("ANNEE"), QStringLiteral("ANNEE"), 50},
        {QStringLiteral("LIBELLE"), QStringLiteral("GENRE"), 85},
        {QStringLiteral("PAYS"), QStringLiteral("PAYS"), 120},
        {QStringLiteral("COMPOSITEUR"), QStringLiteral("COMPOSITEUR"), 120},
        {QStringLiteral("DATA"), QStringLiteral("V"), 50},
    };
    // Stored alignments apply to the column titles as well as to the cells.
    d.restoreTitleAlignment = true;
    d.sortCaption = QStringLiteral("Trier par :");
    // The positions of these seven choices are the indexes that sortFields and GroupeFiltreClick
    // take.
    d.sortItems = {QStringLiteral("Titre"), QStringLiteral("Réalisateur"), QStringLiteral("Année"),
                   QStringLiteral("Genre"), QStringLiteral("Compositeur"), QStringLiteral("V"),
                   QStringLiteral("Pays")};
    d.sortColumns = 7;
    // The title, year, director and composer sorts of GroupeFiltreClick, which ignore case as every sort there does.
    d.preparedSorts = {{QStringLiteral("TITRE"), false, true}, {QStringLiteral("ANNEE"), false, true}};
    d.preparedLaterSorts = {{QStringLiteral("REALISATEUR"), false, true}, {QStringLiteral("COMPOSITEUR"), false, true}};
    // The loader orders the rows by their title keys.
    d.rowsComeInFirstChoiceOrder = true;
    return d;
}

} // namespace

TListeFilmForm::TListeFilmForm(QWidget* parent) : TMainListForm(filmListDesign(), parent)
{
    // The base constructor has already built the grid, so grid() is set here.
    ListeFilmGrid = grid();
}

std::vector<TMemoryTable::SortField> TListeFilmForm::sortFields(int index) const
{
    // Every field gets the same flags, the second false and the third true, so every film sort
    // ignores case.
    const auto by = [](const char* name) { return TMemoryTable::SortField{QString::fromLatin1(name), false, true}; };
    switch (index) {
    case 1:
        return {by("REALISATEUR")};
    case 2:
        // Year first, then title within each year. Choice 0 and any index outside 1 to 6 sort by
        // title.
        return {by("ANNEE"), by("TITRE")};
    case 3:
        return {by("LIBELLE")};
    case 4:
        return {by("COMPOSITEUR")};
    case 5:
        return {by("DATA")};
    case 6:
        return {by("PAYS")};
    default:
        return {by("TITRE")};
    }
}

void TListeFilmForm::GroupeFiltreClick(int index)
{
    // FormCreate reads this index back to preselect the choice in the next list opened.
    if (MainForm)
        MainForm->FilmListSortIndex = index;
    {
        // The guard lasts only for the sort. Without the data module there is no table and nothing
        // is sorted.
        ScreenCursorGuard cursor;
        // The shared memory table itself: the order holds for every later view of the list.
        if (TMemoryTable* table = stepDataSet())
            table->setSort(sortFields(index));
    }
    // The focus goes back from the radio group to the grid.
    ListeFilmGrid->setFocus();
}

void TListeFilmForm::ButtonExitClick()
{
    // The arrow cursor is set before the shared exit handling runs.
    setScreenCursor(Qt::ArrowCursor);
    TMainListForm::ButtonExitClick();
}

void TListeFilmForm::openRecord(int number)
{
    // The record number comes from the base, read from the hidden first column. This list is
    // passed along with it.
    OpenFilmWindow(number, this);
}

void TListeFilmForm::gridEndDrag()
{
    // Repaints the grid's cells once a column drag ends.
    ListeFilmGrid->viewport()->update();
}
