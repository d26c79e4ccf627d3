/*
 * Shows one person's record in an MDI window: an upper area with the name, dates, distinctions,
 * tags and pseudonyms, then tabs for the biography, six filmography grids by role and a photo
 * library. OpenGensWindow either brings forward the window already showing a number or builds one,
 * loads it through LoadGens and marks it clean; applySharedCommands re-reads the filmography each
 * time the window becomes active, except right after opening. A filmography row keeps its film
 * number in the grid's third column, and a library row keeps its media number in the library's
 * second column, where "0" marks a picture added but not stored yet. Drops, drags and
 * double-clicks on the memos, grids and preview all pass through eventFilter, and dropZone tells
 * FilesDropped where a dropped file goes.
 */
#include "app/records/GensForm.h"

#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/LineMetrics.h"
#include "app/core/MainForm.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/core/SettingsFile.h"
#include "app/records/FilmForm.h"
#include "app/records/MediaFiles.h"
#include "app/records/NotesEditor.h"
#include "app/records/RecordLink.h"
#include "app/records/StringGrid.h"
#include "app/records/TheImageForm.h"
#include "platform/Prompter.h"
#include <QDrag>
#include <QToolButton>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <set>

// Shared by every person window: a click stores the row picked in any filmography grid, and
// selectFilmographyIndex puts the focused grid back on that row after a reload; each new window
// resets it to 0.
int TGensForm::FilmographyIndex = 0;

namespace {

// Given both to TPersonForm and to restorePlacement, so the window's placement and its other
// settings sit under one section.
const QString SettingsSection = QStringLiteral("XML\\GensForm");
const QString GensCaption = QStringLiteral("Visualisation de l'Artiste N° : %1 (GensForm)");
// Used only when the extract list opens the window (searchCaption); it then also decides that
// ObsGens, not the biography, is the memo marked unmodified.
const QString SearchCaption = QStringLiteral("Visualisation de l'artiste N° : %1 (GensForm)");
const QString LibraryFilter = QStringLiteral("Tous Fichiers (*);;Images (*.jpg *.bmp *.ico *.emf *.wmf *.png)");

void say(const QString& text)
{
    // Every message on this window goes through the error prompt under the application's title,
    // even the ones that are not about a failure.
    platform::prompter().error(platform::AppTitle, text);
}

// The page captions of the six roles, in page order.
const char* const RoleCaptions[6] = {
    "Acteur : ", "Réalisateur : ", "Compositeur : ", "Scénariste : ", "Dialoguiste : ", "Producteur : "};

// Appends a name to a memo of names, after " ; " unless the memo is empty or already ends with ";".
void appendName(QPlainTextEdit* memo, const QString& name)
{
    // The test uses the trimmed text so trailing blanks are ignored, but the append uses the
    // untrimmed text: "Bob ; " trims to "Bob ;" and gives "Bob ; Ann", "Bob" gives "Bob ; Ann",
    // and an empty memo gives just "Ann".
    QString text = memo->toPlainText();
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && !trimmed.endsWith(u';'))
        text += QStringLiteral(" ; ");
    memo->setPlainText(text + name);
}

} // namespace

TGensForm::TGensForm(TMainForm& mainForm) : TPersonForm(mainForm, persondata::Kind::Gens, SettingsSection)
{
    setObjectName(QStringLiteral("GensForm"));
    // The whole widget tree is built in the constructor, so the drop handlers and eventFilter can
    // count on the grids and memos existing afterwards.
    FormCreate();
}

TGensForm::~TGensForm() = default;

// ---- creation

void TGensForm::FormCreate()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* split = new QSplitter(Qt::Vertical, this);
    layout->addWidget(split);
    split->addWidget(
        createUpper({QStringLiteral("Artiste :"), QString::fromUtf8("Né(e) le :"), QString::fromUtf8("Décédé(e) le :"),
                     QStringLiteral("Distinction(s)"), QStringLiteral("Tags ")},
                    &LesPseudos));
    connect(LesPseudos, &QPlainTextEdit::textChanged, this, &TGensForm::TestChange);
    // The pseudonym memo is filtered itself, for key presses, and through its viewport, which is
    // where mouse events and drops arrive; the tags memo only needs its viewport.
    LesPseudos->installEventFilter(this);
    LesPseudos->viewport()->installEventFilter(this);
    LesTags->viewport()->installEventFilter(this);

    JvPage1 = new QTabWidget(split);
    JvPage1->setObjectName(QStringLiteral("JvPage1"));
    split->addWidget(JvPage1);
    // Eight pages: 0 for the biography, 1 to 6 for the role filmographies in RoleCaptions order,
    // and 7 for the photo library.
    for (int i = 0; i < 8; ++i) {
        TabSheet[i] = new QWidget;
        TabSheet[i]->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
    }
    Biographie = createBiography(TabSheet[0]);
    connect(Biographie, &NotesEditor::insertFilmLinkRequested, this, &TGensForm::ToolButton4Click);
    connect(Biographie, &NotesEditor::insertGensLinkRequested, this, &TGensForm::ToolButton3Click);
    const QStringList actorHeaders{QStringLiteral("Titre du Film"), QStringLiteral("Personnage"),
                                   QStringLiteral("NumFilm"), QString::fromUtf8("Année")};
    const QStringList jobHeaders{QStringLiteral("Titre du Film"), QStringLiteral("JOB"), QStringLiteral("NumFilm"),
                                 QString::fromUtf8("Année")};
    // The zero widths hide the third column (NumFilm), which the double-click, Delete and drag
    // handlers read the film number from; the job grids also hide the JOB column.
    ListeFilmoGrid = createFilmography("ListeFilmoGrid", actorHeaders, {380, 190, 0, 80});
    ListFilmRea = createFilmography("ListFilmRea", jobHeaders, {550, 0, 0, 100});
    ListFilmMus = createFilmography("ListFilmMus", jobHeaders, {550, 0, 0, 100});
    ListFilmSce = createFilmography("ListFilmSce", jobHeaders, {550, 0, 0, 100});
    ListFilmDia = createFilmography("ListFilmDia", jobHeaders, {550, 0, 0, 100});
    ListeFilmProd = createFilmography("ListeFilmProd", jobHeaders, {550, 0, 0, 100});
    for (int page = 1; page <= 6; ++page) {
        TStringGrid* list = filmography(page);
        // The grid's "Tag" property is its role index (0 to 5), while the library grid gets -10,
        // so shared code can tell the grids apart.
        list->setProperty("Tag", page - 1);
        auto* pageLayout = new QVBoxLayout(TabSheet[page]);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(list);
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        // Only the row is stored, not which grid it came from, so a row picked in one role grid is
        // offered again to whichever grid has focus later.
        connect(list, &QTableWidget::cellClicked, this, [list] { FilmographyIndex = list->currentRowIndex(); });
        connect(list, &QTableWidget::cellDoubleClicked, this, &TGensForm::ListeFilmoGridDblClick);
    }
    createLibrary();
    JvPage1->addTab(TabSheet[0], QStringLiteral("Biographie"));
    for (int page = 1; page <= 6; ++page)
        JvPage1->addTab(TabSheet[page], QString::fromUtf8(RoleCaptions[page - 1]));
    JvPage1->addTab(TabSheet[7], QString::fromUtf8("Photothèque"));
    // On a page change, the static row follows whichever filmography grid still holds the keyboard
    // focus.
    connect(JvPage1, &QTabWidget::currentChanged, this, [this] {
        for (int page = 1; page <= 6; ++page)
            if (filmography(page)->hasFocus())
                FilmographyIndex = filmography(page)->currentRowIndex();
    });
    JvPage1->setCurrentIndex(0);
    // The upper area keeps its own height and the tab widget takes all the extra space when the
    // splitter is resized.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);

    TSettingsFile::instance().restorePlacement(this, SettingsSection, TSettingsFile::State);
    applyStoredFont();
    lines::keepAccentRoomInside(this, Biographie);
    // The window is added to the window menu with an empty name; LoadGens registers it again once
    // the name is known.
    registerInWindowMenu(m_mainForm, m_mainForm.FicheArtistes1, QString());
    FilmographyIndex = 0;
    resize(DesignSize);
}

QWidget* TGensForm::createLibrary()
{
    QWidget* page = TabSheet[7];
    // Four columns: title, media number (hidden), type (hidden) and size; only the first and last
    // have a width.
    ListeMultiMedia = new TStringGrid(QStringLiteral("ListeMultiMedia"), 4, page);
    ListeMultiMedia->setProperty("Tag", -10);
    ListeMultiMedia->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListeMultiMedia->setSelectionMode(QAbstractItemView::SingleSelection);
    ListeMultiMedia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListeMultiMedia->setColumnWidths({350, 0, 0, 135});
    // The selected row on cream, in the grid's own text colour.
    ListeMultiMedia->setStyleSheet(
        QStringLiteral("QTableView { selection-background-color: #FFFBF0; selection-color: palette(text); }"));
    ListeMultiMedia->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid, its viewport, the preview box and the label all carry the "PrvAff" zone, so a file
    // dropped anywhere on the library side goes to AddPictureFile.
    ListeMultiMedia->setProperty("DropZone", QStringLiteral("PrvAff"));
    ListeMultiMedia->viewport()->setProperty("DropZone", QStringLiteral("PrvAff"));
    auto* box = new QFrame(page);
    box->setObjectName(QStringLiteral("PrvAffBox"));
    box->setFixedSize(PreviewBox);
    box->setFrameShape(QFrame::StyledPanel);
    box->setProperty("DropZone", QStringLiteral("PrvAff"));
    PrvAff = new QLabel(box);
    PrvAff->setObjectName(QStringLiteral("PrvAff"));
    // The label stretches its pixmap to fit its geometry, which showPreview resizes with
    // FitPicture so the picture keeps its proportions inside PreviewBox.
    PrvAff->setScaledContents(true);
    PrvAff->setGeometry(QRect(QPoint(0, 0), PreviewBox));
    PrvAff->setProperty("DropZone", QStringLiteral("PrvAff"));
    PrvAff->setContextMenuPolicy(Qt::CustomContextMenu);
    PrvAff->installEventFilter(this);
    ListeMultiMedia->viewport()->installEventFilter(this);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(ListeMultiMedia, 1);
    row->addWidget(box, 0, Qt::AlignTop);

    PopMedia = new QMenu(this);
    PopMedia->setObjectName(QStringLiteral("PopMedia"));
    QAction* add = PopMedia->addAction(QStringLiteral("Ajouter Photo"));
    QAction* remove = PopMedia->addAction(QStringLiteral("Supprimer Photo"));
    QAction* rename = PopMedia->addAction(QStringLiteral("Renommer Photo"));
    QAction* view = PopMedia->addAction(QStringLiteral("Visualiser Photo"));
    add->setObjectName(QStringLiteral("AjoutMedia"));
    remove->setObjectName(QStringLiteral("SuppMedia"));
    rename->setObjectName(QStringLiteral("NewName"));
    view->setObjectName(QStringLiteral("VoirMedia"));
    connect(add, &QAction::triggered, this, &TGensForm::AjoutMediaClick);
    connect(remove, &QAction::triggered, this, &TGensForm::SuppMediaClick);
    connect(rename, &QAction::triggered, this, &TGensForm::NewNameClick);
    connect(view, &QAction::triggered, this, &TGensForm::ListeMultiMediaDblClick);
    // The same menu opens from the grid and from the preview, placed at the click point mapped to
    // screen coordinates from whichever widget asked.
    for (QWidget* w : {static_cast<QWidget*>(ListeMultiMedia), static_cast<QWidget*>(PrvAff)})
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { PopMedia->popup(w->mapToGlobal(at)); });
    connect(ListeMultiMedia, &QTableWidget::cellClicked, this, &TGensForm::ListeMultiMediaClick);
    connect(ListeMultiMedia, &QTableWidget::cellDoubleClicked, this, &TGensForm::ListeMultiMediaDblClick);
    return page;
}

TStringGrid* TGensForm::filmography(int page) const
{
    // Page numbers match the tab order: 1 for actors up to 6 for producers; any other page (the
    // biography, the library or -1) gives nullptr, which callers check.
    TStringGrid* const lists[] = {ListeFilmoGrid, ListFilmRea, ListFilmMus, ListFilmSce, ListFilmDia, ListeFilmProd};
    return page >= 1 && page <= 6 ? lists[page - 1] : nullptr;
}

void TGensForm::setCaption(const QString& caption)
{
    // The MDI frame shows the subwindow's title, so both titles are set; before addChild there is
    // no subwindow and only the form's title changes.
    if (QMdiSubWindow* sub = subWindow())
        sub->setWindowTitle(caption);
    setWindowTitle(caption);
}

// ---- opening

TGensForm* TGensForm::OpenGensWindow(int n, QWidget* opener, const OpenOptions& options)
{
    // Returns nullptr without a main form, without DataKadr or for a number below 1; a caller gets
    // a window only when one is shown.
    if (!MainForm || !DataKadr || n <= 0)
        return nullptr;
    TMainForm& frame = *MainForm;
    if (options.fromFilm && frame.PhotoGensForm)
        frame.PhotoGensForm->hide();
    // A window already open on this number is reused and brought forward instead of opening a
    // second one, and nothing is reloaded.
    if (auto* open = qobject_cast<TGensForm*>(frame.findChildByClassAndNumber("TGensForm", n))) {
        open->bringForward(opener);
        if (options.fromFilm)
            open->focusAwayFromEdits();
        return open;
    }
    auto* form = new TGensForm(frame);
    // The existence check runs before the form is added to the frame, so a missing record or a
    // database error just deletes the hidden form and returns nullptr.
    if (options.checkExists) {
        try {
            if (!form->statements().exists(false, n)) {
                delete form;
                return nullptr;
            }
        } catch (const fb::Error&) {
            delete form;
            return nullptr;
        }
    }
    form->JvPage1->setCurrentIndex(0);
    QMdiSubWindow* sub = frame.addChild(form);
    form->setCaption((options.searchCaption ? SearchCaption : GensCaption).arg(n));
    // The form is added to the frame before loading, so LoadGens can register the window menu
    // entry and recent item while the form has its subwindow.
    const bool loaded = form->LoadGens(n);
    // Showing the subwindow activates it; this flag makes that first applySharedCommands skip the
    // re-read LoadGens has just done.
    form->m_skipNextRefresh = true;
    sub->show();
    if (options.fromFilm)
        form->focusAwayFromEdits();
    // The fields' change handlers ran while they were filled: the window starts clean.
    if (options.setOpened)
        form->OpenedNumber = n;
    // Callers from the extract list and from a film leave the current person number as it was.
    if (options.setCurrent)
        DataKadr->NumGensCourant = n;
    if (options.searchCaption)
        form->ObsGens->document()->setModified(false);
    else
        form->Biographie->Memo->document()->setModified(false);
    form->ShowBiographyModified(false);
    form->markClean();
    Q_UNUSED(loaded);
    return form;
}

void TGensForm::registerOpeners(TMainForm& mainForm)
{
    mainForm.RecordDesignSize = mainForm.RecordDesignSize.expandedTo(DesignSize);
    // The opener's class decides the options: a people list does not set OpenedNumber, the extract
    // list uses the search caption and leaves the current person alone, a film does neither and
    // moves focus off the edits; any other caller keeps the defaults.
    mainForm.recordOpeners[QStringLiteral("TGensForm")] = [](int number, QWidget* opener) {
        OpenOptions options;
        const auto* child = qobject_cast<const TChildForm*>(opener);
        const QString caller = child ? child->className() : QString();
        if (caller == QLatin1String("TListeGensForm")) {
            options.setOpened = false;
        } else if (caller == QLatin1String("TListeExtractGensForm")) {
            options.searchCaption = true;
            options.setCurrent = false;
        } else if (caller == QLatin1String("TFilmForm")) {
            options.fromFilm = true;
            options.setOpened = false;
            options.setCurrent = false;
        }
        OpenGensWindow(number, opener, options);
    };
}

// ---- loading

bool TGensForm::LoadGens(int n)
{
    // While this scope lives, the change handlers that filling the fields triggers do not count as
    // user edits.
    const LoadingScope loading(*this);
    // When the record cannot be read, nothing is filled and the window keeps whatever it showed.
    if (!loadRecord(n))
        return false;
    fillLists();
    ListeMultiMedia->clearCells();
    fillCounts();
    // fillRow reports false when the head photo is not shown, and the user is told; loading still
    // goes on.
    const bool photoShown = fillRow();
    if (!photoShown)
        say(QStringLiteral("Ah pas bon"));
    fillTags();
    fillPseudonyms();
    // Zero marks the tags and pseudonyms memos as unchanged; eventFilter sets them to -1 on a drop
    // or, for pseudonyms, on typing.
    LesTagsTag = 0;
    LesPseudosTag = 0;
    DataKadr->NumGensCourant = n;
    ClosingAllowed = true;
    fillLibrary();
    registerInWindowMenu(m_mainForm, m_mainForm.FicheArtistes1, NomGens->text());
    selectFilmographyIndex();
    // A person that no longer exists gets no recent entry.
    if (m_record.person)
        RecentMenuItem = m_mainForm.AddRecent(NomGens->text(), -n);
    // Loaded, and the return value, follow whether a person row was read, even when loadRecord
    // succeeded.
    Loaded = m_record.person.has_value();
    return Loaded;
}

void TGensForm::fillLists()
{
    std::vector<persondata::JobRow> byJob[6];
    // Each job row goes to every role whose job value it matches, in Roles order, so page i+1
    // shows the jobs of Roles[i].
    for (const persondata::JobRow& row : m_record.jobs)
        for (int i = 0; i < 6; ++i)
            if (row.job == persondata::Roles[std::size_t(i)].job)
                byJob[i].push_back(row);
    for (int page = 1; page <= 6; ++page)
        fillFilmography(filmography(page), byJob[page - 1]);
}

void TGensForm::fillCounts()
{
    std::vector<int> counts;
    try {
        // One count per role, in page order; on a query error the captions keep their old counts.
        counts = statements().counts(m_number);
    } catch (const fb::Error&) {
        say(QStringLiteral("Erreur Execution Requete"));
        return;
    }
    // A tab with no credits is hidden; if fewer than six counts come back, only those tabs are
    // updated.
    for (int page = 1; page <= 6 && page <= int(counts.size()); ++page) {
        const int count = counts[std::size_t(page - 1)];
        JvPage1->setTabText(page, QString::fromUtf8(RoleCaptions[page - 1]) + QString::number(count));
        JvPage1->setTabVisible(page, count != 0);
    }
}

void TGensForm::fillPseudonyms()
{
    const LoadingScope loading(*this);
    QString text;
    // Each alias is followed by " ; ", so the memo always ends with a separator and appendName can
    // add the next name without one.
    for (const persondata::Pseudonym& p : m_record.pseudonyms)
        text += p.alias + QStringLiteral(" ; ");
    LesPseudos->setPlainText(text);
}

void TGensForm::fillLibrary()
{
    ListeMultiMedia->setColumnWidths({350, 0, 0, 135});
    // Starts with one empty row and adds a row after each picture, so one blank row always stays
    // at the end; showLibraryCount does not count it because its number cell is empty.
    ListeMultiMedia->setRowCount(1);
    ListeMultiMedia->clearCells();
    int p = 0;
    for (const filmdata::MediaRow& m : m_record.xtra) {
        // Any media item, image or not, makes TheK7 visible, but only images get a row.
        m_mainForm.TheK7->setVisible(true);
        if (m.typeXtra != QLatin1String("Image"))
            continue;
        ListeMultiMedia->setCells(0, p, m.titre);
        ListeMultiMedia->setCells(1, p, QString::number(m.numXtra));
        ListeMultiMedia->setCells(2, p, m.typeXtra);
        ListeMultiMedia->setCells(3, p, filmdata::MediaSizeText(m.nbOctet));
        ++p;
        ListeMultiMedia->setRowCount(p + 1);
    }
    // Puts the grid on row 0 and its hidden type column, and a 0 tag marks the library as
    // unchanged.
    ListeMultiMedia->setCurrentCell(0, 2);
    ListeMultiMedia->tag = 0;
    showLibraryCount();
}

void TGensForm::selectFilmographyIndex()
{
    for (int page = 1; page <= 6; ++page) {
        TStringGrid* list = filmography(page);
        // Only the focused grid is moved, and only when the shared row exists in it: with row 5
        // stored and 3 rows in the grid, nothing is selected.
        if (list->hasFocus() && FilmographyIndex < list->rowCount())
            list->setCurrentCell(FilmographyIndex, 0);
    }
}

// ---- activation, undo, close

void TGensForm::applySharedCommands(TMainForm& mainForm)
{
    applyStoredFont();
    mainForm.Police1->setEnabled(true);
    mainForm.ransfertExcel1->setEnabled(true);
    mainForm.Imprimer2->setEnabled(true);
    // TheK7 appears when there is a head photo, decoded or as raw bytes, or when the library's
    // first row has a title.
    if (Photo.decoded() || !Photo.bytes.isEmpty() || !ListeMultiMedia->cells(0, 0).isEmpty())
        mainForm.TheK7->setVisible(true);
    mainForm.ActCompletion->setVisible(false);
    // A tag of -1 means the window has unsaved edits; the save, undo and record commands are
    // enabled only then.
    const bool changed = tag() == -1;
    mainForm.BtnSave->setEnabled(changed);
    mainForm.BtnUndo->setEnabled(changed);
    mainForm.Enregistrer1->setEnabled(changed);
    DataKadr->NumGensCourant = m_number;
    if (m_skipNextRefresh) {
        // The opener has just read everything.
        m_skipNextRefresh = false;
        return;
    }
    if (m_number > 0) {
        // When the re-read fails, the lists and counts keep what they showed and the selection is
        // not restored.
        if (!refreshRecord())
            return;
        const LoadingScope loading(*this);
        fillLists();
        fillCounts();
    }
    selectFilmographyIndex();
    // When the window has unsaved edits, the tags and pseudonyms the user typed stay; otherwise
    // they are refilled from the re-read record and the window is marked clean again.
    if (tag() != -1) {
        fillTags();
        fillPseudonyms();
        markClean();
    }
}

void TGensForm::CancelChanges()
{
    // Undo reads the whole record again, including the biography and the photo, rather than
    // restoring only what was edited.
    LoadGens(m_number);
    markClean();
}

QString TGensForm::closeQuestion() const
{
    return QStringLiteral("Vous avez modifié le Gens N° %1\r\nOn sauvegarde ???").arg(m_number);
}

void TGensForm::closed()
{
    NotesEditor::clearHintReceiver();
    m_mainForm.Police1->setEnabled(false);
}

void TGensForm::NewItemClick()
{
    bringForward(&m_mainForm);
}

// ---- filmography

void TGensForm::ListeFilmoGridDblClick()
{
    // The current tab index doubles as the page number, so a double-click while the biography or
    // library page is current does nothing.
    TStringGrid* list = filmography(JvPage1->currentIndex());
    if (!list)
        return;
    bool ok = false;
    // An empty or non-numeric third cell, or a number below 1, opens no film.
    const int film = list->cells(2, list->currentRowIndex()).toInt(&ok);
    if (ok && film > 0)
        m_mainForm.openRecord("TFilmForm", film, this);
}

bool TGensForm::DeleteActorCredit(int row)
{
    // A negative row, the default from the Delete key, means the grid's current row.
    if (row < 0)
        row = ListeFilmoGrid->currentRowIndex();
    bool ok = false;
    const int film = ListeFilmoGrid->cells(2, row).toInt(&ok);
    if (!ok || film <= 0)
        return false;
    if (!platform::prompter().confirmDeletion(
            QStringLiteral("Confirmation"),
            QStringLiteral("Confirmez vous la suppression de ce Film de l'artiste N° :") +
                numberAndName(m_number, recordName())))
        return false;
    try {
        statements().deleteActorCredit(m_number, film);
    } catch (const fb::Error&) {
        say(QStringLiteral("Erreur de suppression du Film N°%1").arg(film));
        return false;
    }
    // The credit is gone from the database at this point; an open window on that film is refreshed
    // so its cast no longer shows this person.
    m_mainForm.TrashBin->start();
    if (auto* open = qobject_cast<TFilmForm*>(m_mainForm.findChildByClassAndNumber("TFilmForm", film)))
        open->RefreshCredits();
    // Only the filmography follows: the window's other edits stay as they are.
    if (!refreshRecord())
        return true;
    const LoadingScope loading(*this);
    fillLists();
    fillCounts();
    return true;
}

// ---- the photo library

void TGensForm::showPreview(const TPictureBlob& picture, bool portrait)
{
    // Preview always holds the last picture shown, which both dragging the preview and
    // HeadPhotoFromPreview rely on.
    Preview = picture;
    if (!picture.decoded()) {
        PrvAff->clear();
        // With no decoded picture the label is cleared and set back to the full box size.
        PrvAff->setGeometry(QRect(QPoint(0, 0), PreviewBox));
        return;
    }
    PrvAff->setPixmap(QPixmap::fromImage(picture.image));
    PrvAff->setGeometry(QRect(QPoint(0, 0), FitPicture(picture.image.size(), PreviewBox, portrait)));
}

void TGensForm::ListeMultiMediaClick()
{
    const int row = ListeMultiMedia->currentRowIndex();
    // Only rows whose hidden type column says "Image" are previewed; the trailing empty row and
    // other types do nothing.
    if (ListeMultiMedia->cells(2, row) != QLatin1String("Image"))
        return;
    const auto picture = mediafiles::previewPhotoRow(
        ListeMultiMedia->cells(0, row), ListeMultiMedia->cells(1, row), [](int numXtra) -> std::optional<QByteArray> {
            DataKadr->TheTmpTransaction.commit();
            const auto content = TFilmForm::sharedQueries().MaxAffGens(numXtra);
            return content ? std::optional<QByteArray>(content->extrait) : std::nullopt;
        });
    if (picture)
        showPreview(*picture, false);
}

void TGensForm::ListeMultiMediaDblClick()
{
    const int row = ListeMultiMedia->currentRowIndex();
    if (ListeMultiMedia->cells(2, row) != QLatin1String("Image"))
        return;
    mediafiles::openPhotoRow(m_mainForm, this, ListeMultiMedia->cells(0, row), ListeMultiMedia->cells(1, row),
                             [](int numXtra) -> std::optional<QByteArray> {
                                 DataKadr->TheTmpTransaction.commit();
                                 const auto content = TFilmForm::sharedQueries().MaxAffGens(numXtra);
                                 return content ? std::optional<QByteArray>(content->extrait) : std::nullopt;
                             });
}

bool TGensForm::AddPictureFile(const QString& fileName)
{
    const TPictureBlob picture = mediafiles::loadPictureFile(fileName);
    // A file that does not decode as a picture clears the preview and adds no row.
    if (!picture.decoded()) {
        showPreview(TPictureBlob{}, false);
        return false;
    }
    ListeMultiMedia->insertRowAt(0);
    ListeMultiMedia->setCells(0, 0, fileName);
    // "0" marks the row as not stored yet: removeLibraryRow only drops it from the grid, and it
    // still counts in showLibraryCount.
    ListeMultiMedia->setCells(1, 0, QStringLiteral("0"));
    ListeMultiMedia->setCells(2, 0, QStringLiteral("Image"));
    showPreview(picture, true);
    showLibraryCount();
    if (picture.image.width() > 0) {
        TestChange();
        // The -1 tag marks the library as changed; NewNameClick renames nothing while it stays -1,
        // since new rows have no stored number yet.
        ListeMultiMedia->tag = -1;
    }
    return true;
}

void TGensForm::AjoutMediaClick()
{
    if (const auto path = mediafiles::chooseFile(LibraryFilter))
        AddPictureFile(*path);
}

void TGensForm::SuppMediaClick()
{
    removeLibraryRow(ListeMultiMedia->currentRowIndex());
}

void TGensForm::removeLibraryRow(int row)
{
    // Out-of-range rows and rows with a blank title, such as the trailing empty row, are ignored
    // before any question is asked.
    if (row < 0 || row >= ListeMultiMedia->rowCount() || ListeMultiMedia->cells(0, row).trimmed().isEmpty())
        return;
    if (!platform::prompter().confirmDeletion(
            QStringLiteral("Confirmation"), QStringLiteral("Confirmez vous la suppression du Multimedia du Gens N° :") +
                                                numberAndName(m_number, recordName())))
        return;
    const QString number = ListeMultiMedia->cells(1, row);
    // Only a number other than empty and "0" is a stored item; a picture added in this session is
    // just removed from the grid.
    const bool stored = !number.isEmpty() && number != QLatin1String("0");
    if (stored) {
        try {
            // The item goes with its links (XTRA_GENS and any film's).
            TFilmForm::sharedQueries().deleteMedia(number.toInt());
        } catch (const fb::Error&) {
            say(QStringLiteral("Ah peut pas effacer le Multimedia!!!"));
            return;
        }
    }
    m_mainForm.TrashBin->start();
    ListeMultiMedia->removeRowAt(row);
    // After a stored item goes, row 0 is selected and previewed again, and the preview is cleared
    // when that row has no media number.
    if (stored) {
        ListeMultiMedia->setCurrentCell(0, 2);
        if (ListeMultiMedia->cells(1, 0).isEmpty())
            showPreview(TPictureBlob{}, false);
        ListeMultiMediaClick();
    }
    showLibraryCount();
}

void TGensForm::showLibraryCount()
{
    int pictures = 0;
    for (int row = 0; row < ListeMultiMedia->rowCount(); ++row)
        pictures += !ListeMultiMedia->cells(1, row).isEmpty();
    JvPage1->setTabText(7, QString::fromUtf8("Photothèque : ") + QString::number(pictures));
}

void TGensForm::NewNameClick()
{
    if (ListeMultiMedia->tag == -1)
        return;
    const int row = ListeMultiMedia->currentRowIndex();
    const QString title = ListeMultiMedia->cells(0, row).trimmed();
    bool ok = false;
    // Rows without a stored number (new files, blank rows) cannot be renamed.
    const int number = ListeMultiMedia->cells(1, row).toInt(&ok);
    if (title.isEmpty() || !ok || number <= 0)
        return;
    const auto answer =
        platform::prompter().input(QStringLiteral("Changement Titre Media"), QStringLiteral("Nouveau Nom :"), title);
    // A cancelled prompt keeps the old title, and the next test then returns without renaming.
    const QString name = answer ? *answer : title;
    if (name.trimmed().isEmpty() || name == title)
        return;
    try {
        TFilmForm::sharedQueries().renameMedia(number, name);
    } catch (const fb::Error&) {
        say(QStringLiteral("Ah peut pas renommer le Multimedia!!!"));
        return;
    }
    ListeMultiMedia->setCells(0, row, name);
}

void TGensForm::HeadPhotoFromPreview()
{
    if (!Preview.decoded())
        return;
    if (!platform::prompter().askYesNo(QStringLiteral("Confirmation"),
                                       QString::fromUtf8("On change la tête de l'artiste N° :%1").arg(m_number)))
        return;
    // Only the window's copy changes here; PhotoChanged and TestChange leave the write to the
    // save.
    Photo = Preview;
    PhotoSize = Photo.image.size();
    PhotoGens->setPixmap(QPixmap::fromImage(Photo.image));
    PhotoGens->setGeometry(QRect(QPoint(0, 0), FitPicture(PhotoSize, HeadBox, true)));
    PhotoChanged = true;
    TestChange();
}

// ---- the head photo and links

void TGensForm::BiographieURLClick(const QString& link, Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        OpenRecordLink(link, this);
}

void TGensForm::OpenRecordLink(const QString& link, QWidget* opener)
{
    const recordlink::Kind kind = recordlink::kindOf(link);
    if (kind == recordlink::Kind::None) {
        // A link that names no film or person is opened outside the application.
        recordlink::openOutsideLink(link);
        return;
    }
    bool ok = false;
    const int number = recordlink::numberOf(link).trimmed().toInt(&ok);
    if (!ok || number <= 0)
        return;
    if (kind == recordlink::Kind::Film) {
        TFilmForm::OpenOptions options;
        // Links typed in a biography may name deleted records, so both openers check existence and
        // open nothing for a missing number.
        options.checkExists = true;
        TFilmForm::OpenFilmWindow(number, opener, options);
        return;
    }
    OpenOptions options;
    options.checkExists = true;
    OpenGensWindow(number, opener, options);
}

void TGensForm::insertLink(bool film)
{
    const std::optional<QString> answer =
        film ? platform::prompter().input(QString::fromUtf8("Le film à lier"), QStringLiteral("NumFilm :"),
                                          QStringLiteral("0"))
             : platform::prompter().input(QString::fromUtf8("Le N° de l'Artiste à lier"), QStringLiteral("NumGens :"),
                                          QStringLiteral("0"));
    // Both prompts start at "0", so cancelling or leaving the default inserts nothing.
    if (!answer || *answer == QLatin1String("0"))
        return;
    std::optional<QString> name;
    try {
        DataKadr->TheTmpTransaction.commit();
        // A lookup error or an unknown number inserts nothing, and no message is shown.
        name = TFilmForm::sharedQueries().recordName(film, *answer);
    } catch (const fb::Error&) {
        return;
    }
    if (!name || name->isEmpty())
        return;
    QTextCursor cursor = Biographie->Memo->textCursor();
    // The selected text is replaced by the link, which shows the record's name and carries the
    // typed number.
    cursor.removeSelectedText();
    recordlink::insert(cursor, film ? recordlink::Kind::Film : recordlink::Kind::Gens, *name, *answer);
    cursor.clearSelection();
    Biographie->Memo->setTextCursor(cursor);
}

void TGensForm::ToolButton4Click()
{
    insertLink(true);
}

void TGensForm::ToolButton3Click()
{
    insertLink(false);
}

// ---- the two memos

QString TGensForm::EntryAt(const QString& memo, int caret)
{
    // The caret is clamped to the text, and the entry runs from just after the "; " before it up
    // to the next ";". For "Bob ; Ann ; Joe" with the caret at 7, after is 10 and before is 4, so
    // start is 6 and the result is "Ann ", which callers trim.
    caret = std::clamp(caret, 0, int(memo.size()));
    const qsizetype after = memo.indexOf(u';', caret);
    const qsizetype end = after < 0 ? memo.size() : after;
    const qsizetype before = caret > 0 ? memo.lastIndexOf(u';', caret - 1) : -1;
    // The +2 skips the semicolon and the blank after it; std::min keeps start at or before end, so
    // a ";" right before the next one gives an empty entry.
    const qsizetype start = before < 0 ? 0 : std::min(before + 2, end);
    return memo.mid(start, end - start);
}

void TGensForm::LesTagsDblClick()
{
    const QString entry = EntryAt(LesTags->toPlainText(), LesTags->textCursor().position());
    // Tags are stored trimmed: the blanks around the entry are no part of it.
    if (entry.trimmed().isEmpty() || !m_mainForm.openSearchWindow)
        return;
    // 30 is the same reference table number the tags memo accepts drops from.
    m_mainForm.openSearchWindow(1, QStringLiteral("TAG_GENS"), 30, entry.trimmed(), this);
}

void TGensForm::LesPseudosDblClick()
{
    const QString entry = EntryAt(LesPseudos->toPlainText(), LesPseudos->textCursor().position()).trimmed();
    if (entry.isEmpty())
        return;
    int number = 0;
    try {
        // The number comes from a pseudonym text; nothing opens when no person matches (number 0
        // or less).
        number = statements().gensNumber(entry);
        DataKadr->TheTmpTransaction.commit();
    } catch (const fb::Error&) {
        say(QStringLiteral("Erreur Execution Requete"));
        return;
    }
    if (number <= 0)
        return;
    OpenOptions options;
    options.setOpened = false;
    OpenGensWindow(number, this, options);
}

// ---- drops

bool TGensForm::acceptsOwnDrag(const QDropEvent* e) const
{
    const QMimeData* data = e->mimeData();
    const QWidget* under = childAt(e->position().toPoint());
    // A drop counts only over the head photo or its parent frame.
    const bool onPhoto = under && (under == PhotoGens || under == PhotoGens->parentWidget());
    // Accepts either a drag of the preview or a drag of a library row, and only from this window's
    // own widgets.
    return onPhoto && ((data->hasFormat(PreviewMimeType) && e->source() == PrvAff) ||
                       (data->hasFormat(MediaRowMimeType) && e->source() == ListeMultiMedia));
}

bool TGensForm::ownDrop(QDropEvent* e)
{
    if (!acceptsOwnDrag(e))
        return false;
    // Either way the head photo is taken from Preview, the picture last shown, after the user
    // confirms.
    HeadPhotoFromPreview();
    return true;
}

void TGensForm::FilesDropped(const QString& file)
{
    // The zone is set as the pointer enters a drop area; a zone other than these three drops the
    // file without a message.
    const QString& zone = dropZone();
    if (zone == QLatin1String("AffGens"))
        HeadPhotoFromFile(file);
    else if (zone == QLatin1String("Biographie"))
        Biographie->LoadFile(file);
    else if (zone == QLatin1String("PrvAff"))
        AddPictureFile(file);
}

void TGensForm::startLibraryDrag(QWidget* source)
{
    // The drag is deleted by hand on each early return, since exec is never reached.
    auto* drag = new QDrag(source);
    QMimeData* data = nullptr;
    if (source == PrvAff) {
        if (!Preview.decoded()) {
            delete drag;
            return;
        }
        data = pictureMimeData(Preview, ListeMultiMedia->cells(0, ListeMultiMedia->currentRowIndex()));
        // Besides the picture, the drag carries this person's number under PreviewMimeType, which
        // acceptsOwnDrag checks for.
        data->setData(PreviewMimeType, QByteArray::number(m_number));
    } else {
        // The row pressed, wherever the highlight went on the way.
        const int pressed = ListeMultiMedia->rowAt(m_drag.at.y());
        const int row = pressed >= 0 ? pressed : ListeMultiMedia->currentRowIndex();
        if (ListeMultiMedia->cells(0, row).isEmpty()) {
            delete drag;
            return;
        }
        ListeMultiMedia->setCurrentCell(row, std::max(ListeMultiMedia->currentColumn(), 0));
        data = new QMimeData;
        // The row drag carries the media number as Latin-1 bytes and the title as plain text, so
        // other windows can link the item by number.
        data->setData(MediaRowMimeType, ListeMultiMedia->cells(1, row).toLatin1());
        data->setText(ListeMultiMedia->cells(0, row));
        setDraggedRecord(
            data, {ListeMultiMedia->objectName(), row, ListeMultiMedia->cells(1, row), ListeMultiMedia->cells(0, row)});
    }
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

bool TGensForm::eventFilter(QObject* watched, QEvent* e)
{
    // Events of controls polished while the window is still being built.
    if (!ListeMultiMedia || !PrvAff || !ListeFilmoGrid)
        return TPersonForm::eventFilter(watched, e);
    // The memos' drops: person tags from their reference table, names from a people list.
    const bool tagsMemo = watched == LesTags || (LesTags && watched == LesTags->viewport());
    const bool pseudosMemo = watched == LesPseudos || (LesPseudos && watched == LesPseudos->viewport());
    if (tagsMemo || pseudosMemo) {
        // DragEnter and DragMove must be accepted too, or Qt never delivers the Drop; all three
        // are checked the same way.
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(e);
            std::optional<DraggedRow> row;
            if (tagsMemo) {
                row = draggedRefTableRow(drop->mimeData());
                // The tags memo accepts only rows of reference table 30, and the pseudonyms memo
                // only rows dragged from ListeGensGrid.
                if (row && row->number != 30)
                    row.reset();
            } else {
                row = draggedListRow(drop->mimeData());
                if (row && row->source != QLatin1String("ListeGensGrid"))
                    row.reset();
            }
            if (!row) {
                // File drops (URLs) are left to the base class; other drags are refused and the
                // event is consumed.
                if (drop->mimeData()->hasUrls())
                    return TPersonForm::eventFilter(watched, e);
                e->ignore();
                return true;
            }
            drop->acceptProposedAction();
            if (e->type() == QEvent::Drop) {
                QPlainTextEdit* memo = tagsMemo ? LesTags : LesPseudos;
                appendName(memo, row->label);
                (tagsMemo ? LesTagsTag : LesPseudosTag) = -1;
                bringForward(&m_mainForm);
            }
            return true;
        }
        // Only the viewport gets mouse events, so this branch handles double-clicks from the
        // viewports, not the memos themselves.
        if (e->type() == QEvent::MouseButtonDblClick && watched != LesTags && watched != LesPseudos) {
            // Let the memo place its caret first.
            TPersonForm::eventFilter(watched, e);
            QPlainTextEdit* memo = tagsMemo ? LesTags : LesPseudos;
            auto* me = static_cast<QMouseEvent*>(e);
            // The caret is moved to the click point before EntryAt reads it, so the double-clicked
            // entry is the one opened.
            memo->setTextCursor(memo->cursorForPosition(me->position().toPoint()));
            if (tagsMemo)
                LesTagsDblClick();
            else
                LesPseudosDblClick();
            return true;
        }
        if (watched == LesPseudos && e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            // Deleting or typing any character marks the pseudonyms as changed.
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || !key->text().isEmpty())
                LesPseudosTag = -1;
        }
    }
    // The filmography: Enter is no Tab inside it, Delete removes an actor credit, drags carry the film.
    for (int page = 1; page <= 6; ++page) {
        TStringGrid* list = filmography(page);
        if (watched != list)
            continue;
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            // Delete removes an actor credit only from the actors grid, after a confirmation; on
            // the job grids the key goes on to the base class.
            if (key->key() == Qt::Key_Delete && list == ListeFilmoGrid) {
                DeleteActorCredit();
                return true;
            }
        }
    }
    // Runs when m_drag.track reports a drag starting from the actors grid's viewport; the job
    // grids are never dragged.
    if (watched == ListeFilmoGrid->viewport() && m_drag.track(ListeFilmoGrid, e)) {
        // The row pressed, wherever the highlight went on the way.
        const int pressed = ListeFilmoGrid->rowAt(m_drag.at.y());
        const int row = pressed >= 0 ? pressed : ListeFilmoGrid->currentRowIndex();
        ListeFilmoGrid->setCurrentCell(row, std::max(ListeFilmoGrid->currentColumn(), 0));
        bool ok = false;
        const int film = ListeFilmoGrid->cells(2, row).toInt(&ok);
        // The grid's tag holds the dragged film number, or 0 when the hidden cell is not a number,
        // and the payload sends that value.
        ListeFilmoGrid->tag = ok ? film : 0;
        auto* drag = new QDrag(ListeFilmoGrid);
        auto* data = new QMimeData;
        data->setData(ListRowMimeType, listRowPayload(QStringLiteral("ListeFilmoGrid"), ListeFilmoGrid->tag,
                                                      ListeFilmoGrid->cells(0, row)));
        setDraggedRecord(
            data, {ListeFilmoGrid->objectName(), row, ListeFilmoGrid->cells(2, row), ListeFilmoGrid->cells(0, row)});
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction | Qt::CopyAction);
        return true;
    }
    // The library's drags and the zone its drops go to.
    const bool library = watched == ListeMultiMedia->viewport() || watched == PrvAff;
    if (library) {
        QWidget* source = watched == PrvAff ? static_cast<QWidget*>(PrvAff) : ListeMultiMedia;
        // Entering the library grid or the preview sets the drop zone, so files dropped there go
        // to AddPictureFile.
        if (e->type() == QEvent::Enter)
            dropZone() = QStringLiteral("PrvAff");
        if (m_drag.track(source, e)) {
            startLibraryDrag(source);
            return true;
        }
        // Double-clicking the preview opens the selected library row, just as double-clicking the
        // row itself does.
        if (e->type() == QEvent::MouseButtonDblClick && watched == PrvAff) {
            ListeMultiMediaDblClick();
            return true;
        }
    }
    return TPersonForm::eventFilter(watched, e);
}
