/*
 * Runs a role list's count statement, reads every row into memory and sorts the rows into the
 * list's order before handing them, with the statement's columns, to the table. Each row's name
 * bytes are appended to one shared string and found again by offset and length, so the sort
 * compares raw bytes without a string per row. The order is count descending, then rows without a
 * name, then name bytes, then person number.
 */
#include "app/lists/RoleListLoad.h"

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

// Compares two byte runs as if the shorter were padded with blanks, so "AB" and "AB  " are equal;
// bytes compare unsigned, so bytes above 127 come after ASCII.
int compareStored(const char* a, qsizetype na, const char* b, qsizetype nb)
{
    const qsizetype n = std::max(na, nb);
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(i < na ? a[i] : ' ');
        const auto y = static_cast<unsigned char>(i < nb ? b[i] : ' ');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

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
        bool noPerson = true;
        c.person = st.integer(0, &noPerson);
        c.count = st.integer(2);
        // Columns 0, 1 and 2 are the person, the name and the count, kept as read for the table.
        c.row = {st.value(0), st.value(1), st.value(2)};
        c.named = !c.row[1].isNull();
        const QByteArrayView bytes = st.textBytes(1);
        // The offset is taken before the append, so it points at this row's first byte.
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
        const int byName = compareStored(names.data() + a.offset, a.length, names.data() + b.offset, b.length);
        if (byName != 0)
            return byName < 0;
        // The person number breaks the last ties, which makes the order the same on every run.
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

} // namespace search
