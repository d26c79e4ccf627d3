/*
 * Looks records up by name or by number, with cached statements built from a NameColumn's table
 * and column names. findNamed runs one query whose condition depends on the NameMatch. It then
 * scans the rows in number order for a label with exactly the typed bytes, keeping the first other
 * row for when none has them.
 */
#include "app/records/NamedRecord.h"

#include "app/records/StatementCache.h"

#include "common/fb/Statement.h"

namespace filmdata {

std::optional<int> findNamed(StatementCache& statements, const NameColumn& column, NameMatch match, const QString& name,
                             int except)
{
    const QString label = QString::fromLatin1(column.label);
    const QString number = QString::fromLatin1(column.number);
    // The candidates, by number; those with exactly the name's bytes are among them.
    const QString where = match == NameMatch::Folded
                              ? QStringLiteral("%1 is not null and CVRASCII(%1) = CVRASCII(:Name)").arg(label)
                              : QStringLiteral("%1 = :Name").arg(label);
    // %1 here is the number column and %4 the condition already built with the label, so rows come
    // ordered by number and the excepted number is left out by the query itself.
    fb::Statement& st = statements(QStringLiteral("select %1, %2 from %3 where %4 and %1 <> :Except order by %1")
                                       .arg(number, label, QString::fromLatin1(column.table), where));
    st.setParam(QStringLiteral("Name"), name);
    st.setParam(QStringLiteral("Except"), except);
    st.execute();
    std::optional<int> first;
    std::optional<int> exact;
    // With Equal and rows (3, "Dupont ") and (7, "Dupont") for "Dupont", 3 is kept as first and 7,
    // the exact one, is returned.
    while (!exact && st.fetch()) {
        const int found = st.value(0).toInt();
        if (st.value(1).toString() == name)
            exact = found;
        else if (!first)
            first = found;
    }
    st.close();
    // In Exact mode, a row the engine matched whose bytes differ gives nullopt, never `first`.
    if (exact || match == NameMatch::Exact)
        return exact;
    return first;
}

bool recordExists(StatementCache& statements, const NameColumn& column, int number)
{
    fb::Statement& st = statements(QStringLiteral("select 1 from %1 where %2 = :Num")
                                       .arg(QString::fromLatin1(column.table), QString::fromLatin1(column.number)));
    st.setParam(QStringLiteral("Num"), number);
    st.execute();
    const bool found = st.fetch();
    st.close();
    return found;
}

} // namespace filmdata
