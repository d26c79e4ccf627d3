#pragma once

#include "app/records/FilmData.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace fb {
class Attachment;
class Statement;
class Transaction;
} // namespace fb

// The person and technician windows' reads and writes, without widgets. Both tables have the same columns; a
// technician has no pseudonyms, no photo library, no LAST_MODIF and one filmography (every trade).
namespace filmdata {
class StatementCache;
}

namespace persondata {

using filmdata::MediaRow;
using filmdata::QueryFailure;

enum class Kind { Gens, Tech };

// A person's credit as ExtJob reads it: the film, the job code (1 actor, 2 director, 4 composer, 8 screenwriter,
// 16 dialogue writer, 32 producer; 0 for a technician) and the character (actors), the trade (technicians) or
// nothing.
struct JobRow {
    QString titre;
    int job = 0;
    int numFilm = 0;
    int annee = 0; // 0 when the film has no year
    QString role;
};

// ExtGens: the row itself. BIOGRAPHIE comes back byte for byte (RTF, or plain text of older rows).
struct PersonRow {
    QString alias;
    QByteArray photo;
    QByteArray biographie;
    QString dateN, dateM, observation;
};

struct Pseudonym {
    int number = 0;
    QString alias;
};

struct PersonRecord {
    std::vector<JobRow> jobs;          // ExtJob, newest year first
    std::optional<PersonRow> person;   // ExtGens; nullopt when there is no such row
    QStringList tags;                  // ExtTags
    std::vector<Pseudonym> pseudonyms; // ExtPseudos (people)
    std::vector<MediaRow> xtra;        // ExtXtra (people), by title
};

// The credit tables in the order of the person window's pages, with their job codes.
struct Role {
    const char* table;
    int job;
};
inline constexpr std::array<Role, 6> Roles{
    {{"ACTEUR", 1}, {"REALISATEUR", 2}, {"MUSICIEN", 4}, {"SCENARISTE", 8}, {"DIALOGUISTE", 16}, {"PRODUCTEUR", 32}}};

// The completeness code. People: "X" biography and photo, "B" biography only, "P" photo only, "!" neither but
// credited in `markFrom` or more films, else "". Technicians use "A" for the photo and have no "!".
QString DataCode(Kind kind, bool hasBiography, bool hasPhoto, int films = 0, int markFrom = 8);
// The distinct films of a filmography.
int DistinctFilms(const std::vector<JobRow>& jobs);

// The tag and pseudonym memos' names: the text trimmed, ";" appended when missing, line breaks skipped, ";" ends
// a name; each name trimmed, empty ones left out.
QStringList MemoNames(const QString& memo);

// The values the save writes. `photo` nullopt keeps the stored photo; an empty one writes NULL.
struct PersonValues {
    QString alias, dateN, dateM, observation, data;
    QByteArray biographie;
    std::optional<QByteArray> photo;
    // The biography is left as stored (a copy whose source has none).
    bool keepBiography = false;
    QDate lastModif; // people only; invalid: LAST_MODIF left as stored
};

// How a rewrite of links ended; on failure nothing of it was committed.
enum class LinkWrite { Ok, DeleteFailed, InsertFailed };

class PersonStatements {
public:
    PersonStatements(Kind kind, fb::Attachment& db, fb::Transaction& scratch);
    ~PersonStatements();
    PersonStatements(const PersonStatements&) = delete;
    PersonStatements& operator=(const PersonStatements&) = delete;

    Kind kind() const { return m_kind; }

    // People: ExtJob, ExtGens, ExtTags, ExtPseudos, ExtXtra; technicians: ExtGens, ExtJob, ExtTags; into a cleared
    // record, stopping at the first that fails and naming it. Never commits.
    std::optional<QueryFailure> load(int number, PersonRecord& out);
    // The activation's re-read: ExtJob, ExtTags and (people) ExtPseudos; only those members are replaced.
    std::optional<QueryFailure> refresh(int number, PersonRecord& out);
    // The credit rows of each role (people: the six tables in page order; technicians: one count). Throws fb::Error.
    std::vector<int> counts(int number);

    // True when another row than `number` bears this name: people by the database's equality, technicians by
    // exactly its bytes, the only name the film save's look-up then sends to the other one. Throws fb::Error.
    bool nameTaken(const QString& alias, int number);
    // The person this name stands for (findNamed, by "="), 0 when none. Throws fb::Error.
    int gensNumber(const QString& alias);
    // The row's update, committed; on failure rolled back and rethrown.
    void update(int number, const PersonValues& values);

    // Every tag (number, label) by label. Throws fb::Error.
    std::vector<std::pair<int, QString>> tags();
    // I_TAG_NEW, committed; the new number. Rolls back and throws fb::Error.
    int createTag(const QString& label);
    // The record's tag links replaced by these, in one transaction.
    LinkWrite writeTagLinks(int number, const std::vector<int>& tagNumbers);
    // People: every pair holding the person replaced by (number, p) for each p, in one transaction. With
    // `ownPairsOnly`, only the pairs the person heads are replaced, and a pair already there either way is kept.
    LinkWrite writePseudonyms(int number, const std::vector<int>& pseudonyms, bool ownPairsOnly = false);
    // People: I_GENS_NEW, committed; the new number. Rolls back and throws fb::Error.
    int createGens(const QString& alias);
    // Whether the row holds a photo and a biography. Throws fb::Error.
    std::pair<bool, bool> photoAndBiography(int number);
    // People: whether a library picture of this title and these bytes is linked to the person already. Throws
    // fb::Error.
    bool hasPicture(int number, const QString& title, const QByteArray& content);

    // People: a library picture stored and linked (XTRA_GENS, "Image"), committed together.
    struct PictureWrite {
        enum class Stage { None, Content, Link };
        Stage failedAt = Stage::None;
        int numXtra = 0;
        QString message;
        bool ok() const { return failedAt == Stage::None; }
    };
    PictureWrite addPicture(int number, const QByteArray& content, const QString& title, const QString& type);

    // People: the actor credits of the person in one film deleted and the person's film count (NBJ) recomputed,
    // committed; on failure rolled back and rethrown.
    void deleteActorCredit(int number, int filmNumber);

    // A film's or a person's existence, for links. Throws fb::Error.
    bool exists(bool film, int number);

private:
    std::vector<JobRow> readJobs(int number);
    std::optional<PersonRow> readRow(int number);
    QStringList readTags(int number);
    std::vector<Pseudonym> readPseudonyms(int number);
    std::vector<MediaRow> readXtra(int number);
    fb::Statement& statement(const QString& sql);
    void rollbackQuietly();
    LinkWrite rewrite(const QString& deleteSql, const QString& insertSql, int number, const std::vector<int>& others);

    Kind m_kind;
    fb::Transaction& m_scratch;
    std::unique_ptr<filmdata::StatementCache> m_statements;
};

} // namespace persondata
