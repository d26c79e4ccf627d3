#pragma once

#include "app/core/ChildForm.h"
#include "app/lists/SearchQueries.h"

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class TMainForm;

namespace fb {
class Dataset;
}

// Picks a genre, tag, distributor or trade from a list and searches it in the result windows of the dialog's Tag.
// An MDI child of the main window, freed when closed.
class TSearchByForm : public TChildForm {
    Q_OBJECT
public:
    explicit TSearchByForm(QWidget* parent = nullptr);
    // The size it opens at, or more when its label and list need it: room for the longest caption.
    static constexpr int DesignWidth = 460;
    static constexpr int DesignHeight = 90;

    // The table listed, which is also the kind searched.
    QString NomTable;

    QLabel* TheLbl;
    QComboBox* cb_SearchBy;
    QPushButton* TheBtn;
    QToolButton* ButtonSearch;

    // The tables a list dialog can show, and the records each one searches.
    static std::optional<search::Target> targetOf(const QString& table);

    // Lists the labels of `table` (one of the tables above; any other leaves the list as it is).
    void Charger(const QString& table);
    void TheBtnClick();
    void ButtonSearchClick();

    // The main window's list command: the open dialog of that code brought forward, else a new one.
    static TSearchByForm* OpenFromMainForm(TMainForm& mainForm, int code, const QString& table, const QString& caption,
                                           const QString& label);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Enter in the list searches; true when the key was taken.
    bool cb_SearchByKeyDown(int key);
    void setCaption(const QString& caption);
    // Runs the statement and refills the list; a failure shows the engine's text and leaves the list as it was.
    void load(const search::Statement& statement);
    void fill(const fb::Dataset& rows);
};
