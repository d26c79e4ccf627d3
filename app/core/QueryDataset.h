#pragma once

#include "common/fb/Dataset.h"
#include "common/fb/Statement.h"

#include <QString>

namespace fb {
class Attachment;
class Transaction;
} // namespace fb

// A dataset of the data module. Opening prepares its statement; its cursor opens when a row is first read and
// rows are fetched only as far as something reads them, so an open dataset that nothing reads costs nothing
// (the lists' datasets are read when their memory tables load). Rows fetched stay readable. A cursor whose
// transaction ended meanwhile (another window committed it) is gone with it: the next read that needs more
// rows runs the statement again and reads from the first row.
class TQueryDataset {
public:
    TQueryDataset(const QString& name, fb::Attachment& db, fb::Transaction& tr, const QString& sql);

    const QString& name() const { return m_name; }
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    fb::Statement& statement() { return m_statement; }

    // Prepares the statement (throws fb::Error); an open dataset is closed first.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // Reading fetches what it needs (throws fb::Error); a closed dataset has no rows.
    const fb::Dataset& data(); // every row
    int recordCount();         // every row
    bool isEmpty();            // at most one row
    // The first row's value (the one-row count datasets).
    QVariant value(const QString& field);
    // Every row, handed over: the dataset keeps none, and the next read runs its statement again.
    fb::Dataset takeData();
    // Rows held in memory so far.
    int fetchedCount() const { return m_data.rowCount(); }

private:
    void fetch(int rows); // until `rows` rows are held or the cursor ends; -1: every row
    bool cursorAlive();
    void restart();

    QString m_name;
    QString m_sql;
    fb::Attachment& m_db;
    fb::Transaction& m_tr;
    fb::Statement m_statement;
    fb::Dataset m_data;
    bool m_open = false;
    bool m_cursorOpen = false;
    bool m_complete = false;
    // What the cursor was opened on: a reconnect or a new transaction means the engine closed it.
    unsigned m_cursorGeneration = 0;
    isc_tr_handle m_cursorTransaction = 0;
};
