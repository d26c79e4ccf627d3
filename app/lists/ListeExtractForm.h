#pragma once

#include "app/core/MemoryTable.h"
#include "app/lists/ListFrameForm.h"
#include "app/lists/SearchQueries.h"

#include <QPointer>

class TMainForm;
class TRadioGroup;
class QTableView;

// What the three search-result windows share: the list frame over a memory table of their own, filled by the
// search of a kind (Rechercher), with counts derived from that search, the window's font and size kept in the
// settings, and an entry under "Extractions".
class TListeExtractForm : public TListFrameForm {
    Q_OBJECT
public:
    // The value searched; every opener sets it before Rechercher.
    QString ValeurRecherche;

    // Runs the search of that kind on ValeurRecherche and shows it. The window may close itself (a search that
    // failed, or one that opened its only row): openers hold it through a guarded pointer.
    void Rechercher(const QString& kind);

    search::Target target() const { return m_target; }
    // The search last run, with its values (the counts and the spreadsheet export read it).
    const search::Statement& searchStatement() const { return m_search; }
    TMemoryTable& resultTable() { return m_table; }
    void NewItemClick();
    void applySharedCommands(TMainForm& mainForm) override;

protected:
    TListeExtractForm(search::Target target, const Design& design, const QString& objectName, const QString& caption,
                      int tag, const QString& gridName, const QString& settingsPath, QWidget* parent);

    TMemoryTable* stepDataSet() const override;
    std::optional<qint64> countRows(CountKind kind, const QString& letter) override;
    void FormActivate() override;
    void frameAttached(QMdiSubWindow* frame) override;
    void frameShown(QMdiSubWindow* frame) override;
    void closeEvent(QCloseEvent* e) override;
    // The search's own part of the layout (the film window's sort choices).
    virtual void presentationApplied(const search::Presentation& presentation) { Q_UNUSED(presentation); }
    // A search that could not run; the window may close.
    virtual void searchFailed(const QString& message);

    QString section() const;

private:
    void restoreFont();
    void applyColumns(const search::Presentation& presentation);
    void setCaption(const QString& caption);

    search::Target m_target;
    QString m_settingsPath;
    mutable TMemoryTable m_table;
    TMemoryTableModel* m_model;
    search::Statement m_search;
    bool m_activating = false;
};

class TListeExtractFilmForm : public TListeExtractForm {
    Q_OBJECT
public:
    explicit TListeExtractFilmForm(QWidget* parent = nullptr);

    QTableView* ListeFilmGrid;
    TRadioGroup* TheGroupeFiltre;
    TMemoryTable& ExtractFilm() { return resultTable(); }

    // The sort handler the last search attached (search::Sort::None: the design one).
    search::Sort sortHandler() const { return m_sort; }
    void TheGroupeFiltreClick(int index);

protected:
    void openRecord(int number) override;
    void presentationApplied(const search::Presentation& presentation) override;
    void searchFailed(const QString& message) override;

private:
    search::Sort m_sort = search::Sort::None;
};

class TListeExtractGensForm : public TListeExtractForm {
    Q_OBJECT
public:
    explicit TListeExtractGensForm(QWidget* parent = nullptr);

    QTableView* ListeGensGrid;
    TMemoryTable& ExtractGens() { return resultTable(); }

protected:
    void openRecord(int number) override;
};

class TListeExtractTechForm : public TListeExtractForm {
    Q_OBJECT
public:
    explicit TListeExtractTechForm(QWidget* parent = nullptr);

    QTableView* ListeTechGrid;
    TMemoryTable& ExtractTech() { return resultTable(); }

protected:
    void openRecord(int number) override;
};

// Finds the result window of that kind of records whose Tag is `code`, or creates one; sets ValeurRecherche and
// runs the search of `kind`. A window found is brought to normal state and shown, at `placeNear`'s top + 5 and
// left + 3 (the main window's when null). Returns the window, or nullptr when the search closed it.
TListeExtractForm* FindOrCreateSearch(search::Target target, const QString& kind, int code, const QString& value,
                                      QWidget* placeNear = nullptr);

// Plugs FindOrCreateSearch into the main window's openSearchWindow.
void registerSearchWindows(TMainForm& mainForm);
