#pragma once

#include <QByteArray>
#include <QChar>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace fb {
class Attachment;
class Transaction;
} // namespace fb

// The film window's reads and media operations, and the small computations of its media list and poster.
namespace filmdata {

// DonneeFilm: the FILM row.
struct FilmRow {
    QString titre, titreOri, titreRoman; // TITREROMAN is VARCHAR(1024) holding RTF text
    int annee = 0, duree = 0;
    QString pays, cinTv;
    QByteArray observation; // the OBSERVATION blob's bytes (RTF), empty when NULL
    QString synopsys, noteTech;
    int coupCoeur = 1;
    QString prod; // "yyyy-mm-dd", empty when NULL
    int numAff = 0;
};

// One credit: role is PERSONNAGE for actors, the trade LIBELLE for technicians (roleNumber its NUMMETIER), empty
// otherwise.
struct CreditRow {
    QString name;
    int numOrdre = 0;
    int number = 0;
    QString role;
    int roleNumber = 0;
};

struct GenreRow {
    int numCtgie = 0;
    QString libelle;
};

struct BoxOfficeRow {
    QString budget, recette, entree, roro;
};

struct MediaRow {
    QString titre;
    int numXtra = 0;
    QString typeXtra;
    qint64 nbOctet = 0;
};

struct MediaContent {
    QByteArray extrait;
    QString titre;
};

// A query that failed: its name (e.g. "ExtActeur") and the engine's message.
struct QueryFailure {
    QString query;
    QString message;
};

struct FilmRecord {
    std::vector<MediaRow> xtra;            // ExtXtra
    std::vector<CreditRow> compositeurs;   // ExtCompositeur
    std::optional<GenreRow> genre;         // ExtGenre
    std::vector<CreditRow> realisateurs;   // ExtRealisateur
    std::vector<CreditRow> acteurs;        // ExtActeur
    std::optional<FilmRow> film;           // DonneeFilm; nullopt when the film has no row
    QStringList categories;                // Categorie: every non-empty CATEGORIE.LIBELLE
    std::vector<CreditRow> scenaristes;    // ExtScenariste
    std::vector<CreditRow> dialoguistes;   // ExtDialoguiste
    QStringList tags;                      // ExtTags
    std::vector<CreditRow> techs;          // ExtTech
    std::vector<CreditRow> producteurs;    // ExtProducteur
    std::vector<CreditRow> distributeurs;  // ExtDistributeur (name = LIBELLE, number = NUMDISTRIBUTEUR)
    QStringList autresTitres;              // ExtAutresTitres
    std::optional<BoxOfficeRow> boxOffice; // ExtBoxOffice: the first row
};

// The film window's statements, on the main connection inside the shared scratch transaction (the caller
// commits it after a load). Each statement is prepared on its first run and kept for the next ones.
class FilmQueries {
public:
    FilmQueries(fb::Attachment& db, fb::Transaction& scratch);
    ~FilmQueries();
    FilmQueries(const FilmQueries&) = delete;
    FilmQueries& operator=(const FilmQueries&) = delete;

    // Whether a load reads the note's blob (FilmRow::observation) or leaves it empty for a later noteOf.
    enum class Note { Read, Skip };
    // Runs ExtXtra, ExtCompositeur, ExtGenre, ExtRealisateur, ExtActeur, DonneeFilm, Categorie, ExtScenariste,
    // ExtDialoguiste, ExtTags, ExtTech, ExtProducteur, ExtDistributeur, ExtAutresTitres, ExtBoxOffice in this
    // order into a cleared record; stops at the first that fails and names it. Never commits. Media contents
    // are not read, only their lengths.
    std::optional<QueryFailure> load(int filmNumber, FilmRecord& out, Note note = Note::Read);
    // The film's OBSERVATION, byte for byte as DonneeFilm reads it; empty when NULL or when there is no such
    // film. Never commits; throws fb::Error.
    QByteArray noteOf(int filmNumber);
    // The activation's refresh: ExtActeur, ExtRealisateur, ExtScenariste, ExtCompositeur, ExtDialoguiste,
    // ExtProducteur, ExtDistributeur, ExtTech, ExtAutresTitres, ExtTags; only those members are replaced.
    std::optional<QueryFailure> refresh(int filmNumber, FilmRecord& out);

    // EXTRAIT and TITRE of one MULTIMEDIA row; nullopt when there is no such row. Throws fb::Error.
    std::optional<MediaContent> MaxAffFilm(int numXtra);
    // The same statement under the name the photo preview uses.
    std::optional<MediaContent> MaxAffGens(int numXtra);

    // True when FILM has a row of that number. Throws fb::Error.
    bool filmExists(int filmNumber);

    // Deletes the MULTIMEDIA row (TR_MULTIMEDIA_BD removes its links) and commits the scratch transaction. Every
    // film whose poster it is gets NUM_AFF := 0 and CIN_TV := 'S' when SYNOPSYS is not empty, else '', in the same
    // transaction. On failure rolls back and rethrows fb::Error.
    void deleteMedia(int numXtra);
    // The films one of whose titles (the French, original or other ones; the original only when `frenchTitle` is
    // false) matches `title`, case and accents aside, a "*" or "?" in it acting as a wildcard. Each film once, in
    // the order found. Never commits; throws fb::Error.
    std::vector<int> duplicateTitles(const QString& title, bool frenchTitle);
    // The film's other titles, by title. Never commits; throws fb::Error.
    QStringList otherTitles(int filmNumber);
    // The TITRE of a film or the ALIAS of a person, the number as typed; nullopt when there is none or the number
    // is no number.
    std::optional<QString> recordName(bool film, const QString& number);
    // The person's PHOTO, empty when none or when there is no such person. Never commits; throws fb::Error.
    QByteArray ExtPhotoGens(int numGens);
    // MULTIMEDIA.TITRE := title, committed; on failure rolls back and rethrows fb::Error.
    void renameMedia(int numXtra, const QString& title);

private:
    struct Statements;
    fb::Transaction& m_scratch;
    std::unique_ptr<Statements> m_st;
};

// The size in the largest unit of 1000 that leaves a whole part of one to three digits: the exact quotient
// written without trailing zeros, then cut (not rounded) three characters after the decimal separator, and
// " Oc", " Ko", " Mo", " Go" or " To" (larger sizes stay in " To"). 512 is "512 Oc", 1000 "1 Ko", 1500 "1.5 Ko",
// 1234567 "1.234 Mo", 1000100 "1.000 Mo", 10^16 "10000 To".
QString MediaSizeText(qint64 bytes, QChar decimalSeparator);
// With the system's decimal separator.
QString MediaSizeText(qint64 bytes);

// The size a picture takes in `box` (194 x 275 for posters, 195 x 301 for the preview), one scale for both
// sides: ratio = H / W; when W - boxW < H - boxH the height is boxH and the width min(boxW, trunc(boxH / ratio)),
// otherwise the width is boxW and the height min(boxH, trunc(boxW * ratio)). Small pictures are enlarged. An
// empty picture gives the box itself.
QSize FitPoster(QSize picture, QSize box = QSize(194, 275));

} // namespace filmdata
