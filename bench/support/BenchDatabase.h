#pragma once

#include <QString>

namespace bench {

// Points the client library at the build's engine root and returns the benchmark's folder: argv[1], else
// "<tmp>/kadrelio-bench-<uid>", made private to the user when missing. Ends the process with a message
// when either cannot be used safely. Call it once the application object exists.
QString benchFolder(int argc, char** argv);

// Builds (once: an existing file is kept) a collection of `films` films, each with a director
// and a composer (every tenth a second director), and `people` artists, in `path`.
void ensureCollection(const QString& path, int films, int people);

// The collection most benchmarks share, in `folder`: 100,000 films and 200,000 artists, built once; its path.
QString sharedCollection(const QString& folder);

// The film list's statement.
inline const char* const ListeFilmSql =
    "select * from TEMPLISTEFILM order by LOWER(CVRASCII(TITRE)) ascending, ANNEE ascending";

// The same statement through the bare client library (one row buffer, values left as bytes);
// returns the milliseconds and sets `rows`.
class RawFetch {
public:
    static double run(const QString& database, const char* sql, int& rows);
    // The same through the client's object interface (prepare, open a cursor, fetch into its message), as the
    // database layer reads.
    static double runObjectInterface(const QString& database, const char* sql, int& rows);
    // The same through the database layer (fb::Statement::fetch), values left unread.
    static double runLayer(const QString& database, const char* sql, int& rows);
};

} // namespace bench
