// The search statements against the statements they stand for (the film list's view, the server's folding on
// every row, outer joins from every film or artist), over one fixture with accents, capitals, wildcard characters,
// missing values and equal titles: the same rows, in the same order.
#include "app/lists/SearchQueries.h"
#include "app/core/MemoryTable.h"
#include "app/lists/SearchLoad.h"
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QDate>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

using Params = std::vector<std::pair<QString, QVariant>>;

// The statements as they read before: the view, the server's folding and the outer joins, the typed text in the
// pattern as typed.
const char* const S7 = "SELECT F.numfilm, F.titre TITRE, F.annee ANNEE, F.realisateur, F.libelle, F.pays, F.compositeur"
                       " from templistefilm F";
// Same columns as S7 plus F.data; the TAG_FILM and NOTE references read it, so those rows carry
// one more field than the S7 ones.
const char* const S8 =
    "SELECT F.numfilm, F.titre TITRE, F.annee ANNEE, F.realisateur, F.libelle, F.pays, F.compositeur,"
    " F.data from templistefilm F";
// ANNEE here comes from T.prod, the production date of the FILM row joined by JF, so this select
// only runs with JF appended; ANNEE and PROD use it.
const char* const SP = "SELECT F.numfilm, F.titre TITRE, T.prod ANNEE, F.realisateur, F.libelle, F.pays, F.compositeur,"
                       " F.data from templistefilm F";
// Reads the film table itself rather than the view; DISTINCT is needed because the left join on
// Autre_Titre repeats a film once per other title it has.
const char* const ST = "SELECT DISTINCT F.numfilm, F.titre TITRE, F.titreori TITREORI, F.ann_e ANNEE from film F";
// Joins each view row back to its own FILM row by number, giving the references prod, coupcoeur,
// titreroman and observation, which the view's columns do not carry.
const char* const JF = " LEFT JOIN FILM T ON T.numfilm = F.numfilm";

// Applies LOWER(CVRASCII()) to both the column and the value and puts the value between two '%',
// so a '%' or '_' the user types stays a LIKE wildcard; for "F.pays" it yields
// "LOWER(CVRASCII(F.pays)) LIKE '%' || LOWER(CVRASCII(CAST(:Valeur AS VARCHAR(255)))) || '%'".
QString folded(const char* column)
{
    return QStringLiteral("LOWER(CVRASCII(%1)) LIKE '%' || LOWER(CVRASCII(CAST(:Valeur AS VARCHAR(255)))) || '%'")
        .arg(QLatin1String(column));
}

// Unlike folded(), only LOWER is applied, to the column and to the whole pattern, wildcards
// included; the CAST gives the untyped parameter a type for the concatenation.
QString lowered(const char* column)
{
    return QStringLiteral("LOWER(%1) LIKE LOWER('%' || CAST(:Valeur AS VARCHAR(255)) || '%')")
        .arg(QLatin1String(column));
}

// Returns the statement the search stood for, picked by target and kind; any target other than
// Films and Gens gets the technician trade statement, whatever the kind.
QString reference(search::Target target, const QString& kind)
{
    const QString s7 = QLatin1String(S7), s8 = QLatin1String(S8), sp = QLatin1String(SP), st = QLatin1String(ST);
    const QString jf = QLatin1String(JF);
    // The statements that append JF order by the qualified F columns (orderF); the others order by
    // the output names Titre and ANNEE.
    const QString order = QStringLiteral(" ORDER BY Titre, ANNEE DESC");
    const QString orderF = QStringLiteral(" ORDER BY F.Titre, F.ANNEE DESC");
    if (target == search::Target::Films) {
        const std::map<QString, QString> films = {
            {"TAG_FILM", s8 +
                             " left join TAG_FILM T on F.numfilm = T.numfilm left join TAG G on T.numtag = G.numtag"
                             " WHERE G.libelle = :Valeur" +
                             order},
            {"DISTRIBUTEUR", s7 +
                                 " left join DISTRI_FILM T on F.numfilm = T.numfilm left join DISTRIBUTEUR G on"
                                 " T.numdistributeur = G.numdistributeur WHERE G.libelle = :Valeur" +
                                 order},
            {"CATEGORIE", s7 + " WHERE F.libelle = :Valeur" + order},
            {"TITRE_ORI", st + " left join Autre_Titre A on F.numfilm = A.numfilm WHERE (" + folded("F.titreori") +
                              " OR " + folded("F.titre") + " OR " + folded("A.titre") + ") ORDER BY TITRE"},
            {"TITRE_SOUNDEX", st + " left join Autre_Titre A on F.numfilm = A.numfilm WHERE (F.THE_SOUNDEX LIKE"
                                   " :Valeur OR A.THE_SOUNDEX LIKE :Valeur) ORDER BY TITRE"},
            {"ANNEE", sp + jf + " WHERE EXTRACT(YEAR FROM T.prod) = :Valeur ORDER BY F.Titre, ANNEE DESC"},
            {"PROD", sp + jf + " WHERE F.annee = :Valeur ORDER BY F.Titre, ANNEE DESC"},
            {"PAYS", s7 + " WHERE " + folded("F.pays") + order},
            {"NOTE", s8 + jf + " WHERE coalesce(T.coupcoeur, 0) = :Valeur" + orderF},
            {"SORTIEHEBDO", s7 + jf + " WHERE T.prod BETWEEN :Lundi AND :Dimanche" + orderF},
            {"TITREROMAN", s7 + jf + " WHERE " + lowered("T.titreroman") + orderF},
            {"OBSERVATION", s7 + jf + " WHERE " + lowered("T.observation") + orderF},
        };
        // map::at throws std::out_of_range for a kind not listed, which ends the test with an
        // error instead of running an empty statement.
        return films.at(kind);
    }
    if (target == search::Target::Gens) {
        const std::map<QString, QString> gens = {
            {"TAG_GENS", "SELECT A.NumGens, A.alias  from Gens A left join TAG_GENS T on A.numgens = T.numgens"
                         " left join TAG G on T.numtag = G.numtag WHERE G.libelle = :Valeur ORDER BY Alias"},
            {"GENS", "SELECT A.NumGens, A.alias from Gens A WHERE " + folded("A.alias") + " ORDER BY A.alias"},
            {"PERSONNAGE", "SELECT G.NumGens, G.alias, A.personnage, F.titre, F.ann_e from Gens G"
                           " Left join acteur A on A.numgens = G.numgens left join film f on F.numfilm = A.numfilm"
                           " WHERE " +
                               folded("A.personnage") + " ORDER BY F.ann_e desc"},
        };
        // Same rule as above: an unknown people kind throws rather than returning text.
        return gens.at(kind);
    }
    // The right join starts from the credits, so a credit whose technician row is missing still
    // counts, grouped under a NULL NumTech and alias; Count(*) is the number of credits per
    // technician in that trade.
    return QStringLiteral("SELECT A.NumTech, A.alias, count(*)  from Technicien A right join TECH_METIER_FILM T on"
                          " A.NumTech = T.NumTech left join METIERS_TECH G on T.nummetier = G.nummetier"
                          " WHERE G.libelle = :Valeur group by A.NumTech, A.alias ORDER BY Count(*) DESC, Alias ASC");
}

// What the reference statements were given for a value.
Params referenceParams(const QString& kind, const QString& value)
{
    // Keys shorter than three characters are matched as typed, longer ones anywhere: "V" stays
    // "V", "LVSTBL" becomes "%LVSTBL%", and "LA " (three characters, blank included) becomes "%LA
    // %".
    if (kind == "TITRE_SOUNDEX")
        return {{"Valeur", value.size() < 3 ? value : '%' + value + '%'}};
    if (kind == "SORTIEHEBDO") {
        // value() throws std::bad_optional_access if the text is not a week; only weekValue()
        // results reach this case.
        const auto week = search::weekDates(value).value();
        return {{"Lundi", week.first}, {"Dimanche", week.second}};
    }
    // Every other reference takes the typed text unchanged under the one name Valeur.
    return {{"Valeur", value}};
}

// Each test gets its own TestDatabase, attaches as admin, seeds the fixture and commits; the one
// transaction object then serves every later statement, fetch and commit of the test.
class SearchQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<fb::Attachment>(database.adminParams());
        db->connect();
        tr = std::make_unique<fb::Transaction>(*db);
        seed();
        tr->commit();
    }

    // Binds positional parameters by their index in the list, then executes; a fresh statement is
    // prepared for each call.
    void sql(const QString& text, const QVariantList& values = {})
    {
        fb::Statement st(*db, *tr);
        st.setSql(text);
        for (int i = 0; i < values.size(); ++i)
            st.setParam(i, values[i]);
        st.execute();
    }

    // The fixture: film numbers, people numbers and the credit tables all refer to one another by
    // the numbers set here, so the order of the inserts matters.
    void seed()
    {
        // Only genres 1 and 2 exist; films given QVariant() as genre get a NULL NUMCTGIE and fall
        // out of the CATEGORIE searches.
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (1, 'Drame')");
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (2, 'Comédie')");
        // A null pointer or an empty QVariant in a row becomes a NULL column in the insert below.
        struct Film {
            const char* titre;
            const char* ori;
            int annee;
            const char* prod;
            QVariant genre;
            const char* pays;
            QVariant note;
            const char* soundex;
        } films[] = {
            {"La Vie est belle", "It's a Wonderful Life", 1946, "1948-01-10", 1, "États-Unis", 5, "LVSTBL"},
            {"Vîe de château", nullptr, 1966, "2005-03-08", 2, "France", QVariant(), "VDXT"},
            {"LA VIE EST BELLE", nullptr, 1997, "1998-03-12", 1, "Italie", 4, "LVSTBL"},
            {"Les Misérables", "Les Misérables", 1958, "1958-03-12", 1, "France", 4, "LMZRBL"},
            {"Les Misérables", nullptr, 1995, "1995-03-22", 1, "France", 4, "LMZRBL"},
            {"Les Misérables", "Les Miserables", 1995, "1995-03-22", 2, nullptr, 4, "LMZRBL"},
            {"Les misérables", nullptr, 1995, nullptr, QVariant(), "FRANCE", 0, "LMZRBL"},
            {"Été 85", "Summer of 85", 2020, "2020-07-14", 1, "France", 3, "T85"},
            {"ÉTÉ à Paris", nullptr, 1985, "1985-07-10", 2, "Suède", 2, "TTPR"},
            {"été", nullptr, 1985, "1985-07-11", 1, "SUÈDE", 1, "T"},
            {"Vie*Privée", "A Very Private Affair", 1962, "1962-02-01", 2, "Su?de", 3, "VPRV"},
            {"Qui?", nullptr, 2001, nullptr, 1, "Qu_bec", 3, "K"},
            {"100% Vie", "100%", 2001, "2001-05-05", QVariant(), "Fr%nce", 3, "V"},
            {"A_B", "A\\B", 1999, "1999-01-01", 1, "Œsterreich", 3, "AB"},
            {"Œuvre", "œuvre d'art", 1970, "1970-01-01", 2, "Brasil", 4, "OVR"},
            {"Abyß", "Abyss", 1989, "1989-09-27", 1, "États-Unis", 4, "ABS"},
            {"Zazie dans le métro", nullptr, 1960, "2005-03-13", 2, "France", 0, "ZZDLMTR"},
        };
        // n is the 1-based position of a film in the array and becomes its NUMFILM, so "Vîe de
        // château" is film 2 and "Zazie dans le métro" film 17.
        int n = 0;
        for (const Film& f : films) {
            ++n;
            // TITREROMAN is set on every third film, OBSERVATION on every fourth and CIN_TV on
            // every second; film 3, for example, gets "{\rtf1 Le Chapitre 3}" and no observation.
            sql("insert into FILM (NUMFILM, TITRE, TITREORI, ANN_E, PROD, NUMCTGIE, PAYS, COUPCOEUR, THE_SOUNDEX,"
                " TITREROMAN, OBSERVATION, CIN_TV) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {n, QString::fromUtf8(f.titre), f.ori ? QVariant(QString::fromUtf8(f.ori)) : QVariant(), f.annee,
                 f.prod ? QVariant(QDate::fromString(QLatin1String(f.prod), Qt::ISODate)) : QVariant(), f.genre,
                 f.pays ? QVariant(QString::fromUtf8(f.pays)) : QVariant(), f.note, QString::fromLatin1(f.soundex),
                 n % 3 == 0 ? QVariant(QStringLiteral("{\\rtf1 Le Chapitre %1}").arg(n)) : QVariant(),
                 n % 4 == 0 ? QVariant(QString::fromUtf8("Une anecdote de tournage n°%1").arg(n)) : QVariant(),
                 n % 2 == 0 ? QVariant(QStringLiteral("X")) : QVariant()});
        }
        // Each pair is a film number, as text, and another title for it; its soundex is the
        // title's first three characters in capitals, so "Les Mis" gets "LES".
        const char* others[][2] = {{"2", "La Vie de Château"}, {"2", "Vie de chateau"},  {"5", "Les Mis"},
                                   {"9", "Summer in Paris"},   {"11", "Une vie privée"}, {"13", "Cent pour cent"},
                                   {"6", "Les Misérables"}};
        for (const auto& o : others)
            sql("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (?, ?, ?)",
                {QString::fromLatin1(o[0]).toInt(), QString::fromUtf8(o[1]),
                 QString::fromUtf8(o[1]).left(3).toUpper()});
        // GENS numbers are the 1-based positions here, so the repeated "Jean Dupont" is people 1
        // and 2 and "Sans rôle" is 13; the repeats and case variants give the people searches
        // equal keys.
        const char* people[] = {"Jean Dupont", "Jean Dupont", "JEAN DUPONT", "Jérôme Duval", "jérôme duval",
                                "Zoé",         "Zoé*Star",    "Zoé?",        "50% Ciné",     "A_B",
                                "Œdipe",       "Ça ira",      "Sans rôle"};
        for (int i = 0; i < int(std::size(people)); ++i)
            sql("insert into GENS (NUMGENS, ALIAS) values (?, ?)", {i + 1, QString::fromUtf8(people[i])});
        // Directors and composers, some without order, some two to a film.
        const int crew[][3] = {{1, 1, 1}, {1, 2, 2}, {2, 4, 0}, {2, 5, 0}, {3, 3, 2},
                               {3, 1, 1}, {4, 6, 1}, {5, 7, 0}, {8, 9, 1}, {14, 10, 1}};
        for (const auto& c : crew) {
            sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, ?)",
                {c[0], c[1], c[2] ? QVariant(c[2]) : QVariant()});
            sql("insert into MUSICIEN (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, ?)",
                {c[0] + 1, c[1] + 1, c[2] ? QVariant(c[2]) : QVariant()});
        }
        // The nullptr leaves a role with a NULL PERSONNAGE; the other names carry the wildcard
        // characters and accents the folded searches are tried with.
        const char* parts[] = {"Jean Valjean", "Cosette", "Rôle principal", "rôle muet", nullptr, "Valjean*", "L'Été",
                               "été",          "Qu?",     "100%",           "A_B"};
        // A single counter across all films, so every seeded ACTEUR row has its own NUMORDRE.
        int order = 0;
        // Film f takes people 1 + f % 3, then every fourth up to 12: film 1 gets people 2, 6 and
        // 10, film 2 people 3, 7 and 11.
        for (int film = 1; film <= 14; ++film)
            for (int person = 1 + film % 3; person <= 12; person += 4) {
                // The role is picked by (film + person) modulo the 11 parts: film 1 with person 2
                // gives index 3, "rôle muet".
                const char* part = parts[(film + person) % int(std::size(parts))];
                sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (?, ?, ?, ?)",
                    {film, person, ++order, part ? QVariant(QString::fromUtf8(part)) : QVariant()});
            }
        // Tag 1 goes on seven films below, and film 4 also carries tag 2, so a film can match with
        // more than one tag.
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Culte')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (2, 'Noir et blanc')");
        for (int film : {4, 5, 6, 7, 1, 3, 12})
            sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, ?)", {film});
        sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (2, 4)");
        // People 1, 2 and 3 are the three "Jean Dupont" spellings, which the TAG_GENS case orders
        // by alias alone.
        for (int person : {2, 1, 3, 7, 9})
            sql("insert into TAG_GENS (NUMTAG, NUMGENS) values (1, ?)", {person});
        // Film 4 has both distributors, the others only Gaumont.
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'Gaumont')");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (2, 'Pathé')");
        for (int film : {6, 5, 4, 7, 10})
            sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (1, ?, 1)", {film});
        sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (2, 4, 2)");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Cadreur')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (2, 'Monteur')");
        // Technicians 1 and 2 share one alias, and both have two Cadreur credits below, so the
        // trade search has two rows equal in count and name; the case compares only count then
        // alias for that reason.
        for (int t = 1; t <= 4; ++t)
            sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (?, ?)",
                {t, t <= 2 ? QStringLiteral("Henri Decaë") : QStringLiteral("Raoul Coutard %1").arg(t)});
        // Each row is {technician, trade, film}: for trade 1 this gives technicians 1 and 2 two
        // credits each and technician 3 one.
        const int jobs[][3] = {{1, 1, 1}, {1, 1, 2}, {2, 1, 3}, {2, 1, 4}, {3, 1, 1}, {4, 2, 1}, {2, 2, 5}};
        for (const auto& j : jobs)
            sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (?, ?, ?, 1)",
                {j[0], j[1], j[2]});
    }

    // Prepares without executing and returns the server's plan with whitespace collapsed; it is
    // printed only when an exact comparison fails.
    QString plan(const QString& text)
    {
        fb::Statement st(*db, *tr);
        st.setSql(text);
        st.prepare();
        return st.plan().simplified();
    }

    // A row's values as text, as rows() gives them.
    static std::string rowText(const std::function<QVariant(int)>& value, int columns)
    {
        // NULL is written as "<null>" so it is not confused with an empty string; fields are
        // joined by '|', which the key lambdas split on again.
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << (value(c).isNull() ? QStringLiteral("<null>") : value(c).toString());
        return row.join(QLatin1Char('|')).toStdString();
    }

    // Every row a memory table holds, in its order.
    static std::vector<std::string> tableRows(const TMemoryTable& table)
    {
        // Reads the table row by row through the same rowText, so its rows compare directly with
        // those of rows().
        std::vector<std::string> out;
        for (int row = 0; row < table.rowCount(); ++row)
            out.push_back(rowText([&](int field) { return table.value(row, field); }, table.fieldCount()));
        return out;
    }

    // Every row of a statement, its values as text.
    std::vector<std::string> rows(const QString& text, const Params& params)
    {
        // Parameters are bound by name here, unlike sql(); every row is fetched before the
        // statement is closed.
        fb::Statement st(*db, *tr);
        st.setSql(text);
        for (const auto& [name, value] : params)
            st.setParam(name, value);
        st.execute();
        std::vector<std::string> out;
        while (st.fetch())
            out.push_back(rowText([&](int c) { return st.value(c); }, st.columnCount()));
        st.close();
        return out;
    }

    // Declared before db and tr, so it is destroyed after the attachment and transaction that use
    // it.
    testsupport::TestDatabase database;
    std::unique_ptr<fb::Attachment> db;
    std::unique_ptr<fb::Transaction> tr;
};

// One search to run: its target, kind and typed value, a null value meaning the week of 22 March
// 1995.
struct Case {
    search::Target target;
    const char* kind;
    const char* value;
    // The columns the order puts in order; empty: the whole row, the order being the statement's to the letter.
    std::vector<int> keys;
};

// A role list's rows against its statement's: the count and the name in the statement's order (people equal in both
// may come in any order), and the same rows.
void expectRoleRows(const std::vector<std::string>& got, const std::vector<std::string>& want, const std::string& what)
{
    // Field 2 then field 1, the count and then the name, matching the statements' order of
    // Count(*) DESC then alias; the number in field 0 is left out.
    auto keysOf = [](const std::vector<std::string>& rs) {
        std::vector<std::string> keys;
        for (const std::string& r : rs) {
            const QStringList f = QString::fromStdString(r).split(QLatin1Char('|'));
            keys.push_back((f.at(2) + '|' + f.at(1)).toStdString());
        }
        return keys;
    };
    // The keys compare in order; the full rows compare afterwards as sorted lists, so people tied
    // on count and name may come in either order.
    EXPECT_EQ(keysOf(got), keysOf(want)) << what;
    std::vector<std::string> sortedGot = got, sortedWant = want;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(sortedGot, sortedWant) << what;
}

TEST_F(SearchQueriesTest, TheSameRowsInTheSameOrder)
{
    using search::Target;
    // Columns 1 and 2 are the title and the year, the two keys the film statements order by.
    const std::vector<int> titleYear{1, 2};
    // Films 5 and 6 were produced on 22 March 1995; films 2 and 17, with March dates a decade
    // later, fall outside that week.
    const QString week = search::weekValue(QDate(1995, 3, 22));
    // Fixed cases; "culte" in lower case tries the tag's exact comparison, and the "le_chap" and
    // "tournage%8" values put wildcards through LOWER alone.
    const Case cases[] = {
        {Target::Films, "TAG_FILM", "Culte", titleYear},
        {Target::Films, "TAG_FILM", "culte", titleYear},
        {Target::Films, "DISTRIBUTEUR", "Gaumont", titleYear},
        {Target::Films, "CATEGORIE", "Drame", titleYear},
        {Target::Films, "ANNEE", "1995", titleYear},
        {Target::Films, "PROD", "1995", titleYear},
        {Target::Films, "NOTE", "4", titleYear},
        {Target::Films, "NOTE", "0", titleYear},
        {Target::Films, "SORTIEHEBDO", nullptr, titleYear},
        {Target::Films, "TITREROMAN", "chapitre", titleYear},
        {Target::Films, "TITREROMAN", "le_chap", titleYear},
        {Target::Films, "OBSERVATION", "ANECDOTE", titleYear},
        {Target::Films, "OBSERVATION", "tournage%8", titleYear},
        {Target::Gens, "TAG_GENS", "Culte", {1}},
        {Target::Tech, "METIERS_TECH", "Cadreur", {2, 1}},
    };
    // The folded searches over values with accents, capitals and the user's wildcards.
    const char* values[] = {"vie",  "VÎE",   "été",    "ete",    "*",   "",      "vie*priv", "qui?",    "100%", "a_b",
                            "?",    "œuvre", "oeuvre", "uvre d", "é?é", "zzz",   "\\",       "les mis", "ß",    "abys",
                            "su?d", "%",     "_",      "'",      "s",   "ÉTATS", "*r*",      "jean",    "rôle", "e*e",
                            "l_s",  "v%e",   "%%",     "__",     "j_%", "é_é",   "a\\_",     "_\\"};
    // Each value is tried on all four folded searches, so every wildcard, accent and capital
    // reaches films, countries, people and roles.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const char* v : values) {
        all.push_back({Target::Films, "TITRE_ORI", v, {1}});
        all.push_back({Target::Films, "PAYS", v, titleYear});
        all.push_back({Target::Gens, "GENS", v, {1}});
        all.push_back({Target::Gens, "PERSONNAGE", v, {4}});
    }
    // "LA " and "VIE" are wrapped in '%' by referenceParams, while "V", "T" and "X" are under
    // three characters and matched whole.
    for (const char* key : {"V", "T", "LM", "LVSTBL", "ZRB", "LA ", "VIE", "X"})
        all.push_back({Target::Films, "TITRE_SOUNDEX", key, {1}});

    for (const Case& c : all) {
        // A null value stands for the week string computed above.
        const QString value = c.value ? QString::fromUtf8(c.value) : week;
        const QString what = QStringLiteral("%1 \"%2\"").arg(QLatin1String(c.kind), value);
        // ASSERT_TRUE stops the test at the first kind statementFor does not produce.
        const std::optional<search::Statement> statement = search::statementFor(c.target, c.kind, value);
        ASSERT_TRUE(statement) << what.toStdString();
        const std::vector<std::string> got = rows(statement->sql(), statement->params);
        const std::vector<std::string> want = rows(reference(c.target, c.kind), referenceParams(c.kind, value));
        // With no keys the lists must match exactly, and on mismatch both plans are printed.
        if (c.keys.empty()) {
            EXPECT_EQ(got, want) << what.toStdString() << "\n"
                                 << plan(statement->sql()).toStdString() << "\n"
                                 << plan(reference(c.target, c.kind)).toStdString();
            continue;
        }
        // Rows equal in every key of the order may come in any order: the same rows, and the keys in order.
        auto keysOf = [&](const std::vector<std::string>& rs) {
            std::vector<std::string> keys;
            for (const std::string& r : rs) {
                const QStringList fields = QString::fromStdString(r).split(QLatin1Char('|'));
                QStringList k;
                for (int i : c.keys)
                    k << fields.at(i);
                keys.push_back(k.join(QLatin1Char('|')).toStdString());
            }
            return keys;
        };
        // Keys in order first, then the full rows compared as sorted lists.
        EXPECT_EQ(keysOf(got), keysOf(want)) << what.toStdString();
        std::vector<std::string> sortedGot = got, sortedWant = want;
        std::sort(sortedGot.begin(), sortedGot.end());
        std::sort(sortedWant.begin(), sortedWant.end());
        EXPECT_EQ(sortedGot, sortedWant) << what.toStdString();
    }
}

// The folded searches of titles, countries, names and roles, given accents or a '?', no longer
// call CVRASCII in their text.
TEST_F(SearchQueriesTest, NoServerFunctionRunsForEachRowOfAFoldedSearch)
{
    for (const char* kind : {"TITRE_ORI", "PAYS"}) {
        const auto st = search::statementFor(search::Target::Films, kind, QString::fromUtf8("été?"));
        ASSERT_TRUE(st);
        EXPECT_FALSE(st->sql().contains("CVRASCII")) << kind;
    }
    for (const char* kind : {"GENS", "PERSONNAGE"}) {
        const auto st = search::statementFor(search::Target::Gens, kind, QString::fromUtf8("Jérôme"));
        ASSERT_TRUE(st);
        EXPECT_FALSE(st->sql().contains("CVRASCII")) << kind;
    }
    // A "*" typed keeps the server's folding, whose LIKE takes any number of them in linear time.
    const auto starred = search::statementFor(search::Target::Films, "TITRE_ORI", QStringLiteral("a*b*c"));
    ASSERT_TRUE(starred);
    EXPECT_TRUE(starred->sql().contains("CVRASCII"));
}

// A role list counted by the engine and ordered by the program against the statement ordering it: names that
// differ by case, accents, a trailing blank or a byte below the blank, and people of equal count and name.
TEST_F(SearchQueriesTest, RoleListsOrderedAsTheirStatementOrdersThem)
{
    // Names that differ only by a trailing blank, a tab, case or accents, and one empty name, to
    // test how the program's ordering treats them.
    const char* names[] = {"Zoé ", "Zoé\t", "zoé", "ZOE", "Jean Dupont", "Zoé", "Élodie", "Eve", "Ève", "eve", ""};
    // Numbers from 101 up, clear of the 13 seeded people.
    int person = 100;
    for (const char* name : names) {
        ++person;
        sql("insert into GENS (NUMGENS, ALIAS) values (?, ?)", {person, QString::fromUtf8(name)});
        // Two credits each for most, one for a few; every role table.
        for (int film = 1; film <= (person % 3 == 0 ? 1 : 2); ++film) {
            // Credits go on films 15 and 16; people whose number is a multiple of 3 (102, 105,
            // 108, 111) get one credit per role, the others two.
            for (const char* role : {"REALISATEUR", "MUSICIEN", "SCENARISTE", "DIALOGUISTE", "PRODUCTEUR"})
                sql(QStringLiteral("insert into %1 (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, ?)")
                        .arg(QLatin1String(role)),
                    {film + 14, person, film});
            // NUMORDRE 100 + person keeps these ACTEUR rows apart from the seeded ones.
            sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (?, ?, ?, 'Rôle')",
                {film + 14, person, 100 + person});
        }
    }
    // The new people and credits are committed before any list is read.
    tr->commit();
    for (const char* kind : {"ACTEUR", "REALISATEUR", "MUSICIEN", "SCENARISTE", "DIALOGUISTE", "PRODUCTEUR"}) {
        // The ordered statement, given no value, is the reference; roleCounts is the unordered
        // count that loadRoleList reads and then orders itself.
        const std::optional<search::Statement> ordered = search::statementFor(search::Target::Gens, kind, QString());
        const std::optional<search::Statement> counts = search::roleCounts(search::Target::Gens, kind);
        ASSERT_TRUE(ordered && counts) << kind;
        // The counting statement itself must carry no ORDER BY.
        EXPECT_FALSE(counts->sql().contains(QStringLiteral("ORDER BY"))) << kind;
        TMemoryTable table(QStringLiteral("Roles"));
        // loadRoleList returns the number of rows it loaded, checked against the reference's count
        // below.
        const int loaded = search::loadRoleList(*db, *tr, *counts, table);
        const std::vector<std::string> got = tableRows(table);
        const std::vector<std::string> want = rows(ordered->sql(), ordered->params);
        EXPECT_EQ(loaded, int(want.size())) << kind;
        // The loaded table names its columns NUMGENS, ALIAS and NB, whatever the role.
        EXPECT_EQ(table.fieldNames(), (QStringList{"NUMGENS", "ALIAS", "NB"})) << kind;
        expectRoleRows(got, want, kind);
        // Equal count and name: by number.
        for (std::size_t i = 1; i < got.size(); ++i) {
            // Neighbours equal in name (field 1) and count (field 2) must come by ascending number
            // (field 0).
            const QStringList a = QString::fromStdString(got[i - 1]).split(QLatin1Char('|'));
            const QStringList b = QString::fromStdString(got[i]).split(QLatin1Char('|'));
            if (a.at(1) == b.at(1) && a.at(2) == b.at(2)) {
                EXPECT_LT(a.at(0).toInt(), b.at(0).toInt()) << kind << " " << got[i];
            }
        }
    }
}

// Credits whose artist's or technician's row is missing (a database without the foreign keys): the role lists and
// the trade search as their window reads them, and their statements' counts, against the right joins run bare,
// which put all of them in one blank row.
TEST_F(SearchQueriesTest, CreditsWithoutTheirPersonMakeOneBlankRow)
{
    // The six tables of artist credits, each with a constraint named FK_<table>_GENS.
    const QStringList roles{"ACTEUR", "REALISATEUR", "MUSICIEN", "SCENARISTE", "DIALOGUISTE", "PRODUCTEUR"};
    // Dropping the foreign keys lets credits refer to people who have no GENS row.
    for (const QString& role : roles)
        sql(QStringLiteral("alter table %1 drop constraint FK_%1_GENS").arg(role));
    sql("alter table TECH_METIER_FILM drop constraint FK_TECH_METIER_FILM_TECH");
    tr->commit();
    // Missing artists 900 (three credits), 901 and 902 (one each); missing technicians 90 (two) and 91 (one).
    const int credits[][2] = {{1, 900}, {2, 900}, {3, 900}, {1, 901}, {4, 902}};
    // Every role gets the same five credits; ACTEUR rows are written without PERSONNAGE.
    for (const QString& role : roles)
        for (const auto& [film, person] : credits)
            sql(role == "ACTEUR"
                    ? QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, 1)")
                    : QStringLiteral("insert into %1 (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, 1)").arg(role),
                {film, person});
    // Technicians 90 and 91 exist only as Cadreur credits.
    for (const auto& [tech, film] : {std::pair{90, 1}, {90, 2}, {91, 3}})
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (?, 1, ?, 1)", {tech, film});
    tr->commit();

    // bare is the right-join statement the search stands for, run with Valeur only when value is
    // not null.
    struct Search {
        search::Target target;
        QString kind;
        QString value;
        QString bare;
    };
    std::vector<Search> searches;
    // Right joins from each credit table: the five credits of people 900, 901 and 902 all have
    // NULL number and alias, so they group into one row counting 5.
    for (const QString& role : roles)
        searches.push_back({search::Target::Gens, role, QString(),
                            "SELECT A.NumGens, A.alias, Count(*)  from Gens A right join " + role +
                                " T on A.numgens = T.numgens GROUP BY A.NumGens, A.Alias ORDER BY Count(*) DESC,"
                                " A.alias"});
    // The trade search's reference already right-joins, so technicians 90 and 91 make one NULL row
    // counting 3 for Cadreur.
    searches.push_back(
        {search::Target::Tech, "METIERS_TECH", "Cadreur", reference(search::Target::Tech, "METIERS_TECH")});
    for (const Search& c : searches) {
        const std::string what = c.kind.toStdString();
        const std::optional<search::Statement> statement = search::statementFor(c.target, c.kind, c.value);
        ASSERT_TRUE(statement) << what;
        TMemoryTable table(QStringLiteral("Rows"));
        // loadSearch loads into the table what the window shows and returns the number of rows.
        const int loaded = search::loadSearch(*db, *tr, c.target, c.kind, *statement, table);
        const std::vector<std::string> got = tableRows(table);
        const std::vector<std::string> want = rows(c.bare, c.value.isNull() ? Params{} : Params{{"Valeur", c.value}});
        EXPECT_EQ(loaded, int(want.size())) << what;
        // The missing people always make exactly one blank row, never one each.
        EXPECT_EQ(std::count_if(want.begin(), want.end(), [](const std::string& r) { return r.starts_with("<null>"); }),
                  1)
            << what;
        expectRoleRows(got, want, what);
        // The statement the window keeps for its counts holds the same rows.
        std::vector<std::string> kept = rows(statement->sql(), statement->params);
        std::vector<std::string> sortedWant = want;
        std::sort(kept.begin(), kept.end());
        std::sort(sortedWant.begin(), sortedWant.end());
        EXPECT_EQ(kept, sortedWant) << what;
        // With an empty filter the count statement returns one row holding the number of rows,
        // e.g. "4" for four rows.
        const search::Statement all = search::countStatement(*statement, table.fieldNames(), QString());
        EXPECT_EQ(rows(all.sql(), all.params), std::vector<std::string>{std::to_string(want.size())}) << what;
    }
}

// Each film search read with its credits joined against the search with its sub-selects: the same rows in the
// same order, the director and composer of the lowest position, NULL positions last, then of the lowest number.
TEST_F(SearchQueriesTest, FilmSearchesWithTheirCreditsJoined)
{
    // A third director and composer on a few films, one ahead of the others, one without position.
    const int more[][3] = {{1, 11, 0}, {3, 12, 1}, {4, 8, 0}, {8, 1, 1}, {8, 13, 0}};
    // Each row is {film, person, position}: the director goes on that film, and the composer on
    // the next, at position minus one, so {3, 12, 1} makes person 12 the composer of film 4 at
    // position 0, ahead of its seeded positions 1 and 2.
    for (const auto& c : more) {
        sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, ?)",
            {c[0], c[1], c[2] ? QVariant(c[2]) : QVariant()});
        sql("insert into MUSICIEN (NUMFILM, NUMGENS, NUMORDRE) values (?, ?, ?)",
            {c[0] + 1, c[1], c[2] ? QVariant(c[2] - 1) : QVariant()});
    }
    // Committed before the searches so both the joined and the sub-select reads see the extra
    // credits.
    tr->commit();
    const QString week = search::weekValue(QDate(1995, 3, 22));
    // The film searches that show credits, with values as the window passes them, the week
    // included.
    std::vector<std::pair<const char*, QString>> searches = {{"TAG_FILM", "Culte"},
                                                             {"DISTRIBUTEUR", "Gaumont"},
                                                             {"CATEGORIE", "Drame"},
                                                             {"CATEGORIE", QString::fromUtf8("Comédie")},
                                                             {"ANNEE", "1995"},
                                                             {"PROD", "1995"},
                                                             {"NOTE", "4"},
                                                             {"NOTE", "0"},
                                                             {"SORTIEHEBDO", week},
                                                             {"TITREROMAN", "chapitre"},
                                                             {"OBSERVATION", "ANECDOTE"}};
    // Country values with wildcards and an empty one, the empty value matching every film whose
    // country is not NULL.
    for (const char* v : {"", "e", "FRANCE", "su?d", "%", "_", "*"})
        searches.push_back({"PAYS", QString::fromUtf8(v)});
    for (const auto& [kind, value] : searches) {
        const std::string what = std::string(kind) + " \"" + value.toStdString() + "\"";
        const std::optional<search::Statement> statement = search::statementFor(search::Target::Films, kind, value);
        ASSERT_TRUE(statement) << what;
        // The joined form of a search; it must not pick each credit with FIRST 1.
        const std::optional<search::Statement> joined = search::filmCreditRows(*statement);
        ASSERT_TRUE(joined) << what;
        EXPECT_FALSE(joined->sql().contains(QStringLiteral("FIRST 1"))) << what;
        TMemoryTable table(QStringLiteral("Films"));
        // loadFilmRows reads the plain statement and the joined credits together and returns the
        // rows put in the table.
        const int loaded = search::loadFilmRows(*db, *tr, *statement, *joined, table);
        const std::vector<std::string> got = tableRows(table);
        const std::vector<std::string> want = rows(statement->sql(), statement->params);
        EXPECT_EQ(loaded, int(want.size())) << what;
        // The table must hold exactly the statement's rows, in its order.
        EXPECT_EQ(got, want) << what;
        // The statement's own column names, read without executing, must be the table's field
        // names in the same order.
        fb::Statement st(*db, *tr);
        st.setSql(statement->sql());
        QStringList names;
        for (const fb::Column& c : st.columns())
            names << c.name;
        EXPECT_EQ(table.fieldNames(), names) << what;
    }
    // The searches of titles have no credits.
    for (const char* kind : {"TITRE_ORI", "TITRE_SOUNDEX"})
        EXPECT_FALSE(search::filmCreditRows(*search::statementFor(search::Target::Films, kind, QStringLiteral("vie"))))
            << kind;
}

} // namespace
