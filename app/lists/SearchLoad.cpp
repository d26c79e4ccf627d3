/*
 * Loads a search's rows into a memory table in one of three ways, chosen by loadSearch. Role lists
 * are counted and sorted here. Film searches get their director and composer columns from a joined
 * credit statement. Any other search is loaded straight from its statement. loadRoleList merges
 * all credits without a person into one row and sorts by count, name and person. loadFilmRows
 * folds the joined rows of each film into one row, keeping for each of the two credit columns the
 * credit that ranks first.
 */
#include "app/lists/SearchLoad.h"

#include "app/core/FilmList.h"
#include "common/fb/Statement.h"

#include <algorithm>
#include <optional>
#include <string>

namespace search {

namespace {

// A row's place in the list's order, compact for the sort: its count, its name's first eight bytes (blank-padded,
// big-endian, so that comparing them as numbers compares the bytes), the rest of the name in the shared buffer.
struct Place {
    qint64 count = 0;
    quint64 head = 0;
    quint32 offset = 0;
    quint32 rest = 0;
    qint64 person = 0;
    int row = 0;
    bool named = false;
};

// Eight bytes fill the 64 bits of head exactly.
constexpr qsizetype HeadBytes = 8;

} // namespace

int loadRoleList(fb::Attachment& db, fb::Transaction& tr, const Statement& counts, TMemoryTable& table)
{
    fb::Statement st(db, tr);
    st.setSql(counts.sql());
    for (const auto& [name, value] : counts.params)
        st.setParam(name, value);
    st.execute();
    std::vector<fb::Column> columns = st.columns();
    std::vector<TMemoryTable::Row> read;
    std::vector<Place> places;
    std::string names;
    // The credits without their artist's row, counted in one row.
    std::optional<std::size_t> unnamed;
    while (st.fetch()) {
        bool noPerson = true;
        const qint64 person = st.integer(0, &noPerson);
        // Every later row without a person is folded into the first one: with counts 3 and 2, a
        // single row with count 5 remains, and its count cell is rewritten.
        if (noPerson && unnamed) {
            Place& p = places[*unnamed];
            p.count += st.integer(2);
            read[std::size_t(p.row)][2] = QVariant(p.count);
            continue;
        }
        // The first row without a person becomes the merge target, remembered by its index in
        // places, which holds still until the sort.
        if (noPerson)
            unnamed = places.size();
        Place p;
        p.row = int(read.size());
        p.person = person;
        p.count = st.integer(2);
        TMemoryTable::Row& row = read.emplace_back(TMemoryTable::Row{st.value(0), st.value(1), st.value(2)});
        p.named = !row[1].isNull();
        const QByteArrayView bytes = st.textBytes(1);
        // Each step shifts the earlier bytes up, so the first byte ends highest: "ABC" becomes A,
        // B, C and five blanks.
        for (qsizetype i = 0; i < HeadBytes; ++i)
            p.head = p.head << 8 | static_cast<unsigned char>(i < bytes.size() ? bytes[i] : ' ');
        // Only bytes past the eighth go to the buffer; shorter names keep rest at 0.
        if (bytes.size() > HeadBytes) {
            p.offset = quint32(names.size());
            p.rest = quint32(bytes.size() - HeadBytes);
            names.append(bytes.data() + HeadBytes, std::size_t(p.rest));
        }
        places.push_back(p);
    }
    st.close();

    // A count without its artist's row has no name, which comes first as NULLs do.
    std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.named != b.named)
            return !a.named;
        if (a.head != b.head)
            return a.head < b.head;
        // When either name is longer than eight bytes, the remainders decide what the equal heads
        // left open.
        if (a.rest || b.rest) {
            const int tail = filmlist::compareTitleKeys(QByteArrayView(names.data() + a.offset, a.rest),
                                                        QByteArrayView(names.data() + b.offset, b.rest));
            if (tail != 0)
                return tail < 0;
        }
        return a.person < b.person;
    });

    std::vector<TMemoryTable::Row> rows;
    rows.reserve(read.size());
    // The sorted places give, through their row index, the order in which the read rows are moved
    // out.
    for (const Place& p : places)
        rows.push_back(std::move(read[std::size_t(p.row)]));
    const int total = int(rows.size());
    table.adopt(std::move(columns), std::move(rows));
    return total;
}

namespace {

// The joined statement starts with four rank columns, director order and person, then composer
// order and person, followed by the search's own columns; the first of these, at index 4, is the
// film number.
constexpr int RankColumns = 4;
// Indices among the search's columns; their values are taken from the credit that ranks first, not
// from the first joined row.
constexpr int Director = 3; // of the search's columns
constexpr int Composer = 6;

struct Rank {
    bool found = false;
    bool noOrder = true;
    qint64 order = 0;
    qint64 person = 0;
};

// The credit in `orderColumn` and `personColumn`, when it comes before `rank`; a credit without its person's row
// is not one the sub-select sees.
bool takes(const fb::Statement& st, int orderColumn, int personColumn, Rank& rank)
{
    bool noPerson = true;
    const qint64 person = st.integer(personColumn, &noPerson);
    if (noPerson)
        return false;
    bool noOrder = true;
    const qint64 order = st.integer(orderColumn, &noOrder);
    // The first credit seen is taken; afterwards a credit with an order beats one without, two
    // ordered credits compare by order, and otherwise the lower person wins. An order of 1 after
    // an order of 2 replaces it.
    bool before = !rank.found;
    if (!before && noOrder != rank.noOrder)
        before = !noOrder;
    else if (!before)
        before = (!noOrder && order != rank.order) ? order < rank.order : person < rank.person;
    if (before)
        rank = {true, noOrder, order, person};
    return before;
}

} // namespace

int loadFilmRows(fb::Attachment& db, fb::Transaction& tr, const Statement& search, const Statement& joined,
                 TMemoryTable& table)
{
    // The columns as the search names and types them.
    fb::Statement described(db, tr);
    // This statement is only described, never run, so it needs no parameters.
    described.setSql(search.sql());
    std::vector<fb::Column> columns = described.columns();
    const int width = int(columns.size());

    fb::Statement st(db, tr);
    st.setSql(joined.sql());
    for (const auto& [name, value] : joined.params)
        st.setParam(name, value);
    st.execute();
    std::vector<TMemoryTable::Row> rows;
    qint64 film = 0;
    Rank director, composer;
    while (st.fetch()) {
        const qint64 number = st.integer(RankColumns);
        // A film's joined rows must come together: a new film number starts a new row, and the
        // empty check covers the first row even when its number is 0.
        if (rows.empty() || number != film) {
            film = number;
            director = composer = Rank();
            TMemoryTable::Row& row = rows.emplace_back();
            row.reserve(std::size_t(width));
            for (int c = 0; c < width; ++c)
                row.push_back(c == Director || c == Composer ? QVariant() : st.value(RankColumns + c));
        }
        TMemoryTable::Row& row = rows.back();
        // The two ranks are checked separately on each joined row, since one row can carry both a
        // director and a composer.
        if (takes(st, 0, 1, director))
            row[Director] = st.value(RankColumns + Director);
        if (takes(st, 2, 3, composer))
            row[Composer] = st.value(RankColumns + Composer);
    }
    st.close();
    const int total = int(rows.size());
    table.adopt(std::move(columns), std::move(rows));
    return total;
}

int loadSearch(fb::Attachment& db, fb::Transaction& tr, Target target, const QString& kind, const Statement& search,
               TMemoryTable& table)
{
    // Role counts come first, then the joined film form, and only then the plain search statement.
    if (const std::optional<Statement> counts = roleCounts(target, kind))
        return loadRoleList(db, tr, *counts, table);
    if (const std::optional<Statement> joined = filmCreditRows(search))
        return loadFilmRows(db, tr, search, *joined, table);
    fb::Statement st(db, tr);
    st.setSql(search.sql());
    for (const auto& [name, value] : search.params)
        st.setParam(name, value);
    st.execute();
    table.load(st);
    return table.totalRowCount();
}

} // namespace search
