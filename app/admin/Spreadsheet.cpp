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
#include <exception>
#include <mutex>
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

// The file's labels in pieces of some 4,096 cells (whole rows, or whole columns), made while the earlier ones are
// written: by the program's pool of threads and the writing thread when there are many cells, else by the writing
// thread as it goes. Each piece is measured, then written with its texts fetched ahead; a piece's memory, small, is
// used again by the next ones. A text too long anywhere stops the writing.
class Build {
public:
    Build(const Sheet& sheet, std::size_t parts, std::size_t cells) : m_sheet(sheet), m_parts(parts)
    {
        m_pieces = std::max<std::size_t>(1, std::min(parts, (cells + PieceCells - 1) / PieceCells));
        m_done.assign(m_pieces, Pending);
        m_bytes.resize(m_pieces);
        if (cells >= 100000)
            m_helpers = std::size_t(std::clamp(QThread::idealThreadCount() - 1, 0, 7));
    }

    ~Build()
    {
        m_stop = true;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_running == 0; });
    }

    // Helpers from the pool; those it cannot take at once are not waited for.
    void start()
    {
        for (std::size_t i = 0; i < m_helpers; ++i) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_running;
            }
            if (!QThreadPool::globalInstance()->tryStart([this] { help(); })) {
                const std::lock_guard lock(m_mutex);
                --m_running;
                break;
            }
        }
    }

    // The next piece for the file: the BOF and code page first, the EOF last, then an empty one; nullopt once a
    // text was too long or a piece could not be made.
    std::optional<QByteArrayView> next()
    {
        if (m_stage == 0) {
            m_stage = 1;
            // The code page follows the BOF, so that readers decode the cells without being told.
            m_edge = bofRecord() + codepageRecord();
            return QByteArrayView(m_edge);
        }
        while (m_stage == 1) {
            if (m_next > 0)
                m_bytes[m_next - 1] = QByteArray();
            if (m_next == m_pieces) {
                m_stage = 2;
                m_edge = eofRecord();
                return QByteArrayView(m_edge);
            }
            const std::size_t piece = m_next++;
            // Made here when no helper has taken it yet; while a helper makes it, the next ones not yet taken are
            // made here too.
            while (!isDone(piece)) {
                const std::size_t taken = m_claimed.fetch_add(1);
                if (taken >= m_pieces)
                    break;
                make(taken);
            }
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_done[piece] != Pending; });
            if (m_done[piece] != Made) {
                m_stop = true;
                return std::nullopt;
            }
            if (!m_bytes[piece].isEmpty())
                return QByteArrayView(m_bytes[piece]);
        }
        return QByteArrayView();
    }

    std::exception_ptr failure() const { return m_failure; }

private:
    static constexpr std::size_t PieceCells = 4096;
    enum State : char { Pending, Made, TooLong, Failed };

    std::size_t first(std::size_t piece) const { return m_parts * piece / m_pieces; }

    bool isDone(std::size_t piece)
    {
        const std::lock_guard lock(m_mutex);
        return m_done[piece] != Pending;
    }

    void help()
    {
        while (!m_stop) {
            const std::size_t piece = m_claimed.fetch_add(1);
            if (piece >= m_pieces)
                break;
            make(piece);
        }
        const std::lock_guard lock(m_mutex);
        --m_running;
        m_changed.notify_all();
    }

    void make(std::size_t piece)
    {
        State state = Made;
        QByteArray bytes;
        try {
            qsizetype size = 0;
            for (Cells cell(m_sheet, first(piece), first(piece + 1)); !cell.done(); cell.next()) {
                const qsizetype n = cell.text().size();
                if (n > MaxTextBytes) {
                    state = TooLong;
                    break;
                }
                size += 12 + n;
            }
            if (state == Made && !m_stop) {
                bytes = QByteArray(size, Qt::Uninitialized);
                char* p = bytes.data();
                Cells cell(m_sheet, first(piece), first(piece + 1)), ahead = cell;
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
            state = Failed;
            const std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        m_bytes[piece] = std::move(bytes);
        m_done[piece] = state;
        m_changed.notify_all();
    }

    const Sheet& m_sheet;
    const std::size_t m_parts;
    std::size_t m_pieces = 1;
    std::size_t m_helpers = 0;
    std::atomic<std::size_t> m_claimed = 0;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<State> m_done;
    std::vector<QByteArray> m_bytes;
    std::size_t m_running = 0;
    std::exception_ptr m_failure;
    // The writing thread's own.
    int m_stage = 0;
    std::size_t m_next = 0;
    QByteArray m_edge;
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
    const std::size_t cells = sheet.byColumn ? sheet.rows.size() * std::size_t(columns) : [&] {
        std::size_t n = 0;
        for (const QStringList& row : sheet.rows)
            n += std::size_t(row.size());
        return n;
    }();
    std::optional<QString> failure;
    {
        Build build(sheet, sheet.byColumn ? std::size_t(columns) : sheet.rows.size(), cells);
        build.start();
        // A sheet holds titles and names: private, whatever stood there.
        failure = platform::writeFileReplacing(
            path, [&] { return build.next(); }, platform::FileMode::Private);
        if (build.failure())
            std::rethrow_exception(build.failure());
    }
    // A sheet that cannot be written says so before any trouble with the file.
    if (failure)
        if (const std::optional<QString> problem = sheetProblem(sheet))
            return problem;
    return failure;
}

} // namespace xls
