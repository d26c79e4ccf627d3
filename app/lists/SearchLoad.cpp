#include "app/lists/SearchLoad.h"

#include "app/core/FilmList.h"
#include "common/fb/Statement.h"

#include <algorithm>
#include <string>

namespace search {

namespace {

// A row as read, and its name's stored bytes in the shared buffer.
struct Counted {
    TMemoryTable::Row row;
    qint64 count = 0;
    qint64 person = 0;
    bool named = false;
    quint32 offset = 0;
    quint32 length = 0;
};

} // namespace

int loadRoleList(fb::Attachment& db, fb::Transaction& tr, const Statement& counts, TMemoryTable& table)
{
    fb::Statement st(db, tr);
    st.setSql(counts.sql());
    for (const auto& [name, value] : counts.params)
        st.setParam(name, value);
    st.execute();
    std::vector<fb::Column> columns = st.columns();
    std::vector<Counted> read;
    std::string names;
    while (st.fetch()) {
        Counted c;
        c.person = st.integer(0);
        c.count = st.integer(2);
        c.row = {st.value(0), st.value(1), st.value(2)};
        c.named = !c.row[1].isNull();
        const QByteArrayView bytes = st.textBytes(1);
        c.offset = quint32(names.size());
        c.length = quint32(bytes.size());
        names.append(bytes.data(), std::size_t(bytes.size()));
        read.push_back(std::move(c));
    }
    st.close();

    // A count without its artist's row has no name, which comes first as NULLs do.
    std::sort(read.begin(), read.end(), [&](const Counted& a, const Counted& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.named != b.named)
            return !a.named;
        const int byName = filmlist::compareTitleKeys(QByteArrayView(names.data() + a.offset, a.length),
                                                      QByteArrayView(names.data() + b.offset, b.length));
        if (byName != 0)
            return byName < 0;
        return a.person < b.person;
    });

    std::vector<TMemoryTable::Row> rows;
    rows.reserve(read.size());
    for (Counted& c : read)
        rows.push_back(std::move(c.row));
    const int total = int(rows.size());
    table.adopt(std::move(columns), std::move(rows));
    return total;
}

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

int loadSearch(fb::Attachment& db, fb::Transaction& tr, Target target, const QString& kind, const Statement& search,
               TMemoryTable& table)
{
    if (const std::optional<Statement> counts = roleCounts(target, kind))
        return loadRoleList(db, tr, *counts, table);
    if (const std::optional<Statement> joined = filmCreditRows(search))
        return loadFilmRows(db, tr, search, *joined, table);
    fb::Statement st(db, tr);
    st.setSql(search.sql());
    for (const auto& [name, value] : search.params)
        st.setParam(name, value);
    const fb::Dataset data = st.open();
    table.load(data);
    return data.rowCount();
}

} // namespace search
