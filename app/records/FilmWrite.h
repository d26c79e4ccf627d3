#pragma once

#include "app/records/NamedRecord.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace fb {
class Attachment;
class Statement;
class Transaction;
} // namespace fb

// The film save's writes, without widgets: each function is one step in the scratch transaction and commits it
// at its end, or rolls it back and reports what failed. Every typed value is bound as a parameter and every name
// or label is looked up literally (no wildcard) by findNamed: exactly its bytes first, then people and the film
// save's distributors by "=", technicians, trades and the exchange's distributors with their accents folded.
namespace filmdata {

class StatementCache;

// The widest text each column takes, in Windows-1252 bytes.
namespace limits {
constexpr int Titre = 100;    // FILM.TITRE, TITREORI
constexpr int Pays = 100;     // FILM.PAYS
constexpr int Texte = 2500;   // FILM.SYNOPSYS, NOTETECH
constexpr int Roman = 1024;   // FILM.TITREROMAN
constexpr int Genre = 30;     // CATEGORIE.LIBELLE
constexpr int Gens = 100;     // GENS.ALIAS
constexpr int Role = 100;     // ACTEUR.PERSONNAGE
constexpr int Tech = 70;      // TECHNICIEN.ALIAS
constexpr int Metier = 100;   // METIERS_TECH.LIBELLE
constexpr int Distri = 100;   // DISTRIBUTEUR.LIBELLE
constexpr int Tag = 100;      // TAG.LIBELLE
constexpr int Media = 255;    // MULTIMEDIA.TITRE
constexpr int Currency = 100; // BOXOFFICE.RORO
constexpr int Digits = 50;    // BOXOFFICE.BUDGET, RECETTE, ENTREE
} // namespace limits

// The five crew tables of people and the distributors' table, as MajDesJobs names them.
enum class CrewTable { Realisateur, Musicien, Scenariste, Dialoguiste, Producteur, DistriFilm };
// "Realisateur", "Musicien", "Scenariste", "Dialoguiste", "Producteur", "Distri_Film".
QString crewTableName(CrewTable table);

// The FILM row as the save writes it. A value left empty (nullopt) keeps the column as stored.
struct FilmRowValues {
    QString titre, theSoundex, synopsys, noteTech, titreOri, pays;
    QByteArray observation;
    int coupCoeur = 0;
    std::optional<QString> titreRoman;
    // PROD: nullopt keeps it, an invalid date writes NULL.
    std::optional<QDate> prod;
    // NUM_AFF: nullopt keeps the number linked so far (a poster file not linked yet).
    std::optional<int> numAff;
    int annee = 0, duree = 0;
    QDate lastModif;
    // The genre's label, trimmed; empty for none (NUMCTGIE NULL).
    QString genre;
    bool hasSynopsis = false;
};

// '' neither synopsis nor poster, 'A' poster only, 'S' synopsis only, 'X' both.
QString FilmDataCode(bool hasSynopsis, bool hasPoster);

// A row of a credit grid: its index in the grid, its trimmed name and, for actors and technicians, the character
// (as typed) or the trade (trimmed). A row as loaded or saved carries the records its name and trade stand for,
// which it keeps while they exist; 0 for a name or trade typed or changed, which is looked up by name.
struct CreditInput {
    int row = 0;
    QString name;
    QString role;
    int number = 0;
    int roleNumber = 0;
};

// How one grid's write ended. On failure nothing of it was committed: the film keeps the rows it had.
struct GridWrite {
    enum class Stage { None, Delete, Create, CreateTrade, Link, ReadTags };
    Stage failedAt = Stage::None;
    int failedRow = -1; // the grid row (or tag) that failed
    QString name;       // its name, or the trade for CreateTrade
    QString message;    // the engine's message
    bool ok() const { return failedAt == Stage::None; }

    // On success: the number each written row found or created, by grid row, and the trade of each technician row.
    std::map<int, int> numbers;
    std::map<int, int> roleNumbers;
    // Records the step created, committed with it: people (number, name), trades, tags.
    std::vector<std::pair<int, QString>> createdPeople;
    QStringList createdTrades;
    QStringList createdTags;
};

// NbGensJob and DataGens of one person.
struct PersonJobs {
    int films = 0;
    QString data;
};

class FilmWriter {
public:
    FilmWriter(fb::Attachment& db, fb::Transaction& scratch);
    ~FilmWriter();
    FilmWriter(const FilmWriter&) = delete;
    FilmWriter& operator=(const FilmWriter&) = delete;

    // Distributors found with their accents folded (the record exchange) rather than exactly (the film save).
    void setFoldedDistributors(bool folded) { m_foldedDistributors = folded; }

    // Starts the scratch transaction when it is not active; false (rolled back) when it cannot be started. Work
    // another window left pending is neither committed nor rolled back.
    bool startStep();
    // True when some film has exactly this country. Throws fb::Error.
    bool countryUsed(const QString& pays);
    // I_FILM_NEW, committed; the new NUMFILM. Rolls back and throws fb::Error on failure.
    int createFilm(const QString& titre, const QString& theSoundex);

    // The genre's look-up (or creation) and the row's update, in one transaction.
    struct FilmRowWrite {
        enum class Stage { None, Genre, Update };
        Stage failedAt = Stage::None;
        QString message;
        // The system's reason the engine gave, in French ("le disque est plein"), or empty.
        QString reason;
        QString cinTv; // the code written
        bool ok() const { return failedAt == Stage::None; }
    };
    FilmRowWrite writeFilmRow(int filmNumber, const FilmRowValues& values);

    // Deletes the film's BOXOFFICE rows and inserts one; digits empty for NULL. Each failure rolls back.
    enum class BoxOfficeWrite { Ok, DeleteFailed, InsertFailed };
    BoxOfficeWrite writeBoxOffice(int filmNumber, const QString& budget, const QString& recette, const QString& entree,
                                  const QString& roro);

    // One media item: I_MULTIMEDIA_NEW, its XTRA_MVI link and, for the poster, NUM_AFF and CIN_TV; committed
    // together. On failure rolled back, so no number is kept.
    struct MediaWrite {
        enum class Stage { None, Content, Link, Poster };
        Stage failedAt = Stage::None;
        QString message;
        // The system's reason the engine gave, in French ("le disque est plein"), or empty.
        QString reason;
        int numXtra = 0;
        bool ok() const { return failedAt == Stage::None; }
    };
    MediaWrite writeMedia(int filmNumber, const QByteArray& content, const QString& title, const QString& type,
                          bool poster);

    // Each grid: delete the film's rows, create the missing names, insert the rows, in one transaction.
    GridWrite writeCrew(CrewTable table, int filmNumber, const std::vector<CreditInput>& rows);
    GridWrite writeActors(int filmNumber, const std::vector<CreditInput>& rows);
    GridWrite writeTechs(int filmNumber, const std::vector<CreditInput>& rows);
    // Tags: labels trimmed and not empty, matched case-insensitively against every TAG; repeated ones once.
    GridWrite writeTags(int filmNumber, const QStringList& labels);

    // Another title of the film with its phonetic key, in a transaction of its own (committed at once); throws
    // fb::Error.
    void addOtherTitle(int filmNumber, const QString& title);

    // CreditReminder's reads, then its writes (DATA := '!' when asked, U_GENS_NBJ), committed. Throw fb::Error
    // (the writes roll back first).
    PersonJobs personJobs(int numGens);
    void updatePersonJobs(int numGens, bool markData);

private:
    fb::Statement& statement(const QString& sql);
    // The row's stored record while it exists, else the one its name stands for (findNamed); 0 when none.
    int storedOr(const NameColumn& column, int stored, NameMatch match, const QString& name);
    // The row's person (storedOr), or a new one, recorded in the result.
    int FindOrCreateGens(const CreditInput& row, GridWrite& result);
    // Deletes the film's rows, writes each row (which names its stage in the result as it goes), commits.
    GridWrite rewriteGrid(const char* deleteSql, int filmNumber, const std::vector<CreditInput>& rows,
                          const std::function<int(const CreditInput&, GridWrite&)>& writeRow);
    int numberOf(const QString& sql, const QString& param, const QVariant& value, bool& found);
    int create(const QString& procedureSql, const QString& param, const QString& value);
    void rollbackQuietly();

    fb::Attachment& m_db;
    fb::Transaction& m_scratch;
    std::unique_ptr<StatementCache> m_statements;
    bool m_foldedDistributors = false;
};

} // namespace filmdata
