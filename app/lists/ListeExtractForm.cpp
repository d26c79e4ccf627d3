/*
 * Implements the three search-result windows over a shared base. A window is found or created by
 * FindOrCreateSearch, which sets ValeurRecherche and calls Rechercher. Rechercher loads the search
 * into the window's own memory table, lays out the columns, retitles the window and may close it.
 * The statement it keeps in m_search is later reused by countRows to build its count queries.
 * Placement and font are read from and written back to the settings file under section().
 */
#include "app/lists/ListeExtractForm.h"

#include "app/core/DataKadr.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/LineMetrics.h"
#include "app/core/MainForm.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/core/SettingsFile.h"
#include "app/lists/ListGrid.h"
#include "app/lists/ListOpeners.h"
#include "app/lists/RadioGroup.h"
#include "app/lists/SearchLoad.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/text/TextHelpers.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

namespace {

// Window state and size, combined as flag bits, are what is restored on activation and show and
// saved on close.
constexpr int StoredPlacement = TSettingsFile::State | TSettingsFile::Size;

// Builds the fixed design of each target's window. Rows are indexed by the target's enum value, so
// their order must stay Films, Gens, Tech.
TListFrameForm::Design extractDesign(search::Target target)
{
    struct Row {
        const char* field;
        const char* count;
        const char* searchCount;
        const char* pending;
        const char* searchBox;
        int exitTag, searchBoxTag, groupBoxOffset, groupBoxTop;
    };
    // Without a sort group the people's and technicians' results start at the top, above the letter row.
    static const Row rows[] = {
        {"TITRE", " Films trouvés en ", "", "Films en cours de recherche....", "Recherche rapide d'un Titre", 572, 232,
         235, 52},
        {"ALIAS", " Artistes trouvés en ", "", "Artistes en cours de recherche...", "Recherche rapide d'un Artiste",
         564, 248, 171, 8},
        {"ALIAS", " Techniciens trouvés en ", " Technicien trouvés en ", "Techniciens en cours de recherche...",
         "Recherche rapide d'un Technicien", 564, 248, 171, 8},
    };
    const Row& r = rows[int(target)];
    TListFrameForm::Design d;
    d.searchResult = true;
    d.filterField = QString::fromLatin1(r.field);
    d.countText = QString::fromUtf8(r.count);
    d.searchCountText = QString::fromUtf8(r.searchCount);
    d.designCountCaption = QString::fromUtf8(r.pending);
    d.searchBoxCaption = QString::fromUtf8(r.searchBox);
    d.exitTag = r.exitTag;
    d.searchBoxTag = r.searchBoxTag;
    d.groupBoxHeightOffset = r.groupBoxOffset;
    d.groupBoxTop = r.groupBoxTop;
    return d;
}

// The class name is what findChildByClassAndTag matches on when a window is searched for. A value
// outside the enum gives an empty name.
const char* className(search::Target target)
{
    switch (target) {
    case search::Target::Films:
        return "TListeExtractFilmForm";
    case search::Target::Gens:
        return "TListeExtractGensForm";
    case search::Target::Tech:
        return "TListeExtractTechForm";
    }
    return "";
}

} // namespace

TListeExtractForm::TListeExtractForm(search::Target target, const Design& design, const QString& objectName,
                                     const QString& caption, int tag, const QString& gridName,
                                     const QString& settingsPath, QWidget* parent)
    : TListFrameForm(design, parent), m_target(target), m_settingsPath(settingsPath), m_table(objectName + "Table")
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setTag(tag);

    auto* grid = new QTableView(TheGroupBox);
    grid->setObjectName(gridName);
    m_model = new TMemoryTableModel(&m_table, this);
    grid->setModel(m_model);
    grid->verticalHeader()->hide();
    QFont font = grid->font();
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    grid->setFont(font);
    // Rows are four pixels taller than a full line of the 13-pixel Tahoma face.
    grid->verticalHeader()->setDefaultSectionSize(lines::fullLineHeight(font) + 4);
    QFont titles = font;
    titles.setBold(true);
    titles.setItalic(true);
    grid->horizontalHeader()->setFont(titles);
    // Header clicks are turned off, so the header never sorts; the film window sorts through its
    // radio group instead.
    grid->horizontalHeader()->setSectionsClickable(false);
    setGrid(grid);

    if (MainForm)
        registerInWindowMenu(*MainForm, MainForm->Extractions1, caption);
    // This runs after the Tahoma default is set, so a stored font overrides it and its absence
    // keeps it.
    restoreFont();
}

TMemoryTable* TListeExtractForm::stepDataSet() const
{
    // The table is mutable so that this const override can hand out a writable pointer.
    return &m_table;
}

QString TListeExtractForm::section() const
{
    QString path = settingsKey(m_settingsPath);
    // A key ending in a backslash loses it, so the section names the window's own group.
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

void TListeExtractForm::restoreFont()
{
    try {
        const TSettingsFile& settings = TSettingsFile::instance();
        // Without a stored font name the constructor's font stays. Any failure while reading or
        // applying is reported, and the window stays open.
        if (!settings.contains(settingsKey(m_settingsPath + QStringLiteral("NameFont"))))
            return;
        applyStoredGridFont(grid(), settings.readFont(section()));
    } catch (...) {
        platform::prompter().error(platform::AppTitle, QStringLiteral("Erreur Affectation Police"));
    }
}

void TListeExtractForm::setCaption(const QString& caption)
{
    setWindowTitle(caption);
    // Both the widget and its MDI frame carry the title, since the frame shows its own.
    if (QMdiSubWindow* frame = subWindow())
        frame->setWindowTitle(caption);
}

// ---- the search

void TListeExtractForm::Rechercher(const QString& kind)
{
    if (!DataKadr)
        return;
    std::optional<search::Presentation> shown;
    qint64 rows = 0;
    {
        ScreenCursorGuard cursor(Qt::BusyCursor);
        QElapsedTimer t0;
        t0.start();
        // The previous result is closed first. If no statement exists for this kind, an empty one
        // is kept so that m_search stays defined.
        m_table.close();
        m_search = search::statementFor(m_target, kind, ValeurRecherche).value_or(search::Statement{});
        try {
            rows =
                search::loadSearch(DataKadr->Database, DataKadr->TheTmpTransaction, m_target, kind, m_search, m_table);
            // The group title reads rows, count text and elapsed time, e.g. "12 Films trouvés en
            // 35 ms".
            TheGroupBox->setTitle(QString::number(rows) + design().countText + QString::number(t0.elapsed()) +
                                  QStringLiteral(" ms"));
            m_table.first();
        } catch (const fb::Error& e) {
            // This returns inside the block, so the busy cursor is released. The film window's
            // override may also close the window here.
            searchFailed(e.message());
            return;
        }
        shown = search::presentationFor(m_target, kind, ValeurRecherche, FormatsLocaux.shortDateFormat);
        applyColumns(*shown);
        setCaption(shown->caption);
        if (MainForm)
            registerInWindowMenu(*MainForm, MainForm->Extractions1, shown->menuText);
        presentationApplied(*shown);
    }
    // The block ends here, releasing the busy cursor before a record window opens. A one-row
    // result of a single-row kind opens that row and closes this window, which is why openers
    // check their guarded pointer.
    if (search::opensSingleRow(m_target, kind) && rows == 1) {
        m_table.first();
        openCurrentRecord();
        if (QMdiSubWindow* frame = subWindow())
            frame->close();
        else
            close();
    }
}

void TListeExtractForm::searchFailed(const QString& message)
{
    platform::prompter().error(platform::AppTitle, message);
    platform::prompter().error(platform::AppTitle, m_search.sql());
}

void TListeExtractForm::applyColumns(const search::Presentation& presentation)
{
    // Every table field starts as a left-aligned column captioned with its own name. The
    // presentation then overrides the captions and alignments by index.
    std::vector<TMemoryTableModel::ColumnSpec> specs;
    const QStringList fields = m_table.fieldNames();
    for (const QString& field : fields)
        specs.push_back({field, field, Qt::AlignLeft | Qt::AlignVCenter});
    QHeaderView* header = grid()->horizontalHeader();
    for (const search::Column& c : presentation.columns) {
        // Indexes outside the table's fields are ignored in both passes.
        if (c.index < 0 || c.index >= int(specs.size()))
            continue;
        if (!c.caption.isEmpty())
            specs[std::size_t(c.index)].caption = c.caption;
        if (c.alignment)
            specs[std::size_t(c.index)].alignment = c.alignment | Qt::AlignVCenter;
    }
    m_model->setColumns(specs);
    // Widths are applied only after setColumns, once the header has sections for the new columns.
    // A width of 0 hides the column, a positive width shows and sizes it, and a negative one
    // leaves it untouched.
    for (const search::Column& c : presentation.columns) {
        if (c.index < 0 || c.index >= int(specs.size()) || c.width < 0)
            continue;
        grid()->setColumnHidden(c.index, c.width == 0);
        if (c.width > 0)
            header->resizeSection(c.index, c.width);
    }
}

std::optional<qint64> TListeExtractForm::countRows(CountKind kind, const QString& letter)
{
    // The grid matches the quick-search text literally: its rows are what is counted.
    if (kind == CountKind::Search)
        return m_table.rowCount();
    // The other counts re-run the last search as a derived table, so they need both the data
    // module and a non-empty statement.
    if (!DataKadr || m_search.lines.isEmpty())
        return std::nullopt;
    // The derived table's columns are named as the search's fields, in upper case.
    const QString field = QStringLiteral("X.\"") + design().filterField.toUpper() + QLatin1Char('"');
    const QStringList columns = m_table.fieldNames();
    search::Statement count;
    switch (kind) {
    case CountKind::All:
        count = search::countStatement(m_search, columns, QString());
        break;
    case CountKind::Letter:
        // For letter "e" on the film window, this counts rows whose TITRE starts with "e" in any
        // case. The accented-initials condition is added only for a single character.
        count = search::countStatement(
            m_search, columns,
            QStringLiteral("LOWER(%1) LIKE LOWER(CAST(:Lettre AS VARCHAR(1))) || '%'").arg(field) +
                (letter.size() == 1 ? text::accentedInitialsCondition(field, letter[0]) : QString()),
            {{QStringLiteral("Lettre"), letter}});
        break;
    case CountKind::Digits:
        // Digits counts rows whose first character is between 0 and 9.
        count = search::countStatement(m_search, columns,
                                       QStringLiteral("SUBSTRING(%1 FROM 1 FOR 1) BETWEEN '0' AND '9'").arg(field));
        break;
    case CountKind::Search:
        break;
    }
    try {
        fb::Statement st(DataKadr->Database, DataKadr->TheTmpTransaction);
        st.setSql(count.sql());
        for (const auto& [name, value] : count.params)
            st.setParam(name, value);
        st.execute();
        // A query that returns no row counts as 0.
        const qint64 n = st.fetch() ? st.value(0).toLongLong() : 0;
        st.close();
        return n;
    } catch (const fb::Error&) {
        // A count that cannot be made leaves the label as it was.
        return std::nullopt;
    }
}

// ---- activation, placement, closing

void TListeExtractForm::applySharedCommands(TMainForm& mainForm)
{
    // Font and spreadsheet export are enabled while a result window is active. closeEvent disables
    // the font command again.
    TChildForm::applySharedCommands(mainForm);
    mainForm.Police1->setEnabled(true);
    mainForm.ransfertExcel1->setEnabled(true);
}

void TListeExtractForm::FormActivate()
{
    // The flag stops a nested activation while this one runs, and a closing window is not
    // activated.
    if (m_activating || isClosing() || !MainForm)
        return;
    m_activating = true;
    if (QMdiSubWindow* frame = subWindow())
        TSettingsFile::instance().restorePlacement(frame, section(), StoredPlacement);
    restoreFont();
    // Painted with the next pass of the event loop, once laid out: a paint here would be drawn twice, the first
    // time before the layout.
    update();
    setScreenCursor(Qt::ArrowCursor);
    grid()->setFocus();
    applySharedCommands(*MainForm);
    // The search box is focused last, so it keeps the focus.
    Ib_Search->setFocus();
    m_activating = false;
}

void TListeExtractForm::frameAttached(QMdiSubWindow* frame)
{
    // System menu and minimise box only.
    frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint);
}

void TListeExtractForm::frameShown(QMdiSubWindow* frame)
{
    // The stored placement is applied again when the frame is first shown, not only on activation.
    TSettingsFile::instance().restorePlacement(frame, section(), StoredPlacement);
}

void TListeExtractForm::closeEvent(QCloseEvent* e)
{
    stopAutoRepeat();
    if (QMdiSubWindow* frame = subWindow())
        TSettingsFile::instance().savePlacement(frame, section(), StoredPlacement);
    removeFilter();
    if (MainForm)
        MainForm->Police1->setEnabled(false);
    e->accept();
}

void TListeExtractForm::NewItemClick()
{
    // This places the window forward relative to the main window, as FindOrCreateSearch does when
    // placeNear is null.
    if (MainForm)
        bringForward(MainForm);
}

// ---- the three windows

TListeExtractFilmForm::TListeExtractFilmForm(QWidget* parent)
    : TListeExtractForm(search::Target::Films, extractDesign(search::Target::Films),
                        QStringLiteral("ListeExtractFilmForm"),
                        QStringLiteral("Extraction des films (ListeExtractFilmForm)"), 300,
                        QStringLiteral("ListeFilmGrid"), QStringLiteral("XML\\ListeExtractFilmForm\\"), parent)
{
    ListeFilmGrid = grid();
    // The two design choices are Titre and Année, with Titre selected. presentationApplied
    // replaces them with the search's own choices.
    TheGroupeFiltre =
        new TRadioGroup(QStringLiteral("Trier par :"), {QStringLiteral("Titre"), QString::fromUtf8("Année")}, 2, this);
    TheGroupeFiltre->setObjectName(QStringLiteral("TheGroupeFiltre"));
    TheGroupeFiltre->setGeometry(8, 4, DesignWidth - design().radioWidthOffset, 44);
    TheGroupeFiltre->setItemIndex(0);
    addRadioGroup(TheGroupeFiltre);
    connect(TheGroupeFiltre, &TRadioGroup::clicked, this, &TListeExtractFilmForm::TheGroupeFiltreClick);
}

void TListeExtractFilmForm::presentationApplied(const search::Presentation& presentation)
{
    TheGroupeFiltre->setItems(presentation.sortItems, presentation.sortColumns);
    // The sort is kept so that later clicks know which choices are showing.
    m_sort = presentation.sort;
}

void TListeExtractFilmForm::TheGroupeFiltreClick(int index)
{
    {
        ScreenCursorGuard cursor(Qt::BusyCursor);
        // The design choices put the newest year first; the search's own choices sort ascending.
        const bool descending = m_sort == search::Sort::None && index == 1;
        std::vector<TMemoryTable::SortField> fields;
        for (const QString& field : search::sortFields(m_sort, index))
            fields.push_back({field, descending, true});
        ExtractFilm().setSort(fields);
    }
    ListeFilmGrid->setFocus();
}

void TListeExtractFilmForm::searchFailed(const QString& message)
{
    // The busy cursor from Rechercher is still up, so the arrow is set before the message. Unlike
    // the base, this shows no SQL and closes the window.
    setScreenCursor(Qt::ArrowCursor);
    platform::prompter().error(platform::AppTitle, message);
    if (QMdiSubWindow* frame = subWindow())
        frame->close();
    else
        close();
}

void TListeExtractFilmForm::openRecord(int number)
{
    OpenFilmWindow(number, this);
}

TListeExtractGensForm::TListeExtractGensForm(QWidget* parent)
    : TListeExtractForm(search::Target::Gens, extractDesign(search::Target::Gens),
                        QStringLiteral("ListeExtractGensForm"),
                        QStringLiteral("Extraction des Artistes (ListeExtractGensForm)"), 400,
                        QStringLiteral("ListeGensGrid"), QStringLiteral("XML\\ListeExtractGensForm\\"), parent)
{
    ListeGensGrid = grid();
}

void TListeExtractGensForm::openRecord(int number)
{
    OpenGensWindow(number, this);
}

TListeExtractTechForm::TListeExtractTechForm(QWidget* parent)
    : TListeExtractForm(search::Target::Tech, extractDesign(search::Target::Tech),
                        QStringLiteral("ListeExtractTechForm"),
                        QStringLiteral("Extraction des Techniciens (ListeExtractTechForm)"), 500,
                        QStringLiteral("ListeTechGrid"), QStringLiteral("XML\\ListeExtractTechForm\\"), parent)
{
    ListeTechGrid = grid();
}

void TListeExtractTechForm::openRecord(int number)
{
    OpenTechWindow(number, this);
}

// ---- the openers' side

TListeExtractForm* FindOrCreateSearch(search::Target target, const QString& kind, int code, const QString& value,
                                      QWidget* placeNear)
{
    TMainForm* frame = MainForm;
    if (!frame)
        return nullptr;
    // An existing window with this code is reused. It is restored from minimised, searched again
    // and, if still open, placed forward.
    if (auto* found = qobject_cast<TListeExtractForm*>(frame->findChildByClassAndTag(className(target), code))) {
        // The guarded pointer becomes null if Rechercher deletes the window.
        QPointer<TListeExtractForm> window(found);
        if (QMdiSubWindow* sub = found->subWindow())
            sub->showNormal();
        found->ValeurRecherche = value;
        found->Rechercher(kind);
        if (!window || window->isClosing())
            return nullptr;
        window->bringForward(placeNear ? placeNear : frame);
        return window;
    }
    TListeExtractForm* created = nullptr;
    switch (target) {
    case search::Target::Films:
        created = new TListeExtractFilmForm;
        break;
    case search::Target::Gens:
        created = new TListeExtractGensForm;
        break;
    case search::Target::Tech:
        created = new TListeExtractTechForm;
        break;
    }
    QPointer<TListeExtractForm> window(created);
    // The child is added before the search so that Rechercher has a frame to retitle or close.
    QMdiSubWindow* sub = frame->addChild(created);
    created->ValeurRecherche = value;
    created->Rechercher(kind);
    if (!window || window->isClosing())
        return nullptr;
    // The tag is set only on a window that survived its search, so later lookups by code find only
    // live ones.
    window->setTag(code);
    sub->show();
    window->show();
    return window;
}

void registerSearchWindows(TMainForm& mainForm)
{
    // The int target from the main window is cast straight to search::Target, so it must be one of
    // its values.
    mainForm.openSearchWindow = [](int target, const QString& kind, int code, const QString& value,
                                   QWidget* placeNear) {
        FindOrCreateSearch(static_cast<search::Target>(target), kind, code, value, placeNear);
    };
}
