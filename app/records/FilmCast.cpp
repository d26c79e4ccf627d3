// The film window's cast and crew editing: adding names from the entry edits, typing completion, the grids' keys,
// row moves, the credit menu, drops from the lists and reference tables, the hover photo and the double clicks.
#include "app/records/FilmForm.h"

#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/MainForm.h"
#include "app/records/PhotoGensForm.h"
#include "app/records/PictureBlob.h"
#include "app/records/StringGrid.h"
#include "common/fb/Error.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>
#include <utility>

// Class-wide, so every film window shares them. Once a lookup finds nothing, completion stays off
// for its family of edits (people, or technicians and trades) until an add or Enter clears it;
// Backspace also clears it for the people edits.
bool TFilmForm::PeopleCompletionStopped = false;
bool TFilmForm::TechCompletionStopped = false;
// The x+y of the last hover position handled; moves that change this sum by 2 or less are ignored.
int TFilmForm::LastHoverSum = 0;
// The last completion result of any film window. It supplies the record number when that exact
// label is added, and the spelling hint for the next key.
std::optional<filmdata::LookupRow> TFilmForm::LastLookup;

namespace {

// The trades and characters go into VARCHAR(100) columns.
constexpr int RoleBytes = 100;
// Shown when the photo query fails or a row's number cannot be read.
const QString NoPhoto = QStringLiteral("Impossible d'extraire la photo du Gens !!!");
// The hover photo's offset from the mouse.
const QPoint HoverOffset(20, 20);

bool isEnter(int key)
{
    // Covers both the main Return key and the keypad Enter.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

filmdata::CreditLookup& TFilmForm::lookup()
{
    // One CreditLookup is kept in DataKadr under this fixed key and created on first use, so every
    // film window reuses its prepared statements. The cast below relies on this key never holding
    // anything else.
    std::shared_ptr<void>& shared = DataKadr->WindowStatements[QStringLiteral("TFilmForm.lookup")];
    if (!shared)
        shared = std::make_shared<filmdata::CreditLookup>(DataKadr->Database, DataKadr->TheTmpTransaction);
    return *std::static_pointer_cast<filmdata::CreditLookup>(shared);
}

// ---- wiring

void TFilmForm::connectCastEditing()
{
    // The four crew sections that are wired alike: a grid, its entry edit and its add button.
    struct Crew {
        TStringGrid* grid;
        QLineEdit* edit;
        QPushButton* button;
    };
    const Crew crews[] = {{RealisateurGrid, NomRealisateur, BtnRealisateur},
                          {ScenaristeGrid, NomScenario, BtnScenariste},
                          {CompositeurGrid, Nomcompositeur, BtnCompositeur},
                          {DialogueGrid, NomDialoguiste, BtnDialogue}};
    for (const Crew& c : crews) {
        TStringGrid* grid = c.grid;
        QLineEdit* edit = c.edit;
        connect(c.button, &QPushButton::clicked, this, [this, grid, edit] { AddJobs(grid, edit); });
        connect(grid, &TStringGrid::rowMoved, this, [this, grid] { RealisateurGridRowMoved(grid); });
        connect(grid, &QTableWidget::cellDoubleClicked, this, [this, grid] { ArtistesGridDblClick(grid); });
    }
    connect(AddActeur, &QPushButton::clicked, this, &TFilmForm::AddActeurClick);
    // A key the edit types itself (a blank, Backspace, any key while completion is off) ends the offer.
    for (QLineEdit* edit : {TheEdit, NomRealisateur, NomScenario, Nomcompositeur, NomDialoguiste})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { m_offers.erase(edit); });
    connect(ListeActeurGrid, &TStringGrid::rowMoved, this,
            [this](int from, int to) { ListeActeurGridRowMoved(ListeActeurGrid, from, to); });
    connect(ListeActeurGrid, &QTableWidget::cellDoubleClicked, this, &TFilmForm::ListeActeurGridDblClick);
    // A tag of -1 marks the grid as changed, so the save writes it.
    connect(ListeActeurGrid, &TStringGrid::cellEdited, this, [this] {
        ListeActeurGrid->tag = -1;
        TestChange();
    });

    // One context menu serves every credit grid; m_menuGrid records which grid opened it.
    PopNomGens = new QMenu(this);
    PopNomGens->setObjectName(QStringLiteral("PopNomGens"));
    auto item = [this](const char* name, const QString& caption) {
        QAction* a = PopNomGens->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    Anuller1 = item("Anuller1", QStringLiteral("Anuller"));
    PopNomGens->addSeparator();
    CpNomGens = item("CpNomGens", QStringLiteral("Copier"));
    CpNomGens->setStatusTip(QStringLiteral("Copier vers le Presse Papier"));
    CpNomGens->setToolTip(CpNomGens->statusTip());
    CpPerso = item("CpPerso", QStringLiteral("Copier Personnage"));
    // Kept hidden; ListeActeurGridMouseDown hides it again each time.
    CpPerso->setVisible(false);
    Coller2 = item("Coller2", QStringLiteral("Coller"));
    PopNomGens->addSeparator();
    Supprimer1 = item("Supprimer1", QStringLiteral("Supprimer Ligne"));
    connect(Anuller1, &QAction::triggered, this, &TFilmForm::Anuller1Click);
    connect(CpNomGens, &QAction::triggered, this, &TFilmForm::CpNomGensClick);
    connect(CpPerso, &QAction::triggered, this, &TFilmForm::CpPersoClick);
    connect(Coller2, &QAction::triggered, this, &TFilmForm::Coller2Click);
    connect(Supprimer1, &QAction::triggered, this, &TFilmForm::Supprimer1Click);

    for (TStringGrid* grid : {ListeActeurGrid, RealisateurGrid, ScenaristeGrid, CompositeurGrid, DialogueGrid}) {
        // Mouse tracking brings moves without a pressed button, which drive the hover photo
        // through castEventFilter.
        grid->viewport()->setMouseTracking(true);
        grid->viewport()->installEventFilter(this);
    }
    TabSheet3->setMouseTracking(true);
    TabSheet3->installEventFilter(this);
    // The page's labels and edits are tracked too, so that moving off the grids hides the photo.
    for (QWidget* w : TabSheet3->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w)) {
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
    }
}

void TFilmForm::connectCrewEditing()
{
    connect(BtnProducteur, &QPushButton::clicked, this, [this] { AddJobs(ProducteurGrid, NomProducteur); });
    connect(BtnDistributeur, &QPushButton::clicked, this,
            [this] { AddDistributeur(DistributeurGrid, NomDistributeur); });
    connect(AddTech, &QPushButton::clicked, this, &TFilmForm::AddTechClick);
    connect(ProducteurGrid, &TStringGrid::rowMoved, this, [this] { RealisateurGridRowMoved(ProducteurGrid); });
    connect(DistributeurGrid, &TStringGrid::rowMoved, this, [this] { RealisateurGridRowMoved(DistributeurGrid); });
    connect(ListeTech, &TStringGrid::rowMoved, this,
            [this](int from, int to) { ListeActeurGridRowMoved(ListeTech, from, to); });
    connect(ProducteurGrid, &QTableWidget::cellDoubleClicked, this, [this] { ArtistesGridDblClick(ProducteurGrid); });
    connect(ListeTech, &QTableWidget::cellDoubleClicked, this, &TFilmForm::ListeTechDblClick);
    connect(DistributeurGrid, &QTableWidget::cellDoubleClicked, this, &TFilmForm::DistributeurGridDblClick);
    connect(ListeTech, &TStringGrid::cellEdited, this, [this] {
        ListeTech->tag = -1;
        TestChange();
    });
    for (QLineEdit* edit : {NomTech, ProfTech, NomProducteur, NomDistributeur}) {
        // These edits and grids are filtered directly for keys, focus and drops. Their viewports
        // are not filtered, so they get no hover photo or context menu.
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { m_offers.erase(edit); });
    }
    for (TStringGrid* grid : {ListeTech, ProducteurGrid, DistributeurGrid})
        grid->installEventFilter(this);
}

bool TFilmForm::castEventFilter(QObject* watched, QEvent* e)
{
    // The entry edits are handled first: keys go to completion, focus loss accepts the offer,
    // drags go to entryDrop.
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        const bool entry = edit == TheEdit || edit == TheEditP || edit == NomRealisateur || edit == NomScenario ||
                           edit == Nomcompositeur || edit == NomDialoguiste || edit == NomProducteur ||
                           edit == NomDistributeur || edit == NomTech || edit == ProfTech;
        if (!entry)
            return false;
        switch (e->type()) {
        case QEvent::KeyPress:
            return entryKeyPress(edit, static_cast<QKeyEvent*>(e));
        case QEvent::FocusOut: {
            // Another window or a menu taking the focus for a while does not leave the box.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                acceptOffer(edit);
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return entryDrop(edit, e);
        case QEvent::MouseMove:
            // Only an edit placed directly on the cast page hides the photo.
            if (edit->parentWidget() == TabSheet3)
                TabSheet3MouseMove();
            return false;
        default:
            return false;
        }
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // The filter sees a grid itself (for keys) or its viewport (for mouse events), whose parent is
    // the grid.
    auto* grid = qobject_cast<TStringGrid*>(widget);
    QWidget* viewport = nullptr;
    if (!grid && widget->parentWidget()) {
        grid = qobject_cast<TStringGrid*>(widget->parentWidget());
        viewport = grid ? widget : nullptr;
    }
    const bool credits = grid && (grid == ListeActeurGrid || grid == RealisateurGrid || grid == ScenaristeGrid ||
                                  grid == CompositeurGrid || grid == DialogueGrid || grid == ListeTech ||
                                  grid == ProducteurGrid || grid == DistributeurGrid);
    if (credits && !viewport && e->type() == QEvent::KeyPress)
        return gridKeyPress(grid, static_cast<QKeyEvent*>(e));
    if (credits && viewport) {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseMove)
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        // The right click is consumed so that the grid does not also act on it after the menu pops
        // up.
        if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::RightButton &&
            grid->parentWidget() == TabSheet3) {
            ListeActeurGridMouseDown(grid, me->position().toPoint());
            return true;
        }
        // No hover photo while the left button is held, so selecting or dragging rows shows
        // nothing.
        if (e->type() == QEvent::MouseMove && !(me->buttons() & Qt::LeftButton)) {
            if (grid == ListeActeurGrid)
                ListeActeurGridMouseMove(me->position().toPoint());
            else if (grid->parentWidget() == TabSheet3)
                RealisateurGridMouseMove(grid, me->position().toPoint());
        }
        return false;
    }
    // Moving over the bare page or one of its labels hides the photo.
    if (e->type() == QEvent::MouseMove &&
        (widget == TabSheet3 || (widget->parentWidget() == TabSheet3 && qobject_cast<QLabel*>(widget))))
        TabSheet3MouseMove();
    return false;
}

// ---- adding

QString TFilmForm::lookedUpNumber(filmdata::LookupKind kind, const QString& label)
{
    // A number is given only when the added text is exactly the last completed label of that kind.
    // Anything else gets "0", meaning no known record; for example, the offer "Gabin Jean" edited
    // to "Gabin J." is added as 0.
    if (LastLookup && LastLookup->kind == kind && !LastLookup->label.isEmpty() && LastLookup->label == label)
        return QString::number(LastLookup->number);
    return QStringLiteral("0");
}

void TFilmForm::acceptOffer(QLineEdit* edit)
{
    const auto offer = m_offers.find(edit);
    if (offer == m_offers.end())
        return;
    // The offer counts only while the edit still shows exactly what was offered. Typing or editing
    // after the offer keeps the user's text, and the offer is dropped either way.
    const bool whole = edit->text() == offer->second.shown;
    const QString label = offer->second.row.label;
    m_offers.erase(offer);
    if (!whole || edit->text() == label)
        return;
    // Only the case and accents of what was typed change: no change of the window's own.
    const bool wasLoading = std::exchange(m_loading, true);
    // Completion keeps the typed characters as typed. For example, "gab" offered as "gabin Jean"
    // becomes the stored "Gabin Jean" here.
    edit->setText(label);
    m_loading = wasLoading;
}

namespace {

// The row an add fills: row 0 of an empty grid, else a new last row; it becomes the current row.
int rowForAdd(TStringGrid* grid)
{
    int row = 0;
    // A grid whose row 0 has an empty name counts as empty, and that row is reused.
    if (!grid->cells(1, 0).isEmpty()) {
        row = grid->rowCount();
        grid->setRowCount(row + 1);
    }
    grid->setCurrentCell(row, 1);
    // A name column wider than the grid is shown from its start.
    grid->horizontalScrollBar()->setValue(0);
    return row;
}

} // namespace

namespace {

// A crew name added unless the grid has it already, as typed; the edit is emptied either way. False when nothing
// was added.
bool addName(TStringGrid* grid, QLineEdit* edit, const QString& number)
{
    const QString name = edit->text();
    // The match is exact and case-sensitive on the name column. A duplicate is not added but still
    // clears the edit.
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->cells(1, r) == name) {
            edit->clear();
            return false;
        }
    }
    const int row = rowForAdd(grid);
    // Column 1 holds the name and column 3 the record number (0 when unknown).
    grid->setCells(1, row, name);
    grid->setCells(3, row, number);
    edit->clear();
    grid->tag = -1;
    return true;
}

} // namespace

void TFilmForm::AddJobs(TStringGrid* grid, QLineEdit* edit)
{
    // The offer is accepted first, so the full label, and with it its number, is what gets added.
    // A blank edit adds nothing and keeps its text.
    acceptOffer(edit);
    if (edit->text().trimmed().isEmpty())
        return;
    if (addName(grid, edit, lookedUpNumber(filmdata::LookupKind::Gens, edit->text())))
        PeopleCompletionStopped = false;
}

void TFilmForm::AddDistributeur(TStringGrid* grid, QLineEdit* edit)
{
    acceptOffer(edit);
    if (edit->text().trimmed().isEmpty())
        return;
    // Distributors leave the completion flags as they are.
    addName(grid, edit, lookedUpNumber(filmdata::LookupKind::Distributeur, edit->text()));
}

namespace {

// A name with its character or trade, added unless the grid has it already (case and surrounding blanks aside).
bool addCredit(TStringGrid* grid, QLineEdit* name, QLineEdit* role, const QString& number)
{
    // Name and role are joined, trimmed and lowered. For example, "Jean Gabin"/"Maigret" matches a
    // row holding "jean gabin "/" Maigret".
    const QString wanted = (name->text().trimmed() + role->text().trimmed()).toLower();
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (!grid->cells(1, r).isEmpty() &&
            (grid->cells(1, r).trimmed() + grid->cells(4, r).trimmed()).toLower() == wanted) {
            name->clear();
            role->clear();
            return false;
        }
    }
    const int row = rowForAdd(grid);
    grid->setCells(1, row, name->text());
    // The role is cut to fit the 100-byte column.
    grid->setCells(4, row, fitToBytes(role->text(), RoleBytes));
    grid->setCells(3, row, number);
    name->clear();
    role->clear();
    grid->tag = -1;
    return true;
}

} // namespace

void TFilmForm::AddActeurClick()
{
    acceptOffer(TheEdit);
    if (TheEdit->text().trimmed().isEmpty())
        return;
    addCredit(ListeActeurGrid, TheEdit, TheEditP, lookedUpNumber(filmdata::LookupKind::Gens, TheEdit->text()));
    // Unlike AddJobs, this turns completion back on whether or not a row was added.
    PeopleCompletionStopped = false;
}

void TFilmForm::AddTechClick()
{
    acceptOffer(NomTech);
    // Both the name offer and the trade offer are accepted before the add.
    acceptOffer(ProfTech);
    if (NomTech->text().trimmed().isEmpty())
        return;
    addCredit(ListeTech, NomTech, ProfTech, lookedUpNumber(filmdata::LookupKind::Technicien, NomTech->text()));
    TechCompletionStopped = false;
}

// ---- the entry edits' keys and completion

bool TFilmForm::entryKeyPress(QLineEdit* edit, QKeyEvent* e)
{
    const int key = e->key();
    // Only the crew edits have an add button. The actor, character, technician and trade edits get
    // nullptr.
    QPushButton* button = edit == NomRealisateur    ? BtnRealisateur
                          : edit == NomScenario     ? BtnScenariste
                          : edit == Nomcompositeur  ? BtnCompositeur
                          : edit == NomDialoguiste  ? BtnDialogue
                          : edit == NomProducteur   ? BtnProducteur
                          : edit == NomDistributeur ? BtnDistributeur
                                                    : nullptr;
    // Enter is always consumed. It accepts the offer, then moves along name to role to add, with
    // focus back on the name after an add.
    if (isEnter(key)) {
        acceptOffer(edit);
        if (edit == TheEdit) {
            TheEditP->setFocus();
        } else if (edit == TheEditP) {
            AddActeurClick();
            PeopleCompletionStopped = false;
            TheEdit->setFocus();
        } else if (edit == NomTech) {
            ProfTech->setFocus();
            TechCompletionStopped = false;
        } else if (edit == ProfTech) {
            AddTechClick();
            NomTech->setFocus();
            TechCompletionStopped = false;
        } else if (button) {
            button->click();
            PeopleCompletionStopped = false;
        }
        return true;
    }
    if (button && (key == Qt::Key_Backspace || key == Qt::Key_Delete))
        PeopleCompletionStopped = false;

    using filmdata::LookupKind;
    // The people edits are the actor name and the crew edits other than distributor. The character
    // edit (TheEditP) has no completion and leaves at the next test.
    const bool person = edit == TheEdit || (button && edit != NomDistributeur);
    if (!person && edit != NomDistributeur && edit != NomTech && edit != ProfTech)
        return false;
    const LookupKind kind = person                    ? LookupKind::Gens
                            : edit == NomDistributeur ? LookupKind::Distributeur
                            : edit == NomTech         ? LookupKind::Technicien
                                                      : LookupKind::Metier;
    bool& stopped =
        kind == LookupKind::Technicien || kind == LookupKind::Metier ? TechCompletionStopped : PeopleCompletionStopped;
    if (person && key == Qt::Key_Backspace)
        stopped = false;
    // While completion is stopped, keys go to the edit untouched.
    if (stopped)
        return false;
    if (key == Qt::Key_Escape)
        return true;
    if (!m_mainForm.CompletionEnabled)
        return false;
    if (key == Qt::Key_Space) {
        // The proposed rest of a name goes; the blank is typed after what was typed.
        edit->setText(edit->text().left(edit->cursorPosition()));
        edit->end(false);
        return false;
    }
    const QString character = e->text();
    // Non-printing keys and Ctrl shortcuts pass through to the edit.
    if (character.isEmpty() || !character.at(0).isPrint() || (e->modifiers() & Qt::ControlModifier))
        return false;
    // The key is consumed and setText does not emit textEdited, so the modified flag, the change
    // test and the dropped offer are all done here by hand.
    edit->setModified(true);
    TestChange();
    m_offers.erase(edit);
    // Whatever follows the cursor, the previous offer's proposed rest, is dropped. For example,
    // "gabin Jean" with the cursor after "gab", then "i", gives "gabi".
    const QString typed = edit->text().left(edit->cursorPosition()) + character;
    // The label proposed before this key, whose spelling the lookup keeps while it still fits.
    const QString proposed = LastLookup && LastLookup->kind == kind ? LastLookup->label : QString();
    edit->setText(typed);
    std::optional<filmdata::LookupRow> found;
    try {
        // On a database error the typed text stays in place and the key counts as taken.
        found = lookup().first(kind, typed, proposed);
    } catch (const fb::Error& error) {
        platform::prompter().error(platform::AppTitle, error.message());
        return true;
    }
    // Stored even when empty, so a failed lookup gives no number and no hint to the next one.
    LastLookup = found;
    // What was typed stays as typed; only the rest of the label is offered after it.
    if (found && !found->label.isEmpty()) {
        edit->setText(typed + found->label.mid(typed.size()));
        m_offers[edit] = {edit->text(), *found};
    } else {
        // Nothing begins with the typed text: completion stops for this family until it is reset.
        stopped = true;
    }
    edit->deselect();
    // The cursor stays after the typed part, so the next key replaces the offered rest.
    edit->setCursorPosition(int(std::min(typed.size(), edit->text().size())));
    return true;
}

bool TFilmForm::entryDrop(QLineEdit* edit, QEvent* e)
{
    auto* drop = static_cast<QDropEvent*>(e);
    const QMimeData* data = drop->mimeData();
    std::optional<DraggedRow> row;
    // The distributor and trade edits accept only rows dragged from the reference-table windows
    // whose code is 50 or 60 respectively. The other edits, except the character and
    // technician-name edits, accept only rows from ListeGensGrid.
    if (edit == NomDistributeur || edit == ProfTech) {
        row = draggedRefTableRow(data);
        if (row && row->number != (edit == NomDistributeur ? 50 : 60))
            row.reset();
    } else if (edit != TheEditP && edit != NomTech) {
        row = draggedListRow(data);
        if (row && row->source != QLatin1String("ListeGensGrid"))
            row.reset();
    }
    if (!row)
        return false;
    // On enter and move, accepting lets the cursor show the drop as allowed; only the drop itself
    // fills the edit.
    if (e->type() != QEvent::Drop) {
        drop->acceptProposedAction();
        return true;
    }
    drop->acceptProposedAction();
    m_offers.erase(edit);
    edit->setText(row->label);
    edit->setModified(true);
    TestChange();
    // The film window is brought forward, since the drag came from another window.
    if (QMdiSubWindow* sub = subWindow()) {
        sub->show();
        m_mainForm.MdiArea->setActiveSubWindow(sub);
    }
    return true;
}

// ---- the grids' keys, moves and menu

void TFilmForm::removeCurrentRow(TStringGrid* grid)
{
    const int row = grid->currentRowIndex();
    // A grid with no current column falls back to the name column. The current row stays at the
    // same index, or moves to the new last row.
    const int column = grid->currentColumn() < 0 ? 1 : grid->currentColumn();
    grid->removeRowAt(row);
    grid->setCurrentCell(std::min(row, grid->rowCount() - 1), column);
    grid->tag = -1;
    TestChange();
}

bool TFilmForm::JobGridKeyDown(TStringGrid* grid, int key)
{
    // Outside the role column every key is consumed: only Backspace and Delete act, removing the
    // row.
    if (grid->currentColumn() != 4) {
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
            removeCurrentRow(grid);
        return true;
    }
    if (isEnter(key)) {
        // In the role column, Enter moves down one row and stays in column 4, stopping at the last
        // row. Other keys go on to the cell editor.
        grid->setCurrentCell(std::min(grid->currentRowIndex() + 1, grid->rowCount() - 1), 4);
        return true;
    }
    return false;
}

bool TFilmForm::gridKeyPress(TStringGrid* grid, QKeyEvent* e)
{
    // Tab and Backtab pass through so focus can leave the grid.
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
        return false;
    if (JobGridKeyDown(grid, e->key()))
        return true;
    // The character or trade column: the character goes into the cell, which the save will write.
    if (!e->text().isEmpty() && e->text().at(0).isPrint()) {
        grid->tag = -1;
        TestChange();
        grid->setFocus();
    }
    return false;
}

void TFilmForm::RealisateurGridRowMoved(TStringGrid* grid)
{
    grid->tag = -1;
    TestChange();
}

void TFilmForm::ListeActeurGridRowMoved(TStringGrid* grid, int from, int to)
{
    // A drop at the row's own place changes nothing.
    if (from == to)
        return;
    if (QWidget* photo = m_mainForm.PhotoGensForm)
        photo->show();
    grid->tag = -1;
    // Unlike the crew grids, the change is marked directly and the save and undo commands are
    // enabled, without TestChange.
    Dirty = true;
    setTag(-1);
    m_mainForm.BtnSave->setEnabled(true);
    m_mainForm.BtnUndo->setEnabled(true);
    m_mainForm.Enregistrer1->setEnabled(true);
}

void TFilmForm::ListeActeurGridMouseDown(TStringGrid* grid, const QPoint& viewportPoint)
{
    m_copyCharacter = false;
    CpPerso->setVisible(false);
    Coller2->setVisible(false);
    Coller2->setEnabled(false);
    const int row = grid->rowAt(viewportPoint.y());
    // The clicked row becomes current, so the menu acts on it.
    if (row >= 0)
        grid->setCurrentCell(row, grid->currentColumn() < 0 ? 1 : grid->currentColumn());
    if (grid == ListeActeurGrid) {
        Coller2->setVisible(true);
        const QString clip = QApplication::clipboard()->text();
        // Paste is offered only on the actor grid, with non-blank clipboard text and a click right
        // of x 290. The same condition makes Copier copy column 4 instead of the name.
        if (!clip.trimmed().isEmpty() && viewportPoint.x() > 290) {
            m_copyCharacter = true;
            Coller2->setEnabled(true);
        }
    }
    m_menuGrid = grid;
    PopNomGens->popup(QCursor::pos());
}

// Choosing it does nothing beyond closing the menu.
void TFilmForm::Anuller1Click() {}

void TFilmForm::CpNomGensClick()
{
    if (!m_menuGrid)
        return;
    const QString text = m_menuGrid->cells(m_copyCharacter ? 4 : 1, m_menuGrid->currentRowIndex());
    if (text.isEmpty())
        return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(text);
}

void TFilmForm::CpPersoClick()
{
    if (!m_menuGrid)
        return;
    const QString text = m_menuGrid->cells(4, m_menuGrid->currentRowIndex());
    if (text.isEmpty())
        return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(text);
}

void TFilmForm::Coller2Click()
{
    if (!m_menuGrid)
        return;
    QString text = QApplication::clipboard()->text();
    // "\r\n" is replaced first so that it becomes one blank, not two. The result is cut to the
    // 100-byte role column.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    m_menuGrid->setCells(4, m_menuGrid->currentRowIndex(), fitToBytes(text, RoleBytes));
    m_menuGrid->tag = -1;
    TestChange();
}

void TFilmForm::Supprimer1Click()
{
    // This goes through the key handler, so a row is removed only when the current column is not
    // the role column.
    if (m_menuGrid)
        JobGridKeyDown(m_menuGrid, Qt::Key_Delete);
}

// ---- double clicks

void TFilmForm::openCredit(TStringGrid* grid, const char* windowClass)
{
    const int row = grid->currentRowIndex();
    if (grid->cells(1, row).trimmed().isEmpty())
        return;
    bool ok = false;
    const int number = grid->cells(3, row).toInt(&ok);
    // A row added since the load has no number yet.
    if (!ok || number <= 0)
        return;
    // The record window of that class opens with this film window as its opener.
    m_mainForm.openRecord(windowClass, number, this);
}

void TFilmForm::ListeActeurGridDblClick()
{
    hideHoverPhoto();
    openCredit(ListeActeurGrid, "TGensForm");
}

void TFilmForm::ArtistesGridDblClick(TStringGrid* grid)
{
    openCredit(grid, "TGensForm");
}

void TFilmForm::ListeTechDblClick()
{
    openCredit(ListeTech, "TTechForm");
}

// ---- the hover photo

QSize TFilmForm::HoverPhotoSize(const QSize& picture)
{
    if (picture.isEmpty())
        return QSize(100, 100);
    // The picture is fitted into a 100-pixel square, keeping its ratio and rounding up. For
    // example, 300x200 gives 100x67 (20000/300 rounded up). qint64 keeps 100*w from overflowing.
    const qint64 w = picture.width(), h = picture.height();
    if (w < h)
        return QSize(int((100 * w + h - 1) / h), 100);
    return QSize(100, int((100 * h + w - 1) / w));
}

void TFilmForm::hideHoverPhoto()
{
    if (QWidget* photo = m_mainForm.PhotoGensForm)
        photo->hide();
}

void TFilmForm::showHoverPhoto(int numGens, const QPoint& viewportPoint, QWidget* viewport, bool clearFirst)
{
    auto* photo = qobject_cast<TPhotoGensForm*>(m_mainForm.PhotoGensForm);
    if (!photo)
        return;
    photo->move(viewport->mapToGlobal(viewportPoint) + HoverOffset);
    // The crew grids clear the previous picture before the query, so another person's photo does
    // not linger.
    if (clearFirst)
        photo->setPicture(QImage());
    QByteArray bytes;
    try {
        bytes = queries().ExtPhotoGens(numGens);
    } catch (const fb::Error&) {
        platform::prompter().error(platform::AppTitle, NoPhoto);
        return;
    }
    // No stored photo hides the window. An undecodable one only blanks it, and the window stays
    // visible.
    if (bytes.isEmpty()) {
        photo->setPicture(QImage());
        photo->hide();
        return;
    }
    const TPictureBlob picture = loadPictureBlob(bytes);
    if (!picture.decoded()) {
        photo->setPicture(QImage());
        return;
    }
    const QSize size = HoverPhotoSize(picture.image.size());
    photo->setStretch(true);
    photo->setProportional(true);
    photo->setImageSize(size);
    photo->setPicture(picture.image);
    photo->setClientSize(size);
    photo->show();
}

void TFilmForm::ListeActeurGridMouseMove(const QPoint& at)
{
    // Only the active film window shows photos, and jitter of 2 pixels or less in x+y is ignored.
    if (m_mainForm.activeChild() != this || std::abs(at.x() + at.y() - LastHoverSum) <= 2)
        return;
    LastHoverSum = at.x() + at.y();
    const int row = ListeActeurGrid->rowAt(at.y());
    // A row without a number leaves the photo as it is.
    if (row < 0 || ListeActeurGrid->cells(3, row).isEmpty())
        return;
    // The photo is hidden outside x 25 to 290, above y 1 or from y 144 (8 times 18) down.
    if (at.y() < 1 || at.x() < 25 || at.x() >= 291 || at.y() / 18 >= 8) {
        hideHoverPhoto();
        return;
    }
    bool ok = false;
    const int number = ListeActeurGrid->cells(3, row).toInt(&ok);
    if (!ok) {
        platform::prompter().error(platform::AppTitle, NoPhoto);
        return;
    }
    showHoverPhoto(number, at, ListeActeurGrid->viewport(), false);
}

void TFilmForm::RealisateurGridMouseMove(TStringGrid* grid, const QPoint& at)
{
    if (m_mainForm.activeChild() != this || std::abs(at.x() + at.y() - LastHoverSum) <= 2)
        return;
    LastHoverSum = at.x() + at.y();
    const int row = grid->rowAt(at.y());
    if (row < 0 || grid->cells(3, row).isEmpty())
        return;
    // Here the lower limit follows the row count: at.y()/18 must stay below it. A row with an
    // empty name also hides the photo.
    if (at.y() < 1 || at.x() < 25 || at.x() >= 291 || grid->rowCount() < at.y() / 18 + 1 ||
        grid->cells(1, row).isEmpty()) {
        hideHoverPhoto();
        return;
    }
    bool ok = false;
    const int number = grid->cells(3, row).toInt(&ok);
    if (!ok) {
        platform::prompter().error(platform::AppTitle, NoPhoto);
        return;
    }
    showHoverPhoto(number, at, grid->viewport(), true);
}

void TFilmForm::TabSheet3MouseMove()
{
    hideHoverPhoto();
}
