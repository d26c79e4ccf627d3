/*
 * Writes a film's row and its linked rows to the database through one scratch transaction and a
 * cache of prepared statements. Most write methods run their statements, commit the scratch
 * transaction on success, and on a database error roll back and report the failed stage in a
 * result value. createFilm and updatePersonJobs roll back and rethrow instead, and addOtherTitle
 * and personJobs do not catch. The grid writers share rewriteGrid: it deletes the film's rows in
 * one table, then for each grid row finds or creates the referenced person, distributor,
 * technician or trade and inserts the link with its 1-based order.
 */
#include "app/records/FilmWrite.h"

#include "app/records/StatementCache.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/phonetic/Phonetic.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace filmdata {

namespace {

// One link table's display name with its fixed delete and insert statements.
struct CrewSql {
    const char* name;
    const char* erase;
    const char* insert;
};

// The link tables, by CrewTable; nothing the user typed ever names a table.
const CrewSql CrewTables[] = {
    {"Realisateur", "delete from REALISATEUR where NUMFILM = :NumFilm",
     "insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)"},
    {"Musicien", "delete from MUSICIEN where NUMFILM = :NumFilm",
     "insert into MUSICIEN (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)"},
    {"Scenariste", "delete from SCENARISTE where NUMFILM = :NumFilm",
     "insert into SCENARISTE (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)"},
    {"Dialoguiste", "delete from DIALOGUISTE where NUMFILM = :NumFilm",
     "insert into DIALOGUISTE (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)"},
    {"Producteur", "delete from PRODUCTEUR where NUMFILM = :NumFilm",
     "insert into PRODUCTEUR (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)"},
    {"Distri_Film", "delete from DISTRI_FILM where NUMFILM = :NumFilm",
     "insert into DISTRI_FILM (NUMFILM, NUMDISTRIBUTEUR, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)"},
};

// Procedures that create a record and return its new number through create or newNumber. Only the
// film procedure takes a second parameter.
const char* const NewGensSql = "select NUMGENS from I_GENS_NEW(:Name)";
const char* const NewDistriSql = "select NUMDISTRIBUTEUR from I_DISTRIBUTEUR_NEW(:Name)";
const char* const NewTechSql = "select NUMTECH from I_TECH_NEW(:Name)";
const char* const NewMetierSql = "select NUMMETIER from I_METIERS_TECH_NEW(:Name)";
const char* const NewTagSql = "select NUMTAG from I_TAG_NEW(:Name)";
const char* const NewCategorieSql = "select NUMCTGIE from I_CATEGORIE_NEW(:Name)";
const char* const NewFilmSql = "select NUMFILM from I_FILM_NEW(:Titre, :The_soundex)";

// 'first 1 1' only tests existence: any fetched row means some film already uses the country.
const char* const CountrySql = "select first 1 1 from FILM where PAYS = :Pays";
// When several categories share a label, the lowest-numbered one is chosen.
const char* const GenreSql = "select first 1 NUMCTGIE from CATEGORIE where LIBELLE = :Name order by NUMCTGIE";
// coalesce turns a missing poster into 0, so poster >= 1 below means the film has one.
const char* const PosterOfSql = "select coalesce(NUM_AFF, 0) from FILM where NUMFILM = :NumFilm";

const char* const DeleteActeurSql = "delete from ACTEUR where NUMFILM = :NumFilm";
const char* const InsertActeurSql = "insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE)"
                                    " values (:NumFilm, :NumGens, :NumOrdre, :Personnage)";
const char* const DeleteTechSql = "delete from TECH_METIER_FILM where NUMFILM = :NumFilm";
const char* const InsertTechSql = "insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE)"
                                  " values (:NumTech, :NumMetier, :NumFilm, :NumOrdre)";
const char* const DeleteTagSql = "delete from TAG_FILM where NUMFILM = :NumFilm";
const char* const InsertTagSql = "insert into TAG_FILM (NUMFILM, NUMTAG) values (:NumFilm, :NumTag)";
const char* const TheQueryTagSql = "select NUMTAG, LIBELLE from TAG order by LIBELLE, NUMTAG";

const char* const DeleteBoxOfficeSql = "delete from BOXOFFICE where NUMFILM = :NumFilm";
const char* const InsertBoxOfficeSql = "insert into BOXOFFICE (NUMFILM, BUDGET, RECETTE, ENTREE, RORO)"
                                       " values (:NumFilm, :Budget, :Recette, :Entree, :Roro)";
const char* const LinkMediaSql =
    "insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (:NumXtra, :NumFilm, :TypeXtra)";
// Sets the poster and recomputes CIN_TV in SQL: 'X' when the stored synopsis is non-empty, 'A'
// otherwise. These are the codes FilmDataCode gives for a film with a poster.
const char* const LinkPosterSql = "update FILM set NUM_AFF = :NumXtra,"
                                  " CIN_TV = case when char_length(coalesce(SYNOPSYS, '')) > 0"
                                  " then cast('X' as varchar(1)) else cast('A' as varchar(1)) end"
                                  " where NUMFILM = :NumFilm";

// union, not union all, drops duplicates, so a person holding two jobs in one film counts that
// film once.
const char* const NbGensJobSql = "select count(*) as NBJOB from (select NUMFILM from ACTEUR where NUMGENS = :id_gens"
                                 " union select NUMFILM from REALISATEUR where NUMGENS = :id_gens"
                                 " union select NUMFILM from DIALOGUISTE where NUMGENS = :id_gens"
                                 " union select NUMFILM from PRODUCTEUR where NUMGENS = :id_gens"
                                 " union select NUMFILM from SCENARISTE where NUMGENS = :id_gens"
                                 " union select NUMFILM from MUSICIEN where NUMGENS = :id_gens) J";
// coalesce makes a NULL DATA read back as an empty text.
const char* const DataGensSql = "select coalesce(DATA, '') as DATA from GENS where NUMGENS = :id_gens";
const char* const UpdateDataGensSql = "update GENS set DATA = '!' where NUMGENS = :id_gens";
const char* const UGensNbjSql = "execute procedure U_GENS_NBJ(:ID_NUMGENS)";

// Parameter names shared by most of the statements below.
const QString FilmParam = QStringLiteral("NumFilm");
const QString NameParam = QStringLiteral("Name");

// An empty string is bound as SQL NULL rather than as empty text.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// Indexes CrewTables by the enum's value, so the enum order must match the array's six entries.
QString crewTableName(CrewTable table)
{
    return QString::fromLatin1(CrewTables[int(table)].name);
}

// Four cases: synopsis and poster give 'X', synopsis only 'S', poster only 'A', and neither an
// empty string.
QString FilmDataCode(bool hasSynopsis, bool hasPoster)
{
    if (hasSynopsis)
        return hasPoster ? QStringLiteral("X") : QStringLiteral("S");
    return hasPoster ? QStringLiteral("A") : QString();
}

// The statement cache is built on the same attachment and scratch transaction. Statements obtained
// through statement() therefore run in the transaction this writer commits or rolls back.
FilmWriter::FilmWriter(fb::Attachment& db, fb::Transaction& scratch)
    : m_db(db), m_scratch(scratch), m_statements(std::make_unique<StatementCache>(db, scratch))
{
}

FilmWriter::~FilmWriter() = default;

fb::Statement& FilmWriter::statement(const QString& sql)
{
    return (*m_statements)(sql);
}

void FilmWriter::rollbackQuietly()
{
    m_statements->rollbackQuietly();
}

// Binds one parameter and returns the first column of the first row. found tells whether a row
// came back, and 0 is returned when none did. The cursor is closed before returning.
int FilmWriter::numberOf(const QString& sql, const QString& param, const QVariant& value, bool& found)
{
    fb::Statement& st = statement(sql);
    st.setParam(param, value);
    st.execute();
    found = st.fetch();
    const int number = found ? st.value(0).toInt() : 0;
    st.close();
    return number;
}

// Runs a creating procedure with one named parameter and returns the new record's number.
int FilmWriter::create(const QString& procedureSql, const QString& param, const QString& value)
{
    return m_statements->newNumber(procedureSql, {{param, value}});
}

// Makes sure the scratch transaction is started. A failure rolls back and returns false instead of
// throwing.
bool FilmWriter::startStep()
{
    try {
        m_scratch.ensureStarted();
        return true;
    } catch (const fb::Error&) {
        rollbackQuietly();
        return false;
    }
}

bool FilmWriter::countryUsed(const QString& pays)
{
    bool found = false;
    numberOf(QString::fromLatin1(CountrySql), QStringLiteral("Pays"), pays, found);
    return found;
}

// The new film row is committed at once. On error the scratch work is rolled back and the error
// goes on to the caller.
int FilmWriter::createFilm(const QString& titre, const QString& theSoundex)
{
    try {
        const int number =
            m_statements->newNumber(QString::fromLatin1(NewFilmSql),
                                    {{QStringLiteral("Titre"), titre}, {QStringLiteral("The_soundex"), theSoundex}});
        m_scratch.commit();
        return number;
    } catch (const fb::Error&) {
        rollbackQuietly();
        throw;
    }
}

// Two steps, each with its own failure stage. First the genre name is resolved to a category,
// created when no category has that label; then the update runs and is committed. An empty genre
// writes NULL to NUMCTGIE.
FilmWriter::FilmRowWrite FilmWriter::writeFilmRow(int filmNumber, const FilmRowValues& v)
{
    FilmRowWrite result;
    std::optional<int> genre;
    try {
        if (!v.genre.isEmpty()) {
            bool found = false;
            const int number = numberOf(QString::fromLatin1(GenreSql), NameParam, v.genre, found);
            genre = found ? number : create(QString::fromLatin1(NewCategorieSql), NameParam, v.genre);
        }
    } catch (const fb::Error& e) {
        rollbackQuietly();
        result.failedAt = FilmRowWrite::Stage::Genre;
        result.message = e.message();
        return result;
    }
    try {
        // Without a poster number from the caller, the stored one is read only to compute CIN_TV.
        // A given number is used as is and also written to NUM_AFF.
        int poster = v.numAff.value_or(0);
        if (!v.numAff) {
            bool found = false;
            poster = numberOf(QString::fromLatin1(PosterOfSql), FilmParam, filmNumber, found);
        }
        // Example: a synopsis with no poster gives 'S'.
        result.cinTv = FilmDataCode(v.hasSynopsis, poster >= 1);

        // The columns a save may leave as stored are left out of the statement, not written back.
        QString sql = QStringLiteral("update FILM set TITRE = :Titre, THE_SOUNDEX = :The_soundex,"
                                     " SYNOPSYS = :Synopsys, NOTETECH = :NoteTech, OBSERVATION = :Observation,"
                                     " COUPCOEUR = :CoupCoeur, TITREORI = :TitreOri, PAYS = :Pays,"
                                     " ANN_E = :Annee, DUR_E = :Duree, LAST_MODIF = :Last_Modif,"
                                     " NUMCTGIE = :NumCtgie, CIN_TV = :Cin_Tv");
        // Optional columns are appended only when present and are bound below under the same
        // conditions. Placeholders and bindings must stay paired, or the statement will not run.
        if (v.titreRoman)
            sql += QStringLiteral(", TITREROMAN = :TitreRoman");
        if (v.prod)
            sql += QStringLiteral(", PROD = :Prod");
        if (v.numAff)
            sql += QStringLiteral(", NUM_AFF = :Num_Aff");
        sql += QStringLiteral(" where NUMFILM = :NumFilm");
        fb::Statement& st = statement(sql);
        st.setParam(QStringLiteral("Titre"), v.titre);
        st.setParam(QStringLiteral("The_soundex"), v.theSoundex);
        st.setParam(QStringLiteral("Synopsys"), v.synopsys);
        st.setParam(QStringLiteral("NoteTech"), v.noteTech);
        st.setParam(QStringLiteral("Observation"), v.observation);
        st.setParam(QStringLiteral("CoupCoeur"), v.coupCoeur);
        st.setParam(QStringLiteral("TitreOri"), v.titreOri);
        st.setParam(QStringLiteral("Pays"), v.pays);
        st.setParam(QStringLiteral("Annee"), v.annee);
        st.setParam(QStringLiteral("Duree"), v.duree);
        st.setParam(QStringLiteral("Last_Modif"), v.lastModif);
        st.setParam(QStringLiteral("NumCtgie"), genre ? QVariant(*genre) : QVariant());
        st.setParam(QStringLiteral("Cin_Tv"), result.cinTv);
        if (v.titreRoman)
            st.setParam(QStringLiteral("TitreRoman"), *v.titreRoman);
        if (v.prod)
            st.setParam(QStringLiteral("Prod"), v.prod->isValid() ? QVariant(*v.prod) : QVariant());
        if (v.numAff)
            st.setParam(QStringLiteral("Num_Aff"), *v.numAff);
        st.setParam(FilmParam, filmNumber);
        st.execute();
        m_scratch.commit();
    } catch (const fb::Error& e) {
        rollbackQuietly();
        result.failedAt = FilmRowWrite::Stage::Update;
        result.message = e.message();
    }
    return result;
}

// Replaces the film's box-office row with a delete then an insert, committed together, and reports
// which of the two failed. Empty budget, receipts and entries become NULL, while roro is bound as
// given.
FilmWriter::BoxOfficeWrite FilmWriter::writeBoxOffice(int filmNumber, const QString& budget, const QString& recette,
                                                      const QString& entree, const QString& roro)
{
    try {
        fb::Statement& erase = statement(QString::fromLatin1(DeleteBoxOfficeSql));
        erase.setParam(FilmParam, filmNumber);
        erase.execute();
    } catch (const fb::Error&) {
        rollbackQuietly();
        return BoxOfficeWrite::DeleteFailed;
    }
    try {
        fb::Statement& insert = statement(QString::fromLatin1(InsertBoxOfficeSql));
        insert.setParam(FilmParam, filmNumber);
        insert.setParam(QStringLiteral("Budget"), textOrNull(budget));
        insert.setParam(QStringLiteral("Recette"), textOrNull(recette));
        insert.setParam(QStringLiteral("Entree"), textOrNull(entree));
        insert.setParam(QStringLiteral("Roro"), roro);
        insert.execute();
        m_scratch.commit();
    } catch (const fb::Error&) {
        rollbackQuietly();
        return BoxOfficeWrite::InsertFailed;
    }
    return BoxOfficeWrite::Ok;
}

// stage follows the step in progress, so a failure reports whether storing the content, linking it
// to the film or setting it as poster went wrong. All of it commits together, and on success
// numXtra holds the new media number.
FilmWriter::MediaWrite FilmWriter::writeMedia(int filmNumber, const QByteArray& content, const QString& title,
                                              const QString& type, bool poster)
{
    MediaWrite result;
    MediaWrite::Stage stage = MediaWrite::Stage::Content;
    try {
        const int number = m_statements->newMedia(content, title);

        stage = MediaWrite::Stage::Link;
        fb::Statement& link = statement(QString::fromLatin1(LinkMediaSql));
        link.setParam(QStringLiteral("NumXtra"), number);
        link.setParam(FilmParam, filmNumber);
        link.setParam(QStringLiteral("TypeXtra"), type);
        link.execute();

        if (poster) {
            stage = MediaWrite::Stage::Poster;
            fb::Statement& update = statement(QString::fromLatin1(LinkPosterSql));
            update.setParam(QStringLiteral("NumXtra"), number);
            update.setParam(FilmParam, filmNumber);
            update.execute();
        }
        m_scratch.commit();
        result.numXtra = number;
    } catch (const fb::Error& e) {
        rollbackQuietly();
        result.failedAt = stage;
        result.message = e.message();
        result.reason = e.systemReason();
    }
    return result;
}

// Deletes every row of the film in one table, then calls writeRow for each grid row. writeRow
// advances result.failedAt as it works, and numbers maps each grid row to the number it returned.
GridWrite FilmWriter::rewriteGrid(const char* deleteSql, int filmNumber, const std::vector<CreditInput>& rows,
                                  const std::function<int(const CreditInput&, GridWrite&)>& writeRow)
{
    GridWrite result;
    try {
        fb::Statement& erase = statement(QString::fromLatin1(deleteSql));
        erase.setParam(FilmParam, filmNumber);
        erase.execute();
        for (const CreditInput& row : rows) {
            // Before each row the row index, name and Create stage are set, so an exception points
            // to the row and step that failed.
            result.failedRow = row.row;
            result.name = row.name;
            result.failedAt = GridWrite::Stage::Create;
            result.numbers[row.row] = writeRow(row, result);
        }
        // Set before the commit, so a failed commit reports the Link stage.
        result.failedAt = GridWrite::Stage::Link;
        m_scratch.commit();
    } catch (const fb::Error& e) {
        rollbackQuietly();
        // A stage is still None only when the failure came before any row started, that is, in the
        // delete.
        if (result.failedAt == GridWrite::Stage::None)
            result.failedAt = GridWrite::Stage::Delete;
        result.message = e.message();
        // After the rollback none of the numbers or created records exist any more, so the lists
        // are emptied.
        result.numbers.clear();
        result.roleNumbers.clear();
        result.createdPeople.clear();
        result.createdTrades.clear();
        return result;
    }
    result.failedAt = GridWrite::Stage::None;
    result.failedRow = -1;
    result.name.clear();
    return result;
}

// Keeps the grid's stored number when it is positive and the record still exists. Otherwise the
// name is looked up with the given matching, and 0 means not found.
int FilmWriter::storedOr(const NameColumn& column, int stored, NameMatch match, const QString& name)
{
    if (stored > 0 && recordExists(*m_statements, column, stored))
        return stored;
    return findNamed(*m_statements, column, match, name).value_or(0);
}

// A person created here is added to createdPeople with its number and name.
int FilmWriter::FindOrCreateGens(const CreditInput& row, GridWrite& result)
{
    if (const int number = storedOr(GensName, row.number, NameMatch::Equal, row.name))
        return number;
    const int created = create(QString::fromLatin1(NewGensSql), NameParam, row.name);
    result.createdPeople.emplace_back(created, row.name);
    return created;
}

GridWrite FilmWriter::writeCrew(CrewTable table, int filmNumber, const std::vector<CreditInput>& rows)
{
    const CrewSql& sql = CrewTables[int(table)];
    const bool distributors = table == CrewTable::DistriFilm;
    return rewriteGrid(sql.erase, filmNumber, rows, [&](const CreditInput& row, GridWrite& result) {
        int number = 0;
        if (distributors) {
            // Distributor names match folded or exactly depending on m_foldedDistributors, while
            // people always match exactly.
            number = storedOr(DistributeurName, row.number, m_foldedDistributors ? NameMatch::Folded : NameMatch::Equal,
                              row.name);
            if (!number)
                number = create(QString::fromLatin1(NewDistriSql), NameParam, row.name);
        } else {
            number = FindOrCreateGens(row, result);
        }
        result.failedAt = GridWrite::Stage::Link;
        fb::Statement& insert = statement(QString::fromLatin1(sql.insert));
        insert.setParam(FilmParam, filmNumber);
        insert.setParam(QStringLiteral("NumGens"), number);
        // NumOrdre is 1-based: grid row 0 is stored as order 1.
        insert.setParam(QStringLiteral("NumOrdre"), row.row + 1);
        insert.execute();
        return number;
    });
}

GridWrite FilmWriter::writeActors(int filmNumber, const std::vector<CreditInput>& rows)
{
    // A name met again in the grid finds the person created for its first row.
    return rewriteGrid(DeleteActeurSql, filmNumber, rows, [&](const CreditInput& row, GridWrite& result) {
        const int number = FindOrCreateGens(row, result);
        result.failedAt = GridWrite::Stage::Link;
        fb::Statement& insert = statement(QString::fromLatin1(InsertActeurSql));
        insert.setParam(FilmParam, filmNumber);
        insert.setParam(QStringLiteral("NumGens"), number);
        insert.setParam(QStringLiteral("NumOrdre"), row.row + 1);
        insert.setParam(QStringLiteral("Personnage"), row.role);
        insert.execute();
        return number;
    });
}

// Technicians and trades both match folded names. While the trade is resolved, failedAt and name
// point at the trade so an error names it; they switch back to the technician for the link insert.
GridWrite FilmWriter::writeTechs(int filmNumber, const std::vector<CreditInput>& rows)
{
    return rewriteGrid(DeleteTechSql, filmNumber, rows, [&](const CreditInput& row, GridWrite& result) {
        int tech = storedOr(TechnicienName, row.number, NameMatch::Folded, row.name);
        if (!tech)
            tech = create(QString::fromLatin1(NewTechSql), NameParam, row.name);
        result.failedAt = GridWrite::Stage::CreateTrade;
        result.name = row.role;
        int trade = storedOr(MetierName, row.roleNumber, NameMatch::Folded, row.role);
        if (!trade) {
            trade = create(QString::fromLatin1(NewMetierSql), NameParam, row.role);
            result.createdTrades << row.role;
        }
        // roleNumbers keeps the trade number of each grid row, whether it was found or created.
        result.roleNumbers[row.row] = trade;
        result.failedAt = GridWrite::Stage::Link;
        result.name = row.name;
        fb::Statement& insert = statement(QString::fromLatin1(InsertTechSql));
        insert.setParam(QStringLiteral("NumTech"), tech);
        insert.setParam(QStringLiteral("NumMetier"), trade);
        insert.setParam(FilmParam, filmNumber);
        insert.setParam(QStringLiteral("NumOrdre"), row.row + 1);
        insert.execute();
        return tech;
    });
}

// Reads every tag once, then matches each label case-insensitively against that list. Missing tags
// are created and added to the list, so a label repeated in the same save reuses the new tag.
GridWrite FilmWriter::writeTags(int filmNumber, const QStringList& labels)
{
    GridWrite result;
    // MTag: every tag, by label.
    std::vector<std::pair<int, QString>> known;
    try {
        fb::Statement& read = statement(QString::fromLatin1(TheQueryTagSql));
        read.execute();
        while (read.fetch())
            known.emplace_back(read.value(0).toInt(), read.value(1).toString());
        read.close();
    } catch (const fb::Error& e) {
        rollbackQuietly();
        result.failedAt = GridWrite::Stage::ReadTags;
        result.message = e.message();
        return result;
    }
    try {
        fb::Statement& erase = statement(QString::fromLatin1(DeleteTagSql));
        erase.setParam(FilmParam, filmNumber);
        erase.execute();
    } catch (const fb::Error& e) {
        rollbackQuietly();
        result.failedAt = GridWrite::Stage::Delete;
        result.message = e.message();
        return result;
    }
    // The numbers kept sorted as text; a number already there is not added again.
    QStringList numbers;
    QStringList createdTags;
    for (int i = 0; i < labels.size(); ++i) {
        const QString& tag = labels[i];
        result.failedRow = i;
        result.name = tag;
        result.failedAt = GridWrite::Stage::Create;
        try {
            auto match = std::find_if(known.begin(), known.end(),
                                      [&](const auto& k) { return k.second.compare(tag, Qt::CaseInsensitive) == 0; });
            int number = 0;
            if (match != known.end()) {
                number = match->first;
            } else {
                number = create(QString::fromLatin1(NewTagSql), NameParam, tag);
                known.emplace_back(number, tag);
                createdTags << tag;
            }
            // The sort is textual, so '10' comes before '9'. Two labels resolving to one tag
            // insert one row. Example: numbers 9, 10, 9 leave ["10", "9"].
            const QString key = QString::number(number);
            const auto at = std::lower_bound(numbers.begin(), numbers.end(), key);
            if (at == numbers.end() || *at != key)
                numbers.insert(at, key);
        } catch (const fb::Error& e) {
            rollbackQuietly();
            result.message = e.message();
            return result;
        }
    }
    result.failedAt = GridWrite::Stage::Link;
    for (const QString& number : numbers) {
        try {
            fb::Statement& insert = statement(QString::fromLatin1(InsertTagSql));
            insert.setParam(FilmParam, filmNumber);
            insert.setParam(QStringLiteral("NumTag"), number.toInt());
            insert.execute();
        } catch (const fb::Error& e) {
            rollbackQuietly();
            // Once inserts run, rows no longer map to labels, so no row or name is reported.
            result.failedRow = -1;
            result.name.clear();
            result.message = e.message();
            return result;
        }
    }
    try {
        m_scratch.commit();
    } catch (const fb::Error& e) {
        rollbackQuietly();
        result.message = e.message();
        return result;
    }
    result.failedAt = GridWrite::Stage::None;
    result.failedRow = -1;
    result.name.clear();
    // createdTags is reported only after a successful commit.
    result.createdTags = createdTags;
    return result;
}

// Uses a transaction of its own on the attachment, not the scratch one, and commits it here.
// THE_SOUNDEX receives the title's phonetic key, and errors are not caught here.
void FilmWriter::addOtherTitle(int filmNumber, const QString& title)
{
    fb::Transaction own(m_db);
    fb::Statement st(m_db, own);
    st.setSql(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (:NumFilm, :Titre, :Key)"));
    st.setParam(FilmParam, filmNumber);
    st.setParam(QStringLiteral("Titre"), title);
    st.setParam(QStringLiteral("Key"), phonetic::TitlePhoneticKey(title));
    st.execute();
    own.commit();
}

// Counts the distinct films in which the person holds any of the listed jobs and reads the DATA
// column. It runs in the scratch transaction and does not commit.
PersonJobs FilmWriter::personJobs(int numGens)
{
    PersonJobs jobs;
    bool found = false;
    jobs.films = numberOf(QString::fromLatin1(NbGensJobSql), QStringLiteral("id_gens"), numGens, found);
    fb::Statement& data = statement(QString::fromLatin1(DataGensSql));
    data.setParam(QStringLiteral("id_gens"), numGens);
    data.execute();
    if (data.fetch())
        jobs.data = data.value(0).toString();
    data.close();
    return jobs;
}

// Optionally marks DATA with '!', then runs U_GENS_NBJ for the person, committing both together.
// On error the work is rolled back and the error rethrown.
void FilmWriter::updatePersonJobs(int numGens, bool markData)
{
    try {
        if (markData) {
            fb::Statement& mark = statement(QString::fromLatin1(UpdateDataGensSql));
            mark.setParam(QStringLiteral("id_gens"), numGens);
            mark.execute();
        }
        fb::Statement& count = statement(QString::fromLatin1(UGensNbjSql));
        count.setParam(QStringLiteral("ID_NUMGENS"), numGens);
        count.execute();
        m_scratch.commit();
    } catch (const fb::Error&) {
        rollbackQuietly();
        throw;
    }
}

} // namespace filmdata
