/*
 * Reads one film's record from the database through a fixed set of prepared statements, and makes
 * the few media changes the film window needs. FilmQueries owns a Statements bundle built on one
 * attachment and the scratch transaction. Each SQL text is set once in its constructor, and each
 * query binds its parameter, executes, fetches and, for single rows, closes. load and refresh run
 * named steps through runSteps and pass on its optional QueryFailure. deleteMedia and renameMedia
 * commit the scratch transaction on success, and on an fb::Error they roll it back and rethrow.
 */
#include "app/records/FilmData.h"

#include "app/records/StatementCache.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QLocale>

#include <algorithm>
#include <functional>
#include <utility>

namespace filmdata {

namespace {

// The film window's SQL texts.
const char* const ExtXtraSql = "select M.TITRE, M.NUMXTRA, X.TYPEXTRA, coalesce(octet_length(M.EXTRAIT), 0) as NBOCTET"
                               " from MULTIMEDIA M join XTRA_MVI X on X.NUMXTRA = M.NUMXTRA"
                               " where X.NUMFILM = :id_Film order by M.TITRE, M.NUMXTRA";
// Credits with no NUMORDRE come after the ordered ones, by person number; the other crew queries
// order the same way.
const char* const ExtCompositeurSql = "select G.ALIAS, C.NUMGENS, C.NUMORDRE"
                                      " from GENS G join MUSICIEN C on C.NUMGENS = G.NUMGENS"
                                      " where C.NUMFILM = :id_Film order by C.NUMORDRE nulls last, C.NUMGENS";
// The genre comes through the film's NUMCTGIE, so a film without a matching category yields no
// row.
const char* const ExtGenreSql = "select C.NUMCTGIE, C.LIBELLE"
                                " from CATEGORIE C join FILM F on F.NUMCTGIE = C.NUMCTGIE"
                                " where F.NUMFILM = :id_Film";
const char* const ExtRealisateurSql = "select G.ALIAS, C.NUMGENS, C.NUMORDRE"
                                      " from GENS G join REALISATEUR C on C.NUMGENS = G.NUMGENS"
                                      " where C.NUMFILM = :id_Film order by C.NUMORDRE nulls last, C.NUMGENS";
// Actors are ordered by NUMORDRE alone.
const char* const ExtActeurSql = "select G.ALIAS, A.NUMORDRE, A.NUMGENS, A.PERSONNAGE"
                                 " from GENS G join ACTEUR A on A.NUMGENS = G.NUMGENS"
                                 " where A.NUMFILM = :id_Film order by A.NUMORDRE";
// OBSERVATION is read as binary so that its RTF comes back byte for byte.
const char* const DonneeFilmSql =
    "select TITRE, coalesce(TITREORI, ''), coalesce(TITREROMAN, ''), coalesce(ANN_E, 0), coalesce(DUR_E, 0),"
    " coalesce(PAYS, ''), coalesce(CIN_TV, ''), cast(OBSERVATION as blob sub_type 0),"
    " coalesce(SYNOPSYS, ''), coalesce(NOTETECH, ''), coalesce(COUPCOEUR, 1),"
    " coalesce(cast(PROD as varchar(10)), ''), coalesce(NUM_AFF, 0)"
    " from FILM where NUMFILM = :id_Film";
// The note alone, for a load that left it (DonneeFilm's OBSERVATION column).
const char* const NoteFilmSql = "select cast(OBSERVATION as blob sub_type 0) from FILM where NUMFILM = :id_Film";
// Empty labels are left out of the category list.
const char* const CategorieSql = "select LIBELLE from CATEGORIE where LIBELLE <> '' order by LIBELLE";
const char* const ExtScenaristeSql = "select G.ALIAS, C.NUMGENS, C.NUMORDRE"
                                     " from GENS G join SCENARISTE C on C.NUMGENS = G.NUMGENS"
                                     " where C.NUMFILM = :id_Film order by C.NUMORDRE nulls last, C.NUMGENS";
const char* const ExtDialoguisteSql = "select G.ALIAS, C.NUMGENS, C.NUMORDRE"
                                      " from GENS G join DIALOGUISTE C on C.NUMGENS = G.NUMGENS"
                                      " where C.NUMFILM = :id_Film order by C.NUMORDRE nulls last, C.NUMGENS";
const char* const ExtTagsSql = "select T.LIBELLE from TAG T join TAG_FILM TF on TF.NUMTAG = T.NUMTAG"
                               " where TF.NUMFILM = :id_Film order by T.LIBELLE";
// Inner joins: a credit whose technician or trade row is missing is not returned.
const char* const ExtTechSql = "select T.ALIAS, TMF.NUMORDRE, T.NUMTECH, M.LIBELLE, TMF.NUMMETIER"
                               " from TECHNICIEN T join TECH_METIER_FILM TMF on TMF.NUMTECH = T.NUMTECH"
                               " join METIERS_TECH M on M.NUMMETIER = TMF.NUMMETIER"
                               " where TMF.NUMFILM = :id_Film order by TMF.NUMORDRE";
const char* const ExtProducteurSql = "select G.ALIAS, C.NUMGENS, C.NUMORDRE"
                                     " from GENS G join PRODUCTEUR C on C.NUMGENS = G.NUMGENS"
                                     " where C.NUMFILM = :id_Film order by C.NUMORDRE nulls last, C.NUMGENS";
const char* const ExtDistributeurSql =
    "select D.LIBELLE, D.NUMDISTRIBUTEUR, DF.NUMORDRE"
    " from DISTRIBUTEUR D join DISTRI_FILM DF on DF.NUMDISTRIBUTEUR = D.NUMDISTRIBUTEUR"
    " where DF.NUMFILM = :id_Film order by DF.NUMORDRE nulls last, D.NUMDISTRIBUTEUR";
const char* const ExtAutresTitresSql = "select TITRE from AUTRE_TITRE where NUMFILM = :id_Film order by TITRE";
const char* const ExtBoxOfficeSql = "select coalesce(BUDGET, ''), coalesce(RECETTE, ''), coalesce(ENTREE, ''),"
                                    " coalesce(RORO, '') from BOXOFFICE where NUMFILM = :id_Film";
// Reads a media item's extract and title by number; MaxAffGens uses the same query.
const char* const MaxAffFilmSql = "select EXTRAIT, TITRE from MULTIMEDIA where NUMXTRA = :NumXtra";
const char* const FilmExistsSql = "select 1 from FILM where NUMFILM = :id_Film";
// Every film whose poster the item is loses it. Literals are CHAR: an empty one beside 'S' would be stored as a
// blank.
const char* const ClearPosterSql =
    "update FILM set NUM_AFF = 0, CIN_TV = case when char_length(coalesce(SYNOPSYS, '')) > 0"
    " then cast('S' as varchar(1)) else cast('' as varchar(1)) end"
    " where NUM_AFF = :NumXtra";
const char* const ExtPhotoGensSql = "select PHOTO from GENS where NUMGENS = :id_gens";
const char* const DeleteMediaSql = "delete from MULTIMEDIA where NUMXTRA = :NumXtra";
// A person's link to the item goes with it, whatever the schema's trigger does.
const char* const UnlinkGensMediaSql = "delete from XTRA_GENS where NUMXTRA = :NumXtra";
const char* const RenameMediaSql = "update MULTIMEDIA set TITRE = :Titre where NUMXTRA = :NumXtra";

// These names must match the :id_Film and :NumXtra placeholders in the texts above.
const QString FilmParam = QStringLiteral("id_Film");
const QString XtraParam = QStringLiteral("NumXtra");

// Where a credit query puts its values; the order is always NUMORDRE.
struct CreditColumns {
    const char* name;
    const char* number;
    const char* role;       // nullptr: no role
    const char* roleNumber; // nullptr: the role is no record
};
// GENS credits carry no role. Actors keep the character as text, technicians carry the trade label
// and number, and distributors are named from LIBELLE.
const CreditColumns GensColumns{"ALIAS", "NUMGENS", nullptr, nullptr};
const CreditColumns ActeurColumns{"ALIAS", "NUMGENS", "PERSONNAGE", nullptr};
const CreditColumns TechColumns{"ALIAS", "NUMTECH", "LIBELLE", "NUMMETIER"};
const CreditColumns DistributeurColumns{"LIBELLE", "NUMDISTRIBUTEUR", nullptr, nullptr};

// A failed rollback must not hide the failure that caused it.
void rollbackQuietly(fb::Transaction& tr)
{
    // The rollback's own error is dropped so the caller rethrows the original one.
    try {
        tr.rollback();
    } catch (const fb::Error&) {
    }
}

} // namespace

// Every statement is built on the same attachment and scratch transaction. duplicateFrench and
// duplicateOriginal get no text here; duplicateTitles sets it on first use.
struct FilmQueries::Statements {
    Statements(fb::Attachment& db, fb::Transaction& tr)
        : extXtra(db, tr), extCompositeur(db, tr), extGenre(db, tr), extRealisateur(db, tr), extActeur(db, tr),
          donneeFilm(db, tr), categorie(db, tr), extScenariste(db, tr), extDialoguiste(db, tr), extTags(db, tr),
          extTech(db, tr), extProducteur(db, tr), extDistributeur(db, tr), extAutresTitres(db, tr),
          extBoxOffice(db, tr), noteFilm(db, tr), maxAffFilm(db, tr), filmExists(db, tr), clearPoster(db, tr),
          deleteMedia(db, tr), renameMedia(db, tr), extPhotoGens(db, tr), duplicateFrench(db, tr),
          duplicateOriginal(db, tr), filmName(db, tr), gensName(db, tr), unlinkGensMedia(db, tr)
    {
        const std::pair<fb::Statement*, const char*> texts[] = {
            {&extXtra, ExtXtraSql},
            {&extCompositeur, ExtCompositeurSql},
            {&extGenre, ExtGenreSql},
            {&extRealisateur, ExtRealisateurSql},
            {&extActeur, ExtActeurSql},
            {&donneeFilm, DonneeFilmSql},
            {&categorie, CategorieSql},
            {&extScenariste, ExtScenaristeSql},
            {&extDialoguiste, ExtDialoguisteSql},
            {&extTags, ExtTagsSql},
            {&extTech, ExtTechSql},
            {&extProducteur, ExtProducteurSql},
            {&extDistributeur, ExtDistributeurSql},
            {&extAutresTitres, ExtAutresTitresSql},
            {&extBoxOffice, ExtBoxOfficeSql},
            {&noteFilm, NoteFilmSql},
            {&maxAffFilm, MaxAffFilmSql},
            {&filmExists, FilmExistsSql},
            {&clearPoster, ClearPosterSql},
            {&deleteMedia, DeleteMediaSql},
            {&unlinkGensMedia, UnlinkGensMediaSql},
            {&renameMedia, RenameMediaSql},
            {&extPhotoGens, ExtPhotoGensSql},
            {&filmName, "select TITRE from FILM where NUMFILM = :N"},
            {&gensName, "select ALIAS from GENS where NUMGENS = :N"},
        };
        // The texts are plain ASCII, so converting them from Latin-1 keeps them as written.
        for (const auto& [statement, sql] : texts)
            statement->setSql(QString::fromLatin1(sql));
    }

    // Binds the film and opens the cursor; the statement is prepared on its first run only.
    static void openFor(fb::Statement& st, int filmNumber)
    {
        st.setParam(FilmParam, filmNumber);
        st.execute();
    }

    // Fields are read by column name, so every credit query must select NUMORDRE as well as its
    // CreditColumns names. The cursor is read until fetch() reports no more rows; no close()
    // follows.
    static std::vector<CreditRow> credits(fb::Statement& st, int filmNumber, const CreditColumns& columns)
    {
        openFor(st, filmNumber);
        std::vector<CreditRow> rows;
        while (st.fetch()) {
            CreditRow row;
            row.name = st.value(QLatin1String(columns.name)).toString();
            row.numOrdre = st.value(QStringLiteral("NUMORDRE")).toInt();
            row.number = st.value(QLatin1String(columns.number)).toInt();
            if (columns.role)
                row.role = st.value(QLatin1String(columns.role)).toString();
            if (columns.roleNumber)
                row.roleNumber = st.value(QLatin1String(columns.roleNumber)).toInt();
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Takes column 0 of each remaining row; the caller must already have executed the statement.
    static QStringList texts(fb::Statement& st)
    {
        QStringList list;
        while (st.fetch())
            list << st.value(0).toString();
        return list;
    }

    // Columns by position: title, item number, extract type, and byte count, which is 0 when there
    // is no extract.
    std::vector<MediaRow> media(int filmNumber)
    {
        openFor(extXtra, filmNumber);
        std::vector<MediaRow> rows;
        while (extXtra.fetch())
            rows.push_back({extXtra.value(0).toString(), extXtra.value(1).toInt(), extXtra.value(2).toString(),
                            extXtra.value(3).toLongLong()});
        return rows;
    }

    // Only the first row is used; the cursor is closed only when a row was read.
    std::optional<GenreRow> genre(int filmNumber)
    {
        openFor(extGenre, filmNumber);
        if (!extGenre.fetch())
            return std::nullopt;
        GenreRow row{extGenre.value(0).toInt(), extGenre.value(1).toString()};
        extGenre.close();
        return row;
    }

    // The note's blob is read only when asked for: its content is fetched by value(), not by fetch().
    std::optional<FilmRow> film(int filmNumber, Note note)
    {
        fb::Statement& st = donneeFilm;
        openFor(st, filmNumber);
        if (!st.fetch())
            return std::nullopt;
        FilmRow row;
        row.titre = st.value(0).toString();
        row.titreOri = st.value(1).toString();
        row.titreRoman = st.value(2).toString();
        row.annee = st.value(3).toInt();
        row.duree = st.value(4).toInt();
        row.pays = st.value(5).toString();
        row.cinTv = st.value(6).toString();
        if (note == Note::Read)
            row.observation = st.value(7).toByteArray();
        row.synopsys = st.value(8).toString();
        row.noteTech = st.value(9).toString();
        row.coupCoeur = st.value(10).toInt();
        row.prod = st.value(11).toString();
        row.numAff = st.value(12).toInt();
        st.close();
        return row;
    }

    QStringList categories()
    {
        // The category query takes no film parameter.
        categorie.execute();
        return texts(categorie);
    }

    QStringList tags(int filmNumber)
    {
        openFor(extTags, filmNumber);
        return texts(extTags);
    }

    QStringList autresTitres(int filmNumber)
    {
        openFor(extAutresTitres, filmNumber);
        return texts(extAutresTitres);
    }

    std::optional<BoxOfficeRow> boxOffice(int filmNumber)
    {
        openFor(extBoxOffice, filmNumber);
        if (!extBoxOffice.fetch())
            return std::nullopt;
        BoxOfficeRow row{extBoxOffice.value(0).toString(), extBoxOffice.value(1).toString(),
                         extBoxOffice.value(2).toString(), extBoxOffice.value(3).toString()};
        extBoxOffice.close();
        return row;
    }

    fb::Statement extXtra, extCompositeur, extGenre, extRealisateur, extActeur, donneeFilm, categorie, extScenariste,
        extDialoguiste, extTags, extTech, extProducteur, extDistributeur, extAutresTitres, extBoxOffice, noteFilm,
        maxAffFilm, filmExists, clearPoster, deleteMedia, renameMedia, extPhotoGens, duplicateFrench, duplicateOriginal,
        filmName, gensName, unlinkGensMedia;
};

// Keeps the scratch transaction so the media changes can commit or roll it back.
FilmQueries::FilmQueries(fb::Attachment& db, fb::Transaction& scratch)
    : m_scratch(scratch), m_st(std::make_unique<Statements>(db, scratch))
{
}

FilmQueries::~FilmQueries() = default;

// `out` is reset first, so no field of an earlier film remains where a step does not fill it. Each
// step's name goes with it to runSteps.
std::optional<QueryFailure> FilmQueries::load(int filmNumber, FilmRecord& out, Note note)
{
    out = FilmRecord();
    Statements& s = *m_st;
    const int n = filmNumber;
    return runSteps({
        {"ExtXtra", [&] { out.xtra = s.media(n); }},
        {"ExtCompositeur", [&] { out.compositeurs = s.credits(s.extCompositeur, n, GensColumns); }},
        {"ExtGenre", [&] { out.genre = s.genre(n); }},
        {"ExtRealisateur", [&] { out.realisateurs = s.credits(s.extRealisateur, n, GensColumns); }},
        {"ExtActeur", [&] { out.acteurs = s.credits(s.extActeur, n, ActeurColumns); }},
        {"DonneeFilm", [&] { out.film = s.film(n, note); }},
        {"Categorie", [&] { out.categories = s.categories(); }},
        {"ExtScenariste", [&] { out.scenaristes = s.credits(s.extScenariste, n, GensColumns); }},
        {"ExtDialoguiste", [&] { out.dialoguistes = s.credits(s.extDialoguiste, n, GensColumns); }},
        {"ExtTags", [&] { out.tags = s.tags(n); }},
        {"ExtTech", [&] { out.techs = s.credits(s.extTech, n, TechColumns); }},
        {"ExtProducteur", [&] { out.producteurs = s.credits(s.extProducteur, n, GensColumns); }},
        {"ExtDistributeur", [&] { out.distributeurs = s.credits(s.extDistributeur, n, DistributeurColumns); }},
        {"ExtAutresTitres", [&] { out.autresTitres = s.autresTitres(n); }},
        {"ExtBoxOffice", [&] { out.boxOffice = s.boxOffice(n); }},
    });
}

// Unlike load, `out` is not reset: only the credits, other titles and tags are read again. Film
// data, genre, media, categories and box office stay as they were.
std::optional<QueryFailure> FilmQueries::refresh(int filmNumber, FilmRecord& out)
{
    Statements& s = *m_st;
    const int n = filmNumber;
    return runSteps({
        {"ExtActeur", [&] { out.acteurs = s.credits(s.extActeur, n, ActeurColumns); }},
        {"ExtRealisateur", [&] { out.realisateurs = s.credits(s.extRealisateur, n, GensColumns); }},
        {"ExtScenariste", [&] { out.scenaristes = s.credits(s.extScenariste, n, GensColumns); }},
        {"ExtCompositeur", [&] { out.compositeurs = s.credits(s.extCompositeur, n, GensColumns); }},
        {"ExtDialoguiste", [&] { out.dialoguistes = s.credits(s.extDialoguiste, n, GensColumns); }},
        {"ExtProducteur", [&] { out.producteurs = s.credits(s.extProducteur, n, GensColumns); }},
        {"ExtDistributeur", [&] { out.distributeurs = s.credits(s.extDistributeur, n, DistributeurColumns); }},
        {"ExtTech", [&] { out.techs = s.credits(s.extTech, n, TechColumns); }},
        {"ExtAutresTitres", [&] { out.autresTitres = s.autresTitres(n); }},
        {"ExtTags", [&] { out.tags = s.tags(n); }},
    });
}

// A film that is not found gives the same empty array as an empty note.
QByteArray FilmQueries::noteOf(int filmNumber)
{
    fb::Statement& st = m_st->noteFilm;
    Statements::openFor(st, filmNumber);
    if (!st.fetch())
        return QByteArray();
    const QByteArray note = st.value(0).toByteArray();
    st.close();
    return note;
}

std::optional<MediaContent> FilmQueries::MaxAffFilm(int numXtra)
{
    fb::Statement& st = m_st->maxAffFilm;
    st.setParam(XtraParam, numXtra);
    st.execute();
    if (!st.fetch())
        return std::nullopt;
    MediaContent content{st.value(0).toByteArray(), st.value(1).toString()};
    st.close();
    return content;
}

std::optional<MediaContent> FilmQueries::MaxAffGens(int numXtra)
{
    return MaxAffFilm(numXtra);
}

// True when the film number has a row.
bool FilmQueries::filmExists(int filmNumber)
{
    fb::Statement& st = m_st->filmExists;
    Statements::openFor(st, filmNumber);
    const bool found = st.fetch();
    st.close();
    return found;
}

// Order: films using the item as poster are cleared, the people's links are removed, then the item
// is deleted, all in one commit. Example: item 12 is film 5's poster and film 5 has a synopsis, so
// film 5 gets NUM_AFF 0 and CIN_TV 'S'.
void FilmQueries::deleteMedia(int numXtra)
{
    try {
        fb::Statement& clear = m_st->clearPoster;
        clear.setParam(XtraParam, numXtra);
        clear.execute();
        fb::Statement& unlink = m_st->unlinkGensMedia;
        unlink.setParam(XtraParam, numXtra);
        unlink.execute();
        fb::Statement& erase = m_st->deleteMedia;
        erase.setParam(XtraParam, numXtra);
        erase.execute();
        m_scratch.commit();
    } catch (const fb::Error&) {
        rollbackQuietly(m_scratch);
        throw;
    }
}

std::vector<int> FilmQueries::duplicateTitles(const QString& title, bool frenchTitle)
{
    // Typed "%" and "_" are plain characters; CVRASCII makes "*" and "?" the wildcards.
    QString literal;
    // Each '%', '_' and '\' gets a backslash before it. Example: "100%_vrai" becomes
    // "100\%\_vrai", so LIKE matches it only as written, apart from case and CVRASCII.
    for (const QChar c : title) {
        if (c == u'%' || c == u'_' || c == u'\\')
            literal += u'\\';
        literal += c;
    }
    // %1 is replaced by each title column in turn.
    const QString match = QStringLiteral("LOWER(CVRASCII(%1)) LIKE LOWER(CVRASCII(CAST(:Titre AS VARCHAR(255)))) "
                                         "ESCAPE '\\'");
    const QString sql =
        frenchTitle
            ? QStringLiteral("select F.NUMFILM from FILM F left join AUTRE_TITRE A on A.NUMFILM = F.NUMFILM"
                             " where ") +
                  match.arg(QStringLiteral("F.TITREORI")) + QStringLiteral(" or ") +
                  match.arg(QStringLiteral("F.TITRE")) + QStringLiteral(" or ") + match.arg(QStringLiteral("A.TITRE"))
            : QStringLiteral("select F.NUMFILM from FILM F where ") + match.arg(QStringLiteral("F.TITREORI"));
    fb::Statement& st = frenchTitle ? m_st->duplicateFrench : m_st->duplicateOriginal;
    // The text depends only on `frenchTitle`, so it is set on the first call and the prepared
    // statement is reused after that.
    if (st.sql().isEmpty())
        st.setSql(sql);
    st.setParam(QStringLiteral("Titre"), literal);
    st.execute();
    std::vector<int> films;
    // The left join gives one row per other title, so the same film can come back several times;
    // each film is kept once, in the order first seen.
    while (st.fetch()) {
        const int n = st.value(0).toInt();
        if (std::find(films.begin(), films.end(), n) == films.end())
            films.push_back(n);
    }
    st.close();
    return films;
}

QStringList FilmQueries::otherTitles(int filmNumber)
{
    Statements::openFor(m_st->extAutresTitres, filmNumber);
    return Statements::texts(m_st->extAutresTitres);
}

// The number is bound as trimmed text. An empty name, a missing row and a database error all
// return nothing, so the caller cannot tell them apart.
std::optional<QString> FilmQueries::recordName(bool film, const QString& number)
{
    try {
        fb::Statement& st = film ? m_st->filmName : m_st->gensName;
        st.setParam(QStringLiteral("N"), number.trimmed());
        st.execute();
        std::optional<QString> name;
        if (st.fetch())
            name = st.value(0).toString();
        st.close();
        if (name && name->isEmpty())
            return std::nullopt;
        return name;
    } catch (const fb::Error&) {
        return std::nullopt;
    }
}

// Empty when the person has no row.
QByteArray FilmQueries::ExtPhotoGens(int numGens)
{
    fb::Statement& st = m_st->extPhotoGens;
    st.setParam(QStringLiteral("id_gens"), numGens);
    st.execute();
    QByteArray photo;
    if (st.fetch())
        photo = st.value(0).toByteArray();
    st.close();
    return photo;
}

// The title is written as given, then committed; on error the scratch transaction is rolled back
// and the error rethrown.
void FilmQueries::renameMedia(int numXtra, const QString& title)
{
    try {
        fb::Statement& st = m_st->renameMedia;
        st.setParam(QStringLiteral("Titre"), title);
        st.setParam(XtraParam, numXtra);
        st.execute();
        m_scratch.commit();
    } catch (const fb::Error&) {
        rollbackQuietly(m_scratch);
        throw;
    }
}

// Works on the decimal digits, so nothing is rounded: decimals are cut to three and trailing zeros
// dropped. Example: 1234567 has 7 digits, k = 2, giving "1,234 Mo", and 1500 gives "1,5 Ko".
// Negative sizes count as 0 ("0 Oc"). Past " To", k stays at 4 and the whole part grows.
QString MediaSizeText(qint64 bytes, QChar decimalSeparator)
{
    static const char* const units[] = {" Oc", " Ko", " Mo", " Go", " To"};
    // The quotient by 1000^k is exact in decimal: the whole part's digits, then the remainder's 3k digits.
    const QString digits = QString::number(std::max<qint64>(bytes, 0));
    const qsizetype k = std::min<qsizetype>((digits.size() - 1) / 3, 4);
    const qsizetype whole = digits.size() - 3 * k;
    QString text = digits.left(whole);
    QString decimals = digits.mid(whole);
    while (decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    if (!decimals.isEmpty())
        text += decimalSeparator + decimals.left(3);
    return text + QLatin1String(units[k]);
}

QString MediaSizeText(qint64 bytes)
{
    // Falls back to '.' when the system locale gives no separator.
    const QString separator = QLocale::system().decimalPoint();
    return MediaSizeText(bytes, separator.isEmpty() ? QLatin1Char('.') : separator.at(0));
}

QSize FitPoster(QSize picture, QSize box)
{
    // An empty picture takes the whole box.
    if (picture.isEmpty())
        return box;
    // trunc(boxH / ratio) and trunc(boxW * ratio) with ratio = H / W, in exact integer arithmetic.
    const qint64 w = picture.width(), h = picture.height();
    const qint64 boxW = box.width(), boxH = box.height();
    // The side that exceeds the box most is fitted exactly. Example: a 400x600 picture in a
    // 200x200 box has 200 < 400, so the height is fitted and the width is 200*400/600 = 133,
    // giving 133x200.
    if (w - boxW < h - boxH)
        return QSize(int(std::min(boxW, boxH * w / h)), int(boxH));
    return QSize(int(boxW), int(std::min(boxH, boxW * h / w)));
}

} // namespace filmdata
