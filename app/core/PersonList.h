#pragma once

#include "app/core/MemoryTable.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace fb {
class Attachment;
class Transaction;
} // namespace fb

// The person list as the data module holds it (MListeGens): every artist once, the rows of the view TEMPLISTEGENS
// in the order it gives them, that of the table read through (the view has no ORDER BY). They are read from the
// table by a statement of the program's own, in the same order, since the view adds nothing to it.
namespace personlist {

inline constexpr char PersonsSql[] = "select NUMGENS, ALIAS, DATE_N, DATE_M, DATA, NBJ from GENS";

} // namespace personlist

// Reads the person list into its memory table, at once or a slice at a time between the events of the user-interface
// thread, and hands the rows over once all are read. A load during which this program committed anything on the
// connection (a person created by a film save, one deleted by the trash bin) reads again, so that the rows handed
// over are never older than the edits that could not be patched into them.
class TPersonListLoader : public QObject, public TTableLoader {
    Q_OBJECT
public:
    TPersonListLoader(fb::Attachment& db, fb::Transaction& tr, TMemoryTable& table, QObject* parent = nullptr);
    ~TPersonListLoader() override;

    void loadNow() override;
    void startLoad() override;
    void cancelLoad() override;
    bool isRunning() const { return m_state != nullptr; }

    // As the film list's: a small list comes in the first slice, before the window's activation ends.
    static constexpr int FirstSliceRows = 8192;
    static constexpr int SliceMs = 25;
    static constexpr int ProgressMs = 100;

private:
    struct State;
    void begin();
    // Runs the load until it ends, or for one slice; true when it ended.
    bool advance(bool sliced, bool first);
    void nextSlice();
    void fail(const QString& message);

    fb::Attachment& m_db;
    fb::Transaction& m_tr;
    TMemoryTable& m_table;
    std::unique_ptr<State> m_state;
    QTimer m_timer;
};
