/*
 * Builds and runs the frame the list windows share. buildFrame creates the controls and registers
 * each in m_components with a design-left Tag, and ArrangeControls places them from the outer size
 * through scaled(). Each filter action sets per-class state, installs a row predicate on the data
 * set from stepDataSet, then shows the count from the subclass's countRows in TheGroupBox's title.
 * watchTable keeps one TListFilterKeys and the table's signals tied to the current data set, so
 * resets re-run the filter and the grid and the table follow each other's current row, guarded by
 * m_syncing. A zero-interval timer kept in the class state steps the table while ButtonPrev or
 * ButtonNext is held, and losing focus, hiding or deactivating stops it.
 */
#include "app/lists/ListFrameForm.h"

#include "app/core/MemoryTable.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/lists/FilterKeys.h"
#include "app/lists/ListOpeners.h"
#include "common/fb/Error.h"
#include "common/text/TextHelpers.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDrag>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

// Left positions at the design width of 658, in alphabetical order.
constexpr int LetterTags[26] = {2,   24,  45,  67,  89,  111, 132, 154, 176, 197, 219, 241, 262,
                                284, 306, 327, 349, 371, 392, 414, 436, 457, 479, 501, 522, 544};
// Design lefts of the two wider buttons that end the letter row: 0-9 is 35 wide, Tous 45.
constexpr int Button09Tag = 566;
constexpr int ButtonTousTag = 603;
// Design lefts of first, previous, next and last, each 57 wide; the exit button's left comes from
// Design::exitTag.
constexpr int NavigationTags[4] = {5, 64, 122, 181};

// Tops are measured up from the outer height: at the design height of 560 the letter row is at
// 409, the navigation row at 453 and the search box at 445.
constexpr int LetterTopOffset = 151;
constexpr int NavigationTopOffset = 107;
constexpr int SearchBoxTopOffset = 115;
// TheGroupBox is this much narrower than the outer width.
constexpr int GroupBoxWidthOffset = 22;
// Mouse moves within this distance of the grid's top edge (its title row) start no drag.
constexpr int DragTitleBand = 23;
// Distance, on either axis, from the armed point that a move must reach before a drag starts.
constexpr int DragThreshold = 5;
// The data module's lists outlive their windows: a window deleted late must not lift the filter of the next one.
constexpr char FilterOwnerProperty[] = "listFilterOwner";

// Callers check the Button prefix first; after that, any seven-character name whose last character
// is A to Z counts as a letter.
bool isLetterButtonName(const QString& name)
{
    if (name == QLatin1String("Button09") || name == QLatin1String("ButtonTous"))
        return true;
    return name.size() == 7 && name[6] >= QLatin1Char('A') && name[6] <= QLatin1Char('Z');
}

// The five buttons placed on the navigation row, the exit button included.
bool isNavigationButtonName(const QString& name)
{
    for (const char* n : {"ButtonFirst", "ButtonPrev", "ButtonNext", "ButtonLast", "ButtonExit"})
        if (name == QLatin1String(n))
            return true;
    return false;
}

// `text` begins with `prefix`, accents and case aside ("À bout" under "A"). Compared one character at a time: the
// letter filter runs per row and must not allocate.
bool startsWithLowered(const QString& text, const QString& prefix)
{
    // A text shorter than the prefix cannot start with it, and this keeps text[i] in range below;
    // an empty prefix matches every text.
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (text::foldKeyChar(text[i]) != text::foldKeyChar(prefix[i]))
            return false;
    return true;
}

} // namespace

// The controls exist once this returns; the grid and the radio group come later from the subclass
// through setGrid and addRadioGroup.
TListFrameForm::TListFrameForm(const Design& design, QWidget* parent) : TChildForm(parent), m_design(design)
{
    buildFrame();
    // Auto-repeat stops as soon as the keyboard focus leaves the window, not only on the mouse release.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus moving to nothing, or to this window or a widget inside it, leaves the repeat
        // running.
        if (now && now != this && !isAncestorOf(now))
            stopAutoRepeat();
    });
}

TListFrameForm::~TListFrameForm()
{
    // The data set belongs to the data module or the window: it must not keep a filter that calls into this one.
    if (m_watchedTable)
        m_watchedTable->disconnect(this);
    // Lifted only while this window still owns the table's filter; the grid's model is
    // disconnected from the table first, so the signals of clearFilter no longer reach it.
    if (m_filteredTable && ownsFilterOf(m_filteredTable)) {
        if (m_grid && m_grid->model())
            m_filteredTable->disconnect(m_grid->model());
        m_filteredTable->clearFilter();
    }
}

// One ClassState per concrete class, keyed by its meta-object and created on first use.
// metaObject() is virtual, so during construction it would give this base class's entry.
TListFrameForm::ClassState& TListFrameForm::classState() const
{
    static std::map<const QMetaObject*, ClassState> states;
    return states[metaObject()];
}

void TListFrameForm::buildFrame()
{
    // Exclusive, so checking one letter button unchecks the others.
    m_letterGroup = new QButtonGroup(this);
    m_letterGroup->setExclusive(true);
    const auto letter = [this](const QString& name, const QString& caption, int tag, int width) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->resize(width, 21);
        m_letterGroup->addButton(b);
        LetterButtons.append(b);
        addComponent(b, tag);
        return b;
    };
    // ButtonA to ButtonZ take their lefts from LetterTags in order; each passes itself to
    // ButtonFiltreClick, which reads the letter from the button's name.
    for (int i = 0; i < 26; ++i) {
        const QString l(QChar(u'A' + i));
        QToolButton* b = letter(QStringLiteral("Button") + l, l, LetterTags[i], 21);
        connect(b, &QToolButton::clicked, this, [this, b] { ButtonFiltreClick(b); });
    }
    // Made by the same helper, so both join the exclusive group and LetterButtons, but each gets
    // its own click handler.
    Button09 = letter(QStringLiteral("Button09"), QStringLiteral("0-9"), Button09Tag, 35);
    ButtonTous = letter(QStringLiteral("ButtonTous"), QStringLiteral("Tous"), ButtonTousTag, 45);
    connect(Button09, &QToolButton::clicked, this, &TListFrameForm::Button09Click);
    connect(ButtonTous, &QToolButton::clicked, this, &TListFrameForm::ButtonTousClick);

    // Navigation buttons are not checkable and stay out of the letter group.
    const auto navigation = [this](const char* name, const QString& caption, int tag, int width) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setFocusPolicy(Qt::NoFocus);
        b->resize(width, 33);
        addComponent(b, tag);
        return b;
    };
    ButtonFirst = navigation("ButtonFirst", QStringLiteral("|<"), NavigationTags[0], 57);
    ButtonPrev = navigation("ButtonPrev", QStringLiteral("<"), NavigationTags[1], 57);
    ButtonNext = navigation("ButtonNext", QStringLiteral(">"), NavigationTags[2], 57);
    ButtonLast = navigation("ButtonLast", QStringLiteral(">|"), NavigationTags[3], 57);
    ButtonExit = navigation("ButtonExit", QStringLiteral("Fermer"), m_design.exitTag, 70);
    connect(ButtonFirst, &QToolButton::clicked, this, &TListFrameForm::ButtonFirstClick);
    connect(ButtonLast, &QToolButton::clicked, this, &TListFrameForm::ButtonLastClick);
    connect(ButtonExit, &QToolButton::clicked, this, &TListFrameForm::ButtonExitClick);
    // Previous and next act only through the auto-repeat, while they are held.
    ButtonPrev->installEventFilter(this);
    ButtonNext->installEventFilter(this);

    // Only the search box is positioned by its tag. The edit and button inside it keep fixed
    // geometry: ArrangeControls matches neither name to a move or a resize.
    LMDGroupBox1 = new QGroupBox(m_design.searchBoxCaption, this);
    LMDGroupBox1->setObjectName(QStringLiteral("LMDGroupBox1"));
    LMDGroupBox1->resize(320, 46);
    addComponent(LMDGroupBox1, m_design.searchBoxTag);
    Ib_Search = new QLineEdit(LMDGroupBox1);
    Ib_Search->setObjectName(QStringLiteral("Ib_Search"));
    Ib_Search->setGeometry(8, 18, 270, 21);
    // Its key presses and double-clicks reach the Ib_Search handlers through eventFilter.
    Ib_Search->installEventFilter(this);
    addComponent(Ib_Search);
    ButtonSearch = new QToolButton(LMDGroupBox1);
    ButtonSearch->setObjectName(QStringLiteral("ButtonSearch"));
    ButtonSearch->setAutoRaise(true);
    ButtonSearch->setText(QStringLiteral("?"));
    ButtonSearch->setToolTip(QStringLiteral("Recherche rapide"));
    ButtonSearch->setGeometry(284, 14, 28, 28);
    addComponent(ButtonSearch);
    connect(ButtonSearch, &QToolButton::clicked, this, &TListFrameForm::ButtonSearchClick);

    // Moved once to its fixed top; ArrangeControls only resizes it, and its layout gives the grid
    // from setGrid the whole box.
    TheGroupBox = new QGroupBox(m_design.designCountCaption, this);
    TheGroupBox->setObjectName(QStringLiteral("TheGroupBox"));
    TheGroupBox->move(8, m_design.groupBoxTop);
    auto* layout = new QVBoxLayout(TheGroupBox);
    layout->setContentsMargins(4, 4, 4, 4);
    addComponent(TheGroupBox);
}

void TListFrameForm::addComponent(QWidget* component, int tag)
{
    // Tag is the design left that scaled() converts; components added without one keep 0.
    component->setProperty("Tag", tag);
    m_components.append(component);
}

void TListFrameForm::setGrid(QTableView* grid)
{
    // Both the view and its viewport are filtered: keys arrive at the view; presses, moves and
    // double-clicks arrive at the viewport.
    m_grid = grid;
    grid->setParent(TheGroupBox);
    TheGroupBox->layout()->addWidget(grid);
    addComponent(grid);
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Choosing a row in the grid moves the table's current row. A grid with no selection model yet
    // does not drive the table.
    if (grid->selectionModel())
        connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    // m_syncing is set while syncGridToTable itself moves the selection, so the
                    // change is not echoed back to the table.
                    if (m_syncing || !current.isValid())
                        return;
                    if (TMemoryTable* table = stepDataSet())
                        table->setCurrentRow(current.row());
                });
    // A later change of stepDataSet is picked up when installFilter calls watchTable again.
    watchTable();
}

void TListFrameForm::addRadioGroup(QWidget* group)
{
    // Only one radio group is tracked; a second call replaces the name whose width ArrangeControls
    // follows.
    m_radioName = group->objectName();
    addComponent(group);
}

// Re-attaches when stepDataSet() returns another table: the old table's signals to this window are
// dropped, and the keys built for it are deleted and rebuilt for the new table's filterField.
void TListFrameForm::watchTable()
{
    TMemoryTable* table = stepDataSet();
    if (table == m_watchedTable)
        return;
    if (m_watchedTable)
        m_watchedTable->disconnect(this);
    delete m_keys;
    m_keys = nullptr;
    m_watchedTable = table;
    // With no table nothing is watched, and the filters find no keys and pass no row.
    if (!table)
        return;
    m_keys = new TListFilterKeys(table, m_design.filterField, this);
    // Before a reset the search text is folded once into m_needle, so every row of the rebuild is
    // compared with the same needle.
    connect(table, &TMemoryTable::aboutToReset, this, [this] { m_needle = TListFilterKeys::fold(Ib_Search->text()); });
    connect(table, &TMemoryTable::afterScroll, this, &TListFrameForm::syncGridToTable);
    // Edited rows are recounted later, once, through queueRecount.
    connect(table, &TMemoryTable::rowsEdited, this, &TListFrameForm::queueRecount);
    connect(table, &TMemoryTable::reset, this, [this] {
        // The keys follow the reset first (they are connected earlier); a filter evaluated on a field that has just
        // moved to another column is evaluated again.
        if (m_keys && m_keys->refresh() && m_filterKind != FilterKind::None)
            installFilter(m_filterKind);
        syncGridToTable();
    });
}

// Searches LetterButtons by object name, so Button09 and ButtonTous are found too.
QToolButton* TListFrameForm::letterButton(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (QToolButton* b : LetterButtons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Layout

int TListFrameForm::scaled(int width, int tag)
{
    // Extended precision, in this order, then the ceiling: the positions the design was drawn for.
    const long double t = tag;
    const long double w = width;
    // Works out as tag * width / 658, rounded up: at width 658 it gives the tag itself; at 800,
    // tag 544 gives 117.4 + 544 = 661.4, so 662.
    return static_cast<int>(std::ceil((w - 658.0L) / 658.0L * t + t));
}

void TListFrameForm::FormResize()
{
    // The layout runs as a deferred call on the user-interface thread, once the resize events are through; a
    // second resize before it runs is laid out by the same pass.
    ClassState& state = classState();
    // Another window of the same class still waiting for the pending pass is laid out now, before
    // this window takes its place in the shared slot.
    if (state.layoutForm && state.layoutForm != this)
        state.layoutForm->ArrangeControls();
    state.layoutForm = this;
    // Only one queued call per class is outstanding at a time.
    if (state.layoutQueued)
        return;
    state.layoutQueued = true;
    // The address stays valid: std::map nodes do not move, and classState never erases an entry.
    ClassState* pending = &state;
    QMetaObject::invokeMethod(
        qApp,
        [pending] {
            pending->layoutQueued = false;
            // layoutForm is a QPointer, so a window destroyed before the pass leaves it null and
            // nothing runs.
            if (TListFrameForm* form = pending->layoutForm)
                form->ArrangeControls();
        },
        Qt::QueuedConnection);
}

void TListFrameForm::ArrangeControls()
{
    // Sizes are the MDI frame's when the window sits in one, otherwise the window's own.
    const QWidget* outer = subWindow() ? static_cast<QWidget*>(subWindow()) : this;
    const int w = outer->width();
    const int h = outer->height();
    for (const QPointer<QWidget>& component : m_components) {
        if (!component)
            continue;
        const QString name = component->objectName();
        const int tag = component->property("Tag").toInt();
        // Button-named components only ever move. ButtonSearch also has the prefix but is in
        // neither list, so it stays where buildFrame put it.
        if (name.startsWith(QLatin1String("Button"))) {
            if (isLetterButtonName(name))
                component->move(scaled(w, tag), h - LetterTopOffset);
            else if (isNavigationButtonName(name))
                component->move(scaled(w, tag), h - NavigationTopOffset);
            continue;
        }
        // The radio group's width follows the outer width; its height is kept.
        if (!m_radioName.isEmpty() && name == m_radioName)
            component->resize(w - m_design.radioWidthOffset, component->height());
        else if (name == QLatin1String("LMDGroupBox1"))
            component->move(scaled(w, tag), h - SearchBoxTopOffset);
        else if (name == QLatin1String("TheGroupBox"))
            component->resize(w - GroupBoxWidthOffset, h - m_design.groupBoxHeightOffset);
    }
    update();
    // Clearing the slot marks this window as laid out, so neither the queued pass nor another
    // window's FormResize lays it out again.
    ClassState& state = classState();
    if (state.layoutForm == this)
        state.layoutForm = nullptr;
}

void TListFrameForm::resizeEvent(QResizeEvent* e)
{
    TChildForm::resizeEvent(e);
    FormResize();
}

// ---------------------------------------------------------------------------------------------------------------
// The MDI frame

bool TListFrameForm::event(QEvent* e)
{
    // Being placed in an MDI frame arrives as a parent change.
    switch (e->type()) {
    case QEvent::ParentChange:
        attachToFrame();
        break;
    case QEvent::WindowDeactivate:
        stopAutoRepeat();
        break;
    case QEvent::Show:
        // Only on the first Show, after the MDI area has sized the new frame: the frame is set to
        // 658 by 560 and the subclass is told.
        if (!m_frameShown && m_frame) {
            m_frameShown = true;
            m_frame->resize(DesignWidth, DesignHeight);
            frameShown(m_frame);
        }
        break;
    default:
        break;
    }
    return TChildForm::event(e);
}

void TListFrameForm::attachToFrame()
{
    QMdiSubWindow* frame = subWindow();
    // A repeated parent change within the same frame does nothing, so the connections below are
    // made once per frame.
    if (!frame || frame == m_frame)
        return;
    m_frame = frame;
    frame->setMinimumSize(MinimumWidth, MinimumHeight);
    frameAttached(frame);
    connect(frame, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if (before.testFlag(Qt::WindowActive) && !now.testFlag(Qt::WindowActive))
            stopAutoRepeat();
    });
    if (QMdiArea* area = frame->mdiArea()) {
        // Activating this frame runs FormActivate; activating any other frame, or none, stops the
        // auto-repeat.
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
            if (active && active == m_frame)
                FormActivate();
            else
                stopAutoRepeat();
        });
    }
}

void TListFrameForm::hideEvent(QHideEvent* e)
{
    stopAutoRepeat();
    TChildForm::hideEvent(e);
}

// ---------------------------------------------------------------------------------------------------------------
// Navigation and auto-repeat

void TListFrameForm::ButtonFirstClick()
{
    if (TMemoryTable* table = stepDataSet())
        table->first();
}

void TListFrameForm::ButtonLastClick()
{
    if (TMemoryTable* table = stepDataSet())
        table->last();
}

void TListFrameForm::ButtonExitClick()
{
    // Closes the MDI frame when there is one, otherwise the window itself.
    if (QMdiSubWindow* frame = subWindow())
        frame->close();
    else
        close();
}

void TListFrameForm::ButtonMouseDown(QToolButton* button, Qt::MouseButton mouseButton)
{
    // Only the left button starts stepping; any other press leaves a running repeat as it is.
    if (mouseButton != Qt::LeftButton)
        return;
    stopAutoRepeat();
    ClassState& state = classState();
    // A zero-interval timer on the user-interface thread: one step per turn of the event loop, as fast as it goes,
    // and the release still gets through between steps.
    auto* timer = new QTimer(this);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, &TListFrameForm::StepRecord);
    // Kept in the class state, not in the window: isAutoRepeating counts the timer as this
    // window's only while this window is its parent.
    state.repeatThread = timer;
    state.repeatGrid = m_grid;
    // The direction is taken from the pressed button's name; the first step comes on the next turn
    // of the event loop.
    state.repeatBackward = button->objectName() == QLatin1String("ButtonPrev");
    timer->start();
}

void TListFrameForm::ButtonMouseUp()
{
    stopAutoRepeat();
}

void TListFrameForm::StepRecord()
{
    // Counted even when there is no table, so autoRepeatSteps counts timer ticks rather than
    // moves.
    ++m_repeatSteps;
    TMemoryTable* table = stepDataSet();
    if (!table)
        return;
    if (classState().repeatBackward)
        table->prior();
    else
        table->next();
}

bool TListFrameForm::isAutoRepeating() const
{
    const ClassState& state = classState();
    // A deleted timer reads as null through the QPointer, and a timer owned by another window of
    // the class does not count.
    return state.repeatThread && state.repeatThread->parent() == this;
}

void TListFrameForm::stopAutoRepeat()
{
    if (!isAutoRepeating())
        return;
    ClassState& state = classState();
    QTimer* timer = state.repeatThread;
    timer->stop();
    state.repeatThread = nullptr;
    delete timer;
    // The grid is repainted once the stepping ends; for an item view that means its viewport,
    // where the rows are drawn.
    if (state.repeatGrid) {
        if (auto* view = qobject_cast<QAbstractItemView*>(state.repeatGrid.data()))
            view->viewport()->update();
        else
            state.repeatGrid->update();
    }
    state.repeatGrid = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Filters

bool TListFrameForm::FilterRecordButton(int loadedRow) const
{
    // Called once per row by the table's filter. filterLetter is shared by the class, so the
    // letter last picked in any window of the class is the one tested.
    return m_keys && startsWithLowered(m_keys->text(loadedRow), classState().filterLetter);
}

bool TListFrameForm::FilterRecordButton09(int loadedRow) const
{
    if (!m_keys)
        return false;
    const QString& text = m_keys->text(loadedRow);
    // Only the first character is tested, and only for ASCII digits: "2001" passes, while an empty
    // key or " 2001" does not.
    return !text.isEmpty() && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
}

bool TListFrameForm::FilterRecordSearch(int loadedRow) const
{
    if (!m_keys)
        return false;
    // The edit's text is read again at every rebuild of the visible rows (aboutToReset), which is every evaluation
    // that can see another text: it cannot change while one rebuild runs.
    return m_keys->contains(loadedRow, m_needle);
}

TListFrameForm::FilterKind TListFrameForm::filterKind() const
{
    // None unless the filter is still on the current data set and the table's owner property still
    // names this window; another window filtering the same table takes ownership.
    if (!m_filteredTable || m_filteredTable != stepDataSet() || !ownsFilterOf(m_filteredTable))
        return FilterKind::None;
    return m_filterKind;
}

bool TListFrameForm::ownsFilterOf(const TMemoryTable* table) const
{
    // The property holds this window's address, compared by identity only.
    return table && table->isFiltered() &&
           table->property(FilterOwnerProperty).value<const void*>() == static_cast<const void*>(this);
}

void TListFrameForm::installFilter(FilterKind kind)
{
    // watchTable runs first, so m_keys belong to the table being filtered.
    watchTable();
    TMemoryTable* table = stepDataSet();
    if (!table)
        return;
    m_filterKind = kind;
    m_filteredTable = table;
    // Ownership is stamped on the table before the filter goes in; the destructor and filterKind
    // read it back.
    table->setProperty(FilterOwnerProperty, QVariant::fromValue<const void*>(this));
    // The filters capture a QPointer rather than this: once the window is gone, a filter left on
    // the table passes no row.
    const QPointer<TListFrameForm> self(this);
    switch (kind) {
    case FilterKind::Letter:
        table->setFilter([self](int row) { return self && self->FilterRecordButton(row); });
        break;
    case FilterKind::Digits:
        table->setFilter([self](int row) { return self && self->FilterRecordButton09(row); });
        break;
    case FilterKind::Search:
        table->setFilter([self](int row) { return self && self->FilterRecordSearch(row); });
        break;
    case FilterKind::None:
        // None goes through removeFilter, which also resets the kind and the filtered table.
        removeFilter();
        break;
    }
}

void TListFrameForm::removeFilter()
{
    m_filterKind = FilterKind::None;
    m_filteredTable = nullptr;
    // Clears whatever filter the current data set has, including one installed by another window.
    if (TMemoryTable* table = stepDataSet())
        table->clearFilter();
}

void TListFrameForm::queueRecount()
{
    // Once the edit is through (a save may lift the filter, insert, then put it back), and once for several rows.
    if (m_recountQueued)
        return;
    m_recountQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_recountQueued = false;
            recountShown();
        },
        Qt::QueuedConnection);
}

void TListFrameForm::recountShown()
{
    // A missing or closed data set is not counted.
    if (!stepDataSet() || !stepDataSet()->isOpen())
        return;
    QElapsedTimer t0;
    t0.start();
    try {
        // The kind is worked out again here, so a filter lifted or taken over elsewhere is counted
        // as All.
        switch (filterKind()) {
        case FilterKind::Letter:
            countAndShow(CountKind::Letter, classState().filterLetter, t0);
            break;
        case FilterKind::Digits:
            countAndShow(CountKind::Digits, QString(), t0);
            break;
        case FilterKind::Search:
            countAndShow(CountKind::Search, QString(), t0);
            break;
        case FilterKind::None:
            countAndShow(CountKind::All, QString(), t0);
            break;
        }
    } catch (const fb::Error&) {
        // Not the user's doing: the label keeps its text, without a box.
    }
}

void TListFrameForm::releaseLetterButtons()
{
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while all buttons are cleared.
    m_letterGroup->setExclusive(false);
    for (QToolButton* b : LetterButtons)
        b->setChecked(false);
    m_letterGroup->setExclusive(true);
}

void TListFrameForm::showCount(std::optional<qint64> count, const QElapsedTimer& since, CountKind kind)
{
    if (!count)
        return;
    const QString& text = kind == CountKind::Search && !m_design.searchCountText.isEmpty() ? m_design.searchCountText
                                                                                           : m_design.countText;
    // For example, a count of 42 with " Films trouvés en " after 12 ms gives "42 Films trouvés en
    // 12 ms".
    TheGroupBox->setTitle(QString::number(*count) + text + QString::number(since.elapsed()) + QStringLiteral(" ms"));
}

void TListFrameForm::countAndShow(CountKind kind, const QString& letter, const QElapsedTimer& since)
{
    showCount(countRows(kind, letter), since, kind);
}

void TListFrameForm::showError(const fb::Error& error)
{
    platform::prompter().error(platform::AppTitle, error.message());
}

void TListFrameForm::ButtonFiltreClick(QAbstractButton* button)
{
    // Each click handler runs its step and turns an fb::Error into a message box; runLetterButton
    // and the filterBy functions leave the error to their caller.
    try {
        filterByLetter(button);
    } catch (const fb::Error& e) {
        showError(e);
    }
}

void TListFrameForm::Button09Click()
{
    try {
        filterByDigits();
    } catch (const fb::Error& e) {
        showError(e);
    }
}

void TListFrameForm::ButtonTousClick()
{
    try {
        showAll();
    } catch (const fb::Error& e) {
        showError(e);
    }
}

void TListFrameForm::ButtonSearchClick()
{
    try {
        quickSearch();
    } catch (const fb::Error& e) {
        showError(e);
    }
}

void TListFrameForm::runLetterButton(QAbstractButton* button)
{
    // Dispatches by button identity, as the click handlers do, but without the error box.
    if (button == Button09)
        filterByDigits();
    else if (button == ButtonTous)
        showAll();
    else
        filterByLetter(button);
}

void TListFrameForm::filterByLetter(QAbstractButton* button)
{
    // Painted at once, before the count runs.
    repaint();
    rememberFilter(button->objectName());
    ScreenCursorGuard cursor;
    Ib_Search->clear();
    QElapsedTimer t0;
    t0.start();
    // Characters from index 6 of "ButtonK" give "K", the prefix FilterRecordButton tests.
    classState().filterLetter = button->objectName().mid(6, 1);
    installFilter(FilterKind::Letter);
    countAndShow(CountKind::Letter, classState().filterLetter, t0);
}

void TListFrameForm::filterByDigits()
{
    repaint();
    rememberFilter(Button09->objectName());
    ScreenCursorGuard cursor;
    QElapsedTimer t0;
    t0.start();
    Ib_Search->clear();
    // "Button09" gives "0" here; the digit filter does not read filterLetter.
    classState().filterLetter = Button09->objectName().mid(6, 1);
    installFilter(FilterKind::Digits);
    countAndShow(CountKind::Digits, QString(), t0);
}

void TListFrameForm::showAll()
{
    repaint();
    rememberFilter(ButtonTous->objectName());
    ScreenCursorGuard cursor;
    Ib_Search->clear();
    QElapsedTimer t0;
    t0.start();
    // "ButtonTous" gives "T"; with the filter removed, nothing reads it until the next letter.
    classState().filterLetter = ButtonTous->objectName().mid(6, 1);
    removeFilter();
    countAndShow(CountKind::All, QString(), t0);
}

void TListFrameForm::quickSearch()
{
    // An empty search box does nothing: no filter and no count.
    if (Ib_Search->text().isEmpty())
        return;
    QElapsedTimer t0;
    t0.start();
    // In list windows the search replaces the letter choice, so nothing is remembered and no
    // letter button stays checked; search-result windows keep theirs.
    if (!m_design.searchResult) {
        rememberFilter(QString());
        releaseLetterButtons();
    }
    ScreenCursorGuard cursor;
    installFilter(FilterKind::Search);
    countAndShow(CountKind::Search, QString(), t0);
}

void TListFrameForm::Ib_SearchKeyDown(int key)
{
    // Enter with an empty box does nothing.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Ib_Search->text().isEmpty()) {
        if (m_design.searchResult)
            ButtonSearchClick();
        else
            openCurrentRecord();
        // Return also types a carriage return, which eventFilter would pass to Ib_SearchKeyPress;
        // the flag makes that one call return at once.
        classState().skipNextKeyPress = true;
    }
}

void TListFrameForm::Ib_SearchKeyPress(const QString& typed)
{
    ClassState& state = classState();
    if (state.skipNextKeyPress) {
        state.skipNextKeyPress = false;
        return;
    }
    TMemoryTable* table = stepDataSet();
    if (!table)
        return;
    // Search-result windows only lift the filter, without counting and without touching the letter
    // buttons.
    if (table->isFiltered() && m_design.searchResult) {
        removeFilter();
    } else if (table->isFiltered()) {
        QElapsedTimer t0;
        t0.start();
        rememberFilter(QString());
        releaseLetterButtons();
        removeFilter();
        try {
            countAndShow(CountKind::All, QString(), t0);
        } catch (const fb::Error& e) {
            showError(e);
            return;
        }
    }
    // The edit does not hold the typed character yet.
    TMemoryTable::LocateOptions options;
    options.caseInsensitive = true;
    options.partialKey = true;
    table->locate(m_design.filterField, Ib_Search->text() + typed, options);
}

// ---------------------------------------------------------------------------------------------------------------
// Records and the grid

int TListFrameForm::currentRecordNumber() const
{
    const TMemoryTable* table = stepDataSet();
    // Also 0 when the current row lies outside the rows, as recordNumber checks.
    return table ? recordNumber(table->currentRow()) : 0;
}

QString TListFrameForm::currentRecordLabel() const
{
    const TMemoryTable* table = stepDataSet();
    return table ? recordLabel(table->currentRow()) : QString();
}

int TListFrameForm::recordNumber(int row) const
{
    const TMemoryTable* table = stepDataSet();
    if (!table || row < 0 || row >= table->rowCount() || !m_grid)
        return 0;
    // The number is the table's value in the field behind the grid's first column spec, read as an
    // int; a value that is not numeric gives 0.
    const auto* model = qobject_cast<const TMemoryTableModel*>(m_grid->model());
    if (!model || model->columnSpecs().empty())
        return 0;
    return table->value(row, model->columnSpecs().front().field).toInt();
}

QString TListFrameForm::recordLabel(int row) const
{
    const TMemoryTable* table = stepDataSet();
    if (!table || row < 0 || row >= table->rowCount())
        return QString();
    return table->value(row, m_design.filterField).toString();
}

void TListFrameForm::openCurrentRecord()
{
    // An empty (filtered) grid has no current row: nothing to open, not record 0.
    const int number = currentRecordNumber();
    // Numbers of 0 or less are never opened.
    if (number > 0)
        openRecord(number);
}

void TListFrameForm::GridDblClick()
{
    openCurrentRecord();
}

bool TListFrameForm::GridKeyDown(int key)
{
    switch (key) {
    // Returning true consumes the key, so the view does not handle Enter, Delete or Backspace as
    // well.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openCurrentRecord();
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Delete and Backspace call TrashBinDragDrop with the grid in both places and zero
        // coordinates.
        TrashBinDragDrop(m_grid, m_grid, 0, 0);
        return true;
    default:
        return false;
    }
}

void TListFrameForm::syncGridToTable()
{
    TMemoryTable* table = stepDataSet();
    if (!m_grid || !table || !m_grid->model() || m_syncing)
        return;
    const int row = table->currentRow();
    // A current row outside the model's rows moves nothing.
    if (row < 0 || row >= m_grid->model()->rowCount())
        return;
    // The index uses the leftmost visible column in visual order; when every column is hidden it
    // stays column 0.
    int column = 0;
    const QHeaderView* header = m_grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) {
            column = logical;
            break;
        }
    }
    const QModelIndex index = m_grid->model()->index(row, column);
    // The grid is already on that row, so there is no selection and no scroll.
    if (m_grid->currentIndex().row() == row)
        return;
    // While set, the currentRowChanged handler from setGrid ignores the change, so the table is
    // not set again to its own row.
    m_syncing = true;
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_grid->scrollTo(index);
    m_syncing = false;
}

QMimeData* TListFrameForm::gridDragData(int row) const
{
    // Owned by the caller; in GridMouseMove the QDrag takes it.
    auto* data = new QMimeData;
    if (row < 0) {
        const TMemoryTable* table = stepDataSet();
        row = table ? table->currentRow() : -1;
    }
    const QString grid = m_grid ? m_grid->objectName() : QString();
    const int number = recordNumber(row);
    const QString label = recordLabel(row);
    // The same row in three forms: the list-row payload, the dragged-record data and the label as
    // plain text.
    data->setData(ListRowMimeType, listRowPayload(grid, number, label));
    setDraggedRecord(data, {grid, row, QString::number(number), label});
    data->setText(label);
    return data;
}

bool TListFrameForm::GridMouseMove(QMouseEvent* e)
{
    // A move without the left button disarms.
    if (!(e->buttons() & Qt::LeftButton)) {
        m_dragArmed = false;
        return false;
    }
    // Mapped into the grid's own coordinates, so the title band is measured from the grid's top
    // edge, header included.
    const QPoint inGrid = m_grid->viewport()->mapTo(m_grid, e->position().toPoint());
    if (!m_dragArmed) {
        // Arms only once the pointer is more than 23 pixels from that edge: y 30 arms, y 10 does
        // not; the armed point is where the threshold is measured from.
        if (std::abs(inGrid.y()) > DragTitleBand) {
            m_dragArmed = true;
            m_dragOrigin = inGrid;
        }
        return false;
    }
    const QPoint moved = inGrid - m_dragOrigin;
    // The larger of the two axes counts: a move of (3, 4) stays under 5, while (5, 0) starts the
    // drag.
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) < DragThreshold)
        return false;
    m_dragArmed = false;
    // The drag carries the row pressed, which the highlight left on the way: it goes back there. A press beside
    // the rows drags nothing.
    TMemoryTable* table = stepDataSet();
    const int row = m_pressedRow;
    // m_pressedRow is -1 when the press landed beside the rows.
    if (!table || row < 0 || row >= table->rowCount())
        return false;
    table->setCurrentRow(row);
    emit gridDragStarted();
    auto* drag = new QDrag(m_grid);
    drag->setMimeData(gridDragData(row));
    // exec returns when the drag ends; the subclass then hears gridEndDrag.
    drag->exec(Qt::MoveAction | Qt::CopyAction);
    gridEndDrag();
    // The move that started the drag must not move the highlight afterwards.
    return true;
}

bool TListFrameForm::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    // Prev and Next react only to press and release, and the event still reaches the button.
    if (watched == ButtonPrev || watched == ButtonNext) {
        if (type == QEvent::MouseButtonPress)
            ButtonMouseDown(static_cast<QToolButton*>(watched), static_cast<QMouseEvent*>(e)->button());
        else if (type == QEvent::MouseButtonRelease)
            ButtonMouseUp();
    } else if (watched == Ib_Search) {
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            // The key-down step runs before the typed text is handled, so the flag Enter sets is
            // seen by the same key's press.
            Ib_SearchKeyDown(key->key());
            // Keys that type a character (control characters too, such as Backspace); Delete types none.
            const QString typed = key->text();
            if (!typed.isEmpty() && typed != QStringLiteral("\x7f"))
                Ib_SearchKeyPress(typed);
        } else if (type == QEvent::MouseButtonDblClick) {
            Ib_SearchDblClick();
        }
    } else if (m_grid && watched == m_grid) {
        // Only the keys GridKeyDown handles are consumed.
        if (type == QEvent::KeyPress && GridKeyDown(static_cast<QKeyEvent*>(e)->key()))
            return true;
    } else if (m_grid && watched == m_grid->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(e);
            if (press->button() == Qt::LeftButton)
                m_pressedRow = m_grid->indexAt(press->position().toPoint()).row();
        } else if (type == QEvent::MouseButtonDblClick) {
            GridDblClick();
        } else if (type == QEvent::MouseMove) {
            if (GridMouseMove(static_cast<QMouseEvent*>(e)))
                return true;
        } else if (type == QEvent::MouseButtonRelease) {
            // A release disarms a drag that never started.
            m_dragArmed = false;
        }
    }
    // Every event, consumed ones aside, continues to the base class's filter.
    return TChildForm::eventFilter(watched, e);
}
