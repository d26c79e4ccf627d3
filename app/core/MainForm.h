#pragma once

#include "app/core/Images.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPrinter>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QFrame;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QTimer;
class QToolButton;
class TChildForm;
class TSplashForm;

// The multiple-document frame of the program: every list, search result, record window, print
// preview and the SQL editor is a child window (TChildForm) in its MDI area. One instance, MainForm.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Fields the data module and the windows share.
    QString DatabaseFileName;
    // Set when the start fell back to the default database: the database the settings name and the default one
    // standing in for it. While DatabaseFileName still names the stand-in, the quit stores the settings' one, so
    // the next start tries it again; opening another database ends that.
    struct {
        QString stored;
        QString standIn;
    } DatabaseFallback;
    int FilmListSortIndex = 0;
    int GensListSortIndex = 0;
    bool CompletionEnabled = true;
    int FontTargetTag = 0;
    QPixmap BackgroundPicture;        // null: none
    QPrinter Printer;                 // set up by ConfigImprimante1Click, used by the print previews
    QWidget* PhotoGensForm = nullptr; // the hover photo window, made by the picture windows' code

    QMdiArea* MdiArea;
    QMenuBar* KadrMenu;
    // The design sizes of the record windows, registered with their openers: a first start opens the frame so
    // that the largest of them fits in its MDI area.
    QSize RecordDesignSize;

    // "&Fichier"
    QMenu* Fichier1;
    QAction* Nouveau1;
    QAction* Ouvrir1;
    QAction* Enregistrer1;
    QAction* ConfigImprimante1;
    QMenu* LastOuvert;
    QAction* Quitter1;
    // "&Administration Base"
    QMenu* AdministrationBase1;
    QAction* SaveBase;
    QAction* RestorBase;
    QAction* EpurageBase1;
    QAction* SaveQuitte1;
    QAction* CrationBasevide2;
    QAction* LocalBase;
    QAction* ScriptSQL;
    QAction* EditeurSQL1;
    // "Import / Export Fiches"
    QMenu* ImportExportFiches1;
    QMenu* Exportation1;
    QAction* CrationBaseVide1;
    QAction* ExtractionFicheActeur1;
    QAction* ExtactionFicheFilm1;
    QAction* SauvegardeBaseExportation1;
    QMenu* Importation1;
    QAction* N1OuvrirSauvegarde1;
    QAction* N3FicheActeur1;
    QAction* N2FicheFilm1;
    QAction* N3FermerlaBasedeSauvegarde1;
    // "Gestion des Tables associées"
    QMenu* GestiondesTablesassocies1;
    QAction* TabGenre;
    QMenu* LesTags1;
    QAction* TabTagFilm;
    QAction* TabTagGens;
    QAction* TabTagTech;
    QAction* TabDistri;
    QAction* TabMetiers;
    // "Recherche Films par ..."
    QMenu* RechercheFilmspar1;
    QAction* itreOriginal1;
    QAction* TitreSouundex;
    QAction* Anne1;
    QAction* Pays1;
    QAction* SearchByGenre;
    QAction* SearchByTag;
    QAction* SearchByDistri;
    QAction* ParSortieHebdomadaire1;
    QAction* PArNotation1;
    QAction* Script1;
    QAction* EnSavoirplus1;
    // "Recherche Artistes par ..."
    QMenu* RechercheArtistespar1;
    QAction* SearchName;
    QMenu* Mtiers1;
    QAction* SearchActeurs;
    QAction* SearchProd;
    QAction* SearchRea;
    QAction* SearchCom;
    QAction* SearchSce;
    QAction* SearchDia;
    QAction* SearchGensByTag;
    QAction* SearchTechByJob;
    QAction* SearchGensByRecomp;
    QAction* SearchGensBybio;
    QAction* SearchGensByData;
    QAction* ListeGensDateN;
    QAction* ListeGensDateM;
    QAction* Personnages1;
    // "&Impressions"
    QMenu* Impressions1;
    QAction* ransfertExcel1;
    QAction* Imprimer2;
    // "&Options"
    QMenu* Options1;
    QAction* Police1;
    QAction* EffationnageImgaFond1;
    QAction* ModifierImageFond1;
    QAction* ActCompletion;
    // "Fe&nêtre" and its window categories (hidden while empty)
    QMenu* Fentre1;
    QAction* Rorganiser1;
    QAction* outFermer1;
    QMenu* FichesFilms1;
    QMenu* FicheArtistes1;
    QMenu* Extractions1;
    QMenu* Impressions2;
    QMenu* AffichesPhotos1;
    // "&Aide"
    QMenu* Aide1;
    QAction* Utiliserlaide1;
    QAction* Apropos2;

    // The toolbar along the top.
    QFrame* LMDBackPanel1;
    QToolButton* BtnOpen;
    QToolButton* BtnOpenGens;
    QToolButton* BtnNew;
    QToolButton* BtnSave;
    QToolButton* BtnUndo;
    QToolButton* BtnExit;
    TAnimatedImage* TrashBin;
    TAnimatedImage* TheK7;
    TAnimatedImage* TheMonster;
    QTimer* Timer1;

    // How the windows of later parts plug in. A missing entry makes its command do nothing.
    // Lists and other children by class name ("TListeFilmForm", "TListeGensForm"): a new, unshown window.
    std::map<QString, std::function<TChildForm*()>> windowFactories;
    // Record windows by class name ("TFilmForm", "TGensForm"): open record n for the opener (this
    // frame for the recent-records menu); called only when no open window of that class shows n.
    std::map<QString, std::function<void(int number, QWidget* opener)>> recordOpeners;
    // Record n of a class: its open window brought forward next to the opener, else the class's opener.
    void openRecord(const char* className, int number, QWidget* opener);
    // A new, empty film window ("Nouveau").
    std::function<void()> newFilmWindow;
    // Registered by the search-result windows: the result window of that kind of records (0 films, 1 people,
    // 2 technicians) and Tag `code` found or opened, searched by `kind` on `value`, and placed by `placeNear`.
    std::function<void(int target, const QString& kind, int code, const QString& value, QWidget* placeNear)>
        openSearchWindow;
    // Registered by the reference-table window: the other titles of a film in their window (code 70).
    std::function<void(int filmNumber, QWidget* opener)> openOtherTitlesWindow;
    // The font dialog of Police1Click: the chosen font and colour, nullopt when cancelled.
    std::function<std::optional<std::pair<QFont, QColor>>(const QFont&, const QColor&)> fontChooser;
    // Registered by the trash bin: TrashBinDragDrop, what a drop on the bin or the Delete key of a list deletes.
    std::function<void(QObject* sender, QObject* source)> trashBinDrop;
    // The hover photo window, owned by this frame; FormCreate makes it, hidden, into PhotoGensForm.
    std::function<QWidget*(TMainForm&)> photoGensFormFactory;

    // Children, in the order they were added (closed ones waiting for deletion left out).
    QMdiSubWindow* addChild(TChildForm* child, bool originWhenAlone = false);
    QList<TChildForm*> childForms() const;
    TChildForm* activeChild() const;
    TChildForm* findChildByTag(int tag) const; // the first child with that Tag
    TChildForm* findChildByClassAndTag(const char* className, int tag) const;
    TChildForm* findChildByClassAndNumber(const char* className, int number) const;

    // The recent-records menu (at most 10, newest first). Tag: film number, or minus the person
    // number; kept as the entry's data(). An entry whose Tag is present already is left in place.
    QAction* AddRecent(const QString& caption, int tag);
    QAction* findRecent(int tag) const;
    void RemoveRecent(int tag); // the first entry with that Tag
    QList<QAction*> recentEntries() const;
    static constexpr int MaxRecent = 10;

    // The glyph a toolbar button shows, by its index in ListBouton.
    void setGlyph(QToolButton* button, int index);
    int glyphIndex(const QToolButton* button) const;

    // The frame's size that shows its whole menu bar in one row and holds a record window of RecordDesignSize in
    // its MDI area.
    QSize FirstStartSize() const;
    // Where a first start opens the frame: `needed` within the screen's available area, centred there.
    static QRect FirstStartGeometry(const QSize& needed, const QRect& available);

    // Creation, activation, closing.
    void FormCreate(TSplashForm* splash);
    void FormActivate();
    // The caption of the activation, with the connected database's film count; kept as it is without a connection.
    void ShowFilmCount();
    bool FormCloseQuery();
    bool FormClose(); // asks; true when the frame may close
    // The end asked by SIGTERM or SIGINT: no question; unsaved record windows are dropped, the
    // pending work rolled back, the settings stored, the database detached, the event loop left.
    void EndOnSignal();
    // The same end under a box, a dialog or a nested loop, or before the main loop runs, where returning would
    // lead back into code waiting for an answer: the windows stay, the engine's shutdown rolls back and detaches
    // what they hold, and the process ends at once. The settings are stored once the start is over.
    [[noreturn]] void EndOnSignalAtOnce();
    // Closes the children in order; stops at the first unsaved one (false).
    bool CloseAllChildWindows(bool withCaption);

    // Commands.
    void Ouvrir1Click();
    void BtnOpenClick();
    void BtnOpenGensClick();
    void Nouveau1Click();
    void BtnSaveClick();
    void BtnUndoClick();
    void Enregistrer1Click();
    void OpenRecentFilm(int tag);
    void OpenRecentGens(int tag);
    void outFermer1Click();
    void Rorganiser1Click();
    void ActCompletionClick();
    void FormDblClick();
    void EffationnageImgaFond1Click();
    void ConfigImprimante1Click();
    void Utiliserlaide1Click();
    void Quitter1Click();
    void Police1Click();
    void Timer1Timer();
    void TheMonsterStop();
    void LMDBackPanel1DblClick();
    void BtnExitMouseDown(Qt::MouseButton button);
    void BtnExitMouseUp(Qt::MouseButton button);
    void BtnOpenMouseDown(QToolButton* sender, Qt::MouseButton button);
    void BtnOpenMouseUp(QToolButton* sender, Qt::MouseButton button);

    static constexpr int FilmListTag = 100;
    static constexpr int GensListTag = 200;
    static constexpr int SqlEditorTag = 700;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

public:
    // What every quit stores: placement, recent records, the database to open next time.
    void StoreSettings();
    // Ends every pending transaction (commit or roll back), copies the settings, detaches.
    void EndSession(bool commit);

private:
    void createMenus();
    void createToolbar();
    void createPhotoGensForm(); // the hover photo window comes with the picture windows
    void openList(const char* className, int tag);
    QAction* makeRecentEntry(const QString& caption, int tag);
    void dispatchToRecord(void (TChildForm::*command)());
    void applyFont(TChildForm& target, const QFont& font, const QColor& color);
    bool loadBackground(const QString& fileName);
    const std::vector<QPixmap>& buttonImages() const;

    std::vector<QPixmap> m_buttonImages;
    bool m_backgroundWarned = false;
    // The caption's film count and what it was read on.
    QString filmCount();
    struct FilmCount {
        bool valid = false;
        QString sql;
        unsigned generation = 0;
        unsigned commits = 0;
        QString count;
    } m_filmCount;
};

extern TMainForm* MainForm;

class QTextEdit;
// The rich-text title keeps its paragraphs; only its characters take the font. Its change notifications stay
// off, so the font alone does not flag the window as changed.
void setRichTextFont(QTextEdit* edit, const QFont& font, const QColor& color);
// The film window's font: its edits, combo boxes, memos and grids, and the rich-text title.
void applyFilmWindowFont(QWidget& window, const QFont& font, const QColor& color);

// The program's one screen cursor: Qt::ArrowCursor puts the default back.
void setScreenCursor(Qt::CursorShape shape);
