/*
 * Carries out the deletions the main window's trash bin is asked for. TrashBinDragDrop matches the
 * source control's object name to a handler, and activeOwner checks that the control belongs to
 * the active child window. The handler then either runs a list's or a reference table's delete
 * itself, or hands a record window's row to that window's own removal method. Film, person and
 * reference deletes go through runDelete, which runs one parameterised statement from a cache kept
 * in the data module on the scratch transaction, and commits it. registerTrashBin routes both the
 * drop target and the main window's trashBinDrop callback to the same dispatcher.
 */
#include "app/admin/TrashBin.h"

#include "app/admin/DropTarget.h"
#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/Images.h"
#include "app/core/MainForm.h"
#include "app/core/MemoryTable.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/core/SharedValues.h"
#include "app/lists/ListeFilmForm.h"
#include "app/lists/ListeGensForm.h"
#include "app/lists/TabRefForm.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/StatementCache.h"
#include "app/records/StringGrid.h"
#include "app/records/TechForm.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "platform/Prompter.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace trashbin {

namespace {

void say(const QString& text)
{
    platform::prompter().error(platform::AppTitle, text);
}

// Every delete in this file runs only when this confirmation returns true.
bool ask(const QString& question)
{
    return platform::prompter().confirmDeletion(QStringLiteral("Confirmation"), question);
}

// Shown when runDelete reports SetupFailed for a person or a reference entry; a failed film delete
// has its own message.
const QString SqlComponentFailed = QStringLiteral("Erreur Ouverture composant SQL ????");

// The bin's statements, on the scratch transaction, owned by the data module.
filmdata::StatementCache& statements()
{
    // One cache under the key "TrashBin", made on first use and kept in the data module's map, so
    // later calls reuse its statements. The map holds it as shared_ptr<void>, hence the cast back
    // below.
    std::shared_ptr<void>& shared = DataKadr->WindowStatements[QStringLiteral("TrashBin")];
    if (!shared)
        shared = std::make_shared<filmdata::StatementCache>(DataKadr->Database, DataKadr->TheTmpTransaction);
    return *std::static_pointer_cast<filmdata::StatementCache>(shared);
}

// NoRow means the statement ran but removed nothing, as for a key already deleted from elsewhere.
enum class Outcome { Deleted, NoRow, Refused, SetupFailed };

// One delete, committed; the values bound in order. Refused is the engine's no (a row still referenced), SetupFailed
// a statement or transaction that could not be made ready.
Outcome runDelete(const QString& sql, const QVariantList& values)
{
    filmdata::StatementCache& cache = statements();
    fb::Statement& st = cache(sql);
    // Errors before execution report SetupFailed and errors from execute or commit report Refused,
    // both after a quiet rollback, so a caller's message can tell the two apart.
    try {
        DataKadr->TheTmpTransaction.ensureStarted();
        st.prepare();
        for (int i = 0; i < values.size(); ++i)
            st.setParam(i, values[i]);
    } catch (const fb::Error&) {
        cache.rollbackQuietly();
        return Outcome::SetupFailed;
    }
    try {
        st.execute();
        // Read before the commit. A key with no row gives 0, so a committed call returns NoRow,
        // not Deleted.
        const int removed = st.rowsAffected();
        DataKadr->TheTmpTransaction.commit();
        return removed > 0 ? Outcome::Deleted : Outcome::NoRow;
    } catch (const fb::Error&) {
        cache.rollbackQuietly();
        return Outcome::Refused;
    }
}

// The active child as a window of that class, when `source` is one of its controls.
template <typename Form> Form* activeOwner(TMainForm& mainForm, const QObject* source)
{
    // Both casts must succeed, and the source must be the window itself or inside it. A drag from
    // any window other than the active one yields null, and the drop is ignored.
    auto* form = qobject_cast<Form*>(mainForm.activeChild());
    const auto* widget = qobject_cast<const QWidget*>(source);
    if (!form || !widget || !(widget == form || form->isAncestorOf(widget)))
        return nullptr;
    return form;
}

// A record window closed without its question, its changes dropped with the record.
void closeRecordWindow(TMainForm& mainForm, const char* className, int number)
{
    // Walks back from the last child and closes only the first window matching both the class name
    // and the record number.
    const QList<TChildForm*> children = mainForm.childForms();
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        auto* record = qobject_cast<TRecordForm*>(children[i]);
        if (!record || children[i]->className() != QLatin1String(className) || record->recordNumber() != number)
            continue;
        // With Dirty cleared and ClosingAllowed set, the close goes through without the save
        // question; the record is deleted, so its edits have nowhere to go.
        record->Dirty = false;
        record->ClosingAllowed = true;
        if (QMdiSubWindow* sub = record->subWindow())
            sub->close();
        else
            record->close();
        return;
    }
}

void showFilmCount(TMainForm& mainForm)
{
    try {
        // Closed and reopened so the count is read again after the delete; any exception leaves
        // the caption unchanged.
        DataKadr->TheNbFilm.close();
        DataKadr->TheNbFilm.open();
        const QString count = DataKadr->TheNbFilm.value(QStringLiteral("NbRec")).toString();
        mainForm.setWindowTitle(kad::VersionCaption + count + QString::fromUtf8(" Films référencés (MainForm)"));
    } catch (...) {
        // The caption keeps its text.
    }
}

// The record of a list that a drop or a key acts on: the one the drag started on, else the current row's.
struct ListRecord {
    int number = 0;
    QString label;
};

ListRecord listRecord(const TListFrameForm& list, const QMimeData* data)
{
    // A drag recorded on this list's grid wins over the current row. Its key goes through toInt,
    // so a non-numeric key gives 0, which deleteFilm and deleteGens treat as no record.
    if (const std::optional<DraggedRecord> dragged = draggedRecord(data, list.grid()->objectName()))
        return {dragged->key.toInt(), dragged->label};
    return {list.currentRecordNumber(), list.currentRecordLabel()};
}

// The row of a record window's grid that a drop or a key acts on: the row the drag started on while it still holds
// the record dragged (-1 when it no longer does), the current row without a drag.
int gridRow(const TStringGrid& grid, const QMimeData* data, int keyColumn)
{
    const std::optional<DraggedRecord> dragged = draggedRecord(data, grid.objectName());
    if (!dragged)
        return grid.currentRowIndex();
    const int row = dragged->row;
    // The cells at keyColumn and column 0 must still equal the dragged key and label. If the grid
    // changed during the drag, -1 makes the caller skip the removal rather than act on another
    // row.
    if (row < 0 || row >= grid.rowCount() || grid.cells(keyColumn, row) != dragged->key ||
        grid.cells(0, row) != dragged->label)
        return -1;
    return row;
}

void deleteFilm(TMainForm& mainForm, TListeFilmForm& list, const QMimeData* data)
{
    const ListRecord film = listRecord(list, data);
    const int number = film.number;
    // Zero or negative means no film: nothing is asked or said.
    if (number <= 0)
        return;
    if (!ask(QStringLiteral("Confirmez vous la suppression du Film N° :") + numberAndName(number, film.label)))
        return;
    {
        // The wait cursor lasts only for the delete; the guard ends it before the failure message
        // or the list update.
        ScreenCursorGuard busy(Qt::WaitCursor);
        // TR_FILM_BD deletes its credits, tags, titles and media with it.
        if (runDelete(QStringLiteral("delete from FILM where NUMFILM = ?"), {number}) != Outcome::Deleted) {
            say(QStringLiteral("Peut Pas Supprimer le Film !!!!"));
            return;
        }
    }
    TMemoryTable& films = DataKadr->MListeFilm;
    // The in-memory list is updated only when it is open and holds the film. Otherwise the
    // animation, the count, the window closing and the recent-list removal below are all skipped.
    if (!films.isOpen() || !films.locate(QStringLiteral("NUMFILM"), number))
        return;
    films.deleteRow(films.currentRow());
    mainForm.TrashBin->start();
    showFilmCount(mainForm);
    closeRecordWindow(mainForm, "TFilmForm", number);
    // Films are removed from the recent list by their number, persons below by their negated
    // number.
    mainForm.RemoveRecent(number);
}

void deleteGens(TMainForm& mainForm, TListeGensForm& list, const QMimeData* data)
{
    const ListRecord person = listRecord(list, data);
    const int number = person.number;
    TMemoryTable& people = DataKadr->MListeGens;
    // Unlike a film, a person must be found in the open memory list before the question is asked.
    if (number <= 0 || !people.isOpen() || !people.locate(QStringLiteral("NUMGENS"), number)) {
        say(QStringLiteral("Ah Trouve pas le Gens!!!"));
        return;
    }
    if (!ask(QStringLiteral("Confirmez vous la suppression du Gens N° :") + numberAndName(number, person.label)))
        return;
    // The credit tables' keys refuse a person still credited; TR_GENS_BD takes the tags, pseudonyms and library.
    switch (runDelete(QStringLiteral("delete from GENS where NUMGENS = ?"), {number})) {
    case Outcome::Refused:
        say(QStringLiteral("Peut Pas Supprimer le Gens ????\r\nil est relié à des films!!!"));
        return;
    case Outcome::SetupFailed:
        say(SqlComponentFailed);
        return;
    case Outcome::NoRow:
    // NoRow joins Deleted: either way the person is gone, so the list and windows are brought in
    // line.
    case Outcome::Deleted:
        break;
    }
    // Looked up again rather than trusting the earlier position, and removed only if still
    // present.
    if (people.locate(QStringLiteral("NUMGENS"), number))
        people.deleteRow(people.currentRow());
    mainForm.RemoveRecent(-number);
    closeRecordWindow(mainForm, "TGensForm", number);
    mainForm.TrashBin->start();
}

// The delete of each reference table by its key; any other table is none of the bin's.
QString refDeleteSql(const QString& table)
{
    // Maps the form's table name to its delete; an empty result makes deleteRefEntry return
    // without asking.
    if (table == QLatin1String("CATEGORIE"))
        return QStringLiteral("delete from CATEGORIE where NUMCTGIE = ?");
    if (table == QLatin1String("DISTRIBUTEUR"))
        return QStringLiteral("delete from DISTRIBUTEUR where NUMDISTRIBUTEUR = ?");
    if (table == QLatin1String("METIERS_TECH"))
        return QStringLiteral("delete from METIERS_TECH where NUMMETIER = ?");
    // One TAG table behind the film, person and technician tags.
    if (table == QLatin1String("TAG_FILM") || table == QLatin1String("TAG_GENS") || table == QLatin1String("TAG_TECH"))
        return QStringLiteral("delete from TAG where NUMTAG = ?");
    // A title has no key of its own: the film number and the title text together select the row.
    if (table == QLatin1String("AUTRE_TITRE"))
        return QStringLiteral("delete from AUTRE_TITRE where NUMFILM = ? and TITRE = ?");
    return QString();
}

// The title of film `number`, empty when it cannot be read.
QString filmTitle(int number)
{
    // Runs on the bin's cached statements and the scratch transaction. An engine error or a
    // missing row both give an empty title, which only shortens the question.
    try {
        DataKadr->TheTmpTransaction.ensureStarted();
        fb::Statement& st = statements()(QStringLiteral("select TITRE from FILM where NUMFILM = ?"));
        st.prepare();
        st.setParam(0, number);
        st.execute();
        const QString title = st.fetch() ? st.value(0).toString() : QString();
        st.close();
        return title;
    } catch (const fb::Error&) {
        return QString();
    }
}

void deleteRefEntry(TMainForm& mainForm, TTabRefForm& form, const QMimeData* data)
{
    const QString table = form.NomTable;
    const QString sql = refDeleteSql(table);
    // Only a drag recorded on this form's TabRef control is used; otherwise the form's current row
    // is.
    const std::optional<DraggedRecord> dragged = draggedRecord(data, form.TabRef->objectName());
    const QString key = dragged ? dragged->key : form.currentKey();
    const QString label = dragged ? dragged->label : form.currentLabel();
    bool ok = false;
    // For AUTRE_TITRE the number is the film shown by the form, not the row's key. A title of film
    // 12 binds 12 and the label text; other tables bind the row key, which must parse as an
    // integer.
    const int number = (table == QLatin1String("AUTRE_TITRE") ? form.NumFilmTitres : key).toInt(&ok);
    // An unknown table or a number that does not parse ends here without a word.
    if (sql.isEmpty() || !ok)
        return;
    const bool title = table == QLatin1String("AUTRE_TITRE");
    if (!ask(title ? QStringLiteral("Confirmez vous la suppression du Titre : ") + label +
                         QStringLiteral("\r\ndu Film N°: ") + numberAndName(number, filmTitle(number))
                   : QString::fromUtf8("Confirmez vous la suppression du libellé : ") + label +
                         QStringLiteral("\r\nde la Table: ") + table))
        return;
    const QVariantList values = title ? QVariantList{number, label} : QVariantList{number};
    switch (runDelete(sql, values)) {
    case Outcome::Deleted:
        // Reloads the table so the deleted entry leaves the form.
        form.Charger(table);
        mainForm.TrashBin->start();
        return;
    case Outcome::NoRow:
        // Gone already (another window, another user): nothing to animate.
        say(QString::fromUtf8("Rien n'a été supprimé de ") + table + QString::fromUtf8(" : l'entrée n'existe plus."));
        form.Charger(table);
        return;
    case Outcome::Refused:
        say(QStringLiteral("Peut Pas Supprimer de ") + table + QString::fromUtf8("\r\nil est relié à des films!!!"));
        return;
    case Outcome::SetupFailed:
        say(SqlComponentFailed);
        return;
    }
}

// Object names of the film window's media grids and of its poster images, used by the dispatcher.
const QStringList FilmMediaLists{QStringLiteral("ListeMultimedia"), QStringLiteral("ListeVideo"),
                                 QStringLiteral("ListeFichierDiv")};
const QStringList PosterImages{QStringLiteral("AffFilm"), QStringLiteral("AffFilm2"), QStringLiteral("AffFilm3"),
                               QStringLiteral("AffFilm4")};

} // namespace

bool TrashBinDragOver(const QObject* source)
{
    // Grids arrive as QTableView, images as QLabel and edits as QLineEdit; anything else is
    // refused before a drop.
    return qobject_cast<const QTableView*>(source) || qobject_cast<const QLabel*>(source) ||
           qobject_cast<const QLineEdit*>(source);
}

void TrashBinDragDrop(TMainForm& mainForm, QObject* sender, QObject* source, const QMimeData* data)
{
    Q_UNUSED(sender);
    // Without a source or a data module there is nothing to act on.
    if (!source || !DataKadr)
        return;
    const QString name = source->objectName();
    if (name == QLatin1String("ListeFilmGrid")) {
        if (auto* list = activeOwner<TListeFilmForm>(mainForm, source))
            deleteFilm(mainForm, *list, data);
    } else if (name == QLatin1String("ListeGensGrid")) {
        if (auto* list = activeOwner<TListeGensForm>(mainForm, source))
            deleteGens(mainForm, *list, data);
    } else if (name == QLatin1String("TabRef")) {
        if (auto* form = activeOwner<TTabRefForm>(mainForm, source))
            deleteRefEntry(mainForm, *form, data);
    } else if (name == QLatin1String("ListeFilmoGrid")) {
        auto* form = activeOwner<TGensForm>(mainForm, source);
        // The filmography grid keys on column 2 and the media grids below on column 1. gridRow
        // must give a row still matching the drag before the form's own removal runs.
        const int row = form ? gridRow(*form->ListeFilmoGrid, data, 2) : -1;
        if (form && row >= 0)
            form->DeleteActorCredit(row);
    } else if (name == QLatin1String("PhotoGens")) {
        // The same control name serves a person window and a technician window; whichever of them
        // is active and owns the control is asked.
        if (auto* form = activeOwner<TGensForm>(mainForm, source))
            form->RemoveHeadPhoto(QString::fromUtf8("Confirmez vous la suppression de la tête de l'artiste N° :") +
                                  numberAndName(form->GensNumber(), form->recordName()));
        else if (auto* tech = activeOwner<TTechForm>(mainForm, source))
            tech->RemoveHeadPhoto(QString::fromUtf8("Confirmez vous la suppression de la tête du technicien N° :") +
                                  numberAndName(tech->TechNumber(), tech->recordName()));
    } else if (PosterImages.contains(name)) {
        if (auto* form = activeOwner<TFilmForm>(mainForm, source))
            form->SupAffClick();
    } else if (FilmMediaLists.contains(name)) {
        auto* form = activeOwner<TFilmForm>(mainForm, source);
        auto* grid = qobject_cast<TStringGrid*>(source);
        // The source must also be a TStringGrid. removeMedia is told whether it is the multimedia
        // list, as opposed to the video or file list.
        const int row = form && grid ? gridRow(*grid, data, 1) : -1;
        if (form && grid && row >= 0)
            form->removeMedia(grid, QStringLiteral("Confirmez vous la suppression du Multimedia du Film N° :"),
                              grid == form->ListeMultimedia, row);
    } else if (name == QLatin1String("ListeMultiMedia")) {
        auto* form = activeOwner<TGensForm>(mainForm, source);
        const int row = form ? gridRow(*form->ListeMultiMedia, data, 1) : -1;
        if (form && row >= 0)
            form->removeLibraryRow(row);
    }
}

void registerTrashBin(TMainForm& mainForm)
{
    // Drops pass their MIME data, so the dragged record is used. trashBinDrop below passes none,
    // so the source's current row is acted on.
    TDropTarget::install(mainForm.TrashBin, &mainForm, &TrashBinDragOver,
                         [&mainForm](QObject* source, const QMimeData& data) {
                             TrashBinDragDrop(mainForm, mainForm.TrashBin, source, &data);
                         });
    mainForm.trashBinDrop = [&mainForm](QObject* sender, QObject* source) {
        TrashBinDragDrop(mainForm, sender, source);
    };
}

} // namespace trashbin
