#pragma once

#include <QString>

#include <optional>

namespace filmdata {

class StatementCache;

// Where a kind of record keeps its name.
struct NameColumn {
    const char* table;
    const char* label;
    const char* number;
};

inline constexpr NameColumn GensName{"GENS", "ALIAS", "NUMGENS"};
inline constexpr NameColumn DistributeurName{"DISTRIBUTEUR", "LIBELLE", "NUMDISTRIBUTEUR"};
inline constexpr NameColumn TechnicienName{"TECHNICIEN", "ALIAS", "NUMTECH"};
inline constexpr NameColumn MetierName{"METIERS_TECH", "LIBELLE", "NUMMETIER"};

// What else a typed name matches once no label has exactly its bytes.
enum class NameMatch {
    Exact,  // nothing else
    Equal,  // the engine's "=": trailing blanks aside
    Folded, // CVRASCII on both sides: accents folded, case kept
};

// The record a typed name stands for: the lowest number among the labels with exactly its bytes, else the lowest
// number among the labels that match it as `match` says. Every typed character is literal. `except` leaves one
// record out (0: none). nullopt when none; throws fb::Error.
std::optional<int> findNamed(StatementCache& statements, const NameColumn& column, NameMatch match, const QString& name,
                             int except = 0);

// True when the record of that number still exists. Throws fb::Error.
bool recordExists(StatementCache& statements, const NameColumn& column, int number);

} // namespace filmdata
