#include "app/admin/Spreadsheet.h"

#include "common/text/Cp1252.h"
#include "platform/SafeFile.h"

#include <QIODevice>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace xls {

namespace {

void put16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

// One character in Windows-1252: ASCII and Latin-1 as they are, the few others through the codec, "?" for what it
// lacks.
char byteOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    const std::optional<QByteArray> encoded = cp1252::encode(QString(c));
    return encoded && encoded->size() == 1 ? encoded->at(0) : '?';
}

// Windows-1252 bytes, one per character.
QByteArray textBytes(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = byteOf(text[i]);
    return out;
}

// One LABEL written at `p` (12 + the text's length bytes, room made by the caller): the header, then the
// text's bytes. Returns the end.
char* putLabel(char* p, quint16 column, quint16 row, const QString& text)
{
    const auto n = quint16(text.size());
    // Composed in registers: 04 02, n + 8, row, column, then format 0 and n.
    qToLittleEndian(quint64(0x0204) | quint64(quint16(n + 8)) << 16 | quint64(row) << 32 | quint64(column) << 48, p);
    qToLittleEndian(quint32(n) << 16, p + 8);
    p += 12;
    // Most texts are ASCII: tested, then narrowed, in loops without a branch.
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    char16_t all = 0;
    for (qsizetype i = 0; i < n; ++i)
        all |= chars[i];
    if (all < 0x80) {
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char(chars[i]);
    } else {
        for (qsizetype i = 0; i < n; ++i)
            p[i] = chars[i] < 0x80 ? char(chars[i]) : byteOf(QChar(chars[i]));
    }
    return p + n;
}

// The cells of parts [part, end) in the order they are written: a part is a row of a sheet written by rows, a
// column of one written by columns (a short row giving empty cells).
class Cells {
public:
    Cells(const Sheet& sheet, std::size_t part, std::size_t end) : m_rows(sheet.rows), m_part(part), m_end(end)
    {
        if (sheet.byColumn)
            m_byColumn = true;
        else
            skipEmptyRows();
    }

    bool done() const { return m_part >= m_end; }
    quint16 column() const { return quint16(m_byColumn ? m_part : m_index); }
    quint16 row() const { return quint16(m_byColumn ? m_index : m_part); }
    const QString& text() const
    {
        static const QString empty;
        if (!m_byColumn)
            return m_rows[m_part][qsizetype(m_index)];
        const QStringList& row = m_rows[m_index];
        return qsizetype(m_part) < row.size() ? row[qsizetype(m_part)] : empty;
    }
    void next()
    {
        ++m_index;
        if (m_byColumn) {
            if (m_index == m_rows.size()) {
                m_index = 0;
                ++m_part;
            }
        } else if (qsizetype(m_index) == m_rows[m_part].size()) {
            m_index = 0;
            ++m_part;
            skipEmptyRows();
        }
    }

private:
    void skipEmptyRows()
    {
        while (m_part < m_end && m_rows[m_part].isEmpty())
            ++m_part;
    }

    const std::vector<QStringList>& m_rows;
    std::size_t m_part;
    const std::size_t m_end;
    std::size_t m_index = 0;
    bool m_byColumn = false;
};

// How many cells ahead of the one written its text is fetched: each text lies apart in memory, and waiting for
// them one at a time is most of the cost.
constexpr int Lookahead = 16;

// The file's bytes, built over its parts (rows, or columns) in chunks shared with the program's pool of threads when
// there are many cells: each cell's text lies apart in memory, and reaching it is most of the cost. Each worker
// measures the chunks it takes; once every chunk is measured and the file's room made, it writes them in place.
class Build {
public:
    Build(const Sheet& sheet, std::size_t parts, std::size_t cells) : m_sheet(sheet), m_parts(parts)
    {
        const std::size_t workers = cells < 100000 ? 1 : std::size_t(std::clamp(QThread::idealThreadCount(), 1, 8));
        m_chunks = std::max<std::size_t>(1, std::min(parts, workers));
        m_sizes.assign(m_chunks + 1, 0);
    }

    // The bytes; nullopt when a text is too long.
    std::optional<QByteArray> run()
    {
        // One chunk a worker; those the pool cannot take at once are this thread's.
        std::vector<std::size_t> here{0};
        m_running = 1;
        for (std::size_t chunk = 1; chunk < m_chunks; ++chunk) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_running;
            }
            if (!QThreadPool::globalInstance()->tryStart([this, chunk] { work({chunk}); })) {
                const std::lock_guard lock(m_mutex);
                --m_running;
                here.push_back(chunk);
            }
        }
        work(here);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_running == 0; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_tooLong)
            return std::nullopt;
        return std::move(m_bytes);
    }

private:
    // Once every chunk is measured: where each begins, and the file's room with its first and last records.
    void makeRoom()
    {
        m_tooLong = m_anyTooLong;
        if (m_tooLong)
            return;
        // The code page follows the BOF, so that readers decode the cells without being told.
        const QByteArray bof = bofRecord() + codepageRecord(), eof = eofRecord();
        m_sizes[0] = bof.size();
        for (std::size_t chunk = 0; chunk < m_chunks; ++chunk)
            m_sizes[chunk + 1] += m_sizes[chunk];
        try {
            m_bytes = QByteArray(m_sizes[m_chunks] + eof.size(), Qt::Uninitialized);
            m_room = m_bytes.data();
            std::copy(bof.begin(), bof.end(), m_room);
            std::copy(eof.begin(), eof.end(), m_room + m_sizes[m_chunks]);
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    std::size_t first(std::size_t chunk) const { return m_parts * chunk / m_chunks; }

    void work(const std::vector<std::size_t>& mine)
    {
        for (const std::size_t chunk : mine) {
            qsizetype size = 0;
            bool tooLong = false;
            for (Cells cell(m_sheet, first(chunk), first(chunk + 1)); !cell.done(); cell.next()) {
                const qsizetype n = cell.text().size();
                size += 12 + n;
                tooLong = tooLong || n > MaxTextBytes;
            }
            m_sizes[chunk + 1] = size;
            if (tooLong)
                m_anyTooLong = true;
        }
        bool write = false;
        {
            // The room is made by the thread that asked for the file, whose memory it is.
            std::unique_lock lock(m_mutex);
            m_measured += mine.size();
            if (m_asking == std::this_thread::get_id()) {
                m_changed.wait(lock, [this] { return m_measured == m_chunks; });
                makeRoom();
                m_roomMade = true;
                m_changed.notify_all();
            } else {
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_roomMade; });
            }
            write = !m_tooLong && !m_failure;
        }
        std::exception_ptr failure;
        if (write) {
            try {
                for (const std::size_t chunk : mine) {
                    char* p = m_room + m_sizes[chunk];
                    Cells cell(m_sheet, first(chunk), first(chunk + 1)), ahead = cell;
                    for (int i = 0; i < Lookahead && !ahead.done(); ++i, ahead.next())
                        __builtin_prefetch(ahead.text().constData());
                    for (; !cell.done(); cell.next()) {
                        if (!ahead.done()) {
                            __builtin_prefetch(ahead.text().constData());
                            ahead.next();
                        }
                        p = putLabel(p, cell.column(), cell.row(), cell.text());
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        const std::lock_guard lock(m_mutex);
        if (failure && !m_failure)
            m_failure = failure;
        --m_running;
        m_changed.notify_all();
    }

    const Sheet& m_sheet;
    const std::size_t m_parts;
    const std::thread::id m_asking = std::this_thread::get_id();
    std::size_t m_chunks = 0;
    std::atomic<bool> m_anyTooLong = false;
    // Each chunk's size, then, once all are measured, where each begins; the last entry ends the labels.
    std::vector<qsizetype> m_sizes;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_measured = 0;
    std::size_t m_running = 0;
    bool m_roomMade = false;
    bool m_tooLong = false;
    std::exception_ptr m_failure;
    QByteArray m_bytes;
    char* m_room = nullptr;
};

} // namespace

QByteArray bofRecord()
{
    return QByteArray::fromHex("090808000000100000000000");
}

QByteArray codepageRecord()
{
    return QByteArray::fromHex("42000200e404");
}

QByteArray eofRecord()
{
    return QByteArray::fromHex("0a000000");
}

QByteArray labelRecord(quint16 column, quint16 row, const QByteArray& text)
{
    QByteArray out;
    put16(out, 0x0204);
    put16(out, quint16(text.size() + 8));
    put16(out, row);
    put16(out, column);
    put16(out, 0);
    put16(out, quint16(text.size()));
    out += text;
    return out;
}

void WriteXlsLabel(QIODevice& out, quint16 column, quint16 row, const QString& text)
{
    out.write(labelRecord(column, row, textBytes(text)));
}

std::optional<QString> sheetProblem(const Sheet& sheet)
{
    if (int(sheet.rows.size()) > MaxRows)
        return QString::fromUtf8("La liste compte %1 lignes ; un fichier .xls n'en prend que %2.\r\n"
                                 "Rien n'a été écrit.")
            .arg(sheet.rows.size())
            .arg(MaxRows);
    qsizetype columns = 0;
    for (const QStringList& row : sheet.rows)
        columns = std::max(columns, row.size());
    if (columns > MaxRows)
        return QString::fromUtf8("Trop de colonnes pour un fichier .xls. Rien n'a été écrit.");
    for (std::size_t r = 0; r < sheet.rows.size(); ++r)
        for (qsizetype c = 0; c < sheet.rows[r].size(); ++c)
            // One byte per character.
            if (sheet.rows[r][c].size() > MaxTextBytes)
                return QString::fromUtf8("Le texte de la ligne %1, colonne %2 dépasse %3 octets, ce qu'un fichier "
                                         ".xls ne prend pas.\r\nRien n'a été écrit.")
                    .arg(r + 1)
                    .arg(c + 1)
                    .arg(MaxTextBytes);
    return std::nullopt;
}

std::optional<QString> writeSheet(const Sheet& sheet, const QString& path)
{
    qsizetype columns = 0;
    for (const QStringList& row : sheet.rows)
        columns = std::max(columns, row.size());
    if (int(sheet.rows.size()) > MaxRows || columns > MaxRows)
        return sheetProblem(sheet);
    // A string grid's short rows give empty cells.
    Build build(sheet, sheet.byColumn ? std::size_t(columns) : sheet.rows.size(),
                sheet.rows.size() * std::size_t(columns));
    const std::optional<QByteArray> bytes = build.run();
    if (!bytes)
        return sheetProblem(sheet);
    return platform::writeFileReplacing(path, *bytes);
}

} // namespace xls
