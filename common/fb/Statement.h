#pragma once

#include "common/fb/Dataset.h"

#include <QByteArrayView>
#include <QStringList>
#include <QVariant>

#include <ibase.h>

#include <memory>
#include <vector>

namespace Firebird {
class IMessageMetadata;
class IResultSet;
class IStatement;
} // namespace Firebird

namespace fb {

namespace detail {
class ApiStatus;
}

class Attachment;
class Transaction;

enum class StatementType {
    Unknown,
    Select,
    SelectForUpdate,
    Insert,
    Update,
    Delete,
    Ddl,
    ExecProcedure,
    StartTransaction,
    Commit,
    Rollback,
    SetGenerator,
    SavePoint,
    Other
};

// One SQL statement on a connection and a transaction. Parameters are named in the text
// (":name", case-insensitive) and bound to values; the transaction starts when the statement
// needs it. Values: QString (text, or a text blob), QByteArray (bytes, or a binary blob),
// int / qint64 / double, QDate / QTime / QDateTime, bool, and an invalid QVariant for NULL.
// A statement may outlive its connection: it is then no longer prepared and refuses to run, and its
// destruction touches nothing of the connection (the engine dropped its handle with it).
class Statement {
public:
    Statement(Attachment& db, Transaction& tr);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void setSql(const QString& sql);
    void setSql(const QStringList& lines) { setSql(lines.join(QLatin1Char('\n'))); }
    const QString& sql() const { return m_sql; }

    Transaction& transaction() { return *m_tr; }
    void setTransaction(Transaction& tr);

    void prepare();
    bool isPrepared() const;
    StatementType type();
    QString plan();

    // Parameter names in order of appearance, upper-cased, each once.
    QStringList paramNames();
    // Input parameters of the prepared statement, named or not.
    int paramCount();
    void setParam(const QString& name, const QVariant& value);
    void setParam(int index, const QVariant& value);
    void clearParams();

    // Runs the statement. A select opens its cursor; EXECUTE PROCEDURE reads its outputs as one row.
    void execute();
    // Moves to the next row of an open cursor (or to the outputs of EXECUTE PROCEDURE); false at the end.
    bool fetch();
    // Value of the current row.
    QVariant value(int column) const;
    QVariant value(const QString& column) const;
    // The stored bytes of a text column of the current row, undecoded; empty for NULL and for other types.
    // Valid until the next fetch.
    QByteArrayView textBytes(int column) const;
    // An integer column of the current row (SMALLINT, INTEGER, BIGINT without a scale), without a QVariant; 0 and
    // `null` set for NULL and for other types.
    qint64 integer(int column, bool* null = nullptr) const;
    int columnCount() const;
    const std::vector<Column>& columns();
    // Executes and fetches every row, then closes the cursor.
    Dataset open();
    // Fetches the remaining rows of an executed select.
    Dataset fetchAll();
    void close();
    // Rows changed by the last insert, update or delete.
    int rowsAffected();

private:
    friend class Transaction;
    // The transaction ends: the cursor closes now, and a later fetch fails.
    void loseCursor();
    struct Sqlda;
    struct Input;
    void freeHandle();
    void closeCursor();
    // The connection while it exists, else nullptr; attachment() raises instead.
    Attachment* liveDb() const;
    Attachment& attachment() const;
    void ensurePrepared();
    void bindInputs(Input& input);
    void describeOutputs();
    QVariant columnValue(int column) const;
    QByteArray info(char item, int size = 1024);

    Attachment* m_db;
    std::weak_ptr<void> m_dbLifetime;
    Transaction* m_tr;
    QString m_sql;
    // Prepared, opened and fetched through the client's object interface: its row buffer is the message
    // the engine fills, and the output descriptors point into it.
    Firebird::IStatement* m_api = nullptr;
    Firebird::IMessageMetadata* m_inMeta = nullptr;
    Firebird::IMessageMetadata* m_outMeta = nullptr;
    Firebird::IResultSet* m_cursor = nullptr;
    std::unique_ptr<detail::ApiStatus> m_status;
    unsigned m_generation = 0;
    StatementType m_type = StatementType::Unknown;
    QStringList m_paramSlots; // one per "?", its name ("" for a positional one)
    std::vector<QVariant> m_values;
    std::unique_ptr<Sqlda> m_in;
    std::unique_ptr<Sqlda> m_out;
    std::vector<Column> m_columns;
    bool m_cursorOpen = false;
    bool m_cursorLost = false;
    bool m_procedureRowPending = false;
    bool m_hasRow = false;
};

} // namespace fb
