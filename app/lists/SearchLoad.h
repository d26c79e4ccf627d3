#pragma once

#include "app/core/MemoryTable.h"
#include "app/lists/SearchQueries.h"

namespace fb {
class Attachment;
class Transaction;
} // namespace fb

// How the search-result windows read their rows.
namespace search {

// Opens `table` on the rows of `search`, the search of that kind: a role list's and a film search's through the
// statements below, the others as they are. Returns the rows.
int loadSearch(fb::Attachment& db, fb::Transaction& tr, Target target, const QString& kind, const Statement& search,
               TMemoryTable& table);

// Opens `table` on a role list's rows: `counts` (its statement without the order, search::roleCounts) run and its
// rows put in the list's order. Returns the rows.
int loadRoleList(fb::Attachment& db, fb::Transaction& tr, const Statement& counts, TMemoryTable& table);

// Opens `table` on the rows of `search`, a film search, read through `joined` (search::filmCreditRows): each
// film's director and composer the credit of the lowest position, NULL positions last, then the lowest person
// number, as the search's sub-selects choose them. The columns are those of `search`. Returns the rows.
int loadFilmRows(fb::Attachment& db, fb::Transaction& tr, const Statement& search, const Statement& joined,
                 TMemoryTable& table);

} // namespace search
