#pragma once

#include "common/fb/Dataset.h"
#include "common/fb/Statement.h"

#include <QString>

// A dataset of the data module: a statement whose rows are fetched into memory when it opens.
class TQueryDataset {
public:
    TQueryDataset(const QString& name, fb::Attachment& db, fb::Transaction& tr, const QString& sql);

    const QString& name() const { return m_name; }
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    fb::Statement& statement() { return m_statement; }

    // Executes and fetches every row (throws fb::Error); an open dataset is closed first.
    void open();
    void close();
    bool isOpen() const { return m_open; }
    const fb::Dataset& data() const { return m_data; }
    int recordCount() const { return m_data.rowCount(); }
    // The first row's value (the one-row count datasets).
    QVariant value(const QString& field) const;

private:
    QString m_name;
    QString m_sql;
    fb::Statement m_statement;
    fb::Dataset m_data;
    bool m_open = false;
};
