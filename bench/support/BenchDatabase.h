#pragma once

#include <QString>

namespace bench {

// Builds (once: an existing file is kept) a collection of `films` films, each with a director
// and a composer (every tenth a second director), and `people` artists, in `path`.
void ensureCollection(const QString& path, int films, int people);

// The film list's statement.
inline const char* const ListeFilmSql =
    "select * from TEMPLISTEFILM order by CVRASCII(LOWER(TITRE)) ascending, ANNEE ascending";

// The same statement through the bare client library (one row buffer, values left as bytes);
// returns the milliseconds and sets `rows`.
class RawFetch {
public:
    static double run(const QString& database, const char* sql, int& rows);
};

} // namespace bench
