// bench_film_save [FOLDER]: saving a new film through the film window (50 actors, 20 crew, 10 tags, 10 photos of
// 1 MB) into 100,000 films and 200,000 artists, against the same statements run bare and prepared once; and
// saving that film again unchanged, which should write its row and box office only.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/records/CreditLookup.h"
#include "app/records/FilmForm.h"
#include "app/records/FilmWrite.h"
#include "app/records/StringGrid.h"
#include "bench/support/BenchProgram.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/phonetic/Phonetic.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using filmdata::CreditInput;
using filmdata::CrewTable;

// Films and People size the generated collection; Actors, Photos and Tags are what each saved film
// holds.
constexpr int Films = 100000;
constexpr int People = 200000;
constexpr int Actors = 50;
constexpr int Photos = 10;
constexpr int Tags = 10;
const QString Country = QStringLiteral("France"); // every film of the collection has it
const QString Genre = QStringLiteral("Drame");
// Tags that exist before the first save; the others are new at each save.
const char* const KnownTags[] = {"Polar", "Noir et blanc", "Muet", "Culte", "Adaptation"};

// The crew grids in the order the save writes them, and how many names each gets (20 in all).
struct CrewGrid {
    // Which crew table this grid's names go to.
    CrewTable table;
    // The form's grid for this table, reached as form->*grid in fillWindow.
    TStringGrid* TFilmForm::*grid;
    // Names given to this grid: 4 + 3 + 4 + 3 + 3 + 3 = 20.
    int rows;
};
// A grid's position here is the index k used for content()'s crew arrays and for sql::EraseCrew
// and sql::InsertCrew, whose entries are written in this same order; reordering one means
// reordering all of them.
const CrewGrid Crew[] = {
    {CrewTable::Realisateur, &TFilmForm::RealisateurGrid, 4}, {CrewTable::Musicien, &TFilmForm::CompositeurGrid, 3},
    {CrewTable::Scenariste, &TFilmForm::ScenaristeGrid, 4},   {CrewTable::Dialoguiste, &TFilmForm::DialogueGrid, 3},
    {CrewTable::Producteur, &TFilmForm::ProducteurGrid, 3},   {CrewTable::DistriFilm, &TFilmForm::DistributeurGrid, 3},
};
// Six grids.
constexpr int CrewCount = int(std::size(Crew));

// Sums the rows of the distributor grid when distributors is true, else of the five others:
// crewNames(false) is 4 + 3 + 4 + 3 + 3 = 17 and crewNames(true) is 3.
constexpr int crewNames(bool distributors)
{
    int n = 0;
    for (const CrewGrid& g : Crew)
        n += (g.table == CrewTable::DistriFilm) == distributors ? g.rows : 0;
    return n;
}
// Each credited person gets the reminder's reads and its count update, committed.
constexpr int CreditedPeople = Actors + crewNames(false);

// What one new film holds; the label given to content() keeps the new names of one save apart from another's.
struct FilmContent {
    QString title;
    QString synopsis;
    std::vector<CreditInput> actors;
    // One vector per entry of Crew, at the same index.
    std::array<std::vector<CreditInput>, CrewCount> crew;
    QStringList tags;
};

// n wraps into the collection's range, e.g. 200500 gives "Artiste 500 é".
QString existingPerson(int n)
{
    // The collection's artists are "Artiste <i> é", i from 0.
    return QStringLiteral("Artiste %1 é").arg(n % People);
}

// Builds one film's content from a label and a seed. Each existing name advances person by 1013
// from seed * 7919, e.g. seed 1 gives first "Artiste 8932 é", then 9945; the main loop gives the
// window and the bare save different labels and seeds so neither reuses the other's new names or
// artists.
FilmContent content(const QString& label, int seed)
{
    FilmContent c;
    c.title = QStringLiteral("Le film enregistré %1").arg(label);
    c.synopsis = QStringLiteral("Un synopsis de quelques lignes pour %1.\nDeuxième ligne.").arg(label);
    int person = seed * 7919;
    // Rows alternate between artists of the collection and names new to it.
    for (int i = 0; i < Actors; ++i)
        c.actors.push_back(
            {i, i % 2 == 0 ? existingPerson(person += 1013) : QStringLiteral("Nouvel acteur %1 n°%2").arg(label).arg(i),
             QStringLiteral("Personnage %1").arg(i + 1)});
    // Person keeps advancing from the actors, so crew artists differ from the film's actors.
    for (int k = 0; k < CrewCount; ++k) {
        for (int i = 0; i < Crew[k].rows; ++i) {
            QString name;
            // Row 0 is "Gaumont", which prepareWorkCopy inserts, so the save finds it; the other
            // two distributors are new.
            if (Crew[k].table == CrewTable::DistriFilm)
                name = i == 0 ? QStringLiteral("Gaumont") : QStringLiteral("Distributeur %1 n°%2").arg(label).arg(i);
            else
                name = i % 2 == 0 ? existingPerson(person += 1013)
                                  : QStringLiteral("Nouveau %1 %2 n°%3")
                                        .arg(filmdata::crewTableName(Crew[k].table), label)
                                        .arg(i);
            // Crew rows have no character.
            c.crew[std::size_t(k)].push_back({i, name, QString()});
        }
    }
    // The five tags prepareWorkCopy inserts come first, so each save finds them.
    for (const char* tag : KnownTags)
        c.tags << QString::fromUtf8(tag);
    // The number is the list's size at that moment, so the new tags are n°5 to n°9, ten tags in
    // all.
    while (c.tags.size() < Tags)
        c.tags << QStringLiteral("Tag %1 n°%2").arg(label).arg(c.tags.size());
    return c;
}

// The collection as every run starts from it (the shared collection is never written), with a genre, some tags
// and a distributor.
bool prepareWorkCopy(const QString& collection, const QString& work)
{
    // QFile::copy does not overwrite an existing file, so an earlier run's copy is removed first.
    QFile::remove(work);
    if (!QFile::copy(collection, work)) {
        std::fprintf(stderr, "bench_film_save: cannot copy %s\n", qPrintable(collection));
        return false;
    }
    // Owner read and write, so the engine can write the copy whatever the source's permissions.
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    fb::Attachment db({work, QStringLiteral("SYSDBA"), QString(), QString()});
    db.connect();
    // The genre, the five tags and the distributor are committed together.
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    // Gives the save an existing genre to find; fillWindow fails when its combo does not list it.
    st.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values (?)"));
    st.setParam(0, Genre);
    st.execute();
    st.setSql(QStringLiteral("insert into TAG (LIBELLE) values (?)"));
    for (const char* tag : KnownTags) {
        st.setParam(0, QString::fromUtf8(tag));
        st.execute();
    }
    st.setSql(QStringLiteral("insert into DISTRIBUTEUR (LIBELLE) values ('Gaumont')"));
    st.execute();
    tr.commit();
    return true;
}

// Rows inserted, updated and deleted in each table by this connection so far (the monitoring tables).
using Writes = std::map<QString, std::array<qint64, 3>>;

// Reads this attachment's cumulative insert, update and delete counts per table. trim removes the
// padding of table names so map keys compare equal; system tables starting with RDB$ or MON$ are
// left out. Calling it before and after a save and subtracting gives that save's writes.
Writes writesSoFar(fb::Attachment& db)
{
    Writes writes;
    // A transaction of its own: the monitoring snapshot is taken once per transaction.
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(
        QStringLiteral("select trim(T.MON$TABLE_NAME), R.MON$RECORD_INSERTS, R.MON$RECORD_UPDATES, R.MON$RECORD_DELETES"
                       " from MON$TABLE_STATS T join MON$RECORD_STATS R on R.MON$STAT_ID = T.MON$RECORD_STAT_ID"
                       " join MON$ATTACHMENTS A on A.MON$STAT_ID = T.MON$STAT_ID"
                       " where A.MON$ATTACHMENT_ID = current_connection"));
    st.execute();
    while (st.fetch()) {
        const QString table = st.value(0).toString();
        if (!table.startsWith(QLatin1String("RDB$")) && !table.startsWith(QLatin1String("MON$")))
            writes[table] = {st.value(1).toLongLong(), st.value(2).toLongLong(), st.value(3).toLongLong()};
    }
    st.close();
    tr.commit();
    return writes;
}

// Subtracts before from after, per table and kind. A table only in before is ignored; one only in
// after counts from zero; tables whose three differences are all zero are dropped, so two equal
// results mean the same writes. E.g. FILM {5, 3, 0} after {4, 1, 0} gives {1, 2, 0}.
Writes operator-(const Writes& after, const Writes& before)
{
    Writes d;
    for (const auto& [table, counts] : after) {
        const auto was = before.find(table);
        std::array<qint64, 3> diff = counts;
        if (was != before.end())
            for (int i = 0; i < 3; ++i)
                diff[std::size_t(i)] -= was->second[std::size_t(i)];
        if (diff != std::array<qint64, 3>{})
            d[table] = diff;
    }
    return d;
}

// E.g. FILM {1, 2, 0} reads "FILM 1 ins/2 upd"; an empty map reads "nothing".
QString describe(const Writes& writes)
{
    QStringList parts;
    const char* const kinds[] = {"ins", "upd", "del"};
    for (const auto& [table, counts] : writes) {
        QStringList what;
        for (int i = 0; i < 3; ++i)
            if (counts[std::size_t(i)] != 0)
                what << QStringLiteral("%1 %2").arg(counts[std::size_t(i)]).arg(QLatin1String(kinds[i]));
        parts << table + QLatin1Char(' ') + what.join(QLatin1Char('/'));
    }
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
}

// The save's statements, verbatim, with the look-ups and writes in the order the save runs them.
namespace sql {
// Inside this namespace Country and Genre are these texts; BareSave, outside it, uses the
// unqualified names for the QString values above and the sql:: names for the statements.
const char* const Country = "select first 1 1 from FILM where PAYS = :Pays";
const char* const NewFilm = "select NUMFILM from I_FILM_NEW(:Titre, :The_soundex)";
const char* const Genre = "select first 1 NUMCTGIE from CATEGORIE where LIBELLE = :Name order by NUMCTGIE";
const char* const NewGenre = "select NUMCTGIE from I_CATEGORIE_NEW(:Name)";
const char* const UpdateFilm = "update FILM set TITRE = :Titre, THE_SOUNDEX = :The_soundex,"
                               " SYNOPSYS = :Synopsys, NOTETECH = :NoteTech, OBSERVATION = :Observation,"
                               " COUPCOEUR = :CoupCoeur, TITREORI = :TitreOri, PAYS = :Pays,"
                               " ANN_E = :Annee, DUR_E = :Duree, LAST_MODIF = :Last_Modif,"
                               " NUMCTGIE = :NumCtgie, CIN_TV = :Cin_Tv, TITREROMAN = :TitreRoman, PROD = :Prod,"
                               " NUM_AFF = :Num_Aff where NUMFILM = :NumFilm";
const char* const FindGens = "select first 1 NUMGENS from GENS where ALIAS = :Name order by NUMGENS";
const char* const NewGens = "select NUMGENS from I_GENS_NEW(:Name)";
const char* const FindDistri =
    "select first 1 NUMDISTRIBUTEUR from DISTRIBUTEUR where LIBELLE = :Name order by NUMDISTRIBUTEUR";
const char* const NewDistri = "select NUMDISTRIBUTEUR from I_DISTRIBUTEUR_NEW(:Name)";
// By CrewTable.
const char* const EraseCrew[] = {
    "delete from REALISATEUR where NUMFILM = :NumFilm", "delete from MUSICIEN where NUMFILM = :NumFilm",
    "delete from SCENARISTE where NUMFILM = :NumFilm",  "delete from DIALOGUISTE where NUMFILM = :NumFilm",
    "delete from PRODUCTEUR where NUMFILM = :NumFilm",  "delete from DISTRI_FILM where NUMFILM = :NumFilm",
};
// The distributor link binds its number through :NumGens too, so one link function in
// BareSave::save serves all six grids.
const char* const InsertCrew[] = {
    "insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)",
    "insert into MUSICIEN (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)",
    "insert into SCENARISTE (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)",
    "insert into DIALOGUISTE (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)",
    "insert into PRODUCTEUR (NUMFILM, NUMGENS, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)",
    "insert into DISTRI_FILM (NUMFILM, NUMDISTRIBUTEUR, NUMORDRE) values (:NumFilm, :NumGens, :NumOrdre)",
};
const char* const EraseActeur = "delete from ACTEUR where NUMFILM = :NumFilm";
const char* const InsertActeur = "insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE)"
                                 " values (:NumFilm, :NumGens, :NumOrdre, :Personnage)";
const char* const ReadTags = "select NUMTAG, LIBELLE from TAG order by LIBELLE, NUMTAG";
const char* const EraseTags = "delete from TAG_FILM where NUMFILM = :NumFilm";
const char* const NewTag = "select NUMTAG from I_TAG_NEW(:Name)";
const char* const InsertTag = "insert into TAG_FILM (NUMFILM, NUMTAG) values (:NumFilm, :NumTag)";
const char* const EraseBoxOffice = "delete from BOXOFFICE where NUMFILM = :NumFilm";
const char* const InsertBoxOffice = "insert into BOXOFFICE (NUMFILM, BUDGET, RECETTE, ENTREE, RORO)"
                                    " values (:NumFilm, :Budget, :Recette, :Entree, :Roro)";
const char* const NewMedia = "select NUMXTRA from I_MULTIMEDIA_NEW(:Extrait, :Titre)";
const char* const LinkMedia =
    "insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (:NumXtra, :NumFilm, :TypeXtra)";
// union drops duplicate film numbers, so a film where the person holds several jobs counts once.
const char* const NbGensJob = "select count(*) as NBJOB from (select NUMFILM from ACTEUR where NUMGENS = :id_gens"
                              " union select NUMFILM from REALISATEUR where NUMGENS = :id_gens"
                              " union select NUMFILM from DIALOGUISTE where NUMGENS = :id_gens"
                              " union select NUMFILM from PRODUCTEUR where NUMGENS = :id_gens"
                              " union select NUMFILM from SCENARISTE where NUMGENS = :id_gens"
                              " union select NUMFILM from MUSICIEN where NUMGENS = :id_gens) J";
// coalesce turns a NULL DATA into an empty text.
const char* const DataGens = "select coalesce(DATA, '') as DATA from GENS where NUMGENS = :id_gens";
const char* const MarkGens = "update GENS set DATA = '!' where NUMGENS = :id_gens";
const char* const UGensNbj = "execute procedure U_GENS_NBJ(:ID_NUMGENS)";
} // namespace sql

// The save of a new film as bare statements on the program's connection, each prepared once.
class BareSave {
public:
    // Where the last save's time went, in milliseconds.
    enum Phase { FilmRow, Grids, Reminders, TagsPhase, BoxOffice, Media, PhaseCount };
    // Reset at the start of each save.
    std::array<double, PhaseCount> phases{};

    // Prepares every statement once, within m_tr, then commits; save only sets parameters and
    // executes.
    explicit BareSave(fb::Attachment& db) : m_db(db), m_tr(db)
    {
        m_country = &prepared(sql::Country);
        m_newFilm = &prepared(sql::NewFilm);
        m_genre = &prepared(sql::Genre);
        m_newGenre = &prepared(sql::NewGenre);
        m_updateFilm = &prepared(sql::UpdateFilm);
        m_findGens = &prepared(sql::FindGens);
        m_newGens = &prepared(sql::NewGens);
        m_findDistri = &prepared(sql::FindDistri);
        m_newDistri = &prepared(sql::NewDistri);
        for (int k = 0; k < CrewCount; ++k) {
            m_eraseCrew[std::size_t(k)] = &prepared(sql::EraseCrew[k]);
            m_insertCrew[std::size_t(k)] = &prepared(sql::InsertCrew[k]);
        }
        m_eraseActeur = &prepared(sql::EraseActeur);
        m_insertActeur = &prepared(sql::InsertActeur);
        m_readTags = &prepared(sql::ReadTags);
        m_eraseTags = &prepared(sql::EraseTags);
        m_newTag = &prepared(sql::NewTag);
        m_insertTag = &prepared(sql::InsertTag);
        m_eraseBoxOffice = &prepared(sql::EraseBoxOffice);
        m_insertBoxOffice = &prepared(sql::InsertBoxOffice);
        m_newMedia = &prepared(sql::NewMedia);
        m_linkMedia = &prepared(sql::LinkMedia);
        m_nbGensJob = &prepared(sql::NbGensJob);
        m_dataGens = &prepared(sql::DataGens);
        m_markGens = &prepared(sql::MarkGens);
        m_uGensNbj = &prepared(sql::UGensNbj);
        m_tr.commit();
    }

    // Returns the new film's number.
    int save(const FilmContent& c, const std::vector<std::pair<QString, QByteArray>>& photos)
    {
        // Phases accumulate over a save, so they start from zero each time.
        phases = {};
        QElapsedTimer t;
        t.start();
        // Adds the time since the last mark to a phase.
        auto mark = [&](Phase phase) {
            phases[phase] += t.nsecsElapsed() / 1e6;
            t.restart();
        };
        // The result is discarded; only the look-up's time counts, in FilmRow.
        firstNumber(*m_country, QStringLiteral("Pays"), Country);

        const QString soundex = phonetic::TitlePhoneticKey(c.title);
        m_newFilm->setParam(QStringLiteral("Titre"), c.title);
        m_newFilm->setParam(QStringLiteral("The_soundex"), soundex);
        // The film's number comes from I_FILM_NEW, committed before its other fields are written.
        m_newFilm->execute();
        m_newFilm->fetch();
        const int film = m_newFilm->value(0).toInt();
        m_newFilm->close();
        m_tr.commit();

        bool found = false;
        // Looked up, and created through I_CATEGORIE_NEW only when no row has that name.
        int genre = firstNumber(*m_genre, QStringLiteral("Name"), Genre, &found);
        if (!found)
            genre = firstNumber(*m_newGenre, QStringLiteral("Name"), Genre);
        // The fields the update sets, with the same fixed values at every save; Last_Modif is the
        // day of the run.
        const std::pair<const char*, QVariant> values[] = {
            {"Titre", c.title},
            {"The_soundex", soundex},
            {"Synopsys", c.synopsis},
            {"NoteTech", QString()},
            {"Observation", QByteArray()},
            {"CoupCoeur", 0},
            {"TitreOri", QString()},
            {"Pays", Country},
            {"Annee", 1999},
            {"Duree", 0},
            {"Last_Modif", QDate::currentDate()},
            {"NumCtgie", genre},
            {"Cin_Tv", QStringLiteral("S")},
            {"TitreRoman", QString()},
            {"Prod", QVariant()},
            {"Num_Aff", 0},
            {"NumFilm", film},
        };
        for (const auto& [name, value] : values)
            m_updateFilm->setParam(QString::fromLatin1(name), value);
        m_updateFilm->execute();
        m_tr.commit();
        mark(FilmRow);

        // Each grid's erase and links commit together in rewrite; then each of its people gets a
        // reminder with a commit of its own. Grids and Reminders are each marked seven times per
        // save: six crew grids, then the actors.
        for (int k = 0; k < CrewCount; ++k) {
            const bool distributors = Crew[k].table == CrewTable::DistriFilm;
            // The link captures k and film, so each insert goes to this grid's table for this
            // film.
            const std::vector<int> numbers = rewrite(*m_eraseCrew[std::size_t(k)], film, c.crew[std::size_t(k)],
                                                     distributors, [&](const CreditInput& row, int number) {
                                                         fb::Statement& insert = *m_insertCrew[std::size_t(k)];
                                                         insert.setParam(QStringLiteral("NumFilm"), film);
                                                         insert.setParam(QStringLiteral("NumGens"), number);
                                                         insert.setParam(QStringLiteral("NumOrdre"), row.row + 1);
                                                         insert.execute();
                                                     });
            mark(Grids);
            // Distributors are not people, so they get no reminder; crew use a threshold of 10
            // films, actors 8.
            if (!distributors)
                for (const int number : numbers)
                    reminder(number, 10);
            mark(Reminders);
        }
        const std::vector<int> actors =
            rewrite(*m_eraseActeur, film, c.actors, false, [&](const CreditInput& row, int number) {
                m_insertActeur->setParam(QStringLiteral("NumFilm"), film);
                m_insertActeur->setParam(QStringLiteral("NumGens"), number);
                m_insertActeur->setParam(QStringLiteral("NumOrdre"), row.row + 1);
                m_insertActeur->setParam(QStringLiteral("Personnage"), row.role);
                m_insertActeur->execute();
            });
        mark(Grids);
        for (const int number : actors)
            reminder(number, 8);
        mark(Reminders);

        // Every tag is read at each save and matched ignoring case, e.g. "polar" finds "Polar". A
        // created tag joins known, so a name repeated in the list is created once, and a number is
        // linked once however many names map to it.
        std::vector<std::pair<int, QString>> known;
        m_readTags->execute();
        while (m_readTags->fetch())
            known.emplace_back(m_readTags->value(0).toInt(), m_readTags->value(1).toString());
        m_readTags->close();
        m_eraseTags->setParam(QStringLiteral("NumFilm"), film);
        m_eraseTags->execute();
        std::vector<int> tags;
        for (const QString& tag : c.tags) {
            auto match = std::find_if(known.begin(), known.end(),
                                      [&](const auto& k) { return k.second.compare(tag, Qt::CaseInsensitive) == 0; });
            int number = match != known.end() ? match->first : 0;
            if (match == known.end()) {
                number = firstNumber(*m_newTag, QStringLiteral("Name"), tag);
                known.emplace_back(number, tag);
            }
            if (std::find(tags.begin(), tags.end(), number) == tags.end())
                tags.push_back(number);
        }
        for (const int number : tags) {
            m_insertTag->setParam(QStringLiteral("NumFilm"), film);
            m_insertTag->setParam(QStringLiteral("NumTag"), number);
            m_insertTag->execute();
        }
        // The tag erase, creations and links commit together.
        m_tr.commit();
        mark(TagsPhase);

        // The box office row is replaced by one of three nulls and an empty Roro.
        m_eraseBoxOffice->setParam(QStringLiteral("NumFilm"), film);
        m_eraseBoxOffice->execute();
        m_insertBoxOffice->setParam(QStringLiteral("NumFilm"), film);
        for (const char* name : {"Budget", "Recette", "Entree"})
            m_insertBoxOffice->setParam(QString::fromLatin1(name), QVariant());
        m_insertBoxOffice->setParam(QStringLiteral("Roro"), QString());
        m_insertBoxOffice->execute();
        m_tr.commit();
        mark(BoxOffice);

        // Each photo is a media row holding its bytes, linked to the film as "Image", with a
        // commit per photo.
        for (const auto& [title, bytes] : photos) {
            m_newMedia->setParam(QStringLiteral("Extrait"), bytes);
            m_newMedia->setParam(QStringLiteral("Titre"), title);
            m_newMedia->execute();
            m_newMedia->fetch();
            const int number = m_newMedia->value(0).toInt();
            m_newMedia->close();
            m_linkMedia->setParam(QStringLiteral("NumXtra"), number);
            m_linkMedia->setParam(QStringLiteral("NumFilm"), film);
            m_linkMedia->setParam(QStringLiteral("TypeXtra"), QStringLiteral("Image"));
            m_linkMedia->execute();
            m_tr.commit();
        }
        mark(Media);
        return film;
    }

private:
    // Each statement is owned through a unique_ptr, so the pointers kept in the members stay valid
    // while the vector grows.
    fb::Statement& prepared(const char* text)
    {
        m_statements.push_back(std::make_unique<fb::Statement>(m_db, m_tr));
        fb::Statement& st = *m_statements.back();
        st.setSql(QString::fromLatin1(text));
        st.prepare();
        return st;
    }

    // Runs a one-parameter statement and returns the first column of its first row as an int, or 0
    // when there is none; found, when given, tells the two apart. The cursor is closed so the
    // statement can run again.
    int firstNumber(fb::Statement& st, const QString& param, const QVariant& value, bool* found = nullptr)
    {
        st.setParam(param, value);
        st.execute();
        const bool has = st.fetch();
        const int number = has ? st.value(0).toInt() : 0;
        st.close();
        if (found)
            *found = has;
        return number;
    }

    // One grid: delete, look up each name (created when missing), link it; one transaction.
    template <typename Link>
    std::vector<int> rewrite(fb::Statement& erase, int film, const std::vector<CreditInput>& rows, bool distributors,
                             const Link& link)
    {
        erase.setParam(QStringLiteral("NumFilm"), film);
        erase.execute();
        std::vector<int> numbers;
        for (const CreditInput& row : rows) {
            bool found = false;
            int number =
                firstNumber(distributors ? *m_findDistri : *m_findGens, QStringLiteral("Name"), row.name, &found);
            if (!found)
                number = firstNumber(distributors ? *m_newDistri : *m_newGens, QStringLiteral("Name"), row.name);
            link(row, number);
            numbers.push_back(number);
        }
        m_tr.commit();
        return numbers;
    }

    // Marks a person's DATA with "!" when it is empty or already "!" and the person has at least
    // threshold films, e.g. an actor with 8 films and no DATA is marked, one whose DATA holds any
    // other text never is. U_GENS_NBJ then runs for each person, marked or not.
    void reminder(int numGens, int threshold)
    {
        const int films = firstNumber(*m_nbGensJob, QStringLiteral("id_gens"), numGens);
        m_dataGens->setParam(QStringLiteral("id_gens"), numGens);
        m_dataGens->execute();
        const QString data = m_dataGens->fetch() ? m_dataGens->value(0).toString() : QString();
        m_dataGens->close();
        if ((data.isEmpty() || data == QLatin1String("!")) && films >= threshold) {
            m_markGens->setParam(QStringLiteral("id_gens"), numGens);
            m_markGens->execute();
        }
        m_uGensNbj->setParam(QStringLiteral("ID_NUMGENS"), numGens);
        m_uGensNbj->execute();
        m_tr.commit();
    }

    fb::Attachment& m_db;
    // Declared before m_statements, so the statements are destroyed before the transaction they
    // were made on.
    fb::Transaction m_tr;
    std::vector<std::unique_ptr<fb::Statement>> m_statements;
    fb::Statement *m_country, *m_newFilm, *m_genre, *m_newGenre, *m_updateFilm, *m_findGens, *m_newGens, *m_findDistri,
        *m_newDistri, *m_eraseActeur, *m_insertActeur, *m_readTags, *m_eraseTags, *m_newTag, *m_insertTag,
        *m_eraseBoxOffice, *m_insertBoxOffice, *m_newMedia, *m_linkMedia, *m_nbGensJob, *m_dataGens, *m_markGens,
        *m_uGensNbj;
    // Indexed by position in Crew.
    std::array<fb::Statement*, CrewCount> m_eraseCrew{}, m_insertCrew{};
};

// A credit grid as the editing leaves it: the names in column 1, the characters in column 4, an empty last row.
void fillGrid(TStringGrid* grid, const std::vector<CreditInput>& rows)
{
    // One row more than the names for the empty last row; column 2 gets the 1-based order, e.g.
    // row 0 shows "1".
    grid->setRowCount(int(rows.size()) + 1);
    for (const CreditInput& row : rows) {
        grid->setCells(1, row.row, row.name);
        grid->setCells(2, row.row, QString::number(row.row + 1));
        // Crew rows have no character, so their column 4 stays untouched.
        if (!row.role.isEmpty())
            grid->setCells(4, row.row, row.role);
    }
    grid->tag = -1;
}

// Fills the new film's window as typed editing would. Returns false when the genre is not in the
// combo or a photo file is refused, and otherwise the window's Dirty flag, so a window that did
// not record the edits also fails.
bool fillWindow(TFilmForm* form, const FilmContent& c, const QStringList& photoFiles)
{
    form->TitreFilm->setText(c.title);
    form->PaysTournage->setText(Country);
    form->Annee->setText(QStringLiteral("1999"));
    const int genre = form->GenreFilm->findText(Genre);
    if (genre < 0)
        return false;
    form->GenreFilm->setCurrentIndex(genre);
    form->Synopsys->setPlainText(c.synopsis);
    form->ensureAllPages();
    fillGrid(form->ListeActeurGrid, c.actors);
    for (int k = 0; k < CrewCount; ++k)
        fillGrid(form->*Crew[k].grid, c.crew[std::size_t(k)]);
    // The tags joined with a trailing separator, e.g. "Polar;…;Tag f0 n°9;".
    form->LesTags->setPlainText(c.tags.join(QLatin1Char(';')) + QLatin1Char(';'));
    form->LesTagsTag = -1;
    for (const QString& file : photoFiles)
        if (!form->AddPhotoFile(file))
            return false;
    return form->Dirty;
}

// Deletes closed windows' objects, then runs pending events, so nothing queued runs inside a timed
// save.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = bench::benchFolder(argc, argv);
    const QString collection = folder + QStringLiteral("/collection-100k.FDB");
    bench::ensureCollection(collection, Films, People);
    const QString work = folder + QStringLiteral("/film-save-work.FDB");
    try {
        if (!prepareWorkCopy(collection, work))
            return 1;
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_film_save: %s\n", qPrintable(e.message()));
        return 1;
    }

    // The photos are written as files for the window and kept as the same bytes for the bare save;
    // the folder is removed when it goes out of scope.
    QTemporaryDir photoFolder;
    QStringList photoFiles;
    std::vector<std::pair<QString, QByteArray>> photoBytes;
    for (int i = 0; i < Photos; ++i) {
        const QString name = QStringLiteral("photo%1.png").arg(i);
        QFile file(photoFolder.filePath(name));
        const QByteArray bytes = bench::paddedPhoto(i, 1024 * 1024);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "bench_film_save: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        photoFiles << file.fileName();
        photoBytes.emplace_back(name, bytes);
    }

    int status = 0;
    {
        // Scoped so the program and its connection are gone before the work copy is removed at the
        // end.
        bench::Program program(work);
        TMainForm& mainForm = program.mainForm;
        TDataKadr& dataKadr = program.dataKadr;
        platform::ScriptedPrompter& prompter = program.prompter;
        if (!program.connected()) {
            std::fprintf(stderr, "bench_film_save: %s\n", qPrintable(program.messages()));
            return 1;
        }
        TFilmForm::registerOpeners(mainForm);
        mainForm.resize(1400, 1000);
        mainForm.show();
        settle();
        prompter.clear();

        // A save that showed an error or a warning, or asked a question left unanswered, did not run as measured.
        int informations = 0;
        // Information boxes are counted; a Yes/No box passes only when answered; any other box
        // fails the step and prints its text. The record is cleared only when every box passed.
        auto boxesOk = [&](const char* what) {
            for (const auto& box : prompter.shown()) {
                using Kind = platform::ScriptedPrompter::Shown::Kind;
                if (box.kind == Kind::Information)
                    ++informations;
                else if (box.kind != Kind::YesNo || !box.answered) {
                    std::fprintf(stderr, "bench_film_save: %s: %s\n", what, qPrintable(box.text));
                    return false;
                }
            }
            prompter.clear();
            return true;
        };

        // Built on the program's own connection, so both saves share one attachment.
        std::unique_ptr<BareSave> bare;
        try {
            bare = std::make_unique<BareSave>(dataKadr.Database);
        } catch (const fb::Error& e) {
            std::fprintf(stderr, "bench_film_save: %s\n", qPrintable(e.message()));
            return 1;
        }

        std::vector<double> window, statements, unchanged;
        std::array<std::vector<double>, BareSave::PhaseCount> phases;
        Writes windowWrites, bareWrites, unchangedWrites;
        // Each round saves a new film through the window, the same kind of film bare, then reopens
        // the window's film and saves it unchanged; the first failure sets status and ends the
        // rounds.
        for (int round = 0; round < bench::rounds(3) && status == 0; ++round) {
            // Through the window.
            TFilmForm* form = TFilmForm::NewFilmWindow();
            settle();
            if (!form || !fillWindow(form, content(QStringLiteral("f%1").arg(round), 2 * round), photoFiles)) {
                std::fprintf(stderr, "bench_film_save: the new film's window could not be filled\n");
                status = 1;
                break;
            }
            settle();
            prompter.clear();
            // Yes for any question the save asks.
            prompter.answerYes();
            // Taken before the timer starts, so the monitoring reads are never timed.
            Writes before = writesSoFar(dataKadr.Database);
            QElapsedTimer t;
            t.start();
            const bool saved = form->SaveFilm();
            window.push_back(bench::milliseconds(t));
            windowWrites = writesSoFar(dataKadr.Database) - before;
            // Kept so the round can reopen this film.
            const int film = form->FilmNumber;
            if (!saved || !boxesOk("save of a new film")) {
                status = 1;
                break;
            }
            form->subWindow()->close();
            settle();

            // The same statements, bare.
            before = writesSoFar(dataKadr.Database);
            try {
                t.start();
                bare->save(content(QStringLiteral("b%1").arg(round), 2 * round + 1), photoBytes);
                statements.push_back(bench::milliseconds(t));
                for (int p = 0; p < BareSave::PhaseCount; ++p)
                    phases[std::size_t(p)].push_back(bare->phases[std::size_t(p)]);
            } catch (const fb::Error& e) {
                std::fprintf(stderr, "bench_film_save: bare statements: %s\n", qPrintable(e.message()));
                status = 1;
                break;
            }
            bareWrites = writesSoFar(dataKadr.Database) - before;

            // The film just saved, saved again as it was loaded.
            form = TFilmForm::OpenFilmWindow(film, &mainForm);
            settle();
            if (!form || !boxesOk("opening the saved film")) {
                status = 1;
                break;
            }
            form->TestChange();
            prompter.answerYes();
            before = writesSoFar(dataKadr.Database);
            t.start();
            const bool again = form->SaveFilm();
            unchanged.push_back(bench::milliseconds(t));
            // Only the last round's writes of each kind are printed, since each round overwrites
            // them.
            unchangedWrites = writesSoFar(dataKadr.Database) - before;
            if (!again || !boxesOk("save of an unchanged film")) {
                status = 1;
                break;
            }
            form->subWindow()->close();
            settle();
        }
        if (status != 0) {
            std::fprintf(stderr, "bench_film_save: %s\n", qPrintable(program.messages()));
        } else {
            // Medians over the rounds; e.g. 300 ms through the window against 250 ms bare gives a
            // ratio of 1.20, which meets the target.
            const double w = bench::median(window);
            const double s = bench::median(statements);
            const double ratio = w / s;
            std::printf("new film: %d actors, %d crew, %d tags, %d photos of 1 MB, into %d films and %d artists "
                        "(median of %d)\n",
                        Actors, crewNames(false) + crewNames(true), Tags, Photos, Films, People, int(window.size()));
            std::printf("  through the film window (SaveFilm)       : %8.1f ms\n", w);
            std::printf("  its statements alone, prepared once      : %8.1f ms\n", s);
            std::printf("    film row %.1f, grids %.1f, reminders (%d people, one commit each) %.1f, tags %.1f, "
                        "box office %.1f, photos %.1f ms\n",
                        bench::median(phases[BareSave::FilmRow]), bench::median(phases[BareSave::Grids]),
                        CreditedPeople, bench::median(phases[BareSave::Reminders]),
                        bench::median(phases[BareSave::TagsPhase]), bench::median(phases[BareSave::BoxOffice]),
                        bench::median(phases[BareSave::Media]));
            std::printf("  window against statements                : ratio %.2f (target <= 1.5: %s)\n", ratio,
                        ratio <= 1.5 ? "met" : "not met");
            std::printf("  rows written by the window : %s\n", qPrintable(describe(windowWrites)));
            // "the same" when every table's counts match the window's.
            std::printf("  rows written bare          : %s\n",
                        bareWrites == windowWrites ? "the same" : qPrintable(describe(bareWrites)));
            std::printf("unchanged film saved again (TestChange, SaveFilm): %8.1f ms\n", bench::median(unchanged));
            std::printf("  rows written : %s\n", qPrintable(describe(unchangedWrites)));
            // Counted over every round.
            std::printf("information boxes recorded (tags and trades created, reminders): %d\n", informations);

            // Typing completion: one lookup per key over the artists' label index, each key with the label the key
            // before proposed, as the film window does.
            filmdata::CreditLookup completion(dataKadr.Database, dataKadr.TheTmpTransaction);
            // The slowest key of any name typed in the block.
            double slowest = 0;
            // Types a name one more character at a time, passing the label proposed at the key
            // before. After the first key with no match it stops, e.g. "artiste x" stops at its
            // last key, and reports that no match was found.
            auto typeName = [&](const QString& name) {
                std::vector<double> keys;
                QString proposed;
                bool found = true;
                QElapsedTimer t;
                // At least one key is timed for a non-empty name, so the median and maximum have
                // values.
                for (qsizetype k = 1; k <= name.size() && found; ++k) {
                    t.start();
                    const auto row = completion.first(filmdata::LookupKind::Gens, name.left(k), proposed);
                    keys.push_back(bench::milliseconds(t));
                    slowest = std::max(slowest, keys.back());
                    found = row.has_value();
                    proposed = row ? row->label : QString();
                }
                std::printf("  %-22s %2d keys: median %6.2f ms, slowest %7.2f ms  (%s)\n", qPrintable(name),
                            int(keys.size()), bench::median(keys), *std::max_element(keys.begin(), keys.end()),
                            found ? qPrintable(proposed) : "no match: completion stops");
            };
            std::printf("completion, key by key, over %d artists all named \"Artiste <n> \xc3\xa9\" (worst case: "
                        "one shared prefix):\n",
                        People);
            for (const char* name : {"artiste 199999", "artiste 12345", "artiste x"})
                typeName(QString::fromLatin1(name));
            // Ends the look-ups' transaction.
            dataKadr.TheTmpTransaction.commit();
            std::printf("  slowest key: %.1f ms (target <= 50)\n", slowest);

            // The same artists with names as varied as a collection's.
            {
                // Renames every artist from its number n: a first name first[n % 20] and a last
                // name of three syllables from successive base-26 digits of n / 20, capitalised.
                // E.g. n = 21 gives "Marie" and syllables 1, 0, 0: "Marie Moberber".
                const char* const first[] = {"Jean",  "Marie",  "Léa",    "Hélène", "Pierre", "Élodie",  "Lino",
                                             "Alain", "Jeanne", "Michel", "Anne",   "Jérôme", "Louis",   "Zoé",
                                             "Paul",  "Sophie", "André",  "Claire", "Yves",   "Bérénice"};
                const char* const syllables[] = {"ber",  "mo",  "lan", "dré", "vi",  "cot", "ri", "gal", "pé",
                                                 "nar",  "sel", "tu",  "bou", "fon", "gè",  "ma", "der", "lo",
                                                 "quin", "ta",  "che", "vil", "ro",  "dan", "mè", "zi"};
                const int s = int(std::size(syllables));
                fb::Statement rename(dataKadr.Database, dataKadr.TheTmpTransaction);
                rename.setSql(QStringLiteral("update GENS set ALIAS = :Alias where NUMGENS = :N"));
                fb::Statement numbers(dataKadr.Database, dataKadr.TheTmpTransaction);
                numbers.setSql(QStringLiteral("select NUMGENS from GENS"));
                // All numbers are read and the cursor closed before any update runs.
                std::vector<int> all;
                numbers.execute();
                while (numbers.fetch())
                    all.push_back(numbers.value(0).toInt());
                numbers.close();
                for (int n : all) {
                    const int f = int(std::size(first));
                    QString last = QString::fromUtf8(syllables[(n / f) % s]) +
                                   QString::fromUtf8(syllables[(n / f / s) % s]) +
                                   QString::fromUtf8(syllables[(n / f / s / s) % s]);
                    // Only the first character becomes upper case.
                    last[0] = last[0].toUpper();
                    rename.setParam(QStringLiteral("Alias"), QString::fromUtf8(first[n % f]) + u' ' + last);
                    rename.setParam(QStringLiteral("N"), n);
                    rename.execute();
                }
                // These names exist only in the work copy, which is removed at the end.
                dataKadr.TheTmpTransaction.commit();
            }
            std::printf("completion, key by key, over the same %d artists with varied names:\n", People);
            // Reset so this list's slowest key is reported on its own.
            slowest = 0;
            for (const char* name : {"léa bermodré", "jean galpé", "helene vilroz", "zoé ", "pierre qqq"})
                typeName(QString::fromUtf8(name));
            dataKadr.TheTmpTransaction.commit();
            std::printf("  slowest key: %.1f ms (target <= 50)\n", slowest);
        }
        // Every film window still open is marked clean and allowed to close before program is
        // destroyed.
        for (TChildForm* child : mainForm.childForms())
            if (auto* film = qobject_cast<TFilmForm*>(child))
                film->Dirty = false, film->ClosingAllowed = true;
    }
    // Only the work copy is removed; the shared collection is never written.
    QFile::remove(work);
    return status;
}
