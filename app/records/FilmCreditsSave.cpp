// The film save's credits and tags: each grid rewritten through FilmWrite, the people it created put in the
// person list, the reminders, and the messages of each failure.
#include "app/records/FilmForm.h"
#include "app/records/PersonData.h"

#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/records/StringGrid.h"
#include "common/fb/Error.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QPlainTextEdit>

namespace {

using filmdata::GridWrite;

// Shows the text in an error box under the application title; each failed stage of the save
// reports through it.
void say(const QString& text)
{
    platform::prompter().error(platform::AppTitle, text);
}

// Shows the text in an information box; used for the credit reminders and for the tags and trades
// the save created.
void tell(const QString& text)
{
    platform::prompter().information(platform::AppTitle, text);
}

} // namespace

// Splits the tags memo into names with the parser persondata uses for memos; the caller drops the
// empty entries itself.
QStringList TFilmForm::TagNames(const QString& memo)
{
    return persondata::MemoNames(memo);
}

// ---- credits

void TFilmForm::addCreatedPeople(const std::vector<std::pair<int, QString>>& people)
{
    // With nobody created, neither the count query nor the person list is touched.
    if (people.empty())
        return;
    // The count query is closed before the list is checked, so it is closed even when the list is
    // not open.
    DataKadr->TheNbGens.close();
    TMemoryTable& list = DataKadr->MListeGens;
    if (!list.isOpen())
        return;
    // A filter on the list is cleared for the inserts, and tag -1 records that this call cleared
    // it.
    const auto filter = list.filter();
    if (filter) {
        list.setTag(-1);
        list.clearFilter();
    }
    // Each new person goes where its ALIAS sorts by prefix, with NBJ 0. remindCredited runs after
    // this and writes the real film count into these rows.
    for (const auto& [number, name] : people)
        InsertAtPrefixPosition(
            list, QStringLiteral("ALIAS"), name,
            {{QStringLiteral("NUMGENS"), number}, {QStringLiteral("ALIAS"), name}, {QStringLiteral("NBJ"), 0}});
    // The filter is put back only when this call lifted it; the tag is reset to 0 in every case.
    if (list.tag() == -1)
        list.setFilter(filter);
    list.setTag(0);
}

// The reminder fires when the person's jobs data is empty or "!" and the film count reaches the
// threshold. Example: threshold 8, 9 films, data "" shows the "8 Films" text, and any threshold
// other than 8 shows the "10 Films" text. The flag is written back whether or not it fired.
// Returns the film count, or nothing after showing a database error.
std::optional<int> TFilmForm::CreditReminder(int numGens, const QString& name, int threshold)
{
    try {
        const filmdata::PersonJobs jobs = writer().personJobs(numGens);
        const bool remind = (jobs.data.isEmpty() || jobs.data == QLatin1String("!")) && jobs.films >= threshold;
        if (remind)
            tell(name + QStringLiteral("\r\n") +
                 (threshold == 8 ? QStringLiteral("A travaillé dans 8 Films ou plus")
                                 : QStringLiteral("A travaillé dans 10 Films ou plus")) +
                 QStringLiteral("\r\nMettre sa Fiche à jour !!!!"));
        writer().updatePersonJobs(numGens, remind);
        return jobs.films;
    } catch (const fb::Error& e) {
        // The credit is stored; only its reminder and film count failed.
        say(e.message());
        return std::nullopt;
    }
}

// The rows as saved stand for the records they were written with, so the next save keeps them. `shown`: the
// number is also written into column 3 (not for technicians, whose cells the save leaves as they are).
void TFilmForm::keepNumbers(TStringGrid* grid, const filmdata::GridWrite& written, bool shown)
{
    // Column 1 always gets the record number; column 3 gets its text only when `shown`.
    for (const auto& [row, number] : written.numbers) {
        if (shown)
            grid->setCells(3, row, QString::number(number));
        grid->setCellRecord(1, row, number);
    }
    // Role numbers go to column 4's record even when `shown` is false, so technicians keep their
    // trade numbers.
    for (const auto& [row, number] : written.roleNumbers)
        grid->setCellRecord(4, row, number);
}

// Every row in `rows` needs an entry in `numbers`; at() throws when one is missing.
void TFilmForm::remindCredited(const std::vector<filmdata::CreditInput>& rows, const std::map<int, int>& numbers,
                               int threshold)
{
    // A person credited on two rows is checked twice, and the map keeps one count for them.
    std::map<int, int> films; // person -> film count
    for (const filmdata::CreditInput& row : rows) {
        const int person = numbers.at(row.row);
        if (const std::optional<int> count = CreditReminder(person, row.name, threshold))
            films[person] = *count;
    }
    // The person list follows in one pass, however many people were credited.
    TMemoryTable& list = DataKadr->MListeGens;
    // Nothing to update when the list is closed or every count failed.
    if (!list.isOpen() || films.empty())
        return;
    const int numField = list.fieldIndex(QStringLiteral("NUMGENS"));
    // Rows of people not credited here keep their NBJ.
    for (int row = 0; row < list.rowCount(); ++row) {
        const auto found = films.find(list.value(row, numField).toInt());
        if (found != films.end())
            list.setValue(row, QStringLiteral("NBJ"), found->second);
    }
}

// Always returns true; a failure only clears `clean` and shows its message. Only a failed delete
// puts focus back on the grid.
bool TFilmForm::saveCrewGrid(TStringGrid* grid, filmdata::CrewTable table, bool& clean)
{
    const bool distributors = table == filmdata::CrewTable::DistriFilm;
    const std::vector<filmdata::CreditInput> rows = creditRows(grid, false, false, true);
    const GridWrite written = writer().writeCrew(table, FilmNumber, rows);
    if (!written.ok()) {
        clean = false;
        switch (written.failedAt) {
        case GridWrite::Stage::Delete:
            say(distributors ? QStringLiteral("Erreurs Suppression Distributeur->Film!!!")
                             : QStringLiteral("Erreurs Suppression Artiste->Film!!!"));
            grid->setFocus();
            break;
        case GridWrite::Stage::Create:
            say((distributors ? QStringLiteral("Creation du distributeur :\r\n")
                              : QStringLiteral("Creation de L'artiste :\r\n")) +
                written.name + QStringLiteral(" impossible"));
            break;
        // Every other stage lands here. For people the writer's own message comes first, then the
        // table name and the person.
        default:
            if (distributors) {
                say(QStringLiteral("Affectation du Distributeur :\r\n") + written.name + QStringLiteral(" impossible"));
            } else {
                say(written.message);
                say(QStringLiteral("Affectation du ") + filmdata::crewTableName(table) + QStringLiteral(" :\r\n") +
                    written.name + QStringLiteral(" impossible"));
            }
            break;
        }
        return true;
    }
    // Numbers are kept only after a full write.
    keepNumbers(grid, written, true);
    // Distributors skip the person list and the reminders. The other crew tables remind at 10
    // films.
    if (!distributors) {
        addCreatedPeople(written.createdPeople);
        remindCredited(rows, written.numbers, 10);
    }
    return true;
}

// Crew grids are saved first, then actors, then technicians, each only when its tag is -1. Returns
// false only when deleting the actors or the technicians fails. That return stops the save: after
// an actor delete failure the technicians are not written, and `clean` is left as it was.
bool TFilmForm::saveCredits(bool& clean)
{
    const std::pair<TStringGrid*, filmdata::CrewTable> crew[] = {
        {RealisateurGrid, filmdata::CrewTable::Realisateur}, {CompositeurGrid, filmdata::CrewTable::Musicien},
        {ScenaristeGrid, filmdata::CrewTable::Scenariste},   {DialogueGrid, filmdata::CrewTable::Dialoguiste},
        {ProducteurGrid, filmdata::CrewTable::Producteur},   {DistributeurGrid, filmdata::CrewTable::DistriFilm},
    };
    for (const auto& [grid, table] : crew)
        if (grid->tag == -1)
            saveCrewGrid(grid, table, clean);

    if (ListeActeurGrid->tag == -1) {
        const std::vector<filmdata::CreditInput> rows = creditRows(ListeActeurGrid, true, false, true);
        const GridWrite written = writer().writeActors(FilmNumber, rows);
        switch (written.failedAt) {
        case GridWrite::Stage::None:
            keepNumbers(ListeActeurGrid, written, true);
            addCreatedPeople(written.createdPeople);
            // Actors are reminded at 8 films, crew at 10.
            remindCredited(rows, written.numbers, 8);
            break;
        case GridWrite::Stage::Delete:
            say(QStringLiteral("A pas effacer les acteurs!!!\r\ncomprends pas y sont toujours la!!!"));
            ListeActeurGrid->setFocus();
            return false;
        case GridWrite::Stage::Create:
            clean = false;
            say(QStringLiteral("Creation de L'artiste :\r\n") + written.name + QStringLiteral(" impossible"));
            break;
        default:
            clean = false;
            say(written.message);
            say(QStringLiteral("Affectation de L'acteur :\r\n") + written.name + QStringLiteral(" impossible"));
            break;
        }
    }

    if (ListeTech->tag == -1) {
        // Technicians are not shown in column 3, so their cells stay as typed.
        const GridWrite written = writer().writeTechs(FilmNumber, creditRows(ListeTech, true, true, true));
        switch (written.failedAt) {
        case GridWrite::Stage::None:
            keepNumbers(ListeTech, written, false);
            // Each trade the write created is reported in its own box.
            for (const QString& trade : written.createdTrades)
                tell(QStringLiteral("Creation Metier : \r\n") + trade);
            break;
        case GridWrite::Stage::Delete:
            say(QStringLiteral("A pas effacer les Technicien!!!\r\nde ce film!!!"));
            ListeTech->setFocus();
            return false;
        case GridWrite::Stage::Create:
            clean = false;
            say(QStringLiteral("Creation dTechnicien :\r\n") + written.name + QStringLiteral(" impossible"));
            break;
        case GridWrite::Stage::CreateTrade:
            clean = false;
            say(QStringLiteral("Creation du Metier :\r\n") + written.name + QStringLiteral(" impossible"));
            break;
        default:
            clean = false;
            say(QStringLiteral("Affectation du Metier->Film pour :\r\n") + written.name +
                QStringLiteral(" impossible"));
            break;
        }
    }
    return true;
}

// The memo gets a closing ';' when it has text. Example: "drame;noir" becomes "drame;noir;", and
// an empty memo stays empty.
void TFilmForm::saveTags(bool& clean)
{
    QString memo = LesTags->toPlainText().trimmed();
    if (!memo.isEmpty() && !memo.endsWith(u';'))
        memo += u';';
    {
        // m_loading is held true while the normalised memo is written back, then restored to its
        // earlier value rather than to false.
        const bool wasLoading = std::exchange(m_loading, true);
        LesTags->setPlainText(memo);
        m_loading = wasLoading;
    }
    // Empty names are dropped; an empty list is still passed to writeTags.
    QStringList labels = TagNames(memo);
    labels.removeAll(QString());
    const GridWrite written = writer().writeTags(FilmNumber, labels);
    switch (written.failedAt) {
    case GridWrite::Stage::None:
        for (const QString& tag : written.createdTags)
            tell(QStringLiteral("Creation Tag : \r\n") + tag);
        break;
    case GridWrite::Stage::ReadTags:
        clean = false;
        say(QStringLiteral("Erreur Lecture tag"));
        break;
    case GridWrite::Stage::Delete:
        clean = false;
        say(QStringLiteral("Erreur suppression Film Tag"));
        break;
    case GridWrite::Stage::Create:
        clean = false;
        say(QStringLiteral("Erreur Insert Tag"));
        break;
    default:
        clean = false;
        say(written.message);
        break;
    }
    // The film's tag tab is shown whatever the outcome.
    m_mainForm.TabTagFilm->setVisible(true);
}
