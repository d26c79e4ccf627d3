#pragma once

#include "app/lists/ListFrameForm.h"
#include "app/lists/ListGrid.h"

#include <QMetaObject>

#include <vector>

class TDataKadr;
class TMainForm;
class TQueryDataset;
class TRadioGroup;

// What the film list and the person list share: a frame over one of the data module's whole lists, with the count
// taken on the server, the remembered letter and current row, and the grid's font and columns kept in the settings.
class TMainListForm : public TListFrameForm {
    Q_OBJECT
public:
    // What the two lists differ in, beside the frame's design.
    struct ListDesign {
        TListFrameForm::Design frame;
        QString objectName;
        QString caption;
        int tag = 0;
        QString settingsPath; // "XML\ListFilmForm\"
        // The data module's places, read anew at every use.
        TMemoryTable TDataKadr::*table;
        TQueryDataset TDataKadr::*countDataset;
        QString TDataKadr::*rememberedFilter;
        int TDataKadr::*currentNumber;
        void (TDataKadr::*afterScroll)();
        int TMainForm::*sortIndex;
        QString numberField; // "NumFilm"
        // The count statements: all rows, then the letter condition opened before the letter and the digit one.
        QString countAllSql;
        QString letterConditionStart;
        QString letterColumn; // whose accented initials the letter count adds
        QString digitCondition;
        // The label while the rows are being read: the rows so far, then this (" Films lus...").
        QString loadingText;
        QString gridName;
        std::vector<GridColumn> columns;
        bool restoreTitleAlignment = true;
        QString gridFontFamily; // empty: the window's font
        int gridFontPixels = 0;
        QString sortCaption;
        QStringList sortItems;
        // The fields of the sorts most chosen, whose keys are made on worker threads once the rows are in, and those
        // a load fills in after the rows, once it has.
        std::vector<TMemoryTable::SortField> preparedSorts;
        std::vector<TMemoryTable::SortField> preparedLaterSorts;
        int sortColumns = 1;
        int radioWidthOffset = 25;
        // The rows come in the order of the first sort choice (the film list by title, the person list by name): a
        // list opened over rows never sorted then shows that choice truly. Otherwise it sorts them by the choice it
        // shows.
        bool rowsComeInFirstChoiceOrder = false;
    };

    TRadioGroup* GroupeFiltre;

    void FormCloseQuery();
    void FormClose();
    virtual void GroupeFiltreClick(int index) = 0;
    void applySharedCommands(TMainForm& mainForm) override;

protected:
    explicit TMainListForm(const ListDesign& design, QWidget* parent = nullptr);
    ~TMainListForm() override;

    const ListDesign& listDesign() const { return m_list; }
    // The fields GroupeFiltreClick sorts the list on for this choice.
    virtual std::vector<TMemoryTable::SortField> sortFields(int index) const = 0;
    // Rows never sorted, and not in the order of the choice shown: sorted by it, so the list opens as it shows.
    void applyShownSort();
    TMemoryTable* stepDataSet() const override;
    TQueryDataset* countDataset() const;
    std::optional<qint64> countRows(CountKind kind, const QString& letter) override;
    // The count of what the grid shows: the rows shown while the list is open (it holds every row of the table
    // counted), else the count data set, opened when `reopen` or when it is closed; nullopt while the rows are read.
    std::optional<qint64> currentCount(bool reopen);
    void rememberFilter(const QString& buttonName) override;
    void FormActivate() override;
    void frameAttached(QMdiSubWindow* frame) override;
    void frameShown(QMdiSubWindow* frame) override;
    void closeEvent(QCloseEvent* e) override;
    // The person list gives Ib_Search the focus before the shared commands, the film list after.
    virtual bool focusSearchFirst() const { return false; }

    void attachAfterScroll();
    void detachAfterScroll();
    // The rows of a load under way have come: the label counts them, and the list moves to the current record.
    void rowsArrived();
    QString settingsKeyFor(const QString& name) const;
    QString section() const;

private:
    void FormCreate();
    void restoreFont();
    void restoreColumns();
    void storeColumns();
    void keepHiddenColumnFirst();

    ListDesign m_list;
    TListGridModel* m_model;
    QMetaObject::Connection m_afterScroll;
    bool m_activating = false;
    // An activation found the rows still being read: it finishes when they come, its time taken from its start.
    bool m_rowsPending = false;
    QElapsedTimer m_pendingSince;
};
