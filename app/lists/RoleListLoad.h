#pragma once

#include "app/core/MemoryTable.h"
#include "app/lists/SearchQueries.h"

namespace fb {
class Attachment;
class Transaction;
} // namespace fb

namespace search {

// Opens `table` on a role list's rows: `counts` (its statement without the order, search::roleCounts) run and its
// rows put in the list's order. Returns the rows.
int loadRoleList(fb::Attachment& db, fb::Transaction& tr, const Statement& counts, TMemoryTable& table);

} // namespace search
