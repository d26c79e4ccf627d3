#include "app/lists/MainListForm.h"

#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/core/SettingsFile.h"
#include "app/lists/RadioGroup.h"
#include "common/fb/Error.h"
#include "common/text/TextHelpers.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolButton>

#include <optional>
#include <set>
#include <utility>

namespace {

constexpr int AllPlacement = TSettingsFile::State | TSettingsFile::Size | TSettingsFile::Location;

QString fieldKey(int column, const char* what)
{
    return QStringLiteral("Field%1.%2").arg(column).arg(QLatin1String(what));
}

} // namespace

TMainListForm::TMainListForm(const ListDesign& design, QWidget* parent)
    : TListFrameForm(design.frame, parent), m_list(design)
{
    setObjectName(design.objectName);
    setWindowTitle(design.caption);
    setTag(design.tag);

    GroupeFiltre = new TRadioGroup(design.sortCaption, design.sortItems, design.sortColumns, this);
    GroupeFiltre->setObjectName(QStringLiteral("GroupeFiltre"));
    GroupeFiltre->setGeometry(8, 4, DesignWidth - design.frame.radioWidthOffset, 44);
    addRadioGroup(GroupeFiltre);
    connect(GroupeFiltre, &TRadioGroup::clicked, this, [this](int index) { GroupeFiltreClick(index); });

    auto* grid = new QTableView(TheGroupBox);
    grid->setObjectName(design.gridName);
    m_model = new TListGridModel(stepDataSet(), this);
    m_model->setGridColumns(design.columns);
    grid->setModel(m_model);
    grid->verticalHeader()->hide();
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionsMovable(true);
    // A click on a column title does nothing.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    if (!design.gridFontFamily.isEmpty()) {
        QFont font = grid->font();
        font.setFamily(design.gridFontFamily);
        font.setPixelSize(design.gridFontPixels);
        grid->setFont(font);
    }
    setGrid(grid);
    keepHiddenColumnFirst();

    // A list read between events: the label shows the rows read so far, then the activation's count.
    if (TMemoryTable* table = stepDataSet()) {
        connect(table, &TMemoryTable::loadProgress, this, [this](int rows) {
            if (!stepDataSet()->isOpen())
                TheGroupBox->setTitle(QString::number(rows) + m_list.loadingText);
        });
        connect(table, &TMemoryTable::opened, this, &TMainListForm::rowsArrived);
        connect(table, &TMemoryTable::loadFailed, this, [this](const QString& message) {
            if (std::exchange(m_rowsPending, false))
                showError(fb::Error(message));
        });
        // A list still without all its credits is not written to a spreadsheet; once it has them, what its credit
        // sorts compare is ranked on worker threads.
        connect(table, &TMemoryTable::loadingChanged, this, [this](bool loading) {
            if (MainForm && subWindow() && MainForm->MdiArea->activeSubWindow() == subWindow())
                MainForm->ransfertExcel1->setEnabled(!loading);
            if (!loading && stepDataSet()->isOpen())
                stepDataSet()->prepareSorts(m_list.preparedLaterSorts);
        });
    }

    FormCreate();
}

TMainListForm::~TMainListForm()
{
    detachAfterScroll();
}

TMemoryTable* TMainListForm::stepDataSet() const
{
    return DataKadr ? &(DataKadr->*m_list.table) : nullptr;
}

TQueryDataset* TMainListForm::countDataset() const
{
    return DataKadr ? &(DataKadr->*m_list.countDataset) : nullptr;
}

QString TMainListForm::settingsKeyFor(const QString& name) const
{
    return settingsKey(m_list.settingsPath + name);
}

QString TMainListForm::section() const
{
    QString path = settingsKey(m_list.settingsPath);
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// ---------------------------------------------------------------------------------------------------------------
// Creation

void TMainListForm::FormCreate()
{
    restoreFont();
    restoreColumns();
    if (MainForm)
        GroupeFiltre->setItemIndex(MainForm->*m_list.sortIndex);
    attachAfterScroll();
}

void TMainListForm::frameAttached(QMdiSubWindow* frame)
{
    // The location now, so that the main window can still put a first child at the origin.
    TSettingsFile::instance().restorePlacement(frame, section(), TSettingsFile::Location);
}

void TMainListForm::frameShown(QMdiSubWindow* frame)
{
    TSettingsFile::instance().restorePlacement(frame, section(), TSettingsFile::Size | TSettingsFile::State);
}

void TMainListForm::restoreFont()
{
    const TSettingsFile& settings = TSettingsFile::instance();
    // A first run has no font stored: the grid keeps its design font.
    if (!settings.contains(settingsKeyFor(QStringLiteral("NameFont"))))
        return;
    applyStoredGridFont(grid(), settings.readFont(section()));
}

void TMainListForm::restoreColumns()
{
    const TSettingsFile& settings = TSettingsFile::instance();
    const std::vector<GridColumn>& designColumns = m_list.columns;
    const TMemoryTable* table = stepDataSet();
    const auto designColumn = [&](const QString& field) -> std::optional<GridColumn> {
        for (const GridColumn& column : designColumns)
            if (column.field.compare(field, Qt::CaseInsensitive) == 0)
                return column;
        return std::nullopt;
    };

    // Stored columns take their stored positions; one whose field no longer exists is skipped, and the design
    // columns that no stored position names follow in design order, so that no column is lost or shown twice.
    std::vector<GridColumn> columns{designColumns.front()};
    std::set<QString> placed{designColumns.front().field.toUpper()};
    for (int i = 1; i < int(designColumns.size()); ++i) {
        const QString fieldName =
            settings.readString(settingsKeyFor(fieldKey(i, "FieldName")), designColumns[std::size_t(i)].field);
        std::optional<GridColumn> column = designColumn(fieldName);
        const bool known = column && (!table || table->fieldCount() == 0 || table->fieldIndex(fieldName) >= 0);
        if (!known || placed.count(column->field.toUpper()))
            continue;
        const QString captionKey = settingsKeyFor(fieldKey(i, "Caption"));
        if (settings.contains(captionKey))
            column->caption = settings.readString(captionKey);
        const QString widthKey = settingsKeyFor(fieldKey(i, "Width"));
        if (settings.contains(widthKey))
            column->width = settings.readInteger(widthKey, column->width);
        const QString alignmentKey = settingsKeyFor(fieldKey(i, "Alignment"));
        if (settings.contains(alignmentKey)) {
            if (const std::optional<Qt::Alignment> alignment =
                    alignmentFromCode(settings.readInteger(alignmentKey, -1))) {
                column->alignment = *alignment;
                if (m_list.restoreTitleAlignment)
                    column->titleAlignment = *alignment;
            }
        }
        placed.insert(column->field.toUpper());
        columns.push_back(*column);
    }
    for (const GridColumn& column : designColumns)
        if (!placed.count(column.field.toUpper()))
            columns.push_back(column);

    m_model->setGridColumns(columns);
    QHeaderView* header = grid()->horizontalHeader();
    for (int i = 0; i < int(columns.size()); ++i) {
        header->moveSection(header->visualIndex(i), i);
        header->resizeSection(i, columns[std::size_t(i)].width);
    }
    grid()->setColumnHidden(0, true);
}

void TMainListForm::keepHiddenColumnFirst()
{
    // The hidden record number stays column 0 whatever the user drags: it is what opens the record.
    QHeaderView* header = grid()->horizontalHeader();
    connect(header, &QHeaderView::sectionMoved, this, [header] {
        if (header->visualIndex(0) != 0)
            header->moveSection(header->visualIndex(0), 0);
    });
}

void TMainListForm::attachAfterScroll()
{
    if (m_afterScroll || !DataKadr)
        return;
    m_afterScroll = connect(stepDataSet(), &TMemoryTable::afterScroll, DataKadr, m_list.afterScroll);
}

void TMainListForm::detachAfterScroll()
{
    if (m_afterScroll)
        disconnect(m_afterScroll);
    m_afterScroll = QMetaObject::Connection();
}

// ---------------------------------------------------------------------------------------------------------------
// Counting and remembering

std::optional<qint64> TMainListForm::countRows(CountKind kind, const QString& letter)
{
    TQueryDataset* count = countDataset();
    if (!count)
        return 0;
    switch (kind) {
    case CountKind::All:
        count->setSql(m_list.countAllSql);
        break;
    case CountKind::Letter:
        // The rows that begin with the letter accented ("À", "É", "Ÿ") are the letter's too.
        count->setSql(
            m_list.countAllSql + QLatin1Char('\n') + m_list.letterConditionStart + letter + QStringLiteral("%')") +
            (letter.size() == 1 ? text::accentedInitialsCondition(m_list.letterColumn, letter[0]) : QString()));
        break;
    case CountKind::Digits:
        count->setSql(m_list.countAllSql + QLatin1Char('\n') + m_list.digitCondition);
        break;
    case CountKind::Search:
        // The grid matches the typed text literally, while the server's CVRASCII turns "*" and "?" into wildcards
        // in the pattern and in the stored titles alike, so no escaping can make its count agree: the rows the grid
        // shows are counted here, and the typed text never reaches a statement. The count data set goes back to
        // all rows, which is what the list shows once this filter is gone.
        count->setSql(m_list.countAllSql);
        break;
    }
    return currentCount(true);
}

std::optional<qint64> TMainListForm::currentCount(bool reopen)
{
    // The list holds every row of the table counted, once, with this program's edits patched in, and its filters
    // accept the rows the count statements count: the rows shown are the statement's count, without a scan of the
    // whole table. The statement stays the count data set's, for the readers of its count.
    TMemoryTable* table = stepDataSet();
    if (table && table->isOpen())
        return table->rowCount();
    if (table && table->isLoading())
        return std::nullopt;
    if (filterKind() == FilterKind::Search)
        return table ? table->rowCount() : 0;
    TQueryDataset* count = countDataset();
    if (!count)
        return 0;
    if (reopen || !count->isOpen())
        count->open();
    return count->value(QStringLiteral("NbRec")).toLongLong();
}

void TMainListForm::rememberFilter(const QString& buttonName)
{
    if (DataKadr)
        DataKadr->*m_list.rememberedFilter = buttonName;
}

// ---------------------------------------------------------------------------------------------------------------
// Activation

void TMainListForm::FormActivate()
{
    // A box shown while activating must not activate the window again underneath.
    if (m_activating || isClosing() || !DataKadr || !MainForm)
        return;
    m_activating = true;
    std::optional<fb::Error> failure;
    {
        ScreenCursorGuard cursor;
        QElapsedTimer t0;
        t0.start();
        repaint();
        try {
            // A database detached at start-up leaves the lists empty, without a box at every activation. A big list
            // is read between events: the window answers meanwhile, and this activation ends when its rows come.
            TMemoryTable* table = stepDataSet();
            const bool connected = DataKadr->Database.isConnected();
            if (connected && !table->isOpen() && !table->isLoading())
                table->openAsync();
            if (QToolButton* remembered = letterButton(DataKadr->*m_list.rememberedFilter)) {
                detachAfterScroll();
                struct Reattach {
                    TMainListForm* form;
                    ~Reattach() { form->attachAfterScroll(); }
                } reattach{this};
                remembered->setChecked(true);
                runLetterButton(remembered);
            }
            if (connected && !table->isOpen() && table->isLoading()) {
                m_rowsPending = true;
                m_pendingSince = t0;
            } else if (connected) {
                showCount(currentCount(true), t0);
                table->prepareSorts(m_list.preparedSorts);
                table->prepareSorts(m_list.preparedLaterSorts);
                applyShownSort();
            }
            table->locate(m_list.numberField, DataKadr->*m_list.currentNumber);
        } catch (const fb::Error& e) {
            failure = e;
        }
        if (!focusSearchFirst())
            grid()->setFocus();
        else
            Ib_Search->setFocus();
    }
    applySharedCommands(*MainForm);
    Ib_Search->setFocus();
    m_activating = false;
    if (failure)
        showError(*failure);
}

void TMainListForm::rowsArrived()
{
    if (!std::exchange(m_rowsPending, false) || !DataKadr)
        return;
    try {
        showCount(currentCount(false), m_pendingSince);
    } catch (const fb::Error&) {
        // The rows are there; the label keeps its text.
    }
    // The first sorts may come while the credits are read: their keys are made meanwhile.
    stepDataSet()->prepareSorts(m_list.preparedSorts);
    applyShownSort();
    stepDataSet()->locate(m_list.numberField, DataKadr->*m_list.currentNumber);
}

void TMainListForm::applyShownSort()
{
    TMemoryTable* table = stepDataSet();
    const int index = GroupeFiltre->itemIndex();
    if (!table || !table->isOpen() || table->isSorted() || index < 0 ||
        (index == 0 && m_list.rowsComeInFirstChoiceOrder))
        return;
    ScreenCursorGuard cursor;
    table->setSort(sortFields(index));
}

void TMainListForm::applySharedCommands(TMainForm& mainForm)
{
    TChildForm::applySharedCommands(mainForm);
    mainForm.Police1->setEnabled(true);
    const TMemoryTable* table = stepDataSet();
    mainForm.ransfertExcel1->setEnabled(!table || !table->isLoading());
}

// ---------------------------------------------------------------------------------------------------------------
// Closing

void TMainListForm::storeColumns()
{
    TSettingsFile& settings = TSettingsFile::instance();
    const QHeaderView* header = grid()->horizontalHeader();
    const std::vector<GridColumn>& columns = m_model->gridColumns();
    // By position, so the order the user dragged the columns into is kept; column 0 is never stored.
    for (int visual = 1; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= int(columns.size()))
            continue;
        const GridColumn& column = columns[std::size_t(logical)];
        settings.writeString(settingsKeyFor(fieldKey(visual, "FieldName")), column.field);
        settings.writeString(settingsKeyFor(fieldKey(visual, "Caption")), column.caption);
        settings.writeInteger(settingsKeyFor(fieldKey(visual, "Width")), header->sectionSize(logical));
        settings.writeInteger(settingsKeyFor(fieldKey(visual, "Alignment")), alignmentCode(column.alignment));
    }
}

void TMainListForm::FormCloseQuery()
{
    TSettingsFile& settings = TSettingsFile::instance();
    settings.beginBatch();
    if (QMdiSubWindow* frame = subWindow())
        settings.savePlacement(frame, section(), AllPlacement);
    settings.writeFont(section(), TSettingsFile::fontValues(grid()->font(), grid()->palette().color(QPalette::Text)));
    storeColumns();
    settings.endBatch();
    detachAfterScroll();
    removeFilter();
}

void TMainListForm::FormClose()
{
    if (MainForm)
        MainForm->Police1->setEnabled(false);
}

void TMainListForm::closeEvent(QCloseEvent* e)
{
    stopAutoRepeat();
    // The close is always allowed.
    FormCloseQuery();
    FormClose();
    e->accept();
}
