/*
 * Reads a film search through a joined query that returns each film once per credit pair, keeping
 * one row per film. The query's columns 0 to 3 hold the director's order and person, then the
 * composer's; the search's own columns follow from RankColumns. Column types come from preparing
 * the plain search. A film's rows must arrive together, since a new row starts whenever the film
 * number changes.
 */
#include "app/lists/FilmCreditLoad.h"

#include "common/fb/Statement.h"

namespace search {

namespace {

constexpr int RankColumns = 4;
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
    // A credit with a position beats one without. Between two positions, the lower wins; when
    // positions are equal or both NULL, the lower person wins. For example, with held (NULL, 5)
    // and seen (2, 9), position 2 beats NULL, so the rank becomes (2, 9).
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
        if (rows.empty() || number != film) {
            film = number;
            director = composer = Rank();
            TMemoryTable::Row& row = rows.emplace_back();
            row.reserve(std::size_t(width));
            for (int c = 0; c < width; ++c)
                row.push_back(c == Director || c == Composer ? QVariant() : st.value(RankColumns + c));
        }
        TMemoryTable::Row& row = rows.back();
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

} // namespace search
