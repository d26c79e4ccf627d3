/*
 * Keeps one prepared statement per SQL text, all made on the same attachment and transaction, and
 * builds two helpers on it: one runs a row-creating procedure and reads back the number it
 * returns, the other closes every statement and then rolls the transaction back. Nothing here
 * commits. runSteps is separate: it runs named steps in order and turns the first engine error
 * into a QueryFailure that names the step.
 */
#include "app/records/StatementCache.h"

#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

namespace filmdata {

StatementCache::StatementCache(fb::Attachment& db, fb::Transaction& tr) : m_db(db), m_tr(tr) {}

StatementCache::~StatementCache() = default;

fb::Statement& StatementCache::operator()(const QString& sql)
{
    // operator[] inserts an empty pointer for text not seen yet, so one map access serves both the
    // lookup and the creation. The same text always gives back the same statement, so its
    // parameters must be set again on each use.
    std::unique_ptr<fb::Statement>& st = m_statements[sql];
    if (!st) {
        st = std::make_unique<fb::Statement>(m_db, m_tr);
        st->setSql(sql);
    }
    return *st;
}

int StatementCache::newNumber(const QString& procedureSql, std::initializer_list<std::pair<QString, QVariant>> params)
{
    fb::Statement& st = (*this)(procedureSql);
    for (const auto& [name, value] : params)
        st.setParam(name, value);
    st.execute();
    const bool found = st.fetch();
    // The value is read before close, and close comes before the throw, so the statement is closed
    // on both paths.
    const int number = found ? st.value(0).toInt() : 0;
    st.close();
    if (!found)
        throw fb::Error(QStringLiteral("Aucun numéro rendu par : ") + procedureSql);
    return number;
}

int StatementCache::newMedia(const QByteArray& content, const QString& title)
{
    return newNumber(QStringLiteral("select NUMXTRA from I_MULTIMEDIA_NEW(:Extrait, :Titre)"),
                     {{QStringLiteral("Extrait"), content}, {QStringLiteral("Titre"), title}});
}

void StatementCache::rollbackQuietly()
{
    // Statements are closed before the rollback runs.
    for (auto& [sql, st] : m_statements)
        st->close();
    try {
        m_tr.rollback();
    } catch (const fb::Error&) {
    }
}

std::optional<QueryFailure> runSteps(std::initializer_list<QueryStep> steps)
{
    for (const QueryStep& step : steps) {
        try {
            step.run();
        } catch (const fb::Error& e) {
            return QueryFailure{QString::fromLatin1(step.query), e.message()};
        }
    }
    return std::nullopt;
}

} // namespace filmdata
