/*
 * Sets up the shared list form for people. personListDesign gives TMainListForm the data module's
 * person table, count data set, remembered filter, current person number and scroll handler. It
 * also gives the count statements on Alias, six columns in a Times New Roman grid and three sort
 * choices. The form removes the maximise box and fixes its child window's size once shown. After
 * each new sort it shows the count again with the time taken. The search button and a double click
 * in Ib_Search both reach SearchGens, which shows the window before the quick search.
 */
#include "app/lists/ListeGensForm.h"

#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/lists/ListOpeners.h"
#include "common/fb/Error.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>

namespace {

TMainListForm::ListDesign personListDesign()
{
    TMainListForm::ListDesign d;
    d.frame.filterField = QStringLiteral("Alias");
    d.frame.countText = QStringLiteral(" Artistes trouvés en ");
    d.frame.designCountCaption = QStringLiteral("X Artistes trouvés");
    d.frame.searchBoxCaption = QStringLiteral("Recherche rapide d'un Artiste");
    d.frame.exitTag = 564;
    d.frame.searchBoxTag = 248;
    d.frame.groupBoxHeightOffset = 243;
    d.frame.radioWidthOffset = 21;
    d.objectName = QStringLiteral("ListeGensForm");
    d.caption = QStringLiteral("Liste des artistes (ListeGensForm)");
    d.tag = TMainForm::GensListTag;
    d.settingsPath = QStringLiteral("XML\\ListGensForm\\");
    d.table = &TDataKadr::MListeGens;
    d.countDataset = &TDataKadr::TheNbGens;
    d.rememberedFilter = &TDataKadr::FiltreGens;
    d.currentNumber = &TDataKadr::NumGensCourant;
    d.afterScroll = &TDataKadr::MListeGensAfterScroll;
    d.sortIndex = &TMainForm::GensListSortIndex;
    d.numberField = QStringLiteral("NumGens");
    d.countAllSql = QStringLiteral("select count(Alias) NbRec from Gens");
    // For the letter "b" the count gets WHERE LOWER(Alias) like Lower('b%'), plus the accented
    // initials.
    d.letterConditionStart = QStringLiteral("WHERE LOWER(Alias) like Lower('");
    d.letterColumn = QStringLiteral("Alias");
    d.digitCondition = QStringLiteral(
        "WHERE Alias Like '0%'or Alias Like '1%'or Alias Like '2%'or Alias Like '3%'or Alias Like '4%'or Alias "
        "Like '5%'or Alias Like '6%'or Alias Like '7%'or Alias Like '8%'or Alias Like '9%'");
    d.loadingText = QStringLiteral(" Artistes lus...");
    d.gridName = QStringLiteral("ListeGensGrid");
    // Each column below gives its cell alignment, then its title alignment.
    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment centre = Qt::AlignHCenter;
    // NUMGENS is the hidden record number in column 0. Nb Films has right-aligned values under a
    // centred title.
    d.columns = {
        {QStringLiteral("NUMGENS"), QStringLiteral("NUMGENS"), 0, left, left},
        {QStringLiteral("ALIAS"), QStringLiteral("Artistes"), 320, left, left},
        {QStringLiteral("DATE_N"), QStringLiteral("Né(e) le"), 80, centre, centre},
        {QStringLiteral("DATE_M"), QStringLiteral("Décédé(e) le"), 93, centre, centre},
        {QStringLiteral("DATA"), QStringLiteral("V"), 50, centre, centre},
        {QStringLiteral("NBJ"), QStringLiteral("Nb Films"), 64, Qt::AlignRight, centre},
    };
    // Stored alignments change the cells only, and the titles keep these design alignments.
    d.restoreTitleAlignment = false;
    // A font stored in the settings replaces this one when the form is created.
    d.gridFontFamily = QStringLiteral("Times New Roman");
    d.gridFontPixels = 13;
    d.sortCaption = QStringLiteral("Trier par :");
    // Indexes 0 to 2, in this order, are the choices that sortFields and GroupeFiltreClick take.
    d.sortItems = {QStringLiteral("Artistes"), QStringLiteral("Nb Films"), QStringLiteral("V")};
    d.sortColumns = 3;
    // The fields of GroupeFiltreClick's three sorts, which ignore case.
    d.preparedSorts = {{QStringLiteral("ALIAS"), false, true},
                       {QStringLiteral("NBJ"), false, true},
                       {QStringLiteral("DATA"), false, true}};
    // The loader orders the rows by their names' keys.
    d.rowsComeInFirstChoiceOrder = true;
    return d;
}

} // namespace

TListeGensForm::TListeGensForm(QWidget* parent) : TMainListForm(personListDesign(), parent)
{
    ListeGensGrid = grid();
}

void TListeGensForm::frameAttached(QMdiSubWindow* frame)
{
    // The base restores the stored location first. These flags then leave the frame with no
    // maximise box.
    TMainListForm::frameAttached(frame);
    // System menu and minimise box only.
    frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint);
}

void TListeGensForm::frameShown(QMdiSubWindow* frame)
{
    // The base restores the stored size and state first. expandedTo then raises a side below
    // MinimumWidth or MinimumHeight to that minimum and keeps any larger side.
    TMainListForm::frameShown(frame);
    // Not sizeable: it keeps the size it opens with.
    frame->setFixedSize(frame->size().expandedTo(QSize(MinimumWidth, MinimumHeight)));
}

std::vector<TMemoryTable::SortField> TListeGensForm::sortFields(int index) const
{
    const auto by = [](const char* name) { return TMemoryTable::SortField{QString::fromLatin1(name), false, true}; };
    // down differs from by only in its second flag, which it sets true.
    const auto down = [](const char* name) { return TMemoryTable::SortField{QString::fromLatin1(name), true, true}; };
    switch (index) {
    case 1:
        // Nb Films, with ties ordered by name. Choice 2 does the same with DATA, and choice 0 or
        // any other index sorts by name alone.
        return {down("NBJ"), down("alias")};
    case 2:
        return {down("data"), down("alias")};
    default:
        return {by("alias")};
    }
}

void TListeGensForm::GroupeFiltreClick(int index)
{
    // Started before the sort, so the label's time covers both the sort and the count.
    QElapsedTimer t0;
    t0.start();
    if (MainForm)
        MainForm->GensListSortIndex = index;
    std::optional<fb::Error> failure;
    {
        ScreenCursorGuard cursor;
        if (TMemoryTable* table = stepDataSet())
            table->setSort(sortFields(index));
        // An index outside 0 to 2 still sorts by name but leaves the count label as it was.
        if (index >= 0 && index <= 2) {
            try {
                // With false, the count data set is opened only if it is closed. An open list
                // gives its row count, and a list still being read gives nullopt.
                showCount(currentCount(false), t0);
            } catch (const fb::Error& e) {
                // The error is kept and shown after the block, once the cursor guard has gone.
                failure = e;
            }
        }
    }
    if (failure)
        showError(*failure);
    ListeGensGrid->setFocus();
}

void TListeGensForm::ButtonSearchClick()
{
    // The search button and a double click in Ib_Search run the same search.
    Ib_SearchDblClick();
}

void TListeGensForm::Ib_SearchDblClick()
{
    SearchGens();
}

void TListeGensForm::SearchGens()
{
    // The frame is shown first, then the form, so the results appear in a visible window. There is
    // no frame to show when subWindow() returns none.
    if (QMdiSubWindow* frame = subWindow())
        frame->show();
    show();
    try {
        // A database error is shown in a box instead of reaching the caller, and the repaint is
        // then skipped.
        quickSearch();
        repaint();
    } catch (const fb::Error& e) {
        showError(e);
    }
}

void TListeGensForm::openRecord(int number)
{
    // The record number comes from the base, read from the hidden first column. This list is
    // passed along with it.
    OpenGensWindow(number, this);
}
