/*
 * Reads and writes person and technician records through one PersonStatements, whose Kind picks,
 * query by query, between the GENS tables and the TECHNICIEN ones. Every statement comes from a
 * cache built on the attachment and the scratch transaction. Each read binds the record number,
 * executes, fetches its rows into plain structs and closes the statement. Each write commits the
 * scratch transaction when it succeeds; on an fb::Error it rolls back quietly and then either
 * rethrows or returns a failure code. load and refresh group the reads into named steps for
 * runSteps, and free functions derive the data code, the film count and the names of a memo.
 */
#include "app/records/PersonData.h"

#include "app/records/NamedRecord.h"
#include "app/records/StatementCache.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <functional>
#include <set>

namespace persondata {

namespace {

// The six credit tables, newest year first; a film credited twice for one role comes once per row.
const char* const GensJobsSql =
    "select F.TITRE, 1 as JOB, A.NUMFILM, F.ANN_E, cast(coalesce(A.PERSONNAGE, '') as varchar(100)) as ROLE"
    " from ACTEUR A left join FILM F on F.NUMFILM = A.NUMFILM where A.NUMGENS = :Id_Gens"
    " union select F.TITRE, 2, C.NUMFILM, F.ANN_E, cast('' as varchar(100))"
    " from REALISATEUR C left join FILM F on F.NUMFILM = C.NUMFILM where C.NUMGENS = :Id_Gens"
    " union select F.TITRE, 4, C.NUMFILM, F.ANN_E, cast('' as varchar(100))"
    " from MUSICIEN C left join FILM F on F.NUMFILM = C.NUMFILM where C.NUMGENS = :Id_Gens"
    " union select F.TITRE, 8, C.NUMFILM, F.ANN_E, cast('' as varchar(100))"
    " from SCENARISTE C left join FILM F on F.NUMFILM = C.NUMFILM where C.NUMGENS = :Id_Gens"
    " union select F.TITRE, 16, C.NUMFILM, F.ANN_E, cast('' as varchar(100))"
    " from DIALOGUISTE C left join FILM F on F.NUMFILM = C.NUMFILM where C.NUMGENS = :Id_Gens"
    " union select F.TITRE, 32, C.NUMFILM, F.ANN_E, cast('' as varchar(100))"
    " from PRODUCTEUR C left join FILM F on F.NUMFILM = C.NUMFILM where C.NUMGENS = :Id_Gens"
    " order by 4 desc, 3, 2, 5";
// Technicians have one credit table, so JOB is always 0 and the role is the trade's label. Without
// a union, a film credited for several trades comes once per trade, ordered by NUMORDRE within the
// film.
const char* const TechJobsSql = "select F.TITRE, 0 as JOB, T.NUMFILM, F.ANN_E, coalesce(M.LIBELLE, '') as ROLE"
                                " from TECH_METIER_FILM T left join FILM F on F.NUMFILM = T.NUMFILM"
                                " left join METIERS_TECH M on M.NUMMETIER = T.NUMMETIER where T.NUMTECH = :Id_Gens"
                                " order by F.ANN_E desc, T.NUMFILM, T.NUMORDRE, M.LIBELLE";
// Both row queries give the same six columns in the same order, so readRow reads either by
// position. The biography is cast to a binary blob so it arrives as bytes, RTF or plain text
// alike.
const char* const GensRowSql = "select ALIAS, PHOTO, cast(BIOGRAPHIE as blob sub_type 0), DATE_N, DATE_M, OBSERVATION"
                               " from GENS where NUMGENS = :Id_Gens";
const char* const TechRowSql = "select ALIAS, PHOTO, cast(BIOGRAPHIE as blob sub_type 0), DATE_N, DATE_M, OBSERVATION"
                               " from TECHNICIEN where NUMTECH = :Id_Gens";
// The inner join drops links whose tag row is missing; labels come sorted, and a null label comes
// as an empty string.
const char* const GensTagsSql = "select coalesce(T.LIBELLE, '') from TAG_GENS L join TAG T on T.NUMTAG = L.NUMTAG"
                                " where L.NUMGENS = :Id_Gens order by T.LIBELLE";
const char* const TechTagsSql = "select coalesce(T.LIBELLE, '') from TAG_TECH L join TAG T on T.NUMTAG = L.NUMTAG"
                                " where L.NUMTECH = :Id_Gens order by T.LIBELLE";
// Everyone linked to the person by a chain of pairs: backwards from the direct partners through the first
// members, forwards through the second ones. A path of the numbers met stops every chain at a cycle.
const char* const PseudosSql =
    "with recursive"
    " DIRECT (NUMGENS) as (select NUMGENS2 from PSEUDOS where NUMGENS1 = :Id_Gens"
    "   union select NUMGENS1 from PSEUDOS where NUMGENS2 = :Id_Gens),"
    " BACK (NUMGENS, PATH) as ("
    "   select NUMGENS, cast('|' || NUMGENS || '|' as varchar(8000)) from DIRECT"
    "   union all select P.NUMGENS1, B.PATH || P.NUMGENS1 || '|' from PSEUDOS P join BACK B on P.NUMGENS2 = B.NUMGENS"
    "   where position('|' || P.NUMGENS1 || '|' in B.PATH) = 0 and char_length(B.PATH) < 7900),"
    " FWD (NUMGENS, PATH) as ("
    "   select NUMGENS, cast('|' || NUMGENS || '|' as varchar(8000)) from DIRECT"
    "   union all select P.NUMGENS2, W.PATH || P.NUMGENS2 || '|' from PSEUDOS P join FWD W on P.NUMGENS1 = W.NUMGENS"
    "   where position('|' || P.NUMGENS2 || '|' in W.PATH) = 0 and char_length(W.PATH) < 7900)"
    " select G.NUMGENS, G.ALIAS from GENS G"
    " where G.NUMGENS <> :Id_Gens and (G.NUMGENS in (select NUMGENS from BACK) or G.NUMGENS in (select NUMGENS from "
    "FWD))"
    " order by G.ALIAS, G.NUMGENS";
// The size column is the media's length in bytes, 0 when it has no content, so the list can show
// sizes without fetching the content itself.
const char* const GensXtraSql = "select M.TITRE, M.NUMXTRA, X.TYPEXTRA, coalesce(octet_length(M.EXTRAIT), 0)"
                                " from MULTIMEDIA M join XTRA_GENS X on X.NUMXTRA = M.NUMXTRA"
                                " where X.NUMGENS = :Id_Gens order by M.TITRE, M.NUMXTRA";
// RDB$DATABASE has exactly one row, so this select gives one row of six counts, in the same table
// order as the job bits 1 to 32. Its parameter is the lowercase id_gens, which counts binds by
// that name.
const char* const GensCountsSql = "select (select count(*) from ACTEUR where NUMGENS = :id_gens),"
                                  " (select count(*) from REALISATEUR where NUMGENS = :id_gens), (select count(*) from "
                                  "MUSICIEN where NUMGENS = :id_gens),"
                                  " (select count(*) from SCENARISTE where NUMGENS = :id_gens),"
                                  " (select count(*) from DIALOGUISTE where NUMGENS = :id_gens),"
                                  " (select count(*) from PRODUCTEUR where NUMGENS = :id_gens) from RDB$DATABASE";
// Technicians give a single count, so counts returns one value for them.
const char* const TechCountSql = "select count(*) from TECH_METIER_FILM where NUMTECH = :id_gens";
const char* const AllTagsSql = "select NUMTAG, LIBELLE from TAG order by LIBELLE";
// The procedure returns the number of the tag it creates for the label; createTag reads it through
// newNumber.
const char* const NewTagSql = "select NUMTAG from I_TAG_NEW(:libelle)";
// Run by addPicture only after the media row exists, in the same transaction, so both rows are
// committed together or neither is.
const char* const LinkPictureSql =
    "insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (:NumXtra, :NumGens, :TypeXtra)";
// Both existence queries return a row only when the number exists; exists tests nothing but
// whether a row came.
const char* const FilmExistsSql = "select 1 from FILM where NUMFILM = :Num";
const char* const GensExistsSql = "select 1 from GENS where NUMGENS = :Num";

// Every read query names its number :Id_Gens, so all the readers bind through this one name.
const QString IdParam = QStringLiteral("Id_Gens");

using filmdata::runSteps;

} // namespace

// A biography wins over everything: X with a photo, B without. A photo alone gives P for a person
// and A for a technician. Only a person can get "!", when neither is there and films reaches
// markFrom; for example 12 films with markFrom 10 give "!", 9 give an empty code.
QString DataCode(Kind kind, bool hasBiography, bool hasPhoto, int films, int markFrom)
{
    if (hasBiography)
        return hasPhoto ? QStringLiteral("X") : QStringLiteral("B");
    if (hasPhoto)
        return kind == Kind::Gens ? QStringLiteral("P") : QStringLiteral("A");
    if (kind == Kind::Gens && films >= markFrom)
        return QStringLiteral("!");
    return QString();
}

// A job row comes per credit, so a film can appear several times; the set counts each film number
// once. Rows for film 5 as actor, film 5 as director and film 7 give 2.
int DistinctFilms(const std::vector<JobRow>& jobs)
{
    std::set<int> films;
    for (const JobRow& row : jobs)
        films.insert(row.numFilm);
    return int(films.size());
}

// A final ';' is added to the trimmed memo so the last name is closed on the same path as the
// others. Line breaks are dropped, not treated as separators, so "Ann\r\nBob;" gives one name
// "AnnBob". Empty pieces such as ";;" are skipped; " Ann ; Bob" gives "Ann" and "Bob", and an
// empty memo gives an empty list.
QStringList MemoNames(const QString& memo)
{
    QString text = memo.trimmed();
    if (!text.isEmpty() && !text.endsWith(u';'))
        text += u';';
    QStringList names;
    QString current;
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n')
            continue;
        if (c == u';') {
            const QString name = current.trimmed();
            if (!name.isEmpty())
                names << name;
            current.clear();
        } else {
            current += c;
        }
    }
    return names;
}

// The cache works on the same scratch transaction that the write methods commit or roll back
// through m_scratch.
PersonStatements::PersonStatements(Kind kind, fb::Attachment& db, fb::Transaction& scratch)
    : m_kind(kind), m_scratch(scratch), m_statements(std::make_unique<filmdata::StatementCache>(db, scratch))
{
}

PersonStatements::~PersonStatements() = default;

fb::Statement& PersonStatements::statement(const QString& sql)
{
    return (*m_statements)(sql);
}

void PersonStatements::rollbackQuietly()
{
    m_statements->rollbackQuietly();
}

// Columns map by position to JobRow: title, job bits, film number, year, role.
std::vector<JobRow> PersonStatements::readJobs(int number)
{
    fb::Statement& st = statement(QString::fromLatin1(m_kind == Kind::Gens ? GensJobsSql : TechJobsSql));
    st.setParam(IdParam, number);
    st.execute();
    std::vector<JobRow> rows;
    while (st.fetch())
        rows.push_back({st.value(0).toString(), st.value(1).toInt(), st.value(2).toInt(), st.value(3).toInt(),
                        st.value(4).toString()});
    st.close();
    return rows;
}

// Empty when no row has that number; otherwise all six columns are copied into the PersonRow.
std::optional<PersonRow> PersonStatements::readRow(int number)
{
    fb::Statement& st = statement(QString::fromLatin1(m_kind == Kind::Gens ? GensRowSql : TechRowSql));
    st.setParam(IdParam, number);
    st.execute();
    std::optional<PersonRow> found;
    if (st.fetch()) {
        PersonRow person;
        person.alias = st.value(0).toString();
        person.photo = st.value(1).toByteArray();
        person.biographie = st.value(2).toByteArray();
        person.dateN = st.value(3).toString();
        person.dateM = st.value(4).toString();
        person.observation = st.value(5).toString();
        found = std::move(person);
    }
    st.close();
    return found;
}

QStringList PersonStatements::readTags(int number)
{
    fb::Statement& st = statement(QString::fromLatin1(m_kind == Kind::Gens ? GensTagsSql : TechTagsSql));
    st.setParam(IdParam, number);
    st.execute();
    QStringList labels;
    while (st.fetch())
        labels << st.value(0).toString();
    st.close();
    return labels;
}

// Always queries the GENS pseudonym pairs; load and refresh call it only for Kind::Gens.
std::vector<Pseudonym> PersonStatements::readPseudonyms(int number)
{
    fb::Statement& st = statement(QString::fromLatin1(PseudosSql));
    st.setParam(IdParam, number);
    st.execute();
    std::vector<Pseudonym> rows;
    while (st.fetch())
        rows.push_back({st.value(0).toInt(), st.value(1).toString()});
    st.close();
    return rows;
}

// Always reads the GENS media links; load calls it only for Kind::Gens.
std::vector<MediaRow> PersonStatements::readXtra(int number)
{
    fb::Statement& st = statement(QString::fromLatin1(GensXtraSql));
    st.setParam(IdParam, number);
    st.execute();
    std::vector<MediaRow> rows;
    while (st.fetch())
        rows.push_back({st.value(0).toString(), st.value(1).toInt(), st.value(2).toString(), st.value(3).toLongLong()});
    st.close();
    return rows;
}

// out is reset first so no field of a previously loaded record survives a step that fails. A
// person reads five steps, jobs first; a technician reads its row first, then jobs and tags, and
// has no pseudonyms or media. The step names label the QueryFailure.
std::optional<QueryFailure> PersonStatements::load(int number, PersonRecord& out)
{
    out = PersonRecord();
    const int n = number;
    if (m_kind == Kind::Gens)
        return runSteps({{"ExtJob", [&] { out.jobs = readJobs(n); }},
                         {"ExtGens", [&] { out.person = readRow(n); }},
                         {"ExtTags", [&] { out.tags = readTags(n); }},
                         {"ExtPseudos", [&] { out.pseudonyms = readPseudonyms(n); }},
                         {"ExtXtra", [&] { out.xtra = readXtra(n); }}});
    return runSteps({{"ExtGens", [&] { out.person = readRow(n); }},
                     {"ExtJob", [&] { out.jobs = readJobs(n); }},
                     {"ExtTags", [&] { out.tags = readTags(n); }}});
}

// Only jobs, tags and pseudonyms are read again; the person row and the media list are left as
// they are. For a technician fresh.pseudonyms is never filled, so out.pseudonyms ends up empty.
std::optional<QueryFailure> PersonStatements::refresh(int number, PersonRecord& out)
{
    // Into a copy: a refresh that stops leaves the record as it was.
    PersonRecord fresh;
    const int n = number;
    std::optional<QueryFailure> failure =
        runSteps({{"ExtJob", [&] { fresh.jobs = readJobs(n); }}, {"ExtTags", [&] { fresh.tags = readTags(n); }}});
    if (!failure && m_kind == Kind::Gens)
        failure = runSteps({{"ExtPseudos", [&] { fresh.pseudonyms = readPseudonyms(n); }}});
    if (failure)
        return failure;
    out.jobs = std::move(fresh.jobs);
    out.tags = std::move(fresh.tags);
    out.pseudonyms = std::move(fresh.pseudonyms);
    return std::nullopt;
}

// Returns six values for a person and one for a technician, or an empty vector if the select gives
// no row; the values are read per column with columnCount.
std::vector<int> PersonStatements::counts(int number)
{
    const bool gens = m_kind == Kind::Gens;
    fb::Statement& st = statement(QString::fromLatin1(gens ? GensCountsSql : TechCountSql));
    st.setParam(QStringLiteral("id_gens"), number);
    st.execute();
    std::vector<int> values;
    if (st.fetch())
        for (int i = 0; i < st.columnCount(); ++i)
            values.push_back(st.value(i).toInt());
    st.close();
    return values;
}

// Persons are compared with NameMatch::Equal and technicians with NameMatch::Exact, each against
// its own name table, with number handed on to findNamed.
bool PersonStatements::nameTaken(const QString& alias, int number)
{
    const bool gens = m_kind == Kind::Gens;
    return filmdata::findNamed(*m_statements, gens ? filmdata::GensName : filmdata::TechnicienName,
                               gens ? filmdata::NameMatch::Equal : filmdata::NameMatch::Exact, alias, number)
        .has_value();
}

// Returns 0 when no person has that alias.
int PersonStatements::gensNumber(const QString& alias)
{
    return filmdata::findNamed(*m_statements, filmdata::GensName, filmdata::NameMatch::Equal, alias).value_or(0);
}

// Each optional column is appended with its own trailing comma ahead of the fixed DATE_N part, so
// the list stays valid whatever is left out. With keepBiography set, no photo and no valid
// lastModif, the text becomes "update GENS set ALIAS = :Alias, DATE_N = …, DATA = :Data where
// NUMGENS = :Num". The parameters bound below must follow the same conditions as the text.
void PersonStatements::update(int number, const PersonValues& v)
{
    const bool gens = m_kind == Kind::Gens;
    QString sql = gens ? QStringLiteral("update GENS set ALIAS = :Alias,")
                       : QStringLiteral("update TECHNICIEN set ALIAS = :Alias,");
    if (!v.keepBiography)
        sql += QStringLiteral(" BIOGRAPHIE = :Biographie,");
    // A photo left as it was keeps its stored bytes, whatever the window could make of them.
    if (v.photo)
        sql += QStringLiteral(" PHOTO = :Photo,");
    sql += QStringLiteral(" DATE_N = :DateN, DATE_M = :DateM, OBSERVATION = :Observation, DATA = :Data");
    if (gens && v.lastModif.isValid())
        sql += QStringLiteral(", LAST_MODIF = :LastModif");
    sql += gens ? QStringLiteral(" where NUMGENS = :Num") : QStringLiteral(" where NUMTECH = :Num");
    // The try also covers getting the statement, so any fb::Error on the way rolls back the
    // scratch transaction before it is rethrown.
    try {
        fb::Statement& st = statement(sql);
        st.setParam(QStringLiteral("Alias"), v.alias);
        if (!v.keepBiography)
            st.setParam(QStringLiteral("Biographie"), v.biographie.isEmpty() ? QVariant() : QVariant(v.biographie));
        if (v.photo)
            st.setParam(QStringLiteral("Photo"), v.photo->isEmpty() ? QVariant() : QVariant(*v.photo));
        st.setParam(QStringLiteral("DateN"), v.dateN);
        st.setParam(QStringLiteral("DateM"), v.dateM);
        st.setParam(QStringLiteral("Observation"), v.observation);
        st.setParam(QStringLiteral("Data"), v.data);
        if (gens && v.lastModif.isValid())
            st.setParam(QStringLiteral("LastModif"), v.lastModif);
        st.setParam(QStringLiteral("Num"), number);
        st.execute();
        m_scratch.commit();
    } catch (const fb::Error&) {
        rollbackQuietly();
        throw;
    }
}

// Every tag in the database, as number and label, sorted by label.
std::vector<std::pair<int, QString>> PersonStatements::tags()
{
    fb::Statement& st = statement(QString::fromLatin1(AllTagsSql));
    st.execute();
    std::vector<std::pair<int, QString>> rows;
    while (st.fetch())
        rows.emplace_back(st.value(0).toInt(), st.value(1).toString());
    st.close();
    return rows;
}

// The commit makes the new tag visible to later reads; on failure the rollback discards it and the
// error is rethrown.
int PersonStatements::createTag(const QString& label)
{
    try {
        const int tag = m_statements->newNumber(QString::fromLatin1(NewTagSql), {{QStringLiteral("libelle"), label}});
        m_scratch.commit();
        return tag;
    } catch (const fb::Error&) {
        rollbackQuietly();
        throw;
    }
}

// The delete and the inserts share one transaction and one commit at the end, so an insert failure
// rolls back the delete too and the old links stay. The result names the stage that failed. An
// empty others only deletes and commits.
LinkWrite PersonStatements::rewrite(const QString& deleteSql, const QString& insertSql, int number,
                                    const std::vector<int>& others)
{
    try {
        fb::Statement& erase = statement(deleteSql);
        erase.setParam(QStringLiteral("Num"), number);
        erase.execute();
    } catch (const fb::Error&) {
        rollbackQuietly();
        return LinkWrite::DeleteFailed;
    }
    try {
        fb::Statement& insert = statement(insertSql);
        // The one insert statement is reused, with both parameters bound again for each row.
        for (const int other : others) {
            insert.setParam(QStringLiteral("Num"), number);
            insert.setParam(QStringLiteral("Other"), other);
            insert.execute();
        }
        m_scratch.commit();
    } catch (const fb::Error&) {
        rollbackQuietly();
        return LinkWrite::InsertFailed;
    }
    return LinkWrite::Ok;
}

LinkWrite PersonStatements::writeTagLinks(int number, const std::vector<int>& tagNumbers)
{
    if (m_kind == Kind::Gens)
        return rewrite(QStringLiteral("delete from TAG_GENS where NUMGENS = :Num"),
                       QStringLiteral("insert into TAG_GENS (NUMGENS, NUMTAG) values (:Num, :Other)"), number,
                       tagNumbers);
    return rewrite(QStringLiteral("delete from TAG_TECH where NUMTECH = :Num"),
                   QStringLiteral("insert into TAG_TECH (NUMTECH, NUMTAG) values (:Num, :Other)"), number, tagNumbers);
}

// With ownPairsOnly, only the pairs where this person comes first are deleted, and a wanted pair
// already stored the other way round is not inserted. For number 5, pseudonyms {5, 7, 9} and a
// stored pair (9, 5): others is {7, 9}, missing is {7}, pairs (5, *) are deleted and (5, 7) is
// inserted. Otherwise all pairs in either direction are deleted, and (5, 7) and (5, 9) are
// inserted.
LinkWrite PersonStatements::writePseudonyms(int number, const std::vector<int>& pseudonyms, bool ownPairsOnly)
{
    std::vector<int> others;
    for (const int p : pseudonyms)
        if (p != number) // a person is never its own pseudonym
            others.push_back(p);
    if (ownPairsOnly) {
        // Another person's pairs stay; a pair there already the other way round is not written twice.
        std::vector<int> missing;
        try {
            fb::Statement& reverse =
                statement(QStringLiteral("select count(*) from PSEUDOS where NUMGENS1 = :Other and NUMGENS2 = :Num"));
            for (const int other : others) {
                reverse.setParam(QStringLiteral("Other"), other);
                reverse.setParam(QStringLiteral("Num"), number);
                reverse.execute();
                const bool there = reverse.fetch() && reverse.value(0).toInt() > 0;
                reverse.close();
                if (!there)
                    missing.push_back(other);
            }
        } catch (const fb::Error&) {
            rollbackQuietly();
            return LinkWrite::DeleteFailed;
        }
        return rewrite(QStringLiteral("delete from PSEUDOS where NUMGENS1 = :Num"),
                       QStringLiteral("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (:Num, :Other)"), number,
                       missing);
    }
    return rewrite(QStringLiteral("delete from PSEUDOS where NUMGENS1 = :Num or NUMGENS2 = :Num"),
                   QStringLiteral("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (:Num, :Other)"), number, others);
}

// stage tells where a failure happened: Content while the media row is created, Link once the link
// insert has started. On failure numXtra keeps its default value and message carries the engine's
// text.
PersonStatements::PictureWrite PersonStatements::addPicture(int number, const QByteArray& content, const QString& title,
                                                            const QString& type)
{
    PictureWrite result;
    PictureWrite::Stage stage = PictureWrite::Stage::Content;
    try {
        const int numXtra = m_statements->newMedia(content, title);
        stage = PictureWrite::Stage::Link;
        fb::Statement& link = statement(QString::fromLatin1(LinkPictureSql));
        link.setParam(QStringLiteral("NumXtra"), numXtra);
        link.setParam(QStringLiteral("NumGens"), number);
        link.setParam(QStringLiteral("TypeXtra"), type);
        link.execute();
        m_scratch.commit();
        // The number is the picture's only once it is committed.
        result.numXtra = numXtra;
    } catch (const fb::Error& e) {
        rollbackQuietly();
        result.failedAt = stage;
        result.message = e.message();
    }
    return result;
}

// The credit delete and U_GENS_NBJ run in one transaction, so the procedure sees the credit
// already gone and both commit together. A failure rolls both back and is rethrown.
void PersonStatements::deleteActorCredit(int number, int filmNumber)
{
    try {
        fb::Statement& erase = statement(QStringLiteral("delete from ACTEUR where NUMGENS = :Num and NUMFILM = :Film"));
        erase.setParam(QStringLiteral("Num"), number);
        erase.setParam(QStringLiteral("Film"), filmNumber);
        erase.execute();
        fb::Statement& count = statement(QStringLiteral("execute procedure U_GENS_NBJ(:Num)"));
        count.setParam(QStringLiteral("Num"), number);
        count.execute();
        m_scratch.commit();
    } catch (const fb::Error&) {
        rollbackQuietly();
        throw;
    }
}

// The procedure creates the person and returns its number; the commit comes before the number is
// returned, and on failure nothing is kept and the error is rethrown.
int PersonStatements::createGens(const QString& alias)
{
    try {
        const int number = m_statements->newNumber(QStringLiteral("select NUMGENS from I_GENS_NEW(:Name)"),
                                                   {{QStringLiteral("Name"), alias}});
        m_scratch.commit();
        return number;
    } catch (const fb::Error&) {
        rollbackQuietly();
        throw;
    }
}

// first is whether a photo is stored and second whether a biography is; a null column counts as 0
// bytes. Gives {false, false} when no person has that number, and reads the GENS table only.
std::pair<bool, bool> PersonStatements::photoAndBiography(int number)
{
    fb::Statement& st = statement(QStringLiteral("select coalesce(octet_length(PHOTO), 0), coalesce(octet_length("
                                                 "BIOGRAPHIE), 0) from GENS where NUMGENS = :Num"));
    st.setParam(QStringLiteral("Num"), number);
    st.execute();
    std::pair<bool, bool> found{false, false};
    if (st.fetch())
        found = {st.value(0).toLongLong() > 0, st.value(1).toLongLong() > 0};
    st.close();
    return found;
}

// Matches on person, title and byte length in the query, then compares the content of each
// candidate and stops fetching at the first equal one.
bool PersonStatements::hasPicture(int number, const QString& title, const QByteArray& content)
{
    // The size narrows the candidates in the engine; only theirs are fetched and compared.
    fb::Statement& st = statement(QStringLiteral(
        "select M.EXTRAIT from XTRA_GENS X join MULTIMEDIA M on M.NUMXTRA = X.NUMXTRA where X.NUMGENS = :Num"
        " and M.TITRE = :Titre and coalesce(octet_length(M.EXTRAIT), 0) = :Size"));
    st.setParam(QStringLiteral("Num"), number);
    st.setParam(QStringLiteral("Titre"), title);
    st.setParam(QStringLiteral("Size"), qint64(content.size()));
    st.execute();
    bool found = false;
    while (!found && st.fetch())
        found = st.value(0).toByteArray() == content;
    st.close();
    return found;
}

// film selects the FILM table, otherwise GENS; the result is true when the select gives a row.
bool PersonStatements::exists(bool film, int number)
{
    fb::Statement& st = statement(QString::fromLatin1(film ? FilmExistsSql : GensExistsSql));
    st.setParam(QStringLiteral("Num"), number);
    st.execute();
    const bool found = st.fetch();
    st.close();
    return found;
}

} // namespace persondata
