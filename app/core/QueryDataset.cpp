#include "app/core/QueryDataset.h"

TQueryDataset::TQueryDataset(const QString& name, fb::Attachment& db, fb::Transaction& tr, const QString& sql)
    : m_name(name), m_sql(sql), m_statement(db, tr)
{
}

void TQueryDataset::setSql(const QString& sql)
{
    close();
    m_sql = sql;
}

void TQueryDataset::open()
{
    close();
    m_statement.setSql(m_sql);
    m_data = m_statement.open();
    m_open = true;
}

void TQueryDataset::close()
{
    m_statement.close();
    m_data = fb::Dataset();
    m_open = false;
}

QVariant TQueryDataset::value(const QString& field) const
{
    if (!m_open || m_data.isEmpty())
        return QVariant();
    return m_data.value(0, field);
}
