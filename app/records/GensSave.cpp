// The person window's save.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/MemoryTable.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/MediaFiles.h"
#include "app/records/NotesEditor.h"
#include "app/records/StringGrid.h"
#include "platform/Prompter.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

#include <set>

namespace {

// Shows `text` as an error under the application's title.
void say(const QString& text)
{
    platform::prompter().error(platform::AppTitle, text);
}

// The person window's messages for the checks and writes shared with TPersonForm, given in the
// order of the members of SaveTexts.
const TPersonForm::SaveTexts GensTexts{
    QString::fromUtf8(
        "Hou lala ca va pas\r\npeut pas enregistrer\r\nl'artiste existe déja!!!!\r\nfaut faire attention"),
    QStringLiteral("Erreur recherche alias"),
    QStringLiteral("Eh Oh, il me faut au moins\r\nun nom pour cet artiste!!!"),
    QStringLiteral("Ah peut pas modifier Cet Artiste ???"),
    QStringLiteral("Erreur suppression Gens Tag"),
    QStringLiteral("Erreur association Tag->Gens"),
};

} // namespace

// Steps run in order and stop at the first failure: the row, then tags, pseudonyms and pictures.
// The window is marked clean and the lists patched only after all of them succeed, so a failed
// save leaves the window modified and a later save retries.
bool TGensForm::SaveGens()
{
    // A window whose load stopped has no record to write over, so nothing is saved.
    if (!Loaded || !DataKadr) {
        platform::prompter().warning(
            platform::AppTitle,
            QString::fromUtf8("L'artiste N° %1 n'a pas pu être lu : il ne peut pas être sauvegardé.").arg(m_number));
        return false;
    }
    pressListAllButton("TListeGensForm");
    const QString name = NomGens->text().trimmed();
    if (!checkName(name, GensTexts))
        return false;
    ScreenCursorGuard busy(Qt::WaitCursor);
    // The row gets the person's film count, counting each film once however many jobs the person
    // has in it.
    if (!writeRow(name, GensTexts, persondata::DistinctFilms(m_record.jobs)))
        return false;
    saveTags(GensTexts);
    if (!savePseudonyms())
        return false;
    setCaption(QStringLiteral("Insertion des multimedia du Gens N° : %1 (GensForm) ......").arg(m_number));
    if (!savePictures())
        return false;
    setCaption(QStringLiteral("Visualisation de l'Artiste N° : %1 (GensForm)").arg(m_number));
    markClean();
    // patchLists compares against the alias from before this save, so it must run before
    // LoadedAlias takes the new name.
    patchLists(name);
    LoadedAlias = name;
    registerInWindowMenu(m_mainForm, m_mainForm.FicheArtistes1, name);
    return true;
}

// Writes the pseudonyms only when the memo is flagged with LesPseudosTag == -1. Each name is
// resolved to a person number, and the whole list is then written in one call.
bool TGensForm::savePseudonyms()
{
    if (LesPseudosTag != -1)
        return true;
    normalizeMemo(LesPseudos);
    // A set drops duplicates: "A; B; A" with A as 12 and B as 7 writes {7, 12}, in ascending
    // order.
    std::set<int> numbers;
    for (const QString& name : persondata::MemoNames(LesPseudos->toPlainText())) {
        int number = 0;
        try {
            number = statements().gensNumber(name);
        } catch (const fb::Error&) {
            // The memo stays flagged: the next save tries again.
            say(QStringLiteral("Erreur Execution Requete"));
            return false;
        }
        // Number 0 means no person has that name: the name is reported and skipped, and the others
        // are still written.
        if (number == 0) {
            say(QStringLiteral("La fiche de ") + name + QString::fromUtf8(" n'est pas enregistré dans notre base") +
                QStringLiteral("\r\nInsertion impossible !!!"));
            continue;
        }
        numbers.insert(number);
    }
    // Write failures are only reported. The flag is still cleared and the save goes on.
    switch (statements().writePseudonyms(m_number, std::vector<int>(numbers.begin(), numbers.end()))) {
    case persondata::LinkWrite::DeleteFailed:
        say(QStringLiteral("Erreur suppression Gens Pseudos"));
        break;
    case persondata::LinkWrite::InsertFailed:
        say(QStringLiteral("Erreur association Pseudos->Gens"));
        break;
    case persondata::LinkWrite::Ok:
        break;
    }
    LesPseudosTag = 0;
    return true;
}

// Stores only the library rows not yet in the database. Such a row has "0" in column 1 and the
// file's path in column 0. Column 2 is passed with the picture.
bool TGensForm::savePictures()
{
    if (ListeMultiMedia->tag != -1)
        return true;
    for (int row = 0; row < ListeMultiMedia->rowCount(); ++row) {
        if (ListeMultiMedia->cells(1, row) != QLatin1String("0"))
            continue;
        const QString path = ListeMultiMedia->cells(0, row);
        const QString title = TFilmForm::MediaTitle(ListeMultiMedia, row);
        const std::optional<QByteArray> bytes = mediafiles::readFile(path);
        // On a failure the flag stays at -1. Rows stored before the failure already carry their
        // numbers, so a retry skips them.
        if (!bytes) {
            say(QStringLiteral("Erreur Insertion Image :\r\n") + title);
            return false;
        }
        const auto written = statements().addPicture(m_number, *bytes, title, ListeMultiMedia->cells(2, row));
        if (!written.ok()) {
            say((written.failedAt == persondata::PersonStatements::PictureWrite::Stage::Content
                     ? QStringLiteral("Erreur Insertion Image :\r\n")
                     : QStringLiteral("Erreur Affectation Photo :\r\n")) +
                title);
            return false;
        }
        // The stored number replaces "0", so this row is not inserted again. The path then gives
        // way to the title.
        ListeMultiMedia->setCells(1, row, QString::number(written.numXtra));
        ListeMultiMedia->setCells(0, row, title);
        ListeMultiMedia->setCells(3, row, filmdata::MediaSizeText(bytes->size()));
    }
    ListeMultiMedia->tag = 0;
    return true;
}

// Updates the main window's in-memory people and film lists to match the save, without re-reading
// them.
void TGensForm::patchLists(const QString& name)
{
    const int films = persondata::DistinctFilms(m_record.jobs);
    const QString data =
        persondata::DataCode(kind(), !Biographie->Memo->toPlainText().isEmpty(), !Photo.bytes.isEmpty(), films, 10);
    TMemoryTable& people = DataKadr->MListeGens;
    // Only the first row carrying this person's number is updated.
    if (people.isOpen()) {
        const int numField = people.fieldIndex(QStringLiteral("NUMGENS"));
        for (int row = 0; row < people.rowCount(); ++row) {
            if (people.value(row, numField).toInt() != m_number)
                continue;
            // Every column the list shows that the save wrote, as it wrote it.
            people.setValue(row, QStringLiteral("ALIAS"), name);
            people.setValue(row, QStringLiteral("DATE_N"), DateNGens->text().trimmed());
            people.setValue(row, QStringLiteral("DATE_M"), DateMGens->text().trimmed());
            people.setValue(row, QStringLiteral("DATA"), data);
            break;
        }
    }
    TMemoryTable& filmsList = DataKadr->MListeFilm;
    // The film list shows names only, so it changes only when the alias changed.
    if (name == LoadedAlias || !filmsList.isOpen())
        return;
    // A film's row shows one director and one composer: it is renamed only where it shows this person.
    std::set<int> directed, scored;
    for (const persondata::JobRow& row : m_record.jobs) {
        if (row.job == 2)
            directed.insert(row.numFilm);
        else if (row.job == 4)
            scored.insert(row.numFilm);
    }
    const int numField = filmsList.fieldIndex(QStringLiteral("NUMFILM"));
    for (int row = 0; row < filmsList.rowCount(); ++row) {
        const int film = filmsList.value(row, numField).toInt();
        // For example, if film 40 appears among the person's job-2 rows but its row shows another
        // director, that row is left alone.
        if (directed.count(film) && filmsList.value(row, QStringLiteral("REALISATEUR")).toString() == LoadedAlias)
            filmsList.setValue(row, QStringLiteral("REALISATEUR"), name);
        if (scored.count(film) && filmsList.value(row, QStringLiteral("COMPOSITEUR")).toString() == LoadedAlias)
            filmsList.setValue(row, QStringLiteral("COMPOSITEUR"), name);
    }
}
