#pragma once

#include "app/records/CreditLookup.h"
#include "app/records/FilmData.h"
#include "app/records/FilmWrite.h"
#include "app/records/PictureBlob.h"
#include "app/records/RecordForm.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class NotesEditor;
class NotesMemo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class TMainForm;
class TStringGrid;

// The film window: one film, on five pages. Several may be open, one per film. Only the first page is built
// with the window; the others are built when first shown (or by ensureAllPages) and filled with what the last
// load or refresh read, so that opening does not grow with the film's credits, media and note. Until then
// their controls are null and the note is not read.
class TFilmForm : public TRecordForm {
    Q_OBJECT
public:
    explicit TFilmForm(TMainForm& mainForm);
    ~TFilmForm() override;

    // How an opener differs from the plain one (the film list).
    struct OpenOptions {
        bool selectFirstPage = true; // a new window shows "Fiche du Film"
        bool setCurrent = true;      // OpenedNumber and the data module's NumFilmCourant
        bool moveFound = true;       // an open window is moved next to the opener
        bool disableSaveAndClose = false;
        bool checkExists = false; // record links: no window for a film that does not exist
    };
    // Brings the open window of film n forward, or creates, loads and shows one. nullptr when nothing opened.
    static TFilmForm* OpenFilmWindow(int n, QWidget* opener, const OpenOptions& options);
    static TFilmForm* OpenFilmWindow(int n, QWidget* opener) { return OpenFilmWindow(n, opener, OpenOptions{}); }
    // "Nouveau": an empty film.
    static TFilmForm* NewFilmWindow();
    // True when the film exists (record links).
    static bool filmExists(int n);
    // Plugs the film window into the main window's openers.
    static void registerOpeners(TMainForm& mainForm);

    // Fills the whole window from the database; false when the load stopped (the message was shown).
    bool LoadFilm(int n);
    void CancelChanges() override;
    void SaveRecord() override { SaveFilm(); }
    // The save; true when it ended clean.
    bool SaveFilm();
    // Builds the pages not shown yet, as loaded (whatever reads every control, such as the save).
    void ensureAllPages();
    void ShowNotesModified(bool modified);
    void JvgCheckBox1Click(QCheckBox* box);
    void NewItemClick();
    // Empties every cell of every row; the row count stays.
    static void ListeDelete(TStringGrid* grid);
    // A click on a link in TitreRoman or Observation: film and person links open their window, web and mail
    // links the browser.
    void ObservationURLClick(const QString& link, Qt::MouseButton button);

    int recordNumber() const override { return FilmNumber; }
    QString recordName() const override;
    void applySharedCommands(TMainForm& mainForm) override; // FormActivate

    // "512 Oc", "123.456 Ko"... with the system's decimal separator.
    static QString MediaSizeText(qint64 bytes);
    // The boxes of the four poster images and of the photo preview.
    static constexpr QSize PosterBox{194, 275};
    static constexpr QSize PreviewBox{195, 301};
    // The window's size as designed: it opens at it when the MDI area can hold it.
    static constexpr QSize DesignSize{880, 620};
    // Sizes an image to a picture fitted into a box by the poster rule (filmdata::FitPoster).
    static void FitPoster(QLabel* image, const QSize& picture, const QSize& box = PosterBox);

    // Window fields.
    int FilmNumber = 0;
    int OpenedNumber = 0;
    int PosterNumber = 0;
    QString PosterFileName;
    // True while the poster is a file not stored yet (PosterNumber then holds no item's number): its photo row is
    // marked, and the save links it once stored.
    bool PosterPending = false;
    // TitreRoman could be read only within the reader's bounds: it shows read-only and the save keeps the stored
    // text.
    bool RomanReadOnly = false;
    QPointer<QAction> RecentMenuItem;
    int StarRating() const;

    // Controls; those of pages 2 to 5 are null until their page is built.
    QTabWidget* JvPage1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QWidget* TabSheet5 = nullptr;
    // "Fiche du Film"
    QLabel* LblTitre = nullptr;
    QLineEdit* TitreFilm = nullptr;
    QLabel* LblTitreOri = nullptr;
    QLineEdit* TitreOriginal = nullptr;
    QLineEdit* PaysTournage = nullptr;
    QLineEdit* Prod = nullptr;
    QLineEdit* Annee = nullptr;
    QLineEdit* Duree = nullptr;
    QComboBox* GenreFilm = nullptr;
    QCheckBox* JvgCheckBox[5] = {};
    QLabel* LblNote = nullptr;
    QLabel* JvgLblTitrePlus = nullptr; // "...": another title
    QLabel* JvgLabel2 = nullptr;       // "Genre :"
    QLabel* JvgLabel9 = nullptr;       // "Pays :"
    QLabel* JvgLabel6 = nullptr;       // "Sortie en France :"
    QLabel* JvgLabel13 = nullptr;      // "Année :"
    QLabel* JvgLabel1 = nullptr;       // "F": a link to a film in TitreRoman
    QLabel* JvgLabel10 = nullptr;      // "A": a link to a person in TitreRoman
    // The titles' popup.
    QMenu* PopTitre = nullptr;
    QPlainTextEdit* Synopsys = nullptr;
    QPlainTextEdit* LesTags = nullptr;
    int LesTagsTag = 0; // -1 once the user edited the tags
    NotesMemo* TitreRoman = nullptr;
    QLabel* AffFilm = nullptr;
    // "En savoir plus..."
    NotesEditor* Notes = nullptr;
    QTextEdit* Observation = nullptr;
    // "Equipe Artistique"
    QLabel* LeTitreDuFilm2 = nullptr;
    QLabel* AffFilm2 = nullptr;
    TStringGrid* ListeActeurGrid = nullptr;
    TStringGrid* RealisateurGrid = nullptr;
    TStringGrid* ScenaristeGrid = nullptr;
    TStringGrid* CompositeurGrid = nullptr;
    TStringGrid* DialogueGrid = nullptr;
    QLineEdit* TheEdit = nullptr;
    QLineEdit* TheEditP = nullptr;
    QLineEdit* NomRealisateur = nullptr;
    QLineEdit* NomScenario = nullptr;
    QLineEdit* Nomcompositeur = nullptr;
    QLineEdit* NomDialoguiste = nullptr;
    // "Equipe Technique"
    QLabel* LeTitreDuFilm3 = nullptr;
    QLabel* AffFilm3 = nullptr;
    TStringGrid* ListeTech = nullptr;
    TStringGrid* ProducteurGrid = nullptr;
    TStringGrid* DistributeurGrid = nullptr;
    QLineEdit* NomTech = nullptr;
    QLineEdit* ProfTech = nullptr;
    QLineEdit* NomProducteur = nullptr;
    QLineEdit* NomDistributeur = nullptr;
    QLineEdit* Budget = nullptr;
    QLineEdit* Recette = nullptr;
    QLineEdit* Entrees = nullptr;
    QPlainTextEdit* NoteTech = nullptr;
    // "Mediathèque"
    QLabel* LeTitreDuFilm4 = nullptr;
    QLabel* AffFilm4 = nullptr;
    TStringGrid* ListeMultimedia = nullptr;
    TStringGrid* ListeVideo = nullptr;
    TStringGrid* ListeFichierDiv = nullptr;
    QLabel* PrvAff = nullptr;
    // The add buttons of the two crew pages.
    QPushButton* AddActeur = nullptr;
    QPushButton* BtnRealisateur = nullptr;
    QPushButton* BtnScenariste = nullptr;
    QPushButton* BtnCompositeur = nullptr;
    QPushButton* BtnDialogue = nullptr;
    QPushButton* AddTech = nullptr;
    QPushButton* BtnProducteur = nullptr;
    QPushButton* BtnDistributeur = nullptr;
    // The credit grids' context menu.
    QMenu* PopNomGens = nullptr;
    QAction* Anuller1 = nullptr;
    QAction* CpNomGens = nullptr;
    QAction* CpPerso = nullptr;
    QAction* Coller2 = nullptr;
    QAction* Supprimer1 = nullptr;
    // Popup menus of the poster and of the three lists (tags 1, 2, 3).
    QMenu* PopAff = nullptr;
    QMenu* PopPhoto = nullptr;
    QMenu* PopVideo = nullptr;
    QMenu* PopFichiers = nullptr;

    // The poster as stored (bytes and kind) and as the four poster images show it: its image is at the fitted
    // size, decoded at that size when it comes from the database; PosterSize is the picture's own size. The
    // picture window and drags take the picture whole, decoded again from the bytes when the window holds none.
    TPictureBlob Poster;
    QSize PosterSize;
    // The picture the preview shows.
    TPictureBlob Preview;

    // The media and poster handlers.
    void AjoutAffClick();
    bool PosterFromFile(const QString& fileName);
    void PosterFromPhotoRow();
    void VisuAffClick();
    void SupAffClick();
    void ListeMultimediaClick();
    void ListeMultimediaDblClick();
    void ListeVideoDblClick();
    void ListeFichierDivDblClick();
    void AjouterPhoto1Click();
    void AjouterVideoClick();
    void MenuItem5Click();
    bool AddPhotoFile(const QString& fileName);
    void AddMediaFile(TStringGrid* list, const QString& type, const QString& fileName);
    // Removes `row` of a media list (the current row when -1) after `question` + the film's number and title: a
    // stored item is deleted at once (a poster it was stops being one), a row not stored yet only leaves the list.
    void removeMedia(TStringGrid* list, const QString& question, bool photos, int row = -1);
    // The credits and other titles read again, as an activation does; nothing when the window holds unsaved
    // changes.
    void RefreshCredits();
    void SuppPhoto();
    void SuppMedia();
    void SuppFicDiv();
    void NewNameClick(int popupTag);
    // A file dropped from the file manager at a point of the window.
    void FilesDropped(const QStringList& files, const QPoint& windowPoint);
    // The zone under a point of the window: "AffFilm", "ThePhoto", "TheVideo", "TheFic" or "Ailleurs".
    QString zoneAt(const QPoint& windowPoint) const;
    // Shared by every film window: the zone the mouse last entered.
    static QString DropZone;

    // Cast and crew editing (FilmCast.cpp). Shared by every film window: a completion that found nothing stops
    // completion in the edits of its kind until Enter, an add or (in the person edits) Backspace or Delete.
    static bool PeopleCompletionStopped;
    static bool TechCompletionStopped;
    // x + y of the last mouse position the hover photo acted on.
    static int LastHoverSum;
    // The row the last completion found, wherever it ran: an add takes its number only for the same label.
    static std::optional<filmdata::LookupRow> LastLookup;
    void AddJobs(TStringGrid* grid, QLineEdit* edit);
    void AddDistributeur(TStringGrid* grid, QLineEdit* edit);
    void AddActeurClick();
    void AddTechClick();
    // The Delete and Backspace rules of the eight grids; true when the key was consumed.
    bool JobGridKeyDown(TStringGrid* grid, int key);
    void ListeActeurGridMouseDown(TStringGrid* grid, const QPoint& viewportPoint);
    void Anuller1Click();
    void CpNomGensClick();
    void CpPersoClick();
    void Coller2Click();
    void Supprimer1Click();
    void ListeActeurGridDblClick();
    void ArtistesGridDblClick(TStringGrid* grid);
    void ListeTechDblClick();
    void ListeActeurGridMouseMove(const QPoint& viewportPoint);
    void RealisateurGridMouseMove(TStringGrid* grid, const QPoint& viewportPoint);
    void TabSheet3MouseMove();
    // The size the hover photo shows a picture at: 100 pixels on its longer side, the other rounded up.
    static QSize HoverPhotoSize(const QSize& picture);

    // Titles, genre, tags, links and cross searches (FilmTitles.cpp).
    void TitreFilmExit(QLineEdit* edit);
    void JvgLblTitrePlusClick();
    void GestiondesTitres1Click();
    void Copier1Click();
    void Couper1Click();
    void Coller1Click();
    // Links into TitreRoman (BtLFClick, BtLGClick) and Observation (ToolButton3Click, ToolButton4Click).
    void BtLFClick();
    void BtLGClick();
    void ToolButton3Click();
    void ToolButton4Click();
    // The double-click searches.
    void GenreFilmDblClick();
    void LesTagsDblClick();
    void DistributeurGridDblClick();
    void PaysTournageDblClick();
    void JvgCheckBox1DblClick();
    void ProdDblClick();
    void AnneeDblClick();
    // The tag under the memo's caret: between the ";" around it, blanks included.
    static QString TagAt(const QString& memo, int caret);
    // The films the duplicate-title check found last, in the order they were opened.
    QList<int> FoundFilms;

    // The statements of the window (tests use them).
    filmdata::FilmQueries& queries();
    // The film windows' statements, shared with the person window's media commands.
    static filmdata::FilmQueries& sharedQueries();
    filmdata::FilmWriter& writer();
    filmdata::CreditLookup& lookup();

    // The film save's pieces (FilmSave.cpp).
    // The box-office texts: every digit of the text in order ("1 200 000 $" -> "1200000"), and the currency: what
    // follows the budget's last digit, trimmed, else what follows the takings' last digit (a whole text without
    // digits counting as that part).
    static QString BoxOfficeDigits(const QString& text);
    static QString BoxOfficeCurrency(const QString& budget, const QString& recette);
    // Digits grouped by thousands with the locale's separator, leading zeros dropped; zero gives "".
    static QString GroupDigits(const QString& digits);
    // The stored title of a media file: its file name, or, when another row of the list shows that name, the
    // row's number, its index and "_" before it ("572_affiche.jpg").
    static QString MediaTitle(const TStringGrid* list, int row);
    // The film row as the controls hold it, for the save and the record exchange (the release date's message shown
    // when it is no date).
    filmdata::FilmRowValues rowValues();
    // Rows whose trimmed name is not empty, with their index; the role from column 4 (trimmed for trades). With
    // `stored`, each carries the records its name and role cells stand for as loaded or saved (the film save, on
    // the database they were loaded from).
    static std::vector<filmdata::CreditInput> creditRows(const TStringGrid* grid, bool withRole, bool trimRole,
                                                         bool stored = false);
    // The tag memo's names, trimmed, as the tag step reads them: ";" ends a name, line breaks are skipped.
    static QStringList TagNames(const QString& memo);

protected:
    QString closeQuestion() const override;
    bool saveBeforeClose() override { return SaveFilm(); }
    void discardBeforeClose() override;
    void closed() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void FormCreate();
    void createPage1();
    void createPage2();
    void createPage3();
    void createPage4();
    void createPage5();
    void connectTitles();
    // The title control opens PopTitre on a right click.
    void connectTitleMenu(QWidget* control);
    // One of the five controls whose hint is the other titles, shown in the balloon.
    bool showsOtherTitles(const QWidget* control) const;
    bool titlesEventFilter(QObject* watched, QEvent* e);
    void insertRecordLink(QTextEdit* target, bool film);
    void searchFilms(const QString& kind, int code, const QString& value);
    void showOtherTitlesBalloon(QWidget* control);
    void connectCastEditing();
    void connectCrewEditing();
    bool castEventFilter(QObject* watched, QEvent* e);
    // The typing, Enter, Backspace and Delete rules of an entry edit; true when the key was consumed.
    bool entryKeyPress(QLineEdit* edit, QKeyEvent* e);
    bool entryDrop(QLineEdit* edit, QEvent* e);
    bool gridKeyPress(TStringGrid* grid, QKeyEvent* e);
    void removeCurrentRow(TStringGrid* grid);
    // The number the last completion found for this label, "0" for any other.
    static QString lookedUpNumber(filmdata::LookupKind kind, const QString& label);
    // Enter, an add or leaving the box accepts the name a completion offers while it is still shown whole: the edit
    // then holds the name as stored. A name typed or edited past its offer stays as typed.
    void acceptOffer(QLineEdit* edit);
    void openCredit(TStringGrid* grid, const char* windowClass);
    void showHoverPhoto(int numGens, const QPoint& viewportPoint, QWidget* viewport, bool clearFirst);
    void hideHoverPhoto();
    void ListeActeurGridRowMoved(TStringGrid* grid, int from, int to);
    void RealisateurGridRowMoved(TStringGrid* grid);
    void connectChangeHandlers();
    void connectPoster(QLabel* poster);
    // Builds page `index` (1 to 4) the first time, fills it and shows it whole.
    void ensurePage(int index);
    bool pageBuilt(int index) const { return m_built[index]; }
    // The pages' parts of a load or refresh, from m_record.
    void fillNotesPage(bool readNote);
    void fillCastGrids();
    void fillCrewGrids();
    void clearCreditEntries();
    void fillBoxOffice();
    void applyStoredFont();
    void fillCredits(TStringGrid* grid, const std::vector<filmdata::CreditRow>& rows, bool withRole);
    void fillOtherTitles(const QStringList& titles);
    void fillTags(const QStringList& tags);
    void fillMedia();
    // A poster decoded whole (from a file), or one decoded at its shown size (from the database).
    void showPoster(const TPictureBlob& picture);
    void showPoster(const TShownPicture& picture);
    TShownPicture loadShownPoster(const QByteArray& bytes) const;
    // The size, in device pixels, the poster images show a picture of this size at.
    QSize posterShownSize(const QSize& picture) const;
    void clearPoster();
    // Gives the poster to the poster images built so far, fitted in their boxes.
    void applyPoster();
    // The poster as stored, with its whole picture when the window holds one.
    TPictureBlob storedPoster() const { return {Poster.bytes, Poster.format, m_wholePoster}; }
    void showPreview(const TPictureBlob& picture);
    void refreshLists();
    void openMedia(TStringGrid* list, const QString& type);
    void startDrag(QWidget* source);
    static QString boxOfficeText(const QString& value, const QString& currency);
    // The save's steps; each false return stops it (its message shown).
    std::optional<QString> inputProblem();
    bool saveNewFilm();
    bool saveFilmRow(QString& cinTv);
    void patchFilmList(const QString& cinTv);
    bool saveCredits(bool& clean);
    bool saveCrewGrid(TStringGrid* grid, filmdata::CrewTable table, bool& clean);
    void saveTags(bool& clean);
    void saveBoxOffice();
    bool saveMedia(QString& cinTv);
    void addCreatedPeople(const std::vector<std::pair<int, QString>>& people);
    // The reminder of one credit, then the person's film count, which it returns (nullopt when it failed).
    std::optional<int> CreditReminder(int numGens, const QString& name, int threshold);
    // CreditReminder for each written row, then the person list's counts.
    void keepNumbers(TStringGrid* grid, const filmdata::GridWrite& written, bool shown);
    void remindCredited(const std::vector<filmdata::CreditInput>& rows, const std::map<int, int>& numbers,
                        int threshold);
    void setCaption(const QString& caption);

    // What the last load read (without the note) and the last refresh replaced: the pages not built yet are
    // filled from it.
    filmdata::FilmRecord m_record;
    // The poster decoded whole, when it came so (a file); null for a poster decoded at its shown size.
    QImage m_wholePoster;
    bool m_built[5] = {true, false, false, false, false};
    // The technicians' column widths differ between a load and a refresh.
    QList<int> m_techWidths{20, 240, 0, 0, 260};
    bool m_skipNextRefresh = false;
    bool m_closingFromPrompt = false;
    QPoint m_pressAt;
    // The grid the credit menu was opened on, and whether its "Copier" copies the character.
    QPointer<TStringGrid> m_menuGrid;
    bool m_copyCharacter = false;
    // The name each entry edit's completion offers: the text shown (the characters typed, then the rest of the
    // name) and the row found.
    struct Offer {
        QString shown;
        filmdata::LookupRow row;
    };
    std::map<const QLineEdit*, Offer> m_offers;
    QPointer<QWidget> m_pressed;
};
