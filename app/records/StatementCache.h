#pragma once

#include "app/records/FilmData.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace fb {
class Attachment;
class Statement;
class Transaction;
} // namespace fb

namespace filmdata {

// Statements by their text, each prepared once on its first run, all on one transaction.
class StatementCache {
public:
    StatementCache(fb::Attachment& db, fb::Transaction& tr);
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    fb::Statement& operator()(const QString& sql);
    // Closes every statement and rolls the transaction back; a failed rollback must not hide the failure that
    // caused it.
    void rollbackQuietly();
    // The number a procedure returns for the row it creates (I_FILM_NEW, I_TAG_NEW...), not committed; no row
    // returned is an error.
    int newNumber(const QString& procedureSql, std::initializer_list<std::pair<QString, QVariant>> params);
    // A new MULTIMEDIA row through I_MULTIMEDIA_NEW, not committed: its number.
    int newMedia(const QByteArray& content, const QString& title);

private:
    fb::Attachment& m_db;
    fb::Transaction& m_tr;
    std::map<QString, std::unique_ptr<fb::Statement>> m_statements;
};

// One named read of a load.
struct QueryStep {
    const char* query;
    std::function<void()> run;
};
// Runs the reads in order; the first that throws stops them and is named with the engine's message.
std::optional<QueryFailure> runSteps(std::initializer_list<QueryStep> steps);

} // namespace filmdata
