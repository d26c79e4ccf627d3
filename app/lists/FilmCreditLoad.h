#pragma once

#include "app/core/MemoryTable.h"
#include "app/lists/SearchQueries.h"

namespace fb {
class Attachment;
class Transaction;
} // namespace fb

namespace search {

// Opens `table` on the rows of `search`, a film search, read through `joined` (search::filmCreditRows): each
// film's director and composer the credit of the lowest position, NULL positions last, then the lowest person
// number, as the search's sub-selects choose them. The columns are those of `search`. Returns the rows.
int loadFilmRows(fb::Attachment& db, fb::Transaction& tr, const Statement& search, const Statement& joined,
                 TMemoryTable& table);

} // namespace search
