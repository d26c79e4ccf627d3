#pragma once

#include "app/records/MediaFiles.h"
#include "app/records/PersonData.h"
#include "app/records/PictureBlob.h"
#include "app/records/RecordForm.h"

#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class NotesEditor;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class TMainForm;
class TStringGrid;

// What the person and technician windows share: the name, dates, observations and tag memo, the head photo, the
// biography editor, the filmography lists, the record's statements, and the save of the row and its tags. The
// person window adds pseudonyms, six role pages, the photo library and its menu entries.
class TPersonForm : public TRecordForm {
    Q_OBJECT
public:
    TPersonForm(TMainForm& mainForm, persondata::Kind kind, const QString& settingsSection);
    ~TPersonForm() override;

    persondata::Kind kind() const { return m_kind; }
    int recordNumber() const override { return m_number; }
    QString recordName() const override;
    void SaveRecord() override { Save(); }
    // The save; true when it ended clean.
    virtual bool Save() = 0;

    // The head photo's box and the rule every fitting follows (the film poster's rule, in this box).
    static constexpr QSize HeadBox{196, 280};
    // The picture's size in a box: with `portrait`, the first branch is taken for ratio > 1 rather than
    // W - BW < H - BH.
    static QSize FitPicture(const QSize& picture, const QSize& box, bool portrait = false);

    // "Supprimer Photo" / "Supprimer Affiche".
    void SupAffClick();
    // The head photo removed from the window after `question` (the save takes it out of the database); false when
    // there was none or the answer was No.
    bool RemoveHeadPhoto(const QString& question);
    // "Remplacer Photo" / "Remplacer affiche": from the open dialog.
    void AjoutAffClick();
    // A file for the head photo (the dialog's or a dropped one); true when a picture was taken.
    bool HeadPhotoFromFile(const QString& fileName);
    // Double click or "Visualiser ...": the photo in a picture window, the one already open for it brought forward
    // (a person's) or a new one every time (a technician's).
    void PhotoGensDblClick();
    // "F" and "A" on the biography's toolbar; a link click on the biography.
    virtual void BiographieURLClick(const QString& link, Qt::MouseButton button) = 0;
    void ShowBiographyModified(bool modified);
    // Opened from a film's credits: the keys typed next, meant for the film's grid, go to no edit box.
    void focusAwayFromEdits();
    // The tag memo's text as its names, and whether a key was typed in it since the last save.
    int LesTagsTag = 0;

    // The save's messages that differ between people and technicians.
    struct SaveTexts {
        QString taken, takenLookupFailed, noName, updateFailed, deleteTagsFailed, insertTagsFailed;
    };

    // Controls.
    QLineEdit* NomGens = nullptr;
    QLineEdit* DateNGens = nullptr;
    QLineEdit* DateMGens = nullptr;
    QPlainTextEdit* ObsGens = nullptr;
    QPlainTextEdit* LesTags = nullptr;
    QLabel* PhotoGens = nullptr;
    QMenu* PopAff = nullptr;
    QAction* SupAff = nullptr;
    QAction* AjoutAff = nullptr;
    QAction* VisuAff = nullptr;
    QTabWidget* JvPage1 = nullptr;
    NotesEditor* Biographie = nullptr;
    TStringGrid* ListeFilmoGrid = nullptr;

    // The head photo as stored or as chosen; the save writes its bytes only when PhotoChanged.
    TPictureBlob Photo;
    // The photo's own size; its image may be decoded smaller, at the size it is shown at.
    QSize PhotoSize;
    bool PhotoChanged = false;
    QString LoadedAlias;

    // The statements of the record's kind, owned by the data module.
    persondata::PersonStatements& statements();
    // The record as the last load or refresh read it.
    const persondata::PersonRecord& record() const { return m_record; }

    // Shared by every window of a kind: the zone the mouse last entered.
    QString& dropZone();

protected:
    // The shell's drops: the first local file, handled by FilesDropped.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    virtual void FilesDropped(const QString& file) = 0;
    // A drop of the program's own data on the window; true when it was taken.
    virtual bool ownDrop(QDropEvent* e)
    {
        Q_UNUSED(e);
        return false;
    }
    virtual bool acceptsOwnDrag(const QDropEvent* e) const
    {
        Q_UNUSED(e);
        return false;
    }

    // Builds the upper part: the edits and memos with their labels, the pseudonym memo's place (people), the head
    // photo; `labels` are the captions of the name, the two dates, the observations and the tags.
    struct UpperLabels {
        QString name, born, died, observation, tags;
    };
    QWidget* createUpper(const UpperLabels& labels, QPlainTextEdit** pseudos);
    // The filmography list of 4 columns named as the window's code names it.
    TStringGrid* createFilmography(const char* name, const QStringList& headers, const QList<int>& widths);
    // The biography page's editor.
    NotesEditor* createBiography(QWidget* page);

    // The record's reads into m_record, committed; false when one failed (its message shown): the window then
    // closes without a question and never saves over the record.
    bool loadRecord(int n);
    // The activation's re-read of the filmography, tags and pseudonyms; false when it failed (its message shown).
    bool refreshRecord();
    // A memo of names as the save reads it: trimmed, with its closing ";".
    void normalizeMemo(QPlainTextEdit* memo);
    // The loaded row into the controls; false when the photo's bytes are no readable picture ("Ah pas bon").
    bool fillRow();
    // The photo on show as stored (bytes kept as they are), fitted into its box.
    void showHeadPhoto(const TPictureBlob& picture, const QSize& natural = QSize());
    void clearHeadPhoto();
    // Each row of the filmography once per list: rows of the same film after the first are left out.
    static void fillFilmography(TStringGrid* list, const std::vector<persondata::JobRow>& rows);
    void fillTags();
    // Applies the stored font to every edit, memo and list (item height |height| + 5), and to the biography.
    void applyStoredFont();

    // The save's shared steps. Uniqueness and the empty name (false stops the save, its message shown); the row's
    // update (false when it failed, its message shown); the tag step.
    bool checkName(const QString& name, const SaveTexts& texts);
    bool writeRow(const QString& name, const SaveTexts& texts, int films);
    void saveTags(const SaveTexts& texts);
    // The head photo dragged to the cassette or the trash bin.
    void startHeadPhotoDrag();

    const persondata::Kind m_kind;
    int m_number = 0;
    persondata::PersonRecord m_record;
    DragTracker m_drag;

private:
    // The tag cache: every tag (number, label), read at the first tag step of a save, then kept.
    std::optional<std::vector<std::pair<int, QString>>> m_tagCache;
};
