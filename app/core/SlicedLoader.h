#pragma once

#include "app/core/MemoryTable.h"

#include <ibase.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace fb {
class Attachment;
class Statement;
class Transaction;
} // namespace fb

// Puts rows[order[i]] at i for every i, without a second vector of rows; `order` is used up.
inline void permuteInPlace(std::vector<TMemoryTable::Row>& rows, std::vector<int>& order)
{
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] < 0)
            continue;
        // The cycle through i: each place takes the row of the next, the last the row i held.
        TMemoryTable::Row held = std::move(rows[i]);
        std::size_t at = i;
        while (true) {
            const int from = order[at];
            order[at] = -1;
            if (std::size_t(from) == i) {
                rows[at] = std::move(held);
                break;
            }
            rows[at] = std::move(rows[std::size_t(from)]);
            at = std::size_t(from);
        }
    }
}

// Row indices sorted a slice at a time: `runs` holds where each sorted run of `order` begins. A slice's rows, from
// `runStart` on, are sorted as they come and merged with the runs before as a binary counter does, so that no slice
// has more than a merge of the rows read so far to do.
template <class Less> void mergeLastRun(std::vector<int>& order, std::vector<std::size_t>& runs, const Less& less)
{
    const std::size_t middle = runs.back();
    runs.pop_back();
    std::inplace_merge(order.begin() + std::ptrdiff_t(runs.back()), order.begin() + std::ptrdiff_t(middle), order.end(),
                       less);
}
template <class Less>
void addSortedRun(std::vector<int>& order, std::vector<std::size_t>& runs, std::size_t runStart, const Less& less)
{
    if (order.size() > runStart) {
        std::sort(order.begin() + std::ptrdiff_t(runStart), order.end(), less);
        runs.push_back(runStart);
    }
    while (runs.size() >= 2 && runs.back() - runs[runs.size() - 2] <= order.size() - runs.back())
        mergeLastRun(order, runs, less);
}
template <class Less> void mergeAllRuns(std::vector<int>& order, std::vector<std::size_t>& runs, const Less& less)
{
    while (runs.size() >= 2)
        mergeLastRun(order, runs, less);
}

// Reads a list's memory table at once, or a slice at a time between the events of the user-interface thread. The
// list gives the load's state and what a slice reads; this runs the slices, and a failure between events is told
// through the table.
class TSlicedLoader : public QObject, public TTableLoader {
    Q_OBJECT
public:
    void loadNow() override;
    void startLoad() override;
    void cancelLoad() override;
    bool isRunning() const { return hasState(); }

    // Slices after the first stop after SliceMs; the rows read so far are told every ProgressMs.
    static constexpr int SliceMs = 25;
    static constexpr int ProgressMs = 100;

protected:
    // A load reads `firstSliceRows` rows before it first lets events through, so that a small list comes before
    // the window's activation ends.
    TSlicedLoader(fb::Attachment& db, fb::Transaction& tr, TMemoryTable& table, int firstSliceRows, QObject* parent);
    ~TSlicedLoader() override;

    // A new load's state, made and dropped; whether one is under way.
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual bool hasState() const = 0;
    // Runs the load until it ends, or for one slice; true when it ended.
    virtual bool advance(bool sliced, bool first) = 0;

    // One call of advance(): a slice ends on its row budget (the first) or its time; a load at once never stops.
    class Slice {
    public:
        Slice(bool sliced, bool first, int firstRows) : m_sliced(sliced), m_first(first), m_firstRows(firstRows)
        {
            m_clock.start();
        }
        bool over(int read) const
        {
            if (!m_sliced)
                return false;
            if (m_first)
                return read >= m_firstRows;
            return (read & 63) == 0 && m_clock.elapsed() >= SliceMs;
        }

    private:
        QElapsedTimer m_clock;
        bool m_sliced;
        bool m_first;
        int m_firstRows;
    };
    Slice slice(bool sliced, bool first) const { return Slice(sliced, first, m_firstSliceRows); }

    // Where a cursor was opened: it is gone once another window ended its transaction or the connection was made
    // again, and its reading starts over.
    struct Cursor {
        bool executed = false;
        unsigned generation = 0;
        isc_tr_handle transaction = 0;
    };
    void execute(fb::Statement& st, Cursor& cursor);
    // Tells the rows read so far often enough to be seen moving, seldom enough not to spend the slices painting it.
    void reportProgress(QElapsedTimer& shown, int rows)
    {
        if (!shown.isValid() || shown.elapsed() >= ProgressMs) {
            shown.start();
            m_table.reportProgress(rows);
        }
    }
    bool gone(const Cursor& cursor) const;

    fb::Attachment& m_db;
    fb::Transaction& m_tr;
    TMemoryTable& m_table;

private:
    void nextSlice();
    void fail(const QString& message);

    QTimer m_timer;
    const int m_firstSliceRows;
};
