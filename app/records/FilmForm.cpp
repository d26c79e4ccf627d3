/*
 * Film record window. The constructor builds the five-tab form, but only the first page is filled
 * in at once; ensurePage builds pages two to five the first time each is shown. LoadFilm reads a
 * whole film through the shared FilmQueries into a local record. It moves that record into
 * m_record and writes the first page's controls directly. The fill helpers fill only pages already
 * built, and ensurePage fills later pages from the same m_record. m_loading is raised during
 * loads, refreshes and page builds, so handlers such as the tags one can tell these edits from the
 * user's. When the window is activated, the credit lists are refreshed from the database into a
 * copy of the record. OpenFilmWindow and NewFilmWindow are the ways in, and an open window for the
 * same number is reused.
 */
#include "app/records/FilmForm.h"

#include "app/core/DataKadr.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/LineMetrics.h"
#include "app/core/MainForm.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "app/records/GensForm.h"
#include "app/records/NotesEditor.h"
#include "app/records/RecordLink.h"
#include "app/records/Rtf.h"
#include "app/records/StringGrid.h"
#include "common/text/Cp1252.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

QString TFilmForm::DropZone;

namespace {

// Settings key passed to TRecordForm and used to restore the window placement.
const QString SettingsSection = QStringLiteral("XML\\FilmForm");

// A maxLength of zero or less leaves the edit at Qt's default length limit.
QLineEdit* lineEdit(const char* name, int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

// The add button beside an entry edit of the crew pages.
QPushButton* addButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("Ajouter"), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    // Tab-only focus: clicking the button leaves the focus in the entry edit beside it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QHBoxLayout* entryRow(QLineEdit* edit, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    return row;
}

QLabel* label(const QString& text, QWidget* parent, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A poster image in its box.
QLabel* posterImage(const char* name, QWidget* parent, QWidget** box)
{
    // The frame keeps the fixed PosterBox size in the layout. The label inside starts out filling
    // it, and FitPoster later shrinks or grows the label within that box. The frame goes back
    // through `box` so the caller can place it, and the label is returned.
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name) + QStringLiteral("Box"));
    frame->setFixedSize(TFilmForm::PosterBox);
    frame->setFrameShape(QFrame::NoFrame);
    auto* image = new QLabel(frame);
    image->setObjectName(QString::fromLatin1(name));
    image->setScaledContents(true);
    image->setGeometry(QRect(QPoint(0, 0), TFilmForm::PosterBox));
    // Custom menu so that connectPoster can pop up PopAff at the click.
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    *box = frame;
    return image;
}

} // namespace

TFilmForm::TFilmForm(TMainForm& mainForm) : TRecordForm(mainForm, SettingsSection)
{
    setObjectName(QStringLiteral("FilmForm"));
    // Closing the window does not delete the form.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    FormCreate();
}

TFilmForm::~TFilmForm() = default;

// One set of statements for every film window, prepared once per connection and owned by the data module, so
// that none outlives its connection.
static filmdata::FilmQueries& sharedFilmQueries()
{
    // One entry per class name in the data module's statement map. It is created on first use with
    // the main database and the scratch transaction, and every film window gets the same object
    // afterwards.
    std::shared_ptr<void>& shared = DataKadr->WindowStatements[QStringLiteral("TFilmForm")];
    if (!shared)
        shared = std::make_shared<filmdata::FilmQueries>(DataKadr->Database, DataKadr->TheTmpTransaction);
    // The cast relies on the entry under this key being the FilmQueries created just above.
    return *std::static_pointer_cast<filmdata::FilmQueries>(shared);
}

filmdata::FilmQueries& TFilmForm::sharedQueries()
{
    // Same object as queries().
    return sharedFilmQueries();
}

filmdata::FilmQueries& TFilmForm::queries()
{
    return sharedFilmQueries();
}

// ---- creation

void TFilmForm::FormCreate()
{
    TechCompletionStopped = false;
    JvPage1 = new QTabWidget(this);
    JvPage1->setObjectName(QStringLiteral("JvPage1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(JvPage1);
    // Five empty tabs. Only the first is filled here, and ensurePage fills the other four when
    // they are first shown.
    const char* const captions[] = {"Fiche du Film", "En savoir plus...", "Equipe Artistique", "Equipe Technique",
                                    "Mediathèque"};
    QWidget** sheets[] = {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4, &TabSheet5};
    for (int i = 0; i < 5; ++i) {
        *sheets[i] = new QWidget;
        (*sheets[i])->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        JvPage1->addTab(*sheets[i], QString::fromUtf8(captions[i]));
    }
    createPage1();
    connectChangeHandlers();
    connectTitles();

    JvPage1->setCurrentIndex(0);
    // Connected once page 1 is current; ensurePage ignores index 0 in any case.
    connect(JvPage1, &QTabWidget::currentChanged, this, &TFilmForm::ensurePage);
    TSettingsFile::instance().restorePlacement(this, SettingsSection, TSettingsFile::State);
    applyStoredFont();
    lines::keepAccentRoomInside(TabSheet1);
    // Registered with an empty caption for now; LoadFilm registers it again with the title and
    // number.
    registerInWindowMenu(m_mainForm, m_mainForm.FichesFilms1, QString());
    resize(DesignSize);
}

void TFilmForm::createPage1()
{
    auto* grid = new QGridLayout(TabSheet1);

    LblTitre = label(QStringLiteral("Titre :"), TabSheet1, "LblTitre");
    TitreFilm = lineEdit("TitreFilm", 100, TabSheet1);
    LblTitreOri = label(QStringLiteral("Titre Original :"), TabSheet1, "LblTitreOri");
    TitreOriginal = lineEdit("TitreOriginal", 100, TabSheet1);
    PaysTournage = lineEdit("PaysTournage", 100, TabSheet1);
    Prod = lineEdit("Prod", 0, TabSheet1);
    Annee = lineEdit("Annee", 4, TabSheet1);
    Duree = lineEdit("Duree", 0, TabSheet1);
    GenreFilm = new QComboBox(TabSheet1);
    GenreFilm->setObjectName(QStringLiteral("GenreFilm"));

    auto* stars = new QHBoxLayout;
    LblNote = label(QStringLiteral("Note :"), TabSheet1, "LblNote");
    // The label's Tag holds the current rating, 0 to 5, which StarRating reads back.
    LblNote->setProperty("Tag", 0);
    stars->addWidget(LblNote);
    for (int i = 0; i < 5; ++i) {
        JvgCheckBox[i] = new QCheckBox(QString(QChar(0x2605)), TabSheet1);
        JvgCheckBox[i]->setObjectName(QStringLiteral("JvgCheckBox%1").arg(i + 1));
        // Each box's Tag is its rank, 1 to 5, which JvgCheckBox1Click uses to check or clear its
        // neighbours.
        JvgCheckBox[i]->setProperty("Tag", i + 1);
        QCheckBox* box = JvgCheckBox[i];
        connect(box, &QCheckBox::clicked, this, [this, box] { JvgCheckBox1Click(box); });
        stars->addWidget(box);
    }
    stars->addStretch();

    Synopsys = new QPlainTextEdit(TabSheet1);
    Synopsys->setObjectName(QStringLiteral("Synopsys"));
    limitPlainText(Synopsys, 2500);
    LesTags = new QPlainTextEdit(TabSheet1);
    LesTags->setObjectName(QStringLiteral("LesTags"));
    LesTags->setMaximumHeight(60);
    TitreRoman = new NotesMemo(TabSheet1);
    TitreRoman->setObjectName(QStringLiteral("TitreRoman"));
    TitreRoman->setMaximumHeight(70);
    // characterCount includes the final paragraph separator, hence the -1. For example, 1030
    // characters remove everything from position 1024 to the end, leaving 1024. Blocking the
    // edit's signals keeps the removal from calling this handler again and from raising another
    // change.
    connect(TitreRoman, &QTextEdit::textChanged, this, [this] {
        // At most 1024 characters of text, as the control allows.
        if (TitreRoman->document()->characterCount() - 1 <= 1024)
            return;
        const QSignalBlocker blocker(TitreRoman);
        QTextCursor c(TitreRoman->document());
        c.setPosition(1024);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });

    QWidget* box = nullptr;
    AffFilm = posterImage("AffFilm", TabSheet1, &box);
    PopAff = new QMenu(this);
    PopAff->setObjectName(QStringLiteral("PopAff"));
    connect(PopAff->addAction(QStringLiteral("Remplacer affiche")), &QAction::triggered, this,
            &TFilmForm::AjoutAffClick);
    connect(PopAff->addAction(QStringLiteral("Visualiser Affiche")), &QAction::triggered, this,
            &TFilmForm::VisuAffClick);
    connect(PopAff->addAction(QStringLiteral("Supprimer Affiche")), &QAction::triggered, this, &TFilmForm::SupAffClick);
    connectPoster(AffFilm);

    JvgLblTitrePlus = label(QStringLiteral("..."), TabSheet1, "JvgLblTitrePlus");
    JvgLblTitrePlus->setToolTip(QString::fromUtf8("Rajouter des titres supplémentaires"));
    JvgLabel2 = label(QStringLiteral("Genre :"), TabSheet1, "JvgLabel2");
    JvgLabel9 = label(QStringLiteral("Pays :"), TabSheet1, "JvgLabel9");
    JvgLabel6 = label(QStringLiteral("Sortie en France :"), TabSheet1, "JvgLabel6");
    JvgLabel13 = label(QString::fromUtf8("Année :"), TabSheet1, "JvgLabel13");
    JvgLabel1 = label(QStringLiteral("F"), TabSheet1, "JvgLabel1");
    JvgLabel1->setToolTip(QStringLiteral("Inserer Lien vers Film"));
    JvgLabel10 = label(QStringLiteral("A"), TabSheet1, "JvgLabel10");
    JvgLabel10->setToolTip(QStringLiteral("Inserer Lien vers Artiste"));
    // Editable for typing a genre, but NoInsert keeps typed text out of the list of categories.
    GenreFilm->setEditable(true);
    GenreFilm->setInsertPolicy(QComboBox::NoInsert);

    // Rows are counted as they are added, so the poster box placed last spans every row used.
    int row = 0;
    grid->addWidget(LblTitre, row, 0);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(TitreFilm);
    titleRow->addWidget(JvgLblTitrePlus);
    grid->addLayout(titleRow, row++, 1, 1, 3);
    grid->addWidget(LblTitreOri, row, 0);
    grid->addWidget(TitreOriginal, row++, 1, 1, 3);
    grid->addWidget(JvgLabel9, row, 0);
    grid->addWidget(PaysTournage, row++, 1, 1, 3);
    grid->addWidget(JvgLabel6, row, 0);
    grid->addWidget(Prod, row, 1);
    grid->addWidget(JvgLabel13, row, 2);
    grid->addWidget(Annee, row++, 3);
    grid->addWidget(label(QStringLiteral("Durée (mn) :"), TabSheet1), row, 0);
    grid->addWidget(Duree, row, 1);
    grid->addWidget(JvgLabel2, row, 2);
    grid->addWidget(GenreFilm, row++, 3);
    grid->addLayout(stars, row++, 0, 1, 4);
    grid->addWidget(label(QStringLiteral("Synopsis :"), TabSheet1), row++, 0);
    grid->addWidget(Synopsys, row++, 0, 1, 4);
    auto* tagsRow = new QHBoxLayout;
    tagsRow->addWidget(label(QStringLiteral("Tags :"), TabSheet1));
    tagsRow->addWidget(label(QString::fromUtf8("( à séparer par des ; )"), TabSheet1));
    tagsRow->addStretch();
    grid->addLayout(tagsRow, row++, 0, 1, 4);
    grid->addWidget(LesTags, row++, 0, 1, 4);
    auto* scriptRow = new QHBoxLayout;
    scriptRow->addWidget(label(QStringLiteral("Script d'origine :"), TabSheet1));
    scriptRow->addStretch();
    scriptRow->addWidget(JvgLabel1);
    scriptRow->addWidget(JvgLabel10);
    grid->addLayout(scriptRow, row++, 0, 1, 4);
    grid->addWidget(TitreRoman, row++, 0, 1, 4);
    grid->addWidget(box, 0, 4, row, 1, Qt::AlignTop);
}

void TFilmForm::connectPoster(QLabel* poster)
{
    poster->installEventFilter(this);
    // The mapped point is in global coordinates; all four poster images share the one PopAff menu.
    connect(poster, &QWidget::customContextMenuRequested, this,
            [this, poster](const QPoint& at) { PopAff->popup(poster->mapToGlobal(at)); });
}

void TFilmForm::createPage2()
{
    // Observation and Notes stay null until this page is built, which is why other code checks
    // them first.
    Notes = new NotesEditor(NotesEditor::Window::Film, QStringLiteral("Observation"), TabSheet2);
    Notes->setPrinter(&m_mainForm.Printer);
    // A note loaded while its page is hidden (a reload) is read into the memo when the page shows again.
    Notes->setDeferredLoading(true);
    Observation = Notes->Memo;
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Notes);
    connect(Notes, &NotesEditor::changed, this, &TFilmForm::TestChange);
    connect(Notes, &NotesEditor::URLClick, this, &TFilmForm::ObservationURLClick);
    connect(Notes, &NotesEditor::insertFilmLinkRequested, this, &TFilmForm::ToolButton3Click);
    connect(Notes, &NotesEditor::insertGensLinkRequested, this, &TFilmForm::ToolButton4Click);
}

void TFilmForm::createPage3()
{
    auto* grid = new QGridLayout(TabSheet3);
    LeTitreDuFilm2 = label(QString(), TabSheet3, "LeTitreDuFilm2");
    // The actor grid has five columns and the role is the fifth; the other crew grids have four.
    // Zero widths hide columns 2 and 3, where fillCredits writes the order and the person number.
    ListeActeurGrid = new TStringGrid(QStringLiteral("ListeActeurGrid"), 5, TabSheet3);
    RealisateurGrid = new TStringGrid(QStringLiteral("RealisateurGrid"), 4, TabSheet3);
    ScenaristeGrid = new TStringGrid(QStringLiteral("ScenaristeGrid"), 4, TabSheet3);
    CompositeurGrid = new TStringGrid(QStringLiteral("CompositeurGrid"), 4, TabSheet3);
    DialogueGrid = new TStringGrid(QStringLiteral("DialogueGrid"), 4, TabSheet3);
    ListeActeurGrid->setColumnWidths({20, 240, 0, 0, 260});
    for (TStringGrid* g : {RealisateurGrid, ScenaristeGrid, CompositeurGrid, DialogueGrid})
        g->setColumnWidths({20, 320, 0, 0});
    TheEdit = lineEdit("TheEdit", 70, TabSheet3);
    TheEditP = lineEdit("TheEditP", 100, TabSheet3);
    NomRealisateur = lineEdit("NomRealisateur", 70, TabSheet3);
    NomScenario = lineEdit("NomScenario", 70, TabSheet3);
    Nomcompositeur = lineEdit("Nomcompositeur", 70, TabSheet3);
    NomDialoguiste = lineEdit("NomDialoguiste", 70, TabSheet3);
    AddActeur = addButton("AddActeur", TabSheet3);
    BtnRealisateur = addButton("BtnRealisateur", TabSheet3);
    BtnScenariste = addButton("BtnScenariste", TabSheet3);
    BtnCompositeur = addButton("BtnCompositeur", TabSheet3);
    BtnDialogue = addButton("BtnDialogue", TabSheet3);
    // The role column is the one the user may edit.
    ListeActeurGrid->setEditableColumn(4, 100);
    for (TStringGrid* g : {ListeActeurGrid, RealisateurGrid, ScenaristeGrid, CompositeurGrid, DialogueGrid}) {
        g->setCreditLook(true);
        g->setRowMoving(true);
        g->installEventFilter(this);
    }
    QWidget* box = nullptr;
    AffFilm2 = posterImage("AffFilm2", TabSheet3, &box);
    connectPoster(AffFilm2);
    for (QLineEdit* edit : {TheEdit, NomScenario, Nomcompositeur, NomDialoguiste, NomRealisateur})
        connect(edit, &QLineEdit::textChanged, this, &TFilmForm::TestChange);

    grid->addWidget(LeTitreDuFilm2, 0, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("Acteurs :"), TabSheet3), 1, 0);
    auto* actorEntry = new QHBoxLayout;
    actorEntry->addWidget(TheEdit);
    actorEntry->addWidget(TheEditP);
    actorEntry->addWidget(AddActeur);
    grid->addLayout(actorEntry, 2, 0, 1, 2);
    grid->addWidget(ListeActeurGrid, 3, 0, 1, 2);
    // Each crew block takes three rows (caption, entry, grid), two blocks side by side. So i = 0
    // goes to row 4, column 0; i = 1 to row 4, column 1; i = 2 to row 7, column 0; i = 3 to row 7,
    // column 1.
    struct Crew {
        const char* caption;
        QLineEdit* entry;
        QPushButton* button;
        TStringGrid* grid;
    };
    const Crew crews[] = {{"Réalisateur(s) :", NomRealisateur, BtnRealisateur, RealisateurGrid},
                          {"Scénariste(s) :", NomScenario, BtnScenariste, ScenaristeGrid},
                          {"Compositeur(s) :", Nomcompositeur, BtnCompositeur, CompositeurGrid},
                          {"Dialoguiste(s) :", NomDialoguiste, BtnDialogue, DialogueGrid}};
    for (int i = 0; i < 4; ++i) {
        const int r = 4 + (i / 2) * 3;
        const int c = i % 2;
        grid->addWidget(label(QString::fromUtf8(crews[i].caption), TabSheet3), r, c);
        grid->addLayout(entryRow(crews[i].entry, crews[i].button), r + 1, c);
        grid->addWidget(crews[i].grid, r + 2, c);
    }
    // The poster box spans all ten rows used by the crew blocks, in the third column.
    grid->addWidget(box, 0, 2, 10, 1, Qt::AlignTop);
    connectCastEditing();
}

void TFilmForm::createPage4()
{
    auto* grid = new QGridLayout(TabSheet4);
    LeTitreDuFilm3 = label(QString(), TabSheet4, "LeTitreDuFilm3");
    ListeTech = new TStringGrid(QStringLiteral("ListeTech"), 5, TabSheet4);
    ListeTech->setColumnWidths({20, 240, 0, 0, 260});
    ProducteurGrid = new TStringGrid(QStringLiteral("ProducteurGrid"), 4, TabSheet4);
    DistributeurGrid = new TStringGrid(QStringLiteral("DistributeurGrid"), 4, TabSheet4);
    for (TStringGrid* g : {ProducteurGrid, DistributeurGrid})
        g->setColumnWidths({20, 320, 0, 0});
    NomTech = lineEdit("NomTech", 70, TabSheet4);
    ProfTech = lineEdit("ProfTech", 100, TabSheet4);
    NomProducteur = lineEdit("NomProducteur", 70, TabSheet4);
    NomDistributeur = lineEdit("NomDistributeur", 70, TabSheet4);
    AddTech = addButton("AddTech", TabSheet4);
    BtnProducteur = addButton("BtnProducteur", TabSheet4);
    BtnDistributeur = addButton("BtnDistributeur", TabSheet4);
    // As on the cast page, only the fifth column, the trade, is editable.
    ListeTech->setEditableColumn(4, 100);
    for (TStringGrid* g : {ListeTech, ProducteurGrid, DistributeurGrid}) {
        g->setCreditLook(true);
        g->setRowMoving(true);
    }
    Budget = lineEdit("Budget", 70, TabSheet4);
    Recette = lineEdit("Recette", 70, TabSheet4);
    Entrees = lineEdit("Entrees", 70, TabSheet4);
    NoteTech = new QPlainTextEdit(TabSheet4);
    NoteTech->setObjectName(QStringLiteral("NoteTech"));
    limitPlainText(NoteTech, 2500);
    QWidget* box = nullptr;
    AffFilm3 = posterImage("AffFilm3", TabSheet4, &box);
    connectPoster(AffFilm3);
    for (QLineEdit* edit : {NomTech, NomProducteur, NomDistributeur, Budget, Recette, Entrees})
        connect(edit, &QLineEdit::textChanged, this, &TFilmForm::TestChange);
    connect(NoteTech, &QPlainTextEdit::textChanged, this, &TFilmForm::TestChange);

    grid->addWidget(LeTitreDuFilm3, 0, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("Techniciens :"), TabSheet4), 1, 0);
    auto* techEntry = new QHBoxLayout;
    techEntry->addWidget(NomTech);
    techEntry->addWidget(ProfTech);
    techEntry->addWidget(AddTech);
    grid->addLayout(techEntry, 2, 0, 1, 2);
    grid->addWidget(ListeTech, 3, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("Producteur(s) :"), TabSheet4), 4, 0);
    grid->addLayout(entryRow(NomProducteur, BtnProducteur), 5, 0);
    grid->addWidget(ProducteurGrid, 6, 0);
    grid->addWidget(label(QStringLiteral("Distributeur(s) :"), TabSheet4), 4, 1);
    grid->addLayout(entryRow(NomDistributeur, BtnDistributeur), 5, 1);
    grid->addWidget(DistributeurGrid, 6, 1);
    auto* money = new QHBoxLayout;
    money->addWidget(label(QStringLiteral("Budget :"), TabSheet4));
    money->addWidget(Budget);
    money->addWidget(label(QStringLiteral("Recettes :"), TabSheet4));
    money->addWidget(Recette);
    money->addWidget(label(QStringLiteral("Entrées :"), TabSheet4));
    money->addWidget(Entrees);
    grid->addLayout(money, 7, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("Notes techniques :"), TabSheet4), 8, 0);
    grid->addWidget(NoteTech, 9, 0, 1, 2);
    grid->addWidget(box, 0, 2, 10, 1, Qt::AlignTop);
    connectCrewEditing();
}

void TFilmForm::createPage5()
{
    auto* grid = new QGridLayout(TabSheet5);
    LeTitreDuFilm4 = label(QString(), TabSheet5, "LeTitreDuFilm4");
    // Columns hold title, MULTIMEDIA number, type and size text. The number and type get zero
    // widths in fillMedia and here.
    ListeMultimedia = new TStringGrid(QStringLiteral("ListeMultimedia"), 4, TabSheet5);
    ListeVideo = new TStringGrid(QStringLiteral("ListeVideo"), 4, TabSheet5);
    ListeFichierDiv = new TStringGrid(QStringLiteral("ListeFichierDiv"), 4, TabSheet5);
    for (TStringGrid* g : {ListeMultimedia, ListeVideo, ListeFichierDiv}) {
        g->setColumnWidths({350, 0, 0, 135});
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        // The filter goes on the viewport as well, because mouse events reach a table's viewport
        // rather than the table itself.
        g->viewport()->installEventFilter(this);
        g->installEventFilter(this);
    }
    // Only the box is fixed: the preview inside it takes the fitted size, so the picture keeps its proportions.
    auto* previewBox = new QFrame(TabSheet5);
    previewBox->setFixedSize(PreviewBox);
    // FitPoster later resizes this label inside previewBox.
    PrvAff = new QLabel(previewBox);
    PrvAff->setObjectName(QStringLiteral("PrvAff"));
    PrvAff->setScaledContents(true);
    PrvAff->setGeometry(QRect(QPoint(0, 0), PreviewBox));
    QWidget* box = nullptr;
    AffFilm4 = posterImage("AffFilm4", TabSheet5, &box);
    connectPoster(AffFilm4);

    grid->addWidget(LeTitreDuFilm4, 0, 0, 1, 2);
    grid->addWidget(label(QString::fromUtf8("Photothèque :"), TabSheet5), 1, 0);
    grid->addWidget(ListeMultimedia, 2, 0);
    grid->addWidget(previewBox, 2, 1, Qt::AlignTop);
    grid->addWidget(label(QString::fromUtf8("Vidéothèque :"), TabSheet5), 3, 0);
    grid->addWidget(ListeVideo, 4, 0);
    grid->addWidget(label(QStringLiteral("Fichiers Divers :"), TabSheet5), 5, 0);
    grid->addWidget(ListeFichierDiv, 6, 0);
    grid->addWidget(box, 0, 2, 7, 1, Qt::AlignTop);

    // Popup menus of the three lists.
    struct Pop {
        QMenu** menu;
        const char* name;
        int tag;
        const char* view;
        const char* add;
        const char* remove;
        const char* rename;
        TStringGrid* list;
    };
    // The tag (1 photos, 2 videos, 3 other files) is stored on the menu and captured by each
    // action, which uses it to choose the handler for its list.
    const Pop pops[] = {
        {&PopPhoto, "PopPhoto", 1, "Visualiser Photo", "Ajouter Photo", "Supprimer Photo", "Renommer Photo",
         ListeMultimedia},
        {&PopVideo, "PopVideo", 2, "Visualiser Vidéo", "Ajouter Vidéo", "Supprimer Vidéo", "Renommer Vidéo",
         ListeVideo},
        {&PopFichiers, "PopFichiers", 3, "Visualiser Fichier", "Ajouter Fichier", "Supprimer Fichier",
         "Renommer Fichier", ListeFichierDiv},
    };
    for (const Pop& p : pops) {
        QMenu* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(p.name));
        menu->setProperty("Tag", p.tag);
        *p.menu = menu;
        const int tag = p.tag;
        connect(menu->addAction(QString::fromUtf8(p.view)), &QAction::triggered, this, [this, tag] {
            if (tag == 1)
                ListeMultimediaDblClick();
            else if (tag == 2)
                ListeVideoDblClick();
            else
                ListeFichierDivDblClick();
        });
        connect(menu->addAction(QString::fromUtf8(p.add)), &QAction::triggered, this, [this, tag] {
            if (tag == 1)
                AjouterPhoto1Click();
            else if (tag == 2)
                AjouterVideoClick();
            else
                MenuItem5Click();
        });
        connect(menu->addAction(QString::fromUtf8(p.remove)), &QAction::triggered, this, [this, tag] {
            if (tag == 1)
                SuppPhoto();
            else if (tag == 2)
                SuppMedia();
            else
                SuppFicDiv();
        });
        // NewNameClick receives the same tag, so one handler renames in any of the three lists.
        connect(menu->addAction(QString::fromUtf8(p.rename)), &QAction::triggered, this,
                [this, tag] { NewNameClick(tag); });
        TStringGrid* list = p.list;
        // A scroll area reports its context menu position in viewport coordinates, hence the
        // viewport's mapping.
        connect(list, &QWidget::customContextMenuRequested, this,
                [list, menu](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
    }
    connect(ListeMultimedia, &QTableWidget::cellClicked, this, [this] { ListeMultimediaClick(); });
    connect(ListeMultimedia, &QTableWidget::cellDoubleClicked, this, [this] { ListeMultimediaDblClick(); });
    connect(ListeVideo, &QTableWidget::cellDoubleClicked, this, [this] { ListeVideoDblClick(); });
    connect(ListeFichierDiv, &QTableWidget::cellDoubleClicked, this, [this] { ListeFichierDivDblClick(); });
}

void TFilmForm::connectChangeHandlers()
{
    // The first page's controls; the other pages connect theirs when they are built.
    for (QLineEdit* edit : {TitreFilm, TitreOriginal, PaysTournage, Prod, Duree, Annee})
        connect(edit, &QLineEdit::textChanged, this, &TFilmForm::TestChange);
    for (QPlainTextEdit* memo : {Synopsys, LesTags})
        connect(memo, &QPlainTextEdit::textChanged, this, &TFilmForm::TestChange);
    // Any edit of the tags outside a load sets LesTagsTag to -1. From then on refreshLists leaves
    // the typed tags as they are instead of rewriting them from the database.
    connect(LesTags, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            LesTagsTag = -1;
    });
    connect(TitreRoman, &QTextEdit::textChanged, this, &TFilmForm::TestChange);
    // Picking a listed genre and typing one both count as a change.
    connect(GenreFilm, &QComboBox::currentIndexChanged, this, &TFilmForm::TestChange);
    connect(GenreFilm, &QComboBox::editTextChanged, this, &TFilmForm::TestChange);
    // Enter moves to the next control on the first page; on the two crew pages it adds the name typed, and the
    // notes and media pages have no field of their own.
    for (QLineEdit* edit : TabSheet1->findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    connect(TitreRoman, &NotesMemo::URLClick, this, &TFilmForm::ObservationURLClick);
}

void TFilmForm::applyStoredFont()
{
    // Only the stored font is applied; without one the widgets keep their current font.
    const std::optional<StoredFont> stored = storedFont();
    if (!stored)
        return;
    const bool wasLoading = m_loading;
    // The flag is raised so that text signals caused by the font change are seen as loading. The
    // earlier value is put back, so this can run in the middle of a load.
    m_loading = true;
    applyFilmWindowFont(*this, stored->font, stored->color);
    m_loading = wasLoading;
    // The notes editor exists only once page 2 has been built.
    if (Notes)
        Notes->setCaretFont(stored->font.family(), stored->points);
}

// ---- the pages built when first shown

void TFilmForm::ensurePage(int index)
{
    // Index 0 is built by FormCreate. m_built makes sure each other page is built once, and index
    // 1 to 4 maps to createPage2 to createPage5.
    if (index < 1 || index > 4 || m_built[index])
        return;
    m_built[index] = true;
    QWidget* sheet = JvPage1->widget(index);
    const bool wasLoading = m_loading;
    m_loading = true;
    if (index == 1)
        createPage2();
    else if (index == 2)
        createPage3();
    else if (index == 3)
        createPage4();
    else
        createPage5();
    // The font, colours and contents the page would have had from the creation, the load and the refreshes.
    if (const std::optional<StoredFont> stored = storedFont()) {
        applyFilmWindowFont(*sheet, stored->font, stored->color);
        if (Notes && index == 1)
            Notes->setCaretFont(stored->font.family(), stored->points);
    }
    lines::keepAccentRoomInside(sheet, Notes);
    // New line edits get the same text colour as LesTags, as LoadFilm gives every edit already
    // built.
    const QColor textColor = LesTags->palette().color(QPalette::Text);
    for (QLineEdit* edit : sheet->findChildren<QLineEdit*>()) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, textColor);
        edit->setPalette(p);
    }
    // Only the title label on this sheet is set; the labels of pages not built yet are still null.
    for (QLabel* title : {LeTitreDuFilm2, LeTitreDuFilm3, LeTitreDuFilm4}) {
        if (title && sheet->isAncestorOf(title)) {
            title->setText(TitreFilm->text());
            title->setToolTip(TitreFilm->toolTip());
            title->installEventFilter(this);
            connectTitleMenu(title);
        }
    }
    if (index == 1) {
        // LoadFilm skipped the note while this page did not exist, so it is read from the database
        // now.
        fillNotesPage(true);
    } else if (index == 2) {
        fillCastGrids();
    } else if (index == 3) {
        fillCrewGrids();
        // NoteTech and the box office fields live on this page, so LoadFilm fills them only once
        // the page is built.
        fillBoxOffice();
    } else {
        fillMedia();
    }
    // The poster on show, in the page's own image.
    applyPoster();
    // Qt shows children added to a page already on show only on the next pass of the event loop: show the
    // page whole now, laid out.
    if (sheet->isVisible()) {
        for (QWidget* child : sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->show();
    }
    if (sheet->layout())
        sheet->layout()->activate();
    m_loading = wasLoading;
}

void TFilmForm::ensureAllPages()
{
    // Indices 1 to 4 are the lazily built pages, and any page already built is skipped.
    for (int index = 1; index < 5; ++index)
        ensurePage(index);
}

void TFilmForm::fillNotesPage(bool readNote)
{
    QByteArray note;
    if (m_record.film) {
        // The bytes are taken out of the record, which then holds an empty note rather than
        // keeping a second copy.
        note = std::exchange(m_record.film->observation, QByteArray());
        // A film loaded while the page was never built has its note still to read.
        if (readNote && Loaded && DataKadr) {
            try {
                note = queries().noteOf(FilmNumber);
                DataKadr->TheTmpTransaction.commit();
            } catch (const fb::Error&) {
                platform::prompter().error(platform::AppTitle,
                                           QStringLiteral("Erreur d execution des requetes !!!\r\nSur DonneeFilm"));
                // The note stays as stored: nothing may be saved over it.
                Loaded = false;
            }
        }
    }
    Notes->loadNote(note);
    // Putting a note into the editor is not an edit, so both modified marks are cleared.
    Observation->document()->setModified(false);
    ShowNotesModified(false);
}

// ---- opening

TFilmForm* TFilmForm::OpenFilmWindow(int n, QWidget* opener, const OpenOptions& options)
{
    // Zero and negative numbers are refused here; NewFilmWindow is the way to open an empty film.
    if (!MainForm || n <= 0)
        return nullptr;
    TMainForm& frame = *MainForm;
    // A window already open for this film is brought forward or restored and activated instead of
    // opening a second one.
    if (auto* open = qobject_cast<TFilmForm*>(frame.findChildByClassAndNumber("TFilmForm", n))) {
        if (options.moveFound) {
            open->bringForward(opener);
        } else if (QMdiSubWindow* sub = open->subWindow()) {
            sub->showNormal();
            frame.MdiArea->setActiveSubWindow(sub);
        }
        return open;
    }
    // With checkExists, both a missing film and a query error return null before any window is
    // made.
    if (options.checkExists) {
        try {
            if (!DataKadr || !TFilmForm::filmExists(n))
                return nullptr;
        } catch (const fb::Error&) {
            return nullptr;
        }
    }
    auto* form = new TFilmForm(frame);
    if (options.selectFirstPage)
        form->JvPage1->setCurrentIndex(0);
    QMdiSubWindow* sub = frame.addChild(form);
    sub->setWindowTitle(QStringLiteral("Visualisation du Film N° : %1 (FilmForm)").arg(n));
    const bool loaded = form->LoadFilm(n);
    // The activation caused by showing the window must not refresh lists that LoadFilm has just
    // read.
    form->m_skipNextRefresh = true;
    sub->show();
    // If the load fails the window is still shown, but the save state and commands are left as
    // they are.
    if (loaded) {
        if (options.setCurrent) {
            form->OpenedNumber = n;
            if (DataKadr)
                DataKadr->NumFilmCourant = n;
        }
        if (form->Observation)
            form->Observation->document()->setModified(false);
        form->ShowNotesModified(false);
        form->setChangeState(false);
        frame.BtnSave->setEnabled(false);
        frame.BtnUndo->setEnabled(false);
        if (options.disableSaveAndClose)
            frame.Enregistrer1->setEnabled(false);
    }
    return form;
}

bool TFilmForm::filmExists(int n)
{
    return sharedFilmQueries().filmExists(n);
}

TFilmForm* TFilmForm::NewFilmWindow()
{
    if (!MainForm)
        return nullptr;
    TMainForm& frame = *MainForm;
    auto* form = new TFilmForm(frame);
    QMdiSubWindow* sub = frame.addChild(form);
    sub->setWindowTitle(QStringLiteral("Creation d un nouveau Film(FilmForm)"));
    // Number 0 means a new film. LoadFilm fills the controls from what the queries return for it
    // and adds no recent-files entry.
    form->LoadFilm(0);
    form->m_skipNextRefresh = true;
    form->JvPage1->setCurrentIndex(0);
    sub->show();
    form->TitreFilm->setFocus();
    frame.BtnSave->setEnabled(false);
    frame.BtnUndo->setEnabled(false);
    return form;
}

void TFilmForm::registerOpeners(TMainForm& mainForm)
{
    // The main form's design size grows to hold this form if it is larger.
    mainForm.RecordDesignSize = mainForm.RecordDesignSize.expandedTo(DesignSize);
    // Keyed by the same class name that OpenFilmWindow looks up among the open children.
    mainForm.recordOpeners[QStringLiteral("TFilmForm")] = [](int number, QWidget* opener) {
        OpenFilmWindow(number, opener);
    };
    mainForm.newFilmWindow = [] { NewFilmWindow(); };
}

// ---- loading

QString TFilmForm::boxOfficeText(const QString& value, const QString& currency)
{
    // Blank or whitespace-only values give an empty field, with no currency either.
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Stored digits are grouped as text, so that no figure is rounded however long it is.
    if (std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        const QString grouped = GroupDigits(trimmed);
        return currency.isNull() ? grouped : grouped + QLatin1Char(' ') + currency;
    }
    bool ok = false;
    // The C locale is tried first, then the system locale, so both "1234.5" and a locally written
    // number are read.
    double number = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        number = QLocale::system().toDouble(trimmed, &ok);
    // A stored text that is no number is shown as it is.
    QString text = trimmed;
    if (ok) {
        // For example 1234.6 rounds to 1235 and is written with the system locale's grouping,
        // while 0.4 rounds to 0 and gives an empty figure.
        const double rounded = std::round(number);
        // "#,###": thousands grouped, no decimals, and nothing at all for zero.
        text = rounded == 0 ? QString() : QLocale::system().toString(rounded, 'f', 0);
    }
    return currency.isNull() ? text : text + QLatin1Char(' ') + currency;
}

bool TFilmForm::LoadFilm(int n)
{
    // m_loading stays raised until any return, including the early failures, and is then set to
    // false rather than to its earlier value.
    m_loading = true;
    struct LoadingGuard {
        bool& flag;
        ~LoadingGuard() { flag = false; }
    } loadingGuard{m_loading};
    // Loaded is only set to true at the very end, so any early return leaves the form marked as
    // not loaded.
    Loaded = false;
    update();
    FilmNumber = n;

    // Reading into a local record means a failed load leaves m_record and the controls as they
    // were.
    filmdata::FilmRecord record;
    // The note is read with the rest only when its page is already built.
    const auto note = pageBuilt(1) ? filmdata::FilmQueries::Note::Read : filmdata::FilmQueries::Note::Skip;
    if (const auto failure = queries().load(n, record, note)) {
        platform::prompter().error(platform::AppTitle,
                                   QStringLiteral("Erreur d execution des requetes !!!\r\nSur ") + failure->query);
        return false;
    }
    // From here the scratch transaction is committed however the load ends.
    struct CommitGuard {
        ~CommitGuard()
        {
            try {
                if (DataKadr)
                    DataKadr->TheTmpTransaction.commit();
            } catch (const fb::Error&) {
            }
        }
    } commitGuard;
    // The tech grid widths for a load; refreshLists sets the name and role widths the other way
    // round.
    m_record = std::move(record);
    m_techWidths = {20, 240, 0, 0, 260};

    // A missing FILM row gives default values, and the title is empty.
    const filmdata::FilmRow film = m_record.film.value_or(filmdata::FilmRow{});
    const QString title = m_record.film ? film.titre : QString();
    TitreFilm->setText(title);
    fillOtherTitles(m_record.autresTitres);
    TitreOriginal->setText(film.titreOri);
    {
        const QSignalBlocker blocker(TitreRoman);
        // The column holds Windows-1252 text; RTF is 7-bit, so older plain titles come back as they were.
        const rtf::Limits limits =
            rtf::read(cp1252::encode(film.titreRoman).value_or(film.titreRoman.toUtf8()), *TitreRoman->document());
        // Any limit reported by the reader makes the field read-only, with the reason as its
        // tooltip.
        RomanReadOnly = limits != rtf::Limits();
        TitreRoman->setReadOnly(RomanReadOnly);
        TitreRoman->setToolTip(RomanReadOnly ? NotesEditor::readOnlyMessage(limits) : QString());
    }
    // The stored font is applied after the RTF read has replaced the document's contents.
    if (const std::optional<StoredFont> stored = storedFont())
        setRichTextFont(TitreRoman, stored->font, stored->color);
    // A year or duration of 0 is shown as an empty field.
    Annee->setText(film.annee == 0 ? QString() : QString::number(film.annee));
    Duree->setText(film.duree == 0 ? QString() : QString::number(film.duree));
    PaysTournage->setText(film.pays);
    Synopsys->setPlainText(film.synopsys);
    if (pageBuilt(3))
        fillBoxOffice();

    if (pageBuilt(1))
        fillNotesPage(false);
    setChangeState(false);

    // Rating: boxes 1 to n for n in 1..5, none otherwise.
    const int stored = m_record.film ? film.coupCoeur : 0;
    // For example, a stored 3 checks boxes 1 to 3, while 0, 7 or a missing row checks none.
    const int rating = stored >= 1 && stored <= 5 ? stored : 0;
    for (int i = 0; i < 5; ++i)
        JvgCheckBox[i]->setChecked(i < rating);
    LblNote->setProperty("Tag", rating);

    // PROD is stored as "yyyy-mm-dd" and shown in the local short date format. Empty or unreadable
    // dates give an empty field.
    const QDate released = QDate::fromString(film.prod.trimmed(), QStringLiteral("yyyy-MM-dd"));
    Prod->setText(released.isValid() ? released.toString(FormatsLocaux.shortDateFormat) : QString());

    const QColor tagsColor = LesTags->palette().color(QPalette::Text);
    // Every line edit built so far gets LesTags' text colour; ensurePage does the same for pages
    // built later.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, tagsColor);
        edit->setPalette(p);
    }

    {
        // Signals are blocked so that refilling the combo raises no change. The genre is matched
        // by exact text, so a missing genre or an unlisted one leaves nothing selected.
        const QSignalBlocker blocker(GenreFilm);
        GenreFilm->clear();
        QStringList categories = m_record.categories;
        categories.sort(Qt::CaseInsensitive);
        GenreFilm->addItems(categories);
        GenreFilm->setCurrentIndex(m_record.genre ? GenreFilm->findText(m_record.genre->libelle) : -1);
    }

    // Names typed but not yet added are dropped. Entries on pages not built yet are null and are
    // skipped.
    clearCreditEntries();
    fillCastGrids();
    fillCrewGrids();

    PosterNumber = film.numAff;
    PosterPending = false;
    // A poster number of 0 or less means the film has no poster.
    if (PosterNumber <= 0) {
        // Nothing of a poster chosen before an undo stays on show.
        clearPoster();
    } else {
        std::optional<filmdata::MediaContent> content;
        try {
            content = queries().MaxAffFilm(PosterNumber);
        } catch (const fb::Error&) {
            // Returning here leaves Loaded false. The guards still commit the scratch transaction
            // and lower m_loading.
            platform::prompter().error(platform::AppTitle, QStringLiteral("Erreur Sur L extraction de l affiche ???"));
            return false;
        }
        // A poster that cannot be shown stays the film's poster: its bytes stay stored.
        if (content && !content->extrait.isEmpty())
            showPoster(loadShownPoster(content->extrait));
        else
            clearPoster();
    }

    fillMedia();
    fillTags(m_record.tags);
    // 0 lets later refreshes rewrite the tags from the database, until the user edits them.
    LesTagsTag = 0;

    m_mainForm.TheK7->setVisible(true);
    if (DataKadr)
        DataKadr->NumFilmCourant = n;
    update();
    registerInWindowMenu(m_mainForm, m_mainForm.FichesFilms1, title + QStringLiteral(" (%1)").arg(n));
    if (n != 0) {
        // An existing recent entry for this number is reused; otherwise one is added with the
        // caption "title (n)".
        QAction* entry = m_mainForm.findRecent(n);
        if (!entry)
            entry = m_mainForm.AddRecent(title + QStringLiteral(" (%1)").arg(n), n);
        RecentMenuItem = entry;
    }
    Loaded = true;
    return true;
}

void TFilmForm::ListeDelete(TStringGrid* grid)
{
    grid->clearCells();
}

void TFilmForm::fillOtherTitles(const QStringList& titles)
{
    // With no other titles the earlier tooltip is not cleared.
    if (!titles.isEmpty()) {
        const QString hint = titles.join(QStringLiteral("\r\n"));
        TitreFilm->setToolTip(hint);
        LblTitre->setToolTip(hint);
    }
    // Page title labels exist only on built pages; the others are null and skipped.
    for (QLabel* l : {LeTitreDuFilm2, LeTitreDuFilm3, LeTitreDuFilm4}) {
        if (!l)
            continue;
        l->setText(TitreFilm->text());
        l->setToolTip(TitreFilm->toolTip());
    }
}

void TFilmForm::fillTags(const QStringList& tags)
{
    QString text;
    // Each tag is followed by " ; ", so {"a", "b"} becomes "a ; b ; ".
    for (const QString& tag : tags)
        text += tag + QStringLiteral(" ; ");
    LesTags->setPlainText(text);
}

void TFilmForm::clearCreditEntries()
{
    for (QLineEdit* edit : {TheEdit, TheEditP, NomRealisateur, NomScenario, Nomcompositeur, NomDialoguiste, NomTech,
                            ProfTech, NomProducteur, NomDistributeur})
        if (edit)
            edit->clear();
}

// Does nothing until the cast page is built; ensurePage fills the grids then.
void TFilmForm::fillCastGrids()
{
    if (!pageBuilt(2))
        return;
    fillCredits(ListeActeurGrid, m_record.acteurs, true);
    fillCredits(RealisateurGrid, m_record.realisateurs, false);
    fillCredits(ScenaristeGrid, m_record.scenaristes, false);
    fillCredits(CompositeurGrid, m_record.compositeurs, false);
    fillCredits(DialogueGrid, m_record.dialoguistes, false);
}

void TFilmForm::fillCrewGrids()
{
    if (!pageBuilt(3))
        return;
    // The widths come from the last load or refresh, which differ.
    ListeTech->setColumnWidths(m_techWidths);
    fillCredits(ListeTech, m_record.techs, true);
    fillCredits(ProducteurGrid, m_record.producteurs, false);
    fillCredits(DistributeurGrid, m_record.distributeurs, false);
}

void TFilmForm::fillBoxOffice()
{
    NoteTech->setPlainText(m_record.film ? m_record.film->noteTech : QString());
    if (!m_record.boxOffice) {
        Budget->clear();
        Recette->clear();
        Entrees->clear();
    } else {
        Budget->setText(boxOfficeText(m_record.boxOffice->budget, m_record.boxOffice->roro));
        Recette->setText(boxOfficeText(m_record.boxOffice->recette, m_record.boxOffice->roro));
        Entrees->setText(boxOfficeText(m_record.boxOffice->entree, QString()));
    }
}

void TFilmForm::fillCredits(TStringGrid* grid, const std::vector<filmdata::CreditRow>& rows, bool withRole)
{
    // Refilled from an empty grid, so no old row survives a refill that returns fewer rows.
    grid->setRowCount(int(rows.size()));
    grid->clearCells();
    // Unlike the media lists, a credit grid has exactly one row per credit, with no empty row at
    // the end.
    for (int i = 0; i < int(rows.size()); ++i) {
        const filmdata::CreditRow& r = rows[std::size_t(i)];
        // Column 1 is the name, 2 the order and 3 the person number, and the number is also kept
        // as the name cell's record. Column 4 holds the role, with its own number (the trade's
        // number for technicians) as the cell record.
        grid->setCells(1, i, r.name);
        grid->setCells(2, i, QString::number(r.numOrdre));
        grid->setCells(3, i, QString::number(r.number));
        grid->setCellRecord(1, i, r.number);
        if (withRole) {
            grid->setCells(4, i, r.role);
            grid->setCellRecord(4, i, r.roleNumber);
        }
    }
    grid->setCurrentCell(0, 2);
    grid->tag = 0;
}

void TFilmForm::fillMedia()
{
    if (!pageBuilt(4))
        return;
    // The poster as loaded is not among the photos.
    const int poster = m_record.film ? m_record.film->numAff : 0;
    TStringGrid* lists[] = {ListeMultimedia, ListeVideo, ListeFichierDiv};
    int next[3] = {0, 0, 0};
    for (TStringGrid* g : lists) {
        g->setColumnWidths({350, 0, 0, 135});
        g->setRowCount(1);
        g->clearCells();
    }
    // Images go to the photo list, "Film" to the videos and "Autre" to the other files; any other
    // type is left out of all three lists.
    for (const filmdata::MediaRow& m : m_record.xtra) {
        int which = -1;
        if (m.typeXtra == QLatin1String("Image")) {
            if (m.numXtra == poster)
                continue;
            which = 0;
        } else if (m.typeXtra == QLatin1String("Film")) {
            which = 1;
        } else if (m.typeXtra == QLatin1String("Autre")) {
            which = 2;
        } else {
            continue;
        }
        TStringGrid* g = lists[which];
        // Each list has its own row counter. After three photos the photo list has four rows, and
        // the last one is empty.
        const int row = next[which]++;
        g->setCells(0, row, m.titre);
        g->setCells(1, row, QString::number(m.numXtra));
        g->setCells(2, row, m.typeXtra);
        // With the system separator, for example 1500 bytes show as "1.5 Ko".
        g->setCells(3, row, MediaSizeText(m.nbOctet));
        g->setRowCount(row + 2); // each list ends with one empty row
    }
    for (TStringGrid* g : lists) {
        g->setCurrentCell(0, 2);
        g->tag = 0;
    }
}

QString TFilmForm::recordName() const
{
    return TitreFilm ? TitreFilm->text().trimmed() : QString();
}

QString TFilmForm::MediaSizeText(qint64 bytes)
{
    return filmdata::MediaSizeText(bytes);
}

void TFilmForm::FitPoster(QLabel* image, const QSize& picture, const QSize& box)
{
    // For example, a 200 x 400 picture in a 194 x 275 box has a ratio of 2. Since 6 < 125 the
    // height is 275 and the width min(194, trunc(137.5)) = 137. The label stays at the top left of
    // its box.
    const QSize fitted = filmdata::FitPoster(picture, box);
    image->setGeometry(0, 0, fitted.width(), fitted.height());
}

// ---- change state

void TFilmForm::ShowNotesModified(bool modified)
{
    if (Notes)
        Notes->ShowModified(modified);
}

int TFilmForm::StarRating() const
{
    return LblNote->property("Tag").toInt();
}

void TFilmForm::JvgCheckBox1Click(QCheckBox* box)
{
    // The click has already toggled the box, so isChecked gives the new state.
    const int k = box->property("Tag").toInt();
    if (k < 1 || k > 5)
        return;
    TestChange();
    // Checking box k checks every box before it and sets the rating to k. Clearing box k sets the
    // rating to k - 1 and clears every box after it. For example, clearing box 3 while four boxes
    // are checked leaves boxes 1 and 2, and a rating of 2.
    if (box->isChecked()) {
        for (int i = 0; i < k - 1; ++i)
            JvgCheckBox[i]->setChecked(true);
        LblNote->setProperty("Tag", k);
    } else {
        LblNote->setProperty("Tag", k - 1);
        for (int i = k; i < 5; ++i)
            JvgCheckBox[i]->setChecked(false);
    }
}

void TFilmForm::NewItemClick()
{
    bringForward(&m_mainForm);
}

void TFilmForm::ObservationURLClick(const QString& link, Qt::MouseButton button)
{
    // Only left clicks follow a record link.
    if (button == Qt::LeftButton)
        TGensForm::OpenRecordLink(link, this);
}

// ---- undo, save, activation, close

void TFilmForm::CancelChanges()
{
    // A reload from the database puts back what was stored. It is skipped when the close prompt
    // discards the changes, since the window is going away.
    if (!m_closingFromPrompt)
        LoadFilm(FilmNumber);
    setChangeState(false);
    m_mainForm.BtnSave->setEnabled(false);
    m_mainForm.BtnUndo->setEnabled(false);
    m_mainForm.Enregistrer1->setEnabled(false);
    // Undoing a film never saved has nothing to go back to, so its window closes.
    if (FilmNumber == 0 && !m_closingFromPrompt) {
        if (QMdiSubWindow* sub = subWindow())
            sub->close();
        else
            close();
    }
}

void TFilmForm::applySharedCommands(TMainForm& mainForm)
{
    applyStoredFont();
    mainForm.Police1->setEnabled(true);
    mainForm.ransfertExcel1->setEnabled(false);
    mainForm.Imprimer2->setEnabled(true);
    mainForm.ActCompletion->setVisible(true);
    mainForm.BtnSave->setEnabled(false);
    mainForm.BtnUndo->setEnabled(false);
    mainForm.Enregistrer1->setEnabled(false);
    // Each activation allows closing again and forgets any poster file chosen earlier.
    ClosingAllowed = true;
    PosterFileName.clear();
    mainForm.TheK7->setVisible(true);
    // With tag -1, save and undo stay enabled and no list is refreshed.
    if (tag() == -1) {
        mainForm.BtnSave->setEnabled(true);
        mainForm.BtnUndo->setEnabled(true);
        mainForm.Enregistrer1->setEnabled(true);
        return;
    }
    if (m_skipNextRefresh) {
        // The opener has just loaded everything.
        m_skipNextRefresh = false;
        return;
    }
    // A film without a number has nothing to refresh; only the duration and release date are
    // cleared, under m_loading.
    if (FilmNumber < 1) {
        m_loading = true;
        Duree->clear();
        Prod->clear();
        m_loading = false;
        return;
    }
    refreshLists();
}

void TFilmForm::RefreshCredits()
{
    if (tag() != -1 && FilmNumber > 0)
        refreshLists();
}

void TFilmForm::refreshLists()
{
    // Into a copy: a refresh that stops leaves everything as it was.
    filmdata::FilmRecord record = m_record;
    // Only the credit lists, other titles and tags are replaced in the copy; every other member
    // keeps its loaded value.
    if (const auto failure = queries().refresh(FilmNumber, record)) {
        platform::prompter().error(platform::AppTitle,
                                   QStringLiteral("Erreur d execution des requetes !!!\r\n") + failure->query);
        return;
    }
    m_record = std::move(record);
    // Name and role widths are swapped compared with a load.
    m_techWidths = {20, 260, 0, 0, 240};
    m_loading = true;
    fillCastGrids();
    fillCrewGrids();
    if (DataKadr)
        DataKadr->NumFilmCourant = FilmNumber;
    fillOtherTitles(m_record.autresTitres);
    // Tags the user has edited (LesTagsTag -1) are not overwritten.
    if (LesTagsTag == 0)
        fillTags(m_record.tags);
    m_loading = false;
    update();
}

QString TFilmForm::closeQuestion() const
{
    return QStringLiteral("Vous avez modifié le Film N° %1\r\nOn sauvegarde ???").arg(FilmNumber);
}

void TFilmForm::discardBeforeClose()
{
    // While the flag is set, CancelChanges neither reloads nor closes the window. The guard lowers
    // it again on any exit.
    m_closingFromPrompt = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_closingFromPrompt};
    CancelChanges();
}

void TFilmForm::closed()
{
    NotesEditor::clearHintReceiver();
    // Police1 is enabled again by the next activation of a film window.
    m_mainForm.Police1->setEnabled(false);
}
