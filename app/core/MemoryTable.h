#pragma once

#include "common/fb/Dataset.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace fb {
class Statement;
}
class TMemoryTable;

// What fills a table itself instead of its source: at once, or a slice at a time between the events of the
// user-interface thread, handing its rows over through adopt() (the film list's).
class TTableLoader {
public:
    virtual ~TTableLoader() = default;
    // The whole load, before returning; throws fb::Error.
    virtual void loadNow() = 0;
    // Starts a load that goes on between events; a short one ends before returning. Throws fb::Error.
    virtual void startLoad() = 0;
    // Stops a load under way; the table keeps what it was handed so far.
    virtual void cancelLoad() = 0;
};

// An in-memory table loaded from a dataset (structure and records), as the film and person lists
// hold them: a current row with an after-scroll notification, locate, a filter and a sort over the
// loaded rows, and edits that later windows patch in (a saved film's new title, a deleted person).
// Rows are addressed in the visible order (after filter and sort); a filter or sort never copies
// the rows, it only rebuilds the order of row numbers.
class TMemoryTable : public QObject {
    Q_OBJECT
public:
    using Row = std::vector<QVariant>;

    explicit TMemoryTable(const QString& name, QObject* parent = nullptr);
    ~TMemoryTable() override;

    const QString& name() const { return m_name; }
    int tag() const { return m_tag; } // -1 while a save has lifted the filter to insert a row
    void setTag(int tag) { m_tag = tag; }

    // Opening reloads from the source (the data module gives it its dataset), closing empties it.
    void setSource(std::function<fb::Dataset()> source) { m_source = std::move(source); }
    // A loader takes the source's place (the data module keeps it alive as long as the table).
    void setLoader(TTableLoader* loader) { m_loader = loader; }
    void open();
    void close(); // stops a load under way first
    bool isOpen() const { return m_open; }
    void load(const fb::Dataset& data); // open with these rows
    // Opens with the rows of an executed select, fetched straight into the table; throws fb::Error, the table
    // then staying as it was.
    void load(fb::Statement& executed);

    // Opens through the loader between events (at once without a loader). While it loads, the table is closed
    // until the loader hands its rows over (opened()), and may still be loading some fields afterwards; the
    // filter and sort set meanwhile apply to the rows when they come.
    void openAsync();
    bool isLoading() const { return m_loading; }
    // For loaders.
    void setLoading(bool loading);
    void reportProgress(int rows) { emit loadProgress(rows); }
    void reportFailure(const QString& message) { emit loadFailed(message); }
    // Opens with these rows, taken over without a copy.
    void adopt(std::vector<fb::Column> columns, std::vector<Row>&& rows);
    // Sort keys a loader made with its rows: each row's rank in the ascending order a sort on the field compares
    // (NULL first, equal values sharing one rank), as prepareSorts would make them. Case-insensitive keys are taken
    // only when `serverTextOrder` is the table's.
    struct GivenRanks {
        QString field;
        bool caseInsensitive = false;
        bool serverTextOrder = false;
        std::vector<int> ranks;
        int distinct = 0;
    };
    // Opens with these rows and these keys of theirs: a sort on those fields needs no worker.
    void adopt(std::vector<fb::Column> columns, std::vector<Row>&& rows, std::vector<GivenRanks>&& ranks);
    // Values of `fields` for the loaded rows whose `keyField` holds keys[i]: values[i * fields.size() + f], set
    // only where the row still holds NULL (a value an edit put there stays). The keys follow the load order; rows
    // added or deleted since are found by their key.
    void fillNulls(const QString& keyField, const QStringList& fields, const std::vector<QVariant>& keys,
                   std::vector<QVariant>&& values);

    // Fields, case-insensitive names ("NumFilm" finds NUMFILM).
    int fieldCount() const;
    QStringList fieldNames() const;
    int fieldIndex(const QString& name) const; // -1 when absent

    // Visible rows.
    int rowCount() const;
    int totalRowCount() const; // loaded rows, filter ignored
    // Changes whenever a loaded row's values or the rows themselves change (not a filter or a sort).
    quint64 rowsGeneration() const { return m_rowsGeneration; }
    // A reference into the table: valid until the next edit or load. Out of range: an invalid value.
    const QVariant& value(int row, int field) const;
    QVariant value(int row, const QString& field) const;
    // The current row's value.
    QVariant fieldValue(const QString& field) const;

    // Current row: -1 when there is none (empty or closed). Every move emits afterScroll(): open, first,
    // last and a successful locate always do, setCurrentRow/next/prior only when the row changes, and a
    // filter, sort or edit when the current row ends up on another loaded row.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    void first();
    void last();
    void next();
    void prior();
    bool isEmpty() const { return rowCount() == 0; }

    struct LocateOptions {
        bool caseInsensitive = false;
        bool partialKey = false; // the field's text starts with the value
    };
    // Moves to the first visible row whose field matches; false (and no move) when none does.
    bool locate(const QString& field, const QVariant& value, LocateOptions options);
    // An overload, not a default argument: GCC rejects `= {}` for a nested struct with member initializers.
    bool locate(const QString& field, const QVariant& value) { return locate(field, value, LocateOptions()); }

    // The filter keeps the loaded rows for which the predicate (given the loaded row number) is true.
    void setFilter(std::function<bool(int loadedRow)> accept);
    void clearFilter();
    bool isFiltered() const { return static_cast<bool>(m_filter); }
    // The filter in force, to put back after lifting it.
    std::function<bool(int loadedRow)> filter() const { return m_filter; }
    // Value of a loaded row (for filter predicates): a reference, so a filter copies nothing.
    const QVariant& loadedValue(int loadedRow, int field) const;

    // Sorts the visible rows by these fields, then by load order.
    struct SortField {
        QString name;
        bool descending = false;
        bool caseInsensitive = false;
    };
    void setSort(const std::vector<SortField>& fields);
    void clearSort();
    bool isSorted() const { return !m_sort.empty(); } // a sort set since the table was made, kept across loads
    // Keeps the sort keys of these fields prepared: each field's values are ranked in the sort's order on a worker
    // thread, which reads them from the rows themselves (the edits of this thread stop it first, and it starts
    // again), once the rows come and after every edit, so that a sort on them only orders integers. A sort asked
    // while its keys are being made waits for them in a small table; in a big one it is pending: the rows keep the
    // order they had (new rows their load order) until the keys come, and take the sort's order then.
    void prepareSorts(const std::vector<SortField>& fields);
    // Whether every field given to prepareSorts has its keys ready (for tests).
    bool sortsPrepared() const;
    // Whether the sort in force waits for its keys (the rows then in the order they had).
    bool sortPending() const { return m_sortPending; }
    // Up to how many rows a sort makes missing keys itself, or waits for those being made (tests set it lower).
    static void setInlineRankingRows(int rows);
    // Case-insensitive sorts compare texts as the server orders its lists, LOWER(CVRASCII()) under character set
    // NONE (the key of filmlist::textKey, compared blank-padded), instead of by Unicode letters.
    void setServerTextOrder(bool on);
    bool serverTextOrder() const { return m_serverTextOrder; }

    // Edits of the loaded rows; the visible order follows. setValue leaves the row where it is (the
    // filter and sort see the new value at the next rebuild); a new row goes where the filter and sort
    // put it, and the current row stays on its loaded row. Missing values are NULL.
    void setValue(int row, const QString& field, const QVariant& value);
    int appendRow(const QVariantList& values); // returns the new visible row (or -1 when filtered out)
    // Returns the new visible row (or -1 when filtered out).
    int insertRow(int row, const QVariantList& values);
    void deleteRow(int row);

signals:
    void afterScroll();
    void aboutToReset();
    void reset();                            // rows, filter or sort changed
    void rowChanged(int visibleRow);         // one row's values changed
    void rowsChanged();                      // values of many rows changed, none added or moved
    void rowsEdited();                       // a row was added or deleted (after reset)
    void loadProgress(int rows);             // rows read so far by a load under way
    void opened();                           // a load under way handed its rows over (after reset)
    void loadFailed(const QString& message); // a load under way stopped on a database error
    void loadingChanged(bool loading);

private:
    struct SortKey {
        int field;
        bool descending;
        Qt::CaseSensitivity sensitivity;
    };
    void rebuildOrder();
    void rebuildKeepingCurrent();
    // The loaded rows in the sort's order, every row, made once per sort and kept until an edit: a filter then
    // only picks from it.
    // Null while the sort is pending.
    const std::vector<int>* sortedRows(const std::vector<SortKey>& keys);
    // -1: every field. `keepsSorted`: the sorted rows were kept in step (a row inserted or deleted).
    void rowsChangedUnderSort(int field = -1, bool keepsSorted = false);
    // Stops the workers reading this field's values (-1: every field) before this thread changes them.
    void stopReading(int field);
    void startJob(int field, Qt::CaseSensitivity sensitivity);
    void insertSorted(int loadedRow);
    void eraseSorted(int loadedRow);
    struct SortRanks;
    struct RankJob;
    // The field's keys: kept, or waited for, or made here.
    // Null when they are being made on a worker, the sort then pending.
    std::shared_ptr<const SortRanks> ranksFor(int field, Qt::CaseSensitivity sensitivity);
    // The field's keys when they are kept, else null.
    std::shared_ptr<const SortRanks> keptRanks(int field, Qt::CaseSensitivity sensitivity) const;
    RankJob* findJob(int field, Qt::CaseSensitivity sensitivity, bool staleToo) const;
    void startPreparation();
    void schedulePreparation();
    void jobFinished(quint64 id);
    void joinJobs();
    std::vector<SortKey> sortKeys() const;
    int compareRows(int loadedA, int loadedB, const std::vector<SortKey>& keys) const;
    int currentLoadedRow() const { return m_current < 0 ? -1 : m_order[m_current]; }
    std::vector<QVariant> makeRow(const QVariantList& values) const;
    int placeNewRow(int loadedRow, int unsortedPosition); // visible row of a new loaded row, or -1
    void moveTo(int row, bool always);

    QString m_name;
    int m_tag = 0;
    bool m_open = false;
    bool m_loading = false;
    std::function<fb::Dataset()> m_source;
    TTableLoader* m_loader = nullptr;
    std::vector<fb::Column> m_columns;
    std::vector<Row> m_rows;  // loaded rows
    std::vector<int> m_order; // visible row -> loaded row
    std::function<bool(int)> m_filter;
    std::vector<SortField> m_sort;
    // Every loaded row in the sort's order while m_sortedValid; else, when it holds every row, the order a pending
    // sort shows meanwhile.
    std::vector<int> m_sorted;
    bool m_sortedValid = false;
    bool m_sortPending = false;
    bool m_serverTextOrder = false;
    quint64 m_rowsGeneration = 0;
    std::vector<std::shared_ptr<const SortRanks>> m_ranks; // keys of the rows as they are now
    std::vector<std::unique_ptr<RankJob>> m_jobs;          // running, or done and not yet taken
    quint64 m_lastJob = 0;
    std::vector<SortField> m_prepared; // the fields prepareSorts keeps ready
    QTimer* m_prepareTimer = nullptr;
    int m_current = -1;
};

// Puts a new row of a list sorted on `field` (the film list by TITRE, the person list by ALIAS) where its text
// belongs in the film list's order (the key of filmlist::titleKey, compared as the server does) and makes it the
// current row, after the rows of an equal key. `values`
// are given by field name; missing ones are NULL. Returns the new visible row, -1 when the table is closed or the
// row is filtered out.
int InsertAtPrefixPosition(TMemoryTable& list, const QString& field, const QString& text,
                           const std::vector<std::pair<QString, QVariant>>& values);

// A grid's view of a memory table: one column per field, or the columns given.
class TMemoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMemoryTableModel(TMemoryTable* table, QObject* parent = nullptr);
    TMemoryTable* table() const { return m_table; }

    struct ColumnSpec {
        QString field;
        QString caption;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    void setColumns(const std::vector<ColumnSpec>& columns); // empty: every field, captioned by its name
    const std::vector<ColumnSpec>& columnSpecs() const { return m_specs; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void resolveColumns();

    TMemoryTable* m_table;
    bool m_everyField = true; // columns follow the table's fields (after each load)
    std::vector<ColumnSpec> m_specs;
    std::vector<int> m_fields; // column -> field index
};
