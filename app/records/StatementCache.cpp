#include "app/records/StatementCache.h"

#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

namespace filmdata {

StatementCache::StatementCache(fb::Attachment& db, fb::Transaction& tr) : m_db(db), m_tr(tr) {}

StatementCache::~StatementCache() = default;

fb::Statement& StatementCache::operator()(const QString& sql)
{
    std::unique_ptr<fb::Statement>& st = m_statements[sql];
    if (!st) {
        st = std::make_unique<fb::Statement>(m_db, m_tr);
        st->setSql(sql);
    }
    return *st;
}

void StatementCache::rollbackQuietly()
{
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
