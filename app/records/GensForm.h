#pragma once

#include "app/records/PersonForm.h"

#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class TStringGrid;

// The person window: one artist, with the identity above and eight pages below (biography, six filmography lists
// by role, the photo library). One window per person, found again by class and number.
class TGensForm : public TPersonForm {
    Q_OBJECT
public:
    explicit TGensForm(TMainForm& mainForm);
    ~TGensForm() override;

    // How an opener differs from the plain one.
    struct OpenOptions {
        bool setOpened = true;      // OpenedNumber
        bool setCurrent = true;     // the data module's NumGensCourant
        bool searchCaption = false; // the search results' caption, and ObsGens's modified flag cleared
        bool checkExists = false;   // record links: no window for a person that does not exist
        bool fromFilm = false;      // the film window's credits: hover photo hidden, Enregistrer1 disabled
    };
    // Brings the window of person n forward (next to the opener), or creates, loads and shows one. nullptr when
    // nothing opened.
    static TGensForm* OpenGensWindow(int n, QWidget* opener, const OpenOptions& options);
    static TGensForm* OpenGensWindow(int n, QWidget* opener) { return OpenGensWindow(n, opener, OpenOptions{}); }
    // Plugs the person window into the main window's openers; each caller's differences follow its class.
    static void registerOpeners(TMainForm& mainForm);

    // A click on a link of a note: film and person links open their window when the record exists, web and mail
    // links the desktop's programs.
    static void OpenRecordLink(const QString& link, QWidget* opener);

    // Fills the window from the database; false when the load stopped (its message shown).
    bool LoadGens(int n);
    void CancelChanges() override;
    bool Save() override { return SaveGens(); }
    bool SaveGens();
    void applySharedCommands(TMainForm& mainForm) override; // FormActivate

    int GensNumber() const { return m_number; }
    int OpenedNumber = 0;
    QPointer<QAction> RecentMenuItem;
    // Shared by every person window: the item last selected in a filmography list.
    static int FilmographyIndex;

    // The entry under the memo's caret: up to the next ";", from two characters after the previous one (or the
    // start of the text).
    static QString EntryAt(const QString& memo, int caret);
    // The six lists in page order (pages 1 to 6).
    TStringGrid* filmography(int page) const;

    // Handlers.
    void NewItemClick();
    void ListeFilmoGridDblClick();
    // The Delete key in the actor list (or a drag of it to the trash bin): the credit deleted at once with the
    // person's film count, the filmography and the film's open window re-read. True when it was deleted.
    // The actor credit of `row` of the filmography (the current row when -1).
    bool DeleteActorCredit(int row = -1);
    void ListeMultiMediaClick();
    void ListeMultiMediaDblClick();
    void AjoutMediaClick();
    bool AddPictureFile(const QString& fileName);
    void SuppMediaClick();
    // The photo-library item of `row`, stored or not.
    void removeLibraryRow(int row);
    void NewNameClick();
    void LesTagsDblClick();
    void LesPseudosDblClick();
    void ToolButton4Click(); // "F": a link to a film in the biography
    void ToolButton3Click(); // "A": a link to a person
    void BiographieURLClick(const QString& link, Qt::MouseButton button) override;
    // The preview or the selected library picture becomes the head photo (a drop on PhotoGens).
    void HeadPhotoFromPreview();

    // Controls.
    QPlainTextEdit* LesPseudos = nullptr;
    int LesPseudosTag = 0;
    QWidget* TabSheet[8] = {};
    TStringGrid* ListFilmRea = nullptr;
    TStringGrid* ListFilmMus = nullptr;
    TStringGrid* ListFilmSce = nullptr;
    TStringGrid* ListFilmDia = nullptr;
    TStringGrid* ListeFilmProd = nullptr;
    TStringGrid* ListeMultiMedia = nullptr;
    QLabel* PrvAff = nullptr;
    QMenu* PopMedia = nullptr;
    // The preview's picture as stored.
    TPictureBlob Preview;
    static constexpr QSize PreviewBox{224, 365};
    // The window's size as designed: it opens at it when the MDI area can hold it.
    static constexpr QSize DesignSize{880, 620};

protected:
    QString closeQuestion() const override;
    bool saveBeforeClose() override { return SaveGens(); }
    void closed() override;
    void FilesDropped(const QString& file) override;
    bool acceptsOwnDrag(const QDropEvent* e) const override;
    bool ownDrop(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreate();
    QWidget* createLibrary();
    void fillLists();
    void fillCounts();
    void fillPseudonyms();
    void fillLibrary();
    // "Photothèque : " and the pictures the library lists.
    void showLibraryCount();
    void showPreview(const TPictureBlob& picture, bool portrait);
    void selectFilmographyIndex();
    void insertLink(bool film);
    void startLibraryDrag(QWidget* source);
    void setCaption(const QString& caption);
    bool savePseudonyms();
    bool savePictures();
    void patchLists(const QString& name);

    bool m_skipNextRefresh = false;
    bool m_biographyEntered = false;
};
