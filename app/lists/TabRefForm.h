#pragma once

#include "app/core/ChildForm.h"

#include <QCollator>
#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class QMimeData;
class QStandardItemModel;
class QTableView;
class TMainForm;

// One reference table (genres, the film, person or technician tags, distributors, technical trades) or the other
// titles of one film: renamed, added to (genres and titles), deleted through the trash bin, searched and dragged onto
// the record windows. Tag is the window's code: 10 CATEGORIE, 20 TAG_FILM, 30 TAG_GENS, 40 TAG_TECH,
// 50 DISTRIBUTEUR, 60 METIERS_TECH, 70 AUTRE_TITRE.
class TTabRefForm : public TChildForm {
    Q_OBJECT
public:
    explicit TTabRefForm(QWidget* parent = nullptr);

    QString NomTable;
    QString NumFilmTitres; // the film whose other titles are shown (AUTRE_TITRE)
    QString CaptionPrefix; // given by the opener, ending with " ("
    QString TypedPrefix;   // the type-ahead text

    QTableView* TabRef;
    QMenu* PopupMenu1;
    QAction* Supprimer1;
    QAction* Ajouter1;
    QAction* Modifier1;

    // Loads `table`, one of the seven known tables (any other name loads nothing). A failure shows the engine's
    // message and leaves the list as it was.
    void Charger(const QString& table);

    // The current entry's key (column 0) and label (column 1); empty without a current row.
    QString currentKey() const;
    QString currentLabel() const;
    int rowCount() const;

    // What a drag of that entry carries (the current one when -1); the caller owns it.
    QMimeData* dragData(int row = -1) const;

    void applySharedCommands(TMainForm& mainForm) override; // FormActivate

    void TabRefDblClick();
    void TabRefKeyPress(const QString& typed);
    void TabRefCellClick();
    void Supprimer1Click();
    void Modifier1Click();
    void Ajouter1Click();

signals:
    // Emitted just before a drag of the grid runs.
    void dragStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool TabRefKeyDown(int key);                                          // true when the key was taken
    bool TabRefMouseMove(const QPoint& inGrid, Qt::MouseButtons buttons); // true when it ran a drag
    void setCurrentRow(int row);
    QString label(int row) const;
    QString captionPrefix() const;

    QStandardItemModel* m_model;
    QCollator m_collator;
    QPoint m_pressPoint;
    bool m_pressed = false;
    int m_pressedRow = -1;
};

// Plugs the reference-table windows into the main window: the six commands of "Gestion des Tables associées" and
// openOtherTitlesWindow.
void registerTabRefWindows(TMainForm& mainForm);

// The other titles of film `filmNumber` for `opener`: that film's open window brought forward next to the opener, one
// showing another film closed, else a new one.
void openOtherTitlesWindow(TMainForm& mainForm, int filmNumber, QWidget* opener);
