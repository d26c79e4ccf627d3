/*
 * Shows one reference table (genres, tags, distributors, technical trades, or one film's other
 * titles) as a grid with a hidden key column and a label column, with type-ahead, rename, add,
 * delete, drag and a double click that opens the search of the records carrying the chosen label.
 * RefTables ties each table name to its statement shape, window tag, search target and whether
 * adding is allowed, and every statement names its table only from there. Charger reads through
 * the shared scratch transaction, while each write runs in its own committed transaction through
 * runWrite and is followed by a reload. The openers at the end wire the main window's menu
 * commands to one window per tag, and one other-titles window for a single film at a time.
 */
#include "app/lists/TabRefForm.h"

#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/MainForm.h"
#include "app/lists/ListOpeners.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/SearchQueries.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/phonetic/Phonetic.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Tag of the other-titles window: its RefTables row uses it, and openOtherTitlesWindow finds an
// open window by it.
constexpr int OtherTitlesCode = 70;
constexpr int DragTitleBand = 23; // the title row: a press there is no drag
// Pixels of movement, in either axis alone, before a press becomes a drag: a move of (3, 4) stays
// a press, and (0, 5) starts a drag.
constexpr int DragThreshold = 5;

// Chooses the statement forms: Plain tables hold LIBELLE themselves, Tag tables take their labels
// from the one TAG table, and OtherTitle reads the titles of one film.
enum class Shape { Plain, Tag, OtherTitle };

// The tables the window shows. Statements name a table only from here, never from what they were given.
struct RefTable {
    // Both the table named in the statements and the key matched against NomTable.
    const char* name;
    // The window's tag, equal to the code of its Commands entry.
    int code;
    Shape shape;
    std::optional<search::Target> target; // whose records a double click searches
    // Only CATEGORIE and AUTRE_TITRE allow it, and addStatement writes only those two.
    bool canAdd;
};

const RefTable RefTables[] = {
    {"CATEGORIE", 10, Shape::Plain, search::Target::Films, true},
    {"TAG_FILM", 20, Shape::Tag, search::Target::Films, false},
    {"TAG_GENS", 30, Shape::Tag, search::Target::Gens, false},
    {"TAG_TECH", 40, Shape::Tag, search::Target::Tech, false},
    {"DISTRIBUTEUR", 50, Shape::Plain, search::Target::Films, false},
    {"METIERS_TECH", 60, Shape::Plain, search::Target::Tech, false},
    {"AUTRE_TITRE", OtherTitlesCode, Shape::OtherTitle, std::nullopt, true},
};

// Exact name match; nullptr for an unknown name makes every handler below return without doing
// anything.
const RefTable* findTable(const QString& name)
{
    for (const RefTable& t : RefTables)
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

// ---- the window's statements

using Params = std::vector<std::pair<QString, QVariant>>;

// Charger keeps the first two result columns as the hidden key and the shown label. Type-ahead
// walks forward through the rows, so it relies on the order these statements give.
QStringList loadStatement(const RefTable& t)
{
    const QString table = QString::fromLatin1(t.name);
    switch (t.shape) {
    case Shape::Plain:
        return {QStringLiteral("SELECT * from ") + table + QStringLiteral(" T"),
                QStringLiteral("WHERE T.LIBELLE is not NULL"), QStringLiteral("ORDER BY LOWER(CVRASCII(T.LIBELLE))")};
    // DISTINCT lists a tag once however many records of that kind carry it.
    case Shape::Tag:
        return {QStringLiteral("SELECT DISTINCT T.NUMTAG, T.LIBELLE FROM TAG T"),
                QStringLiteral("right join ") + table + QStringLiteral(" TF on"),
                QStringLiteral("T.numtag = TF.numtag"), QStringLiteral("WHERE T.LIBELLE is not NULL"),
                QStringLiteral("ORDER BY LOWER(CVRASCII(T.LIBELLE))")};
    case Shape::OtherTitle:
        return {QStringLiteral("SELECT DISTINCT T.NUMFILM, T.TITRE FROM AUTRE_TITRE T"),
                QStringLiteral("WHERE T.NUMFILM = :NumFilm"), QStringLiteral("ORDER BY LOWER(CVRASCII(T.Titre))")};
    }
    // Reached only for a Shape value outside the switch; an empty list.
    return {};
}

// Rows are matched by their old label, so every row holding that label is renamed.
QString renameStatement(const RefTable& t)
{
    switch (t.shape) {
    case Shape::Tag:
        // One TAG table behind the three tag tables: the new label applies to films, people and technicians alike.
        return QStringLiteral("UPDATE TAG SET LIBELLE = :Nouveau WHERE LIBELLE = :Ancien");
    case Shape::OtherTitle:
        // The phonetic title search reads THE_SOUNDEX: it follows the title.
        return QStringLiteral("UPDATE AUTRE_TITRE SET TITRE = :Nouveau, THE_SOUNDEX = :Soundex"
                              " WHERE TITRE = :Ancien AND NUMFILM = :NumFilm");
    case Shape::Plain:
        break;
    }
    return QStringLiteral("UPDATE ") + QString::fromLatin1(t.name) +
           QStringLiteral(" SET LIBELLE = :Nouveau WHERE LIBELLE = :Ancien");
}

// Called only for tables with canAdd, so any shape other than OtherTitle here means CATEGORIE.
QString addStatement(const RefTable& t)
{
    if (t.shape == Shape::OtherTitle)
        return QStringLiteral(
            "INSERT INTO AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) VALUES (:NumFilm, :Titre, :Soundex)");
    // The key comes from the table's generator, through its insert trigger.
    return QStringLiteral("INSERT INTO CATEGORIE (LIBELLE) VALUES (:Libelle)");
}

// A write of its own, committed at once: the shared scratch transaction carries other windows' work.
void runWrite(const QString& sql, const Params& params)
{
    fb::Transaction tr(DataKadr->Database);
    tr.start();
    try {
        fb::Statement st(DataKadr->Database, tr);
        st.setSql(sql);
        st.prepare();
        for (const auto& [name, value] : params)
            st.setParam(name, value);
        st.execute();
    } catch (const fb::Error&) {
        // Rolled back and rethrown so the caller reports the failure and nothing half-written
        // stays open.
        tr.rollback();
        throw;
    }
    // Commits only when every step above succeeded.
    tr.commit();
}

bool isBlank(const QString& text)
{
    // A label of spaces only, such as "  ", counts as blank.
    return text.trimmed().isEmpty();
}

} // namespace

// ---- creation

TTabRefForm::TTabRefForm(QWidget* parent) : TChildForm(parent), m_collator(QLocale(QLocale::French, QLocale::France))
{
    setObjectName(QStringLiteral("TabRefForm"));
    setWindowTitle(QString::fromUtf8("Gestion des Tables de Références (TabRefForm)"));
    resize(400, 480);
    // The type-ahead compares labels with this collator: French order, case ignored.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);

    // Column 0 holds the key, column 1 the label.
    m_model = new QStandardItemModel(0, 2, this);
    TabRef = new QTableView(this);
    TabRef->setObjectName(QStringLiteral("TabRef"));
    TabRef->setModel(m_model);
    // Changes go through the menu prompts and the writes, never through in-grid editing.
    TabRef->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TabRef->setSelectionBehavior(QAbstractItemView::SelectRows);
    TabRef->setSelectionMode(QAbstractItemView::SingleSelection);
    TabRef->verticalHeader()->hide();
    TabRef->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keys reach the view itself and mouse events its viewport; eventFilter tells them apart by
    // the watched object.
    TabRef->installEventFilter(this);
    TabRef->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TabRef);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Supprimer1 = PopupMenu1->addAction(QStringLiteral("Supprimer"));
    Supprimer1->setObjectName(QStringLiteral("Supprimer1"));
    Ajouter1 = PopupMenu1->addAction(QStringLiteral("Ajouter"));
    Ajouter1->setObjectName(QStringLiteral("Ajouter1"));
    // Stays hidden until Charger knows whether the table allows adding.
    Ajouter1->setVisible(false);
    Modifier1 = PopupMenu1->addAction(QStringLiteral("Modifier"));
    Modifier1->setObjectName(QStringLiteral("Modifier1"));

    connect(Supprimer1, &QAction::triggered, this, &TTabRefForm::Supprimer1Click);
    connect(Ajouter1, &QAction::triggered, this, &TTabRefForm::Ajouter1Click);
    connect(Modifier1, &QAction::triggered, this, &TTabRefForm::Modifier1Click);
    connect(TabRef, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(TabRef->viewport()->mapToGlobal(at)); });
    connect(TabRef, &QAbstractItemView::clicked, this, &TTabRefForm::TabRefCellClick);
    connect(TabRef, &QAbstractItemView::doubleClicked, this, &TTabRefForm::TabRefDblClick);
}

// ---- loading

QString TTabRefForm::captionPrefix() const
{
    // The film window opens the other titles without a prefix of its own.
    if (CaptionPrefix.isEmpty() && NomTable == QLatin1String("AUTRE_TITRE"))
        return QString::fromUtf8("Liste des autres titres du film N° ") + NumFilmTitres + QStringLiteral(" (");
    return CaptionPrefix;
}

void TTabRefForm::Charger(const QString& table)
{
    // Restarts the type-ahead so the next key searches from the top of the fresh rows.
    TypedPrefix.clear();
    const RefTable* t = findTable(table);
    // An unknown table or no data module leaves the grid as it was.
    if (!t || !DataKadr)
        return;
    fb::Dataset rows;
    try {
        fb::Statement st(DataKadr->Database, DataKadr->TheTmpTransaction);
        st.setSql(loadStatement(*t));
        // Only the other-titles statement has a parameter, and it must be prepared before the
        // parameter is set.
        if (t->shape == Shape::OtherTitle) {
            st.prepare();
            st.setParam(QStringLiteral("NumFilm"), NumFilmTitres.toInt());
        }
        rows = st.open();
    } catch (const fb::Error& e) {
        // On a read error the grid keeps its previous rows.
        platform::prompter().error(platform::AppTitle, e.message());
        return;
    }

    m_model->removeRows(0, m_model->rowCount());
    m_model->setRowCount(rows.rowCount());
    // Only the first two columns are kept, even when SELECT * returns more.
    for (int r = 0; r < rows.rowCount(); ++r)
        for (int c = 0; c < 2 && c < rows.columnCount(); ++c)
            m_model->setItem(r, c, new QStandardItem(rows.value(r, c).toString()));

    // For example, prefix "Liste des Genres Film (" and 12 rows give "Liste des Genres Film (12)
    // (TabRefForm)".
    const QString caption = captionPrefix() + QString::number(rows.rowCount()) + QStringLiteral(") (TabRefForm)");
    setWindowTitle(caption);
    if (QMdiSubWindow* frame = subWindow())
        frame->setWindowTitle(caption);

    m_model->setHorizontalHeaderLabels({QString(), QStringLiteral("Table : ") + QString::fromLatin1(t->name)});
    TabRef->setColumnHidden(0, true);
    TabRef->setColumnWidth(1, 360);
    TabRef->setProperty("Tag", tag());
    Ajouter1->setVisible(t->canAdd);
    // Does nothing when the table came back empty.
    setCurrentRow(0);
}

int TTabRefForm::rowCount() const
{
    return m_model->rowCount();
}

QString TTabRefForm::label(int row) const
{
    return m_model->index(row, 1).data().toString();
}

QString TTabRefForm::currentKey() const
{
    const int row = TabRef->currentIndex().row();
    // With no current row the key is empty.
    return row < 0 ? QString() : m_model->index(row, 0).data().toString();
}

QString TTabRefForm::currentLabel() const
{
    const int row = TabRef->currentIndex().row();
    return row < 0 ? QString() : label(row);
}

void TTabRefForm::setCurrentRow(int row)
{
    // An out-of-range row leaves the selection unchanged.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Column 1, since column 0 is hidden.
    const QModelIndex index = m_model->index(row, 1);
    TabRef->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TabRef->scrollTo(index);
}

// ---- activation

void TTabRefForm::applySharedCommands(TMainForm& mainForm)
{
    TChildForm::applySharedCommands(mainForm);
    // The grid goes to the spreadsheet.
    mainForm.ransfertExcel1->setEnabled(true);
}

// ---- search, type-ahead

void TTabRefForm::TabRefDblClick()
{
    const RefTable* t = findTable(NomTable);
    // The other-titles table has no target, so a double click there does nothing.
    if (!t || !t->target || TabRef->currentIndex().row() < 0)
        return;
    // The label as stored: the searches compare it for equality, and a leading blank is part of what they compare.
    FindOrCreateSearch(*t->target, QString::fromLatin1(t->name), tag(), currentLabel(), this);
}

void TTabRefForm::TabRefKeyPress(const QString& typed)
{
    // The first key of a run starts from row 0; later keys continue from the current row, since a
    // longer prefix never sorts earlier.
    const bool first = TypedPrefix.isEmpty();
    TypedPrefix += typed;
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    int row = TabRef->currentIndex().row();
    if (first || row < 0)
        row = 0;
    // Forward to the first label at or after the typed text in French order, case ignored; the last row when none.
    TabRef->setUpdatesEnabled(false);
    // With rows "Action", "Comédie", "Drame" and "d" typed, "Action" and "Comédie" compare below
    // it, so row 2 becomes current; "dr" then continues from row 2.
    while (row < rows - 1 && m_collator.compare(label(row), TypedPrefix) < 0)
        ++row;
    setCurrentRow(row);
    TabRef->setUpdatesEnabled(true);
}

void TTabRefForm::TabRefCellClick()
{
    TypedPrefix.clear();
}

bool TTabRefForm::TabRefKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        Supprimer1Click();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        TabRefDblClick();
        // Enter ends the run of typed keys.
        TypedPrefix.clear();
        return true;
    default:
        return false;
    }
}

// ---- rename, add, delete

void TTabRefForm::Modifier1Click()
{
    const RefTable* t = findTable(NomTable);
    if (!t || TabRef->currentIndex().row() < 0)
        return;
    const QString old = currentLabel();
    const std::optional<QString> answer = platform::prompter().input(QStringLiteral("Modification de ") + NomTable,
                                                                     QStringLiteral("Enter le nouveau libelle"), old);
    // Nothing to write: the same label, or no label at all.
    if (!answer || *answer == old || isBlank(*answer))
        return;
    Params params{{QStringLiteral("Nouveau"), *answer}, {QStringLiteral("Ancien"), old}};
    // Other titles also refresh their phonetic key and touch only the titles of this film.
    if (t->shape == Shape::OtherTitle) {
        params.emplace_back(QStringLiteral("Soundex"), phonetic::TitlePhoneticKey(*answer));
        params.emplace_back(QStringLiteral("NumFilm"), NumFilmTitres.toInt());
    }
    try {
        runWrite(renameStatement(*t), params);
    } catch (const fb::Error&) {
        platform::prompter().error(platform::AppTitle, QStringLiteral("Erreur de modification de ") + NomTable);
    }
    // Reloads even after a failed write, so the grid shows what is stored.
    Charger(NomTable);
}

void TTabRefForm::Ajouter1Click()
{
    const RefTable* t = findTable(NomTable);
    if (!t || !t->canAdd)
        return;
    const bool title = t->shape == Shape::OtherTitle;
    const std::optional<QString> answer = platform::prompter().input(
        QStringLiteral("Modification de ") + NomTable,
        title ? QStringLiteral("Enter le nouveau Titre") : QStringLiteral("Enter le nouveau libelle"), QString());
    if (!answer || isBlank(*answer))
        return;
    // The phonetic key is computed from the typed title, as in a rename.
    const Params params = title ? Params{{QStringLiteral("NumFilm"), NumFilmTitres.toInt()},
                                         {QStringLiteral("Titre"), *answer},
                                         {QStringLiteral("Soundex"), phonetic::TitlePhoneticKey(*answer)}}
                                : Params{{QStringLiteral("Libelle"), *answer}};
    try {
        runWrite(addStatement(*t), params);
    } catch (const fb::Error&) {
        platform::prompter().error(
            platform::AppTitle,
            (title ? QStringLiteral("Erreur Ajout Titre: ") : QStringLiteral("Erreur Ajout Categorie: ")) + *answer);
    }
    Charger(NomTable);
}

void TTabRefForm::Supprimer1Click()
{
    // The trash bin asks, deletes the current entry and reloads this window.
    TrashBinDragDrop(this, TabRef, 0, 0);
}

// ---- drag

QMimeData* TTabRefForm::dragData(int row) const
{
    // A negative row means the current row.
    if (row < 0)
        row = TabRef->currentIndex().row();
    auto* data = new QMimeData;
    // Outside the rows the payload carries an empty label and key.
    const bool inRows = row >= 0 && row < m_model->rowCount();
    const QString text = inRows ? label(row) : QString();
    data->setData(RefTableRowMimeType, refTableRowPayload(tag(), text));
    setDraggedRecord(data,
                     {TabRef->objectName(), row, inRows ? m_model->index(row, 0).data().toString() : QString(), text});
    data->setText(text);
    return data;
}

bool TTabRefForm::TabRefMouseMove(const QPoint& inGrid, Qt::MouseButtons buttons)
{
    // A move without the left button, or without a press recorded by eventFilter, disarms the
    // drag.
    if (!(buttons & Qt::LeftButton) || !m_pressed) {
        m_pressed = false;
        return false;
    }
    // Points are in the view's coordinates, header included: a press in the title band or outside
    // the rows does not drag, but stays armed.
    if (inGrid.y() <= DragTitleBand || m_pressedRow < 0 || m_pressedRow >= m_model->rowCount())
        return false;
    const QPoint moved = inGrid - m_pressPoint;
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) < DragThreshold)
        return false;
    // Disarmed first, so one press starts at most one drag.
    m_pressed = false;
    // The entry pressed is the one dragged, wherever the highlight went on the way.
    setCurrentRow(m_pressedRow);
    TabRef->setProperty("Tag", tag());
    emit dragStarted();
    auto* drag = new QDrag(TabRef);
    drag->setMimeData(dragData(m_pressedRow));
    // Returns only when the drop has ended.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    return true;
}

bool TTabRefForm::eventFilter(QObject* watched, QEvent* e)
{
    // A key goes to TabRefKeyDown first, then, if printable, to the type-ahead; anything else
    // falls to the base filter.
    if (watched == TabRef && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (TabRefKeyDown(key->key()))
            return true;
        const QString typed = key->text();
        if (!typed.isEmpty() && typed.at(0).isPrint()) {
            TabRefKeyPress(typed);
            return true;
        }
    } else if (watched == TabRef->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(e);
            if (mouse->button() == Qt::LeftButton) {
                m_pressed = true;
                // Mapped from viewport to view coordinates so TabRefMouseMove measures
                // DragTitleBand from the top of the view.
                m_pressPoint = TabRef->viewport()->mapTo(TabRef, mouse->position().toPoint());
                // -1 when the press is below the last row.
                m_pressedRow = TabRef->indexAt(mouse->position().toPoint()).row();
            }
        } else if (e->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(e);
            if (TabRefMouseMove(TabRef->viewport()->mapTo(TabRef, mouse->position().toPoint()), mouse->buttons()))
                return true;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            m_pressed = false;
        }
    }
    return TChildForm::eventFilter(watched, e);
}

// ---- openers

namespace {

struct Command {
    // The main window's menu action, given as a pointer to member so one table serves every entry.
    QAction* TMainForm::*action;
    int code;
    const char* table;
    const char* prefix;
};

// Each code equals the code of its table in RefTables.
const Command Commands[] = {
    {&TMainForm::TabGenre, 10, "CATEGORIE", "Liste des Genres Film ("},
    {&TMainForm::TabTagFilm, 20, "TAG_FILM", "Liste Tag Film ("},
    {&TMainForm::TabTagGens, 30, "TAG_GENS", "Liste des Tag Artistes ("},
    {&TMainForm::TabTagTech, 40, "TAG_TECH", "Liste des Tag Techniciens ("},
    {&TMainForm::TabDistri, 50, "DISTRIBUTEUR", "Liste des Distributeurs ("},
    {&TMainForm::TabMetiers, 60, "METIERS_TECH", "Liste des Métiers Techniques ("},
};

void openFromMainWindow(TMainForm& mainForm, const Command& command)
{
    // One window per code: a second request brings the open one forward.
    if (TChildForm* open = mainForm.findChildByClassAndTag("TTabRefForm", command.code)) {
        open->bringForward(&mainForm);
        return;
    }
    auto* form = new TTabRefForm;
    form->setTag(command.code);
    form->NomTable = QString::fromLatin1(command.table);
    form->CaptionPrefix = QString::fromUtf8(command.prefix);
    QMdiSubWindow* frame = mainForm.addChild(form);
    // Loaded after addChild, so Charger can set the frame's caption too.
    form->Charger(form->NomTable);
    frame->show();
}

} // namespace

void openOtherTitlesWindow(TMainForm& mainForm, int filmNumber, QWidget* opener)
{
    const QString number = QString::number(filmNumber);
    // One other-titles window at a time: kept for the same film, otherwise closed and replaced.
    if (auto* open = qobject_cast<TTabRefForm*>(mainForm.findChildByClassAndTag("TTabRefForm", OtherTitlesCode))) {
        if (open->NumFilmTitres == number) {
            open->bringForward(opener);
            return;
        }
        if (QMdiSubWindow* frame = open->subWindow())
            frame->close();
        else
            open->close();
    }
    auto* form = new TTabRefForm;
    form->setTag(OtherTitlesCode);
    form->NomTable = QStringLiteral("AUTRE_TITRE");
    form->NumFilmTitres = number;
    QMdiSubWindow* frame = mainForm.addChild(form);
    // It belongs to the record window that opened it and goes with it.
    if (opener && opener != &mainForm)
        QObject::connect(opener, &QObject::destroyed, frame, &QWidget::close);
    form->Charger(form->NomTable);
    frame->show();
}

void registerTabRefWindows(TMainForm& mainForm)
{
    for (const Command& command : Commands) {
        QAction* action = mainForm.*command.action;
        TMainForm* frame = &mainForm;
        QObject::connect(action, &QAction::triggered, frame,
                         [frame, &command] { openFromMainWindow(*frame, command); });
    }
    // The film window opens other titles through this hook on the main window.
    mainForm.openOtherTitlesWindow = [frame = &mainForm](int filmNumber, QWidget* opener) {
        openOtherTitlesWindow(*frame, filmNumber, opener);
    };
}
