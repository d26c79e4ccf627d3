#pragma once

#include "app/core/ChildForm.h"
#include "app/records/FilmData.h"
#include "app/records/PictureBlob.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class NotesEditor;
class NotesMemo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTextEdit;
class TMainForm;
class TStringGrid;

// The film window: one film, on five pages. Several may be open, one per film.
class TFilmForm : public TChildForm {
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
    void ShowNotesModified(bool modified);
    void TestChange();
    void JvgCheckBox1Click(QCheckBox* box);
    void NewItemClick();
    // Empties every cell of every row; the row count stays.
    static void ListeDelete(TStringGrid* grid);
    // A click on a link in TitreRoman or Observation: film and person links open their window, web and mail
    // links the browser.
    void ObservationURLClick(const QString& link, Qt::MouseButton button);

    int recordNumber() const override { return FilmNumber; }
    void applySharedCommands(TMainForm& mainForm) override; // FormActivate

    // "512 Oc", "123.456 Ko"... with the system's decimal separator.
    static QString MediaSizeText(qint64 bytes);
    // The boxes of the four poster images and of the photo preview.
    static constexpr QSize PosterBox{194, 275};
    static constexpr QSize PreviewBox{195, 301};
    // Sizes an image to a picture fitted into a box by the poster rule (filmdata::FitPoster).
    static void FitPoster(QLabel* image, const QSize& picture, const QSize& box = PosterBox);

    // Window fields.
    int FilmNumber = 0;
    int OpenedNumber = 0;
    int PosterNumber = 0;
    QString PosterFileName;
    bool Dirty = false;
    bool ClosingAllowed = true;
    // False when the last load stopped: the save then refuses to write over the film.
    bool Loaded = false;
    QPointer<QAction> RecentMenuItem;
    int StarRating() const;

    // Controls.
    QTabWidget* JvPage1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QWidget* TabSheet5;
    // "Fiche du Film"
    QLabel* LblTitre;
    QLineEdit* TitreFilm;
    QLabel* LblTitreOri;
    QLineEdit* TitreOriginal;
    QLineEdit* PaysTournage;
    QLineEdit* Prod;
    QLineEdit* Annee;
    QLineEdit* Duree;
    QComboBox* GenreFilm;
    QCheckBox* JvgCheckBox[5];
    QLabel* LblNote;
    QPlainTextEdit* Synopsys;
    QPlainTextEdit* LesTags;
    int LesTagsTag = 0; // -1 once the user edited the tags
    NotesMemo* TitreRoman;
    QLabel* AffFilm;
    // "En savoir plus..."
    NotesEditor* Notes;
    QTextEdit* Observation;
    // "Equipe Artistique"
    QLabel* LeTitreDuFilm2;
    QLabel* AffFilm2;
    TStringGrid* ListeActeurGrid;
    TStringGrid* RealisateurGrid;
    TStringGrid* ScenaristeGrid;
    TStringGrid* CompositeurGrid;
    TStringGrid* DialogueGrid;
    QLineEdit* TheEdit;
    QLineEdit* TheEditP;
    QLineEdit* NomRealisateur;
    QLineEdit* NomScenario;
    QLineEdit* Nomcompositeur;
    QLineEdit* NomDialoguiste;
    // "Equipe Technique"
    QLabel* LeTitreDuFilm3;
    QLabel* AffFilm3;
    TStringGrid* ListeTech;
    TStringGrid* ProducteurGrid;
    TStringGrid* DistributeurGrid;
    QLineEdit* NomTech;
    QLineEdit* ProfTech;
    QLineEdit* NomProducteur;
    QLineEdit* NomDistributeur;
    QLineEdit* Budget;
    QLineEdit* Recette;
    QLineEdit* Entrees;
    QPlainTextEdit* NoteTech;
    // "Mediathèque"
    QLabel* LeTitreDuFilm4;
    QLabel* AffFilm4;
    TStringGrid* ListeMultimedia;
    TStringGrid* ListeVideo;
    TStringGrid* ListeFichierDiv;
    QLabel* PrvAff;
    // Popup menus of the poster and of the three lists (tags 1, 2, 3).
    QMenu* PopAff;
    QMenu* PopPhoto;
    QMenu* PopVideo;
    QMenu* PopFichiers;

    // The poster as stored (bytes and decoded picture), shown by the four poster images.
    TPictureBlob Poster;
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

    // The statements of the window (tests use them).
    filmdata::FilmQueries& queries();

protected:
    void closeEvent(QCloseEvent* e) override;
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
    void connectChangeHandlers();
    // The window's font as stored in the settings; nullopt when none is stored.
    struct StoredFont {
        QFont font;
        QColor color;
        int points = 0;
    };
    std::optional<StoredFont> storedFont() const;
    void applyStoredFont();
    void fillCredits(TStringGrid* grid, const std::vector<filmdata::CreditRow>& rows, bool withRole);
    void fillOtherTitles(const QStringList& titles);
    void fillTags(const QStringList& tags);
    void fillMedia(const std::vector<filmdata::MediaRow>& rows);
    void showPoster(const TPictureBlob& picture);
    void clearPoster();
    void fitPosters();
    void showPreview(const TPictureBlob& picture);
    void setChangeState(bool dirty);
    void refreshLists();
    void removeMedia(TStringGrid* list, const QString& question, bool photos);
    void openMedia(TStringGrid* list, const QString& type);
    void startDrag(QWidget* source);
    static QString boxOfficeText(const QString& value, const QString& currency);

    TMainForm& m_mainForm;
    bool m_loading = false;
    bool m_skipNextRefresh = false;
    bool m_closingFromPrompt = false;
    QPoint m_pressAt;
    QPointer<QWidget> m_pressed;
};
