#pragma once

#include "app/lists/MainListForm.h"

class QTableView;

// The film list: the data module's whole film list (MListeFilm) in a grid, narrowed by letter, digit or quick
// search, sorted, and opening film windows. One at most, found again by its Tag 100.
class TListeFilmForm : public TMainListForm {
    Q_OBJECT
public:
    explicit TListeFilmForm(QWidget* parent = nullptr);

    QTableView* ListeFilmGrid;

    void GroupeFiltreClick(int index) override;
    void ButtonExitClick() override;

protected:
    std::vector<TMemoryTable::SortField> sortFields(int index) const override;
    void openRecord(int number) override;
    void gridEndDrag() override;
};
