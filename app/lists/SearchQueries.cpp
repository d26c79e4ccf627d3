/*
 * Builds, for the search windows on films, artists and technicians, the SQL text and named
 * parameters of each kind of search, along with its caption, its columns and its sort choices.
 * statementFor picks the statement from the target, the kind and the typed value. countStatement,
 * filmCreditRows and roleCounts build further statements from such a statement or kind.
 * presentationFor gives the window's caption, menu text and columns, and sortFields turns a sort
 * choice into column names. Text searches go through folded: the server's folding is done once on
 * the typed value and turned into SIMILAR TO byte classes, with the per-row function call kept as
 * the fallback. Every statement that statementFor returns ends with its ORDER BY line.
 */
#include "app/lists/SearchQueries.h"

#include "common/text/Cp1252.h"
#include "common/text/FoldTable.h"
#include "common/text/TextHelpers.h"

#include <algorithm>

namespace search {

namespace {

// Names of the bound parameters, written as ":Valeur", ":Motif" and ":Riche" in the SQL text. Each
// parameter list must bind every name that its text uses.
const QString Value = QStringLiteral("Valeur");
const QString Pattern = QStringLiteral("Motif");
const QString RichText = QStringLiteral("Riche");

using Params = std::vector<std::pair<QString, QVariant>>;

// A condition and the parameters it takes.
struct Condition {
    // SQL text to put after WHERE, or to join with OR or AND. It may use several parameter names.
    QString text;
    Params params;
};

// The server's folding, LOWER(CVRASCII(...)), run on the column and on the value for each row.
QString serverFolded(const QString& column)
{
    // Runs two functions on the column for every row. The value is cast to VARCHAR(255), the same
    // byte limit that foldedValue enforces. ESCAPE '\' works with likePattern, which has doubled
    // each typed backslash.
    return QStringLiteral("LOWER(CVRASCII(%1)) LIKE '%' || LOWER(CVRASCII(CAST(:Valeur AS VARCHAR(255)))) || '%'"
                          " ESCAPE '\\'")
        .arg(column);
}

// The typed value's pattern as the server folds it: its "%" and "_" as typed, "*" and "?" made the same by
// LOWER(CVRASCII(...)). nullopt when only the server can tell: a character without a Windows-1252 byte (refused when
// bound), a NUL (where the function stops), more bytes than the function takes.
std::optional<QByteArray> foldedValue(const QString& value)
{
    // likePattern runs first, so a typed backslash is already doubled before the bytes are folded.
    // A value that fails any of the three checks leaves folded on serverFolded.
    std::optional<QByteArray> bytes = cp1252::encode(likePattern(value));
    if (!bytes || bytes->size() > 255 || bytes->contains('\0'))
        return std::nullopt;
    // Each byte is replaced in place by its key byte, so the folded pattern has exactly as many
    // bytes as the encoded pattern.
    for (char& c : *bytes)
        c = char(kad_key_byte(static_cast<unsigned char>(c)));
    return bytes;
}

// The same comparison as the server's folding, on the stored bytes: each literal byte of the folded pattern becomes
// the class of the bytes that fold to it, so that no function runs for each row. nullopt for a pattern with a "%"
// of its own (a "%" or "*" typed): SIMILAR TO can take exponential time over several, where LIKE does not.
std::optional<QByteArray> similarPattern(const QByteArray& folded)
{
    // Built once. For each key byte k, the entry holds every byte from 1 to 255 that folds to k,
    // with SIMILAR TO's special characters escaped. If three bytes fold to k, the entry is those
    // three inside brackets; if only one does, it is that byte alone. Byte 0 is never added, so a
    // key that no byte from 1 to 255 folds to stays empty.
    static const std::vector<QByteArray> classes = [] {
        static const QByteArray special = "[]()|^-+*%_?{}\\";
        std::vector<QByteArray> bytes(256);
        std::vector<int> counts(256, 0);
        for (int b = 1; b < 256; ++b) {
            const char c = char(b);
            const unsigned char k = kad_key_byte(static_cast<unsigned char>(b));
            bytes[k] += special.contains(c) ? QByteArray("\\") + c : QByteArray(1, c);
            ++counts[k];
        }
        for (int k = 0; k < 256; ++k)
            if (counts[k] > 1)
                bytes[k] = '[' + bytes[k] + ']';
        return bytes;
    }();
    // The leading and trailing "%" make the match a "contains", like the '%' || ... || '%' in
    // serverFolded.
    QByteArray pattern = "%";
    for (qsizetype i = 0; i < folded.size(); ++i) {
        char c = folded[i];
        // Any unescaped "%" gives up here and hands the value to serverFolded.
        if (c == '%')
            return std::nullopt;
        // "_" matches any single byte in SIMILAR TO as well, so it is copied unchanged.
        if (c == '_') {
            pattern += '_';
            continue;
        }
        // A backslash makes the next byte literal, and that byte is looked up through its class. A
        // backslash at the very end has nothing after it, so it is looked up as itself.
        if (c == '\\' && i + 1 < folded.size())
            c = folded[++i];
        const QByteArray& bytes = classes[static_cast<unsigned char>(c)];
        // No stored byte folds to this key, so no class can be written for it, and the comparison
        // is left to the server.
        if (bytes.isEmpty())
            return std::nullopt;
        pattern += bytes;
    }
    return pattern + '%';
}

// A LIKE pattern, cheaper to run, that every text the classes match also matches once lowered: the folded
// pattern's bytes that only the ASCII capital folds to, the others any byte. Empty when it keeps no byte.
QByteArray loweredPattern(const QByteArray& folded)
{
    // plain[k] stays true only while every byte that folds to k also becomes k under ASCII
    // lowering. For example, if 'A' and 'a' were the only bytes folding to 'a', then 'a' would
    // stay plain. A third byte folding to 'a' without lowering to it would clear the flag.
    static const std::vector<bool> plain = [] {
        std::vector<bool> out(256, true);
        for (int b = 1; b < 256; ++b) {
            const unsigned char lower = b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b;
            if (lower != kad_key_byte(static_cast<unsigned char>(b)))
                out[kad_key_byte(static_cast<unsigned char>(b))] = false;
        }
        return out;
    }();
    QByteArray pattern = "%";
    bool kept = false;
    // This runs only on a key that similarPattern has accepted, so it never meets a bare "%".
    for (qsizetype i = 0; i < folded.size(); ++i) {
        char c = folded[i];
        // An escaped byte is taken literally. An escaped "_" therefore goes through the plain
        // check instead of becoming a wildcard.
        if (c == '\\' && i + 1 < folded.size())
            c = folded[++i];
        else if (c == '_') {
            pattern += '_';
            continue;
        }
        // Bytes that LOWER would not turn into this byte can also fold to it. The byte therefore
        // becomes "_", which matches any single byte and keeps the pattern's length.
        if (!plain[static_cast<unsigned char>(c)]) {
            pattern += '_';
            continue;
        }
        kept = true;
        // A literal backslash is doubled again for the LIKE's ESCAPE '\'.
        pattern += c == '\\' ? QByteArray("\\\\") : QByteArray(1, c);
    }
    // A pattern with no literal byte would only check the text's length, so it is left out.
    return kept ? pattern + '%' : QByteArray();
}

// The condition that `column`, folded as the server folds it, contains the value folded the same way (a NULL
// folds to an empty text).
Condition folded(const QString& column, const QString& value)
{
    // Which branch is taken depends only on the value, never on the column. Conditions on several
    // columns with the same value therefore bind the same names to the same values.
    if (const std::optional<QByteArray> key = foldedValue(value)) {
        if (const std::optional<QByteArray> similar = similarPattern(*key)) {
            const QString classes =
                QStringLiteral("COALESCE(%1, '') SIMILAR TO CAST(:Motif AS VARCHAR(8000)) ESCAPE '\\'").arg(column);
            const QByteArray lowered = loweredPattern(*key);
            if (lowered.isEmpty())
                return {classes, {{Pattern, cp1252::decode(*similar)}}};
            // The cheaper LIKE comes first in the AND. Its pattern matches at least every text the
            // classes match, and the SIMILAR TO makes the final decision.
            return {QStringLiteral("(LOWER(COALESCE(%1, '')) LIKE CAST(:Simple AS VARCHAR(1000)) ESCAPE '\\' AND %2)")
                        .arg(column, classes),
                    {{Pattern, cp1252::decode(*similar)}, {QStringLiteral("Simple"), cp1252::decode(lowered)}}};
        }
    }
    // The fallback binds the value with its backslashes doubled, the same pattern that foldedValue
    // would have folded.
    return {serverFolded(column), {{Value, likePattern(value)}}};
}

// True when the folded value matches an empty text, as a NULL folds: an empty value, or only "%" and "*".
bool matchesEmpty(const QString& value)
{
    // A value that only the server can judge counts as matching empty. Examples: "" gives an empty
    // key and returns true; "%%" returns true; "a%" returns false.
    const std::optional<QByteArray> key = foldedValue(value);
    return !key || std::all_of(key->begin(), key->end(), [](char c) { return c == '%'; });
}

// `column` holds the text of the parameter, case aside.
QString lowered(const QString& column, const QString& parameter = Value, int length = 255)
{
    // LOWER is applied to the whole pattern as well as to the column. The cast length is 255
    // unless the caller passes another.
    return QStringLiteral("LOWER(%1) LIKE LOWER('%' || CAST(:%2 AS VARCHAR(%3)) || '%') ESCAPE '\\'")
        .arg(column, parameter)
        .arg(length);
}

// The rich texts are searched in their stored text, case aside: for the typed text, and for it as the notes' writer
// escapes the letters outside ASCII ("é" as "\'e9"), which is how a note holds them.
Condition richText(const QString& column, const QString& value)
{
    // The two patterns are equal when text::richTextForm leaves the value unchanged, and then only
    // one LIKE is needed.
    const QString literal = likePattern(value);
    const QString escaped = likePattern(text::richTextForm(value));
    if (escaped == literal)
        return {lowered(column), {{Value, literal}}};
    // Each character becomes five at most: "\\'e9".
    return {QLatin1Char('(') + lowered(column) + QStringLiteral(" OR ") + lowered(column, RichText, 5 * 255) +
                QLatin1Char(')'),
            {{Value, literal}, {RichText, escaped}}};
}

// The columns of the film list's view, TEMPLISTEFILM, read from the film F and its genre C themselves: through the
// view, a condition on the film waits for the view's outer join to read every film. `annee`: the column shown as
// ANNEE.
const QString FirstDirector =
    QStringLiteral("(SELECT FIRST 1 GR.ALIAS FROM REALISATEUR R JOIN GENS GR ON GR.NUMGENS = R.NUMGENS"
                   " WHERE R.NUMFILM = F.NUMFILM ORDER BY R.NUMORDRE NULLS LAST, R.NUMGENS)");
// filmCreditRows looks for these two sub-selects, by their exact text, in a statement's first line
// and replaces them. Any change to them must therefore keep filmColumns and filmCreditRows in
// step. Ties on NUMORDRE fall to the lower NUMGENS.
const QString FirstComposer =
    QStringLiteral("(SELECT FIRST 1 GM.ALIAS FROM MUSICIEN M JOIN GENS GM ON GM.NUMGENS = M.NUMGENS"
                   " WHERE M.NUMFILM = F.NUMFILM ORDER BY M.NUMORDRE NULLS LAST, M.NUMGENS)");

// The columns by position are 0 numfilm, 1 TITRE, 2 ANNEE, 3 REALISATEUR, 4 LIBELLE, 5 PAYS, 6
// COMPOSITEUR, and 7 DATA when `data` is set. applyLayout's column indices use these positions:
// index 4 is the column captioned Genre. The line starts with the "SELECT F.numfilm, " prefix that
// filmCreditRows checks for.
QString filmColumns(const char* annee, bool data)
{
    return QStringLiteral("SELECT F.numfilm, F.titre TITRE, ") + QLatin1String(annee) + QStringLiteral(" ANNEE, ") +
           FirstDirector + QStringLiteral(" REALISATEUR, C.libelle LIBELLE, F.pays PAYS, ") + FirstComposer +
           QStringLiteral(" COMPOSITEUR") + (data ? QStringLiteral(", F.cin_tv DATA") : QString());
}

// A left join, so films with no genre are kept and their LIBELLE is NULL.
const QString WithGenre = QStringLiteral(" left join CATEGORIE C on C.numctgie = F.numctgie");

Statement make(QStringList lines, std::vector<std::pair<QString, QVariant>> params = {})
{
    return Statement{std::move(lines), std::move(params)};
}

// Each statement has the SELECT and its joins on the first line, then the WHERE, then the ORDER BY
// on the last line. countStatement drops the last line, and filmCreditRows appends joins to the
// first. Returns nullopt for an unknown kind or a week value that cannot be read.
std::optional<Statement> filmStatement(const QString& kind, const QString& value)
{
    const QString from = QStringLiteral(" from FILM F") + WithGenre;
    // Films of equal title and year in the order of their numbers.
    const QString order = QStringLiteral("ORDER BY Titre, ANNEE DESC, F.numfilm");
    // Orders on the table's own columns instead of the select's aliases.
    const QString orderF = QStringLiteral("ORDER BY F.Titre, F.ann_e DESC, F.numfilm");
    // Binds the typed value as it is, for equality tests, so it gets no LIKE escaping.
    const Params exact{{Value, value}};
    // The film's row through a link table from the label's row.
    auto linked = [&](bool data, const QString& labels, const QString& links, const QString& key) {
        // `data` adds the DATA column. The WHERE compares the label exactly.
        return make({filmColumns("F.ann_e", data) +
                         QStringLiteral(" from %1 G join %2 T on T.%3 = G.%3").arg(labels, links, key) +
                         QStringLiteral(" join FILM F on F.numfilm = T.numfilm") + WithGenre,
                     QStringLiteral("WHERE G.libelle = :Valeur"), order},
                    exact);
    };
    // The titles of each film (DISTINCT) whose own titles, or one of its other titles, meet `own` and `other`:
    // read as two scans rather than every film joined to its other titles.
    auto titles = [&](const QStringList& own, const QString& other, const Params& params) {
        // A film can come back from both scans, or once for each matching other title, which is
        // why the outer select uses DISTINCT. These statements do not start with filmColumns, so
        // filmCreditRows returns nullopt for them.
        return make(
            QStringList{
                QStringLiteral("SELECT DISTINCT F.numfilm, F.titre TITRE, F.titreori TITREORI, F.ann_e ANNEE from ("),
                QStringLiteral("SELECT F.numfilm, F.titre, F.titreori, F.ann_e from film F")} +
                own +
                QStringList{QStringLiteral("UNION ALL SELECT F.numfilm, F.titre, F.titreori, F.ann_e from Autre_Titre A"
                                           " join film F on F.numfilm = A.numfilm"),
                            QStringLiteral("WHERE ") + other + QStringLiteral(") F"),
                            QStringLiteral("ORDER BY TITRE, F.numfilm")},
            params);
    };
    if (kind == QLatin1String("TAG_FILM"))
        return linked(true, QStringLiteral("TAG"), QStringLiteral("TAG_FILM"), QStringLiteral("numtag"));
    if (kind == QLatin1String("DISTRIBUTEUR"))
        return linked(false, QStringLiteral("DISTRIBUTEUR"), QStringLiteral("DISTRI_FILM"),
                      QStringLiteral("numdistributeur"));
    if (kind == QLatin1String("CATEGORIE"))
        // From the genre's index.
        return make(
            {filmColumns("F.ann_e", false) + QStringLiteral(" from CATEGORIE C join FILM F on F.numctgie = C.numctgie"),
             QStringLiteral("WHERE C.libelle = :Valeur"), order},
            exact);
    if (kind == QLatin1String("TITRE_ORI")) {
        // All three conditions bind the same parameter names to the same values, so ori.params
        // alone covers the whole statement.
        const Condition ori = folded(QStringLiteral("F.titreori"), value);
        const Condition titre = folded(QStringLiteral("F.titre"), value);
        const Condition other = folded(QStringLiteral("A.titre"), value);
        return titles({QStringLiteral("WHERE ") + ori.text, QStringLiteral("OR ") + titre.text}, other.text,
                      ori.params);
    }
    if (kind == QLatin1String("TITRE_SOUNDEX")) {
        // A value shorter than three characters must match the whole soundex: "AB" matches only
        // "AB". A longer one may appear anywhere: "ABC" becomes "%ABC%".
        const QString pattern = value.size() < 3 ? value : QLatin1Char('%') + value + QLatin1Char('%');
        return titles({QStringLiteral("WHERE F.THE_SOUNDEX LIKE :Valeur")},
                      QStringLiteral("A.THE_SOUNDEX LIKE :Valeur"), {{Value, pattern}});
    }
    // ANNEE compares the year of F.prod. PROD compares F.ann_e. Both show F.prod as their ANNEE
    // column.
    if (kind == QLatin1String("ANNEE"))
        return make({filmColumns("F.prod", true) + from, QStringLiteral("WHERE EXTRACT(YEAR FROM F.prod) = :Valeur"),
                     QStringLiteral("ORDER BY F.Titre, ANNEE DESC, F.numfilm")},
                    exact);
    if (kind == QLatin1String("PROD"))
        return make({filmColumns("F.prod", true) + from, QStringLiteral("WHERE F.ann_e = :Valeur"),
                     QStringLiteral("ORDER BY F.Titre, ANNEE DESC, F.numfilm")},
                    exact);
    if (kind == QLatin1String("PAYS")) {
        const Condition pays = folded(QStringLiteral("F.pays"), value);
        return make({filmColumns("F.ann_e", false) + from, QStringLiteral("WHERE ") + pays.text, order}, pays.params);
    }
    if (kind == QLatin1String("NOTE"))
        // Films never rated count as rated 0.
        return make(
            {filmColumns("F.ann_e", true) + from, QStringLiteral("WHERE coalesce(F.coupcoeur, 0) = :Valeur"), orderF},
            exact);
    if (kind == QLatin1String("SORTIEHEBDO")) {
        // The value is in weekValue's form. If either date cannot be read, there is no statement.
        const std::optional<std::pair<QDate, QDate>> week = weekDates(value);
        if (!week)
            return std::nullopt;
        return make(
            {filmColumns("F.ann_e", false) + from, QStringLiteral("WHERE F.prod BETWEEN :Lundi AND :Dimanche"), orderF},
            {{QStringLiteral("Lundi"), week->first}, {QStringLiteral("Dimanche"), week->second}});
    }
    if (kind == QLatin1String("TITREROMAN") || kind == QLatin1String("OBSERVATION")) {
        const Condition note = richText(kind == QLatin1String("TITREROMAN") ? QStringLiteral("F.titreroman")
                                                                            : QStringLiteral("F.observation"),
                                        value);
        return make({filmColumns("F.ann_e", false) + from, QStringLiteral("WHERE ") + note.text, orderF}, note.params);
    }
    // Returns nullopt for any kind not handled above.
    return std::nullopt;
}

// A role's credits counted by person first, then named: grouping on the names would look each credit's person up.
// "+ 0" keeps the engine from walking the index in order, slower than a scan and a sort.
QString creditsByPerson(const QString& kind)
{
    // The kind is written straight into the SQL as a table name. isRoleKind limits it to the six
    // role tables.
    return QStringLiteral("(SELECT NUMGENS + 0 NUMGENS, COUNT(*) NB from ") + kind + QStringLiteral(" GROUP BY 1) T");
}

bool isRoleKind(const QString& kind)
{
    static const QStringList roles{QStringLiteral("PRODUCTEUR"),  QStringLiteral("REALISATEUR"),
                                   QStringLiteral("SCENARISTE"),  QStringLiteral("MUSICIEN"),
                                   QStringLiteral("DIALOGUISTE"), QStringLiteral("ACTEUR")};
    return roles.contains(kind);
}

std::optional<Statement> gensStatement(const QString& kind, const QString& value)
{
    const QString alias = QStringLiteral("SELECT A.NumGens, A.alias from Gens A");
    const QString byAlias = QStringLiteral("ORDER BY A.alias");
    // Used only by OBSERVATION. The exact-match kinds bind `value` as it is.
    const std::vector<std::pair<QString, QVariant>> typed{{Value, likePattern(value)}};
    if (kind == QLatin1String("TAG_GENS"))
        // From the tag's row, and artists of one name in the order of their numbers.
        return make({QStringLiteral("SELECT A.NumGens, A.alias  from TAG G join TAG_GENS T on T.numtag = G.numtag"
                                    " join Gens A on A.numgens = T.numgens"),
                     QStringLiteral("WHERE G.libelle = :Valeur"), QStringLiteral("ORDER BY Alias, A.NumGens")},
                    {{Value, value}});
    // The value is not used. NB is the total number of credits, and the ORDER BY line is last, as
    // countStatement requires.
    if (isRoleKind(kind))
        // Grouped again on the artist's row, so that the credits without one make one row.
        return make({QStringLiteral("SELECT A.NumGens, A.alias, SUM(T.NB) NB  from ") + creditsByPerson(kind),
                     QStringLiteral("left join Gens A on"), QStringLiteral("A.numgens = T.numgens"),
                     QStringLiteral("GROUP BY A.NumGens, A.alias"),
                     QStringLiteral("ORDER BY SUM(T.NB) DESC, A.alias")});
    if (kind == QLatin1String("GENS")) {
        const Condition name = folded(QStringLiteral("A.alias"), value);
        return make({alias, QStringLiteral("WHERE ") + name.text, QStringLiteral("ORDER BY A.alias, A.NumGens")},
                    name.params);
    }
    if (kind == QLatin1String("BIO")) {
        const Condition biography = richText(QStringLiteral("A.biographie"), value);
        return make({alias, QStringLiteral("WHERE ") + biography.text, byAlias}, biography.params);
    }
    if (kind == QLatin1String("OBSERVATION"))
        // The awards are plain text.
        return make({alias, QStringLiteral("WHERE ") + lowered(QStringLiteral("A.observation")), byAlias}, typed);
    // The stored data is trimmed and a NULL is read as ''. An empty value therefore lists the
    // artists whose data is blank or NULL.
    if (kind == QLatin1String("DATA"))
        return make({QStringLiteral("SELECT A.NumGens, A.alias, A.NBJ"), QStringLiteral("from Gens A"),
                     QStringLiteral("WHERE coalesce(trim(A.data), '') = :Valeur"),
                     QStringLiteral("ORDER BY A.nbj DESC, A.alias")},
                    {{Value, value}});
    if (kind == QLatin1String("DATE_N") || kind == QLatin1String("DATE_M")) {
        // DATE_N becomes the column name date_n, and DATE_M becomes date_m. The value is not used,
        // and rows with a NULL or empty date are left out.
        const QString column = kind.toLower();
        return make({QStringLiteral("SELECT A.NumGens, A.alias, A.date_n, A.date_m from Gens A"),
                     QStringLiteral("where A.%1 is not null").arg(column),
                     QStringLiteral("and A.%1 <> '' ").arg(column),
                     QStringLiteral("ORDER BY DECODEDATE(%1), alias").arg(column)});
    }
    if (kind == QLatin1String("PERSONNAGE")) {
        // Both branches below share this condition and its parameters. Only their FROM differs.
        const Condition part = folded(QStringLiteral("A.personnage"), value);
        // Credits of one year in the order of their keys.
        const QString order = QStringLiteral("ORDER BY F.ann_e desc, A.numfilm, A.numgens, A.numordre");
        if (matchesEmpty(value))
            // Artists without any credit match too.
            return make({QStringLiteral("SELECT G.NumGens, G.alias, A.personnage, F.titre, F.ann_e from Gens G"),
                         QStringLiteral("Left join acteur A on A.numgens = G.numgens"),
                         QStringLiteral("left join film f on F.numfilm = A.numfilm"),
                         QStringLiteral("WHERE ") + part.text, order},
                        part.params);
        // From the credits, which the condition reads, rather than every artist joined to them.
        return make({QStringLiteral("SELECT G.NumGens, G.alias, A.personnage, F.titre, F.ann_e from acteur A"),
                     QStringLiteral("join Gens G on G.numgens = A.numgens"),
                     QStringLiteral("left join film f on F.numfilm = A.numfilm"), QStringLiteral("WHERE ") + part.text,
                     order},
                    part.params);
    }
    return std::nullopt;
}

std::optional<Statement> techStatement(const QString& kind, const QString& value)
{
    // The WHERE on G.libelle drops every row the left joins leave without a tag. DISTINCT keeps
    // one row per technician and alias.
    if (kind == QLatin1String("TAG_TECH"))
        return make({QStringLiteral("SELECT DISTINCT A.NumTech, A.alias  from Technicien A"),
                     QStringLiteral("left join TAG_TECH T on"), QStringLiteral("A.NumTech = T.NumTech"),
                     QStringLiteral("left join TAG G on"), QStringLiteral("T.numtag = G.numtag"),
                     QStringLiteral("WHERE G.libelle = :Valeur"), QStringLiteral("ORDER BY Alias")},
                    {{Value, value}});
    if (kind == QLatin1String("METIERS_TECH"))
        // From the trade's row, the credits without their technician's row in one row, and technicians of one name
        // and count in the order of their numbers.
        return make({QStringLiteral("SELECT A.NumTech, A.alias, count(*)  from METIERS_TECH G"
                                    " join TECH_METIER_FILM T on T.nummetier = G.nummetier"
                                    " left join Technicien A on A.NumTech = T.NumTech"),
                     QStringLiteral("WHERE G.libelle = :Valeur"), QStringLiteral("group by A.NumTech, A.alias"),
                     QStringLiteral("ORDER BY Count(*) DESC, Alias ASC, A.NumTech")},
                    {{Value, value}});
    return std::nullopt;
}

// Appended to captions, except when filmPresentation's `whole` flag says the caption is already
// complete.
const QString FilmSuffix = QStringLiteral(" (ListeExtractFilmForm)");
const QString GensSuffix = QStringLiteral(" (ListeExtractGensForm)");
const QString TechSuffix = QStringLiteral(" (ListeExtractTechForm)");

enum class Layout { L1, L2, L3, L4, L5 };

// Appends columns after the ones the caller has already set, and sets the sort choices.
// sortColumns is always the number of sortItems. Each position in sortItems lines up with
// sortFields for the same Sort.
void applyLayout(Presentation& p, Layout layout)
{
    const QStringList filmSorts{QStringLiteral("Titre"), QString::fromUtf8("Année"), QStringLiteral("Realisateur"),
                                QStringLiteral("Genre"), QStringLiteral("Compositeur")};
    switch (layout) {
    case Layout::L1:
    case Layout::L2:
        p.columns.insert(p.columns.end(), {{1, 300, {}, {}},
                                           {3, 170, {}, {}},
                                           {4, 100, QStringLiteral("Genre"), {}},
                                           {5, 100, {}, {}},
                                           {6, 170, {}, {}}});
        // L1 lists all five sort choices, including Genre. L2 is the genre search, where every row
        // has the searched genre, so it drops Genre. Sort::Genre then reads position 3 as
        // COMPOSITEUR.
        if (layout == Layout::L1) {
            p.sortItems = filmSorts;
            p.sortColumns = 5;
            p.sort = Sort::Film;
        } else {
            p.sortItems = {QStringLiteral("Titre"), QString::fromUtf8("Année"), QStringLiteral("Realisateur"),
                           QStringLiteral("Compositeur")};
            p.sortColumns = 4;
            p.sort = Sort::Genre;
        }
        break;
    case Layout::L3:
        // The columns of the titles statement: 1 TITRE, 2 TITREORI, 3 ANNEE. Sort::TitreOri orders
        // Titre by TITRE and then ANNEE.
        p.columns.insert(p.columns.end(), {{1, 300, QStringLiteral("Titre"), {}},
                                           {2, 300, QStringLiteral("Titre Original"), {}},
                                           {3, 60, QString::fromUtf8("Année"), Qt::AlignLeft}});
        p.sortItems = {QStringLiteral("Titre"), QStringLiteral("Titre Original"), QString::fromUtf8("Année")};
        p.sortColumns = 3;
        p.sort = Sort::TitreOri;
        break;
    case Layout::L4:
        // For ANNEE and PROD, whose column 2 holds F.prod, it is captioned as the release date in
        // France.
        p.columns.insert(p.columns.end(), {{1, 300, {}, {}},
                                           {2, 120, QStringLiteral("Date Sortie Fr"), {}},
                                           {3, 170, {}, {}},
                                           {4, 100, QStringLiteral("Genre"), {}},
                                           {5, 100, {}, {}},
                                           {6, 170, {}, {}}});
        p.sortItems = {QStringLiteral("Titre"), QStringLiteral("Date"), QStringLiteral("Realisateur"),
                       QStringLiteral("Genre"), QStringLiteral("Compositeur")};
        p.sortColumns = 5;
        p.sort = Sort::Film;
        break;
    case Layout::L5:
        // For the weekly release list, whose column 2 is F.ann_e, captioned Prod.
        p.columns.insert(p.columns.end(), {{1, 260, {}, {}},
                                           {2, 60, QStringLiteral("Prod"), {}},
                                           {3, 200, {}, {}},
                                           {4, 100, QStringLiteral("Genre"), {}},
                                           {5, 100, {}, {}},
                                           {6, 200, {}, {}}});
        p.sortItems = {QStringLiteral("Titre"), QString::fromUtf8("Année Prod"), QStringLiteral("Realisateur"),
                       QStringLiteral("Genre"), QStringLiteral("Compositeur")};
        p.sortColumns = 5;
        p.sort = Sort::Film;
        break;
    }
}

Presentation filmPresentation(const QString& kind, const QString& v, const QString& shortDateFormat)
{
    Presentation p;
    // Column 0, numfilm, gets width 0. The layouts append the remaining columns after these three.
    p.columns = {
        {0, 0, {}, {}}, {1, 500, QStringLiteral("Titre"), {}}, {2, 60, QString::fromUtf8("Année"), Qt::AlignLeft}};
    // `whole` marks a caption that is already complete, which then does not get FilmSuffix.
    auto set = [&](const QString& caption, const QString& menu, Layout layout, bool whole = false) {
        p.caption = whole ? caption : caption + FilmSuffix;
        p.menuText = menu;
        applyLayout(p, layout);
    };
    if (kind == QLatin1String("TAG_FILM"))
        set(QString::fromUtf8("Liste des films Films Tagué ") + v, QString::fromUtf8("Tagué ") + v, Layout::L1);
    else if (kind == QLatin1String("DISTRIBUTEUR"))
        set(QString::fromUtf8("Liste des films distribué par : ") + v, QString::fromUtf8("Distribué par ") + v,
            Layout::L1);
    else if (kind == QLatin1String("CATEGORIE"))
        set(QStringLiteral("Liste des films dont le genre est : ") + v, QStringLiteral("Genre est ") + v, Layout::L2);
    else if (kind == QLatin1String("TITRE_ORI"))
        set(QStringLiteral("Liste des films dont un des titres contient : ") + v, QStringLiteral("Titre contient ") + v,
            Layout::L3);
    else if (kind == QLatin1String("TITRE_SOUNDEX"))
        set(QString::fromUtf8("Liste des films dont le titre phonétique est : ") + v,
            QString::fromUtf8("Titre Phonétique = ") + v, Layout::L3);
    else if (kind == QLatin1String("ANNEE"))
        set(QString::fromUtf8("Liste des films dont l'année de Sortie en France est : ") + v,
            QString::fromUtf8("Année de sortie : ") + v, Layout::L4);
    else if (kind == QLatin1String("PROD"))
        set(QString::fromUtf8("Liste des films dont l'année de production est : ") + v,
            QString::fromUtf8("Année de production : ") + v, Layout::L4);
    else if (kind == QLatin1String("PAYS"))
        set(QStringLiteral("Liste des films dont le pays contient : ") + v, QStringLiteral("Pays contient ") + v,
            Layout::L1);
    else if (kind == QLatin1String("NOTE"))
        set(v == QLatin1String("0") ? QStringLiteral("Liste des films non notés  (ListeExtractFilmForm)")
                                    : QStringLiteral("Liste des films dont la note est ") + v +
                                          QStringLiteral(" Etoiles (ListeExtractFilmForm)"),
            QStringLiteral("Note = ") + v + QString::fromUtf8(" étoiles"), Layout::L1, true);
    else if (kind == QLatin1String("SORTIEHEBDO")) {
        // If the week value cannot be read, the caption's dates and week number are left empty.
        const auto week = weekDates(v);
        const QString monday = week ? week->first.toString(shortDateFormat) : QString();
        const QString sunday = week ? week->second.toString(shortDateFormat) : QString();
        const QString number = week ? QString::number(text::NumSemaine(week->second)) : QString();
        set(QStringLiteral("Liste des films sortie entre le ") + monday + QStringLiteral(" et le ") + sunday +
                QString::fromUtf8(". Sem N° : ") + number + FilmSuffix,
            QStringLiteral("Sortie Sem : ") + number, Layout::L5, true);
    } else if (kind == QLatin1String("TITREROMAN"))
        set(QStringLiteral("Liste des films dont le script contient : ") + v, QStringLiteral("Script contient : ") + v,
            Layout::L1);
    else if (kind == QLatin1String("OBSERVATION"))
        set(QStringLiteral("Liste des films dont \"en savoir plus...\" contient : ") + v,
            QStringLiteral("\"En savoir plus...\" contient : ") + v, Layout::L1);
    // An unknown kind leaves the caption and menu text empty and keeps only the base columns.
    return p;
}

Presentation gensPresentation(const QString& kind, const QString& v)
{
    Presentation p;
    p.columns = {{0, 0, {}, {}}, {1, 500, QStringLiteral("Alias"), {}}};
    // Column 2 holds NB for the role lists and NBJ for DATA.
    const Column nbFilms{2, 80, QStringLiteral("Nb Films"), {}};
    if (kind == QLatin1String("TAG_GENS")) {
        p.caption = QString::fromUtf8("Liste des Artistes tagués ") + v + GensSuffix;
        p.menuText = QString::fromUtf8("Artistes tagués ") + v;
    } else if (isRoleKind(kind)) {
        // Maps each role kind to its caption. The menu text below uses the kind as it is, except
        // for MUSICIEN.
        static const std::pair<const char*, const char*> titles[] = {
            {"DIALOGUISTE", "Liste des Dialoguistes"}, {"MUSICIEN", "Liste des Compositeurs"},
            {"SCENARISTE", "Liste des Scénaristes"},   {"REALISATEUR", "Liste des Réalisateurs"},
            {"PRODUCTEUR", "Liste des Producteurs"},   {"ACTEUR", "Liste des Acteurs"}};
        for (const auto& [k, title] : titles)
            if (kind == QLatin1String(k))
                p.caption = QString::fromUtf8(title) + GensSuffix;
        p.menuText = kind == QLatin1String("MUSICIEN") ? QStringLiteral("Liste des Compositeurs")
                                                       : QStringLiteral("Liste des ") + kind;
        p.columns.push_back(nbFilms);
    } else if (kind == QLatin1String("BIO")) {
        p.caption = QStringLiteral("Liste des Artistes dont la Biographie contient : ") + v + GensSuffix;
        p.menuText = QStringLiteral("Artistes : ") + v;
    } else if (kind == QLatin1String("OBSERVATION")) {
        p.caption =
            QString::fromUtf8("Liste des Artistes dont le champ \"Récompense Spéciale\" contient : ") + v + GensSuffix;
        p.menuText = QStringLiteral("Artistes : ") + v;
    } else if (kind == QLatin1String("GENS")) {
        p.caption = QStringLiteral("Liste des Artistes dont le Nom contient : ") + v + GensSuffix;
        p.menuText = QStringLiteral("Artistes : ") + v;
    } else if (kind == QLatin1String("DATA")) {
        // An empty value gets its own caption, matching the statement's test for blank or NULL
        // data.
        p.caption = v.isEmpty() ? QStringLiteral("Liste des Artistes dont le Data est vide (ListeExtractGensForm)")
                                : QStringLiteral("Liste des Artistes dont le Data contient : ") + v + GensSuffix;
        p.menuText = QStringLiteral("Artistes Data =: ") + v;
        p.columns.push_back(nbFilms);
    } else if (kind == QLatin1String("DATE_N") || kind == QLatin1String("DATE_M")) {
        p.caption = kind == QLatin1String("DATE_N")
                        ? QStringLiteral("Liste des Artistes triés par Date de naissance (ListeExtractGensForm)")
                        : QString::fromUtf8("Liste des Artistes triés par Date de décès (ListeExtractGensForm)");
        p.menuText = QStringLiteral("Liste des Artistes par ") + kind;
        p.columns.push_back({2, 100, QStringLiteral("Date Naiss."), {}});
        p.columns.push_back({3, 100, QString::fromUtf8("Date Décès."), {}});
    } else if (kind == QLatin1String("PERSONNAGE")) {
        p.caption = QStringLiteral("Liste des Artistes dont le personnage contient :") + v + GensSuffix;
        p.menuText = QStringLiteral("Liste des Artistes par ") + kind;
        // Columns 1 to 4 follow the statement's columns in order: alias, personnage, titre, ann_e.
        p.columns.insert(p.columns.end(), {{1, 200, QStringLiteral("Artistes"), {}},
                                           {2, 180, QStringLiteral("Personnage"), {}},
                                           {3, 300, QStringLiteral("Titre Film"), {}},
                                           {4, -1, QString::fromUtf8("Année"), Qt::AlignHCenter}});
    }
    return p;
}

Presentation techPresentation(const QString& kind, const QString& v)
{
    Presentation p;
    p.columns = {{0, 0, {}, {}}, {1, 500, QStringLiteral("Alias"), {}}};
    if (kind == QLatin1String("TAG_TECH")) {
        p.caption = QString::fromUtf8("Liste des Techniciens tagués ") + v + TechSuffix;
        p.menuText = QString::fromUtf8("Technicien tagués ") + v;
    } else if (kind == QLatin1String("METIERS_TECH")) {
        p.caption = QString::fromUtf8("Liste des Technicien dont le métier est : ") + v + TechSuffix;
        p.menuText = QString::fromUtf8("Technicien dont le métier est : ") + v;
        // Column 2 is the statement's count(*).
        p.columns.push_back({2, 80, QStringLiteral("Nb Film"), {}});
    }
    return p;
}

} // namespace

// Returns nullopt for a kind the target does not handle and for an unreadable week value.
std::optional<Statement> statementFor(Target target, const QString& kind, const QString& value)
{
    switch (target) {
    case Target::Films:
        return filmStatement(kind, value);
    case Target::Gens:
        return gensStatement(kind, value);
    case Target::Tech:
        return techStatement(kind, value);
    }
    return std::nullopt;
}

// Returns the same per-person counts as the role list, but without the second grouping and without
// an ORDER BY. The value is not used, and any target other than Gens gets nullopt.
std::optional<Statement> roleCounts(Target target, const QString& kind)
{
    if (target != Target::Gens || !isRoleKind(kind))
        return std::nullopt;
    return make({QStringLiteral("SELECT A.NumGens, A.alias, T.NB  from ") + creditsByPerson(kind),
                 QStringLiteral("left join Gens A on"), QStringLiteral("A.numgens = T.numgens")});
}

std::optional<Statement> filmCreditRows(const Statement& search)
{
    static const QString select = QStringLiteral("SELECT F.numfilm, ");
    // Only statements built on filmColumns qualify. The titles searches start with SELECT DISTINCT
    // and get nullopt.
    if (search.lines.isEmpty() || !search.lines[0].startsWith(select) || !search.lines[0].contains(FirstDirector) ||
        !search.lines[0].contains(FirstComposer))
        return std::nullopt;
    Statement rows = search;
    QString& first = rows.lines[0];
    // Each film now gives one row for every pair of director and composer, or a single row of
    // NULLs when it has none. The leading NUMORDRE and NUMGENS columns let the reader keep the
    // same credit that the sub-selects would have chosen.
    first.replace(FirstDirector, QStringLiteral("GR.ALIAS")).replace(FirstComposer, QStringLiteral("GM.ALIAS"));
    // mid(7) drops "SELECT ", so the four new columns go in front. The joins come after the first
    // line's FROM part, before the WHERE line. The parameters are copied unchanged.
    first = QStringLiteral("SELECT R.NUMORDRE, GR.NUMGENS, M.NUMORDRE, GM.NUMGENS, ") + first.mid(7) +
            QStringLiteral(" left join REALISATEUR R on R.NUMFILM = F.NUMFILM left join GENS GR on GR.NUMGENS ="
                           " R.NUMGENS left join MUSICIEN M on M.NUMFILM = F.NUMFILM left join GENS GM on"
                           " GM.NUMGENS = M.NUMGENS");
    return rows;
}

Statement countStatement(const Statement& search, const QStringList& columns, const QString& condition,
                         const std::vector<std::pair<QString, QVariant>>& conditionParams)
{
    Statement count;
    count.lines << QStringLiteral("SELECT COUNT(*) NbRec FROM (");
    // The last line is dropped. Every statement from statementFor ends with its ORDER BY, which a
    // derived table does not need.
    count.lines << search.lines.mid(0, search.lines.size() - 1);
    QStringList quoted;
    for (const QString& column : columns)
        quoted << QLatin1Char('"') + QString(column).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                      QLatin1Char('"');
    count.lines << (quoted.isEmpty() ? QStringLiteral(") X") : QStringLiteral(") X (") + quoted.join(", ") + ')');
    if (!condition.isEmpty())
        count.lines << QStringLiteral("WHERE ") + condition;
    // The search's parameters come first, then the condition's. Names must not clash between the
    // two.
    count.params = search.params;
    count.params.insert(count.params.end(), conditionParams.begin(), conditionParams.end());
    return count;
}

// `index` is a position in the Presentation's sortItems. Any index past the listed cases takes the
// default case.
QStringList sortFields(Sort sort, int index)
{
    switch (sort) {
    case Sort::None:
        // With no Sort, index 1 sorts by year and then title, and every other index sorts by
        // title.
        return index == 1 ? QStringList{QStringLiteral("ANNEE"), QStringLiteral("TITRE")}
                          : QStringList{QStringLiteral("TITRE")};
    case Sort::Film:
        switch (index) {
        case 0:
            return {QStringLiteral("TITRE")};
        case 1:
            return {QStringLiteral("ANNEE"), QStringLiteral("TITRE")};
        case 2:
            return {QStringLiteral("REALISATEUR")};
        case 3:
            return {QStringLiteral("LIBELLE")};
        default:
            return {QStringLiteral("COMPOSITEUR")};
        }
    case Sort::TitreOri:
        switch (index) {
        case 0:
            return {QStringLiteral("TITRE"), QStringLiteral("ANNEE")};
        case 1:
            return {QStringLiteral("TITREORI")};
        default:
            return {QStringLiteral("ANNEE"), QStringLiteral("TITRE")};
        }
    case Sort::Genre:
        switch (index) {
        case 0:
            return {QStringLiteral("TITRE")};
        case 1:
            return {QStringLiteral("ANNEE"), QStringLiteral("TITRE")};
        case 2:
            return {QStringLiteral("REALISATEUR")};
        default:
            return {QStringLiteral("COMPOSITEUR")};
        }
    }
    return {};
}

// The shared date format is used only by the weekly release caption.
Presentation presentationFor(Target target, const QString& kind, const QString& value, const QString& shortDateFormat)
{
    switch (target) {
    case Target::Films:
        return filmPresentation(kind, value, shortDateFormat);
    case Target::Gens:
        return gensPresentation(kind, value);
    case Target::Tech:
        return techPresentation(kind, value);
    }
    return {};
}

// True only for the film TITRE_ORI search and the artist GENS and PERSONNAGE searches. Technician
// searches always give false.
bool opensSingleRow(Target target, const QString& kind)
{
    if (target == Target::Films)
        return kind == QLatin1String("TITRE_ORI");
    if (target == Target::Gens)
        return kind == QLatin1String("GENS") || kind == QLatin1String("PERSONNAGE");
    return false;
}

QString weekValue(const QDate& day)
{
    const int d = day.dayOfWeek(); // Monday 1 ... Sunday 7
    // For a Wednesday, d = 3, so monday is two days before and sunday four days after. A Sunday, d
    // = 7, is its own week's last day.
    const QDate monday = day.addDays(1 - d);
    const QDate sunday = day.addDays(7 - d);
    // The result is two quoted ISO dates joined by " AND ". weekDates reads it back by position.
    return QLatin1Char('\'') + monday.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("' AND '") +
           sunday.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
}

std::optional<std::pair<QDate, QDate>> weekDates(const QString& value)
{
    // The first date is at positions 1 to 10, after the opening quote. Then come the quote, " AND
    // " and a quote, which puts the second date at positions 18 to 27.
    const QDate first = QDate::fromString(value.mid(1, 10), QStringLiteral("yyyy-MM-dd"));
    const QDate second = QDate::fromString(value.mid(18, 10), QStringLiteral("yyyy-MM-dd"));
    if (!first.isValid() || !second.isValid())
        return std::nullopt;
    return std::pair{first, second};
}

// Doubles each backslash so that it stays literal under ESCAPE '\'. "%" and "_" are left as they
// are, so they keep working as wildcards. For example, a\b becomes a\\b.
QString likePattern(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace search
