/*
 * Wraps a prepared statement and a row set filled on demand. Open prepares the statement, and each
 * read calls fetch, which executes the statement when first needed and pulls rows only up to the
 * count asked. The cursor remembers the connection generation and transaction handle it was opened
 * on, so that a dead cursor can be detected.
 */
#include "app/core/QueryDataset.h"

#include "common/fb/Attachment.h"
#include "common/fb/Transaction.h"

TQueryDataset::TQueryDataset(const QString& name, fb::Attachment& db, fb::Transaction& tr, const QString& sql)
    : m_name(name), m_sql(sql), m_db(db), m_tr(tr), m_statement(db, tr)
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
    m_statement.prepare();
    m_open = true;
}

void TQueryDataset::close()
{
    restart();
    m_open = false;
}

void TQueryDataset::restart()
{
    m_statement.close();
    m_data = fb::Dataset();
    m_cursorOpen = false;
    m_complete = false;
}

bool TQueryDataset::cursorAlive()
{
    // A retaining commit keeps the transaction's handle and the cursor; a commit, a rollback or a reconnect do not.
    return m_db.isConnected() && m_db.generation() == m_cursorGeneration && m_tr.isActive() &&
           *m_tr.handle() == m_cursorTransaction;
}

void TQueryDataset::fetch(int rows)
{
    // Nothing to do when the dataset is closed, fully read, or already holds enough rows: once
    // isEmpty has one row held, later calls to it fetch nothing.
    if (!m_open || m_complete || (rows >= 0 && m_data.rowCount() >= rows))
        return;
    // A dead cursor makes restart drop the rows already held, and the code below executes the
    // statement again from its first row.
    if (m_cursorOpen && !cursorAlive())
        restart();
    try {
        if (!m_cursorOpen) {
            m_statement.execute();
            m_cursorOpen = true;
            m_cursorGeneration = m_db.generation();
            m_cursorTransaction = *m_tr.handle();
            m_data.setColumns(m_statement.columns());
        }
        if (rows < 0) {
            m_data.append(m_statement.fetchAll());
            m_complete = true;
        }
        const int columns = m_data.columnCount();
        // Asking for 3 rows with 1 held runs two more fetches. A fetch that returns false marks
        // the set complete, and the loop stops.
        while (!m_complete && m_data.rowCount() < rows) {
            if (!m_statement.fetch()) {
                m_complete = true;
                break;
            }
            for (int c = 0; c < columns; ++c)
                m_data.pushValue(m_statement.value(c));
            m_data.endRow();
        }
    } catch (const fb::Error&) {
        // Half-read rows would be read again after them: the next read starts over.
        restart();
        throw;
    }
    if (m_complete)
        m_cursorOpen = false;
}

const fb::Dataset& TQueryDataset::data()
{
    fetch(-1);
    return m_data;
}

int TQueryDataset::recordCount()
{
    return data().rowCount();
}

bool TQueryDataset::isEmpty()
{
    fetch(1);
    return m_data.isEmpty();
}

QVariant TQueryDataset::value(const QString& field)
{
    fetch(1);
    if (m_data.isEmpty())
        return QVariant();
    return m_data.value(0, field);
}

fb::Dataset TQueryDataset::takeData()
{
    fetch(-1);
    // The rows move out, then restart clears the cursor and the completion flag, so the next read
    // executes the statement anew.
    fb::Dataset rows = std::move(m_data);
    restart();
    return rows;
}
