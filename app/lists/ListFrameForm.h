#pragma once

#include "app/core/ChildForm.h"
#include "app/core/DragFormats.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QMdiSubWindow;
class QMimeData;
class QTableView;
class QTimer;
class QToolButton;
class TListFilterKeys;
class TMemoryTable;
namespace fb {
class Error;
}

// The frame the five list windows share (film and person lists, film, person and technician search results): the
// letter row, the navigation and exit buttons, the quick-search box and the group box that holds the grid and shows
// the count. The frame lays itself out on resize, steps its data set while ButtonPrev or ButtonNext is held, starts
// drags from the grid and runs the letter, digit and quick-search filters; each window says what it counts, what it
// remembers and how it opens a record.
class TListFrameForm : public TChildForm {
    Q_OBJECT
public:
    // What differs between the frames of the five windows.
    struct Design {
        QString filterField;        // filtered and located by typing: "TITRE", "Alias"
        QString countText;          // " Films trouvés en "
        QString searchCountText;    // the quick search's, when it differs from countText
        QString designCountCaption; // "X Films trouvés"
        QString searchBoxCaption;   // "Recherche rapide d'un Titre"
        int exitTag = 572;
        int searchBoxTag = 232;
        int groupBoxHeightOffset = 235; // TheGroupBox is H - offset high
        int groupBoxTop = 52;           // under the sort group; at the top in the windows without one
        int radioWidthOffset = 25;      // the radio group is W - offset wide
        // A search-result window: Enter in Ib_Search runs the quick search, and the quick search and typing leave
        // the letter buttons as they are (typing only lifts a filter, without counting).
        bool searchResult = false;
    };

    static constexpr int DesignWidth = 658;
    static constexpr int DesignHeight = 560;
    static constexpr int MinimumWidth = 658;
    static constexpr int MinimumHeight = 515;

    // Values kept once per window class, not per window: two search-result windows of one class share them.
    struct ClassState {
        QString filterLetter; // FilterLetter
        bool skipNextKeyPress = false;
        QPointer<QTimer> repeatThread; // the running auto-repeat
        QPointer<QWidget> repeatGrid;
        bool repeatBackward = false;
        QPointer<TListFrameForm> layoutForm; // the window whose deferred layout pass is pending
        bool layoutQueued = false;
    };
    // Not during construction: the class is known only once the window is built.
    ClassState& classState() const;

    // The frame's controls.
    QList<QToolButton*> LetterButtons; // ButtonA ... ButtonZ, Button09, ButtonTous
    QToolButton* Button09;
    QToolButton* ButtonTous;
    QToolButton* ButtonFirst;
    QToolButton* ButtonPrev;
    QToolButton* ButtonNext;
    QToolButton* ButtonLast;
    QToolButton* ButtonExit;
    QGroupBox* LMDGroupBox1;
    QLineEdit* Ib_Search;
    QToolButton* ButtonSearch;
    QGroupBox* TheGroupBox;

    QTableView* grid() const { return m_grid; }
    QToolButton* letterButton(const QString& name) const; // nullptr when no letter button has that name
    const Design& design() const { return m_design; }

    // Layout.
    void FormResize();
    void ArrangeControls();
    // The left of a control whose design left is `tag`, at outer width `width`.
    static int scaled(int width, int tag);

    // Navigation.
    void ButtonMouseDown(QToolButton* button, Qt::MouseButton mouseButton);
    void ButtonMouseUp();
    void StepRecord();
    void ButtonFirstClick();
    void ButtonLastClick();
    virtual void ButtonExitClick();
    bool isAutoRepeating() const;
    // The steps the auto-repeat of this window has made so far (for tests).
    int autoRepeatSteps() const { return m_repeatSteps; }

    // Filters.
    void ButtonFiltreClick(QAbstractButton* button);
    void Button09Click();
    void ButtonTousClick();
    virtual void ButtonSearchClick();
    void Ib_SearchKeyDown(int key);
    void Ib_SearchKeyPress(const QString& typed);
    bool FilterRecordButton(int loadedRow) const;
    bool FilterRecordButton09(int loadedRow) const;
    bool FilterRecordSearch(int loadedRow) const;
    void releaseLetterButtons();

    enum class FilterKind { None, Letter, Digits, Search };
    // The filter this window installed, None when the data set is not filtered by it.
    FilterKind filterKind() const;

    // Records.
    int currentRecordNumber() const; // 0 when no row is current
    QString currentRecordLabel() const;
    // The record number and the label (the filtered field) of a visible row; 0 and empty outside the rows.
    int recordNumber(int row) const;
    QString recordLabel(int row) const;
    void openCurrentRecord();
    void GridDblClick();
    bool GridKeyDown(int key);
    // What a drag of that visible row carries (the current row when -1).
    QMimeData* gridDragData(int row = -1) const;

signals:
    // A drag of the grid's current row begins (the drop target decides what it does).
    void gridDragStarted();

protected:
    TListFrameForm(const Design& design, QWidget* parent);
    ~TListFrameForm() override;

    // Building, by the windows: the grid goes into TheGroupBox; components are laid out in the order they are added.
    void setGrid(QTableView* grid);
    void addRadioGroup(QWidget* group);
    void addComponent(QWidget* component, int tag = 0);

    // The data set the filters, navigation and grid work on, read anew at every use.
    virtual TMemoryTable* stepDataSet() const = 0;
    enum class CountKind { All, Letter, Digits, Search };
    // The count the label shows, nullopt to leave the label as it is; throws fb::Error.
    virtual std::optional<qint64> countRows(CountKind kind, const QString& letter) = 0;
    virtual void rememberFilter(const QString& buttonName) { Q_UNUSED(buttonName); }
    virtual void openRecord(int number) = 0;
    virtual void FormActivate() {}
    // Once the window is inside its MDI frame, and when that frame is first shown (the MDI area sizes a new frame
    // itself in between).
    virtual void frameAttached(QMdiSubWindow* frame) { Q_UNUSED(frame); }
    virtual void frameShown(QMdiSubWindow* frame) { Q_UNUSED(frame); }
    virtual void gridEndDrag() {}
    virtual void Ib_SearchDblClick() {}

    // The handlers' steps without their error boxes, for callers that run them (activation); throw fb::Error.
    void runLetterButton(QAbstractButton* button);
    void filterByLetter(QAbstractButton* button);
    void filterByDigits();
    void showAll();
    void quickSearch();

    // The label for a count of `kind`.
    void showCount(std::optional<qint64> count, const QElapsedTimer& since, CountKind kind = CountKind::All);
    // countRows of `kind`, shown with its label.
    void countAndShow(CountKind kind, const QString& letter, const QElapsedTimer& since);
    static void showError(const fb::Error& error);
    void stopAutoRepeat();
    void syncGridToTable();
    void removeFilter();
    // The label follows a row added to or deleted from the data set, counted as the filter in force counts.
    void recountShown();

    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildFrame();
    void attachToFrame();
    void installFilter(FilterKind kind);
    bool ownsFilterOf(const TMemoryTable* table) const;
    void watchTable();
    bool GridMouseMove(QMouseEvent* e); // true when it started a drag
    void queueRecount();

    Design m_design;
    QButtonGroup* m_letterGroup;
    QTableView* m_grid = nullptr;
    QString m_radioName;
    QList<QPointer<QWidget>> m_components; // in creation order
    QPointer<QMdiSubWindow> m_frame;
    QPointer<TMemoryTable> m_watchedTable;
    TListFilterKeys* m_keys = nullptr;
    QPointer<TMemoryTable> m_filteredTable;
    FilterKind m_filterKind = FilterKind::None;
    QString m_needle; // the quick-search text, lower-cased and folded
    bool m_syncing = false;
    bool m_frameShown = false;
    int m_repeatSteps = 0;
    bool m_dragArmed = false;
    QPoint m_dragOrigin;
    int m_pressedRow = -1; // the visible row the left button went down on
    bool m_recountQueued = false;
};
