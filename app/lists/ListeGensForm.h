#pragma once

#include "app/lists/MainListForm.h"

class QTableView;

// The person list: the film list's twin over the data module's person list (MListeGens), opening person windows.
// One at most, found again by its Tag 200.
class TListeGensForm : public TMainListForm {
    Q_OBJECT
public:
    explicit TListeGensForm(QWidget* parent = nullptr);

    QTableView* ListeGensGrid;

    void GroupeFiltreClick(int index) override;
    void ButtonSearchClick() override;
    // Shows the window and runs the quick search on the text of Ib_Search.
    void SearchGens();

protected:
    std::vector<TMemoryTable::SortField> sortFields(int index) const override;
    void Ib_SearchDblClick() override;
    void openRecord(int number) override;
    void frameAttached(QMdiSubWindow* frame) override;
    void frameShown(QMdiSubWindow* frame) override;
    bool focusSearchFirst() const override { return true; }
};
