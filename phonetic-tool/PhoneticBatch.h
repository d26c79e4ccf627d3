#pragma once

#include "common/fb/Transaction.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace fb {
class Attachment;
} // namespace fb

namespace phonarel {

// The step label's texts, in the order the batch shows them.
namespace steps {
inline const QString InsertFilm = QStringLiteral("Insertion Soundex pour Table FILM");
inline const QString UpdateFilm = QStringLiteral("Mise à Jour Table FILM");
inline const QString DeleteTemp1 = QStringLiteral("DELETE TEMP1");
inline const QString InsertOtherTitle = QStringLiteral("Insertion Soundex pour Table AUTRE_FILM");
inline const QString UpdateOtherTitle = QStringLiteral("Mise à Jour Table AUTRE_TITRE");
inline const QString DropTemp1 = QStringLiteral("Effacement Table TEMP1");
inline const QString Done = QStringLiteral("Mise a Jour terminée !!!");
} // namespace steps

// Recomputes THE_SOUNDEX of every film title and other title with phonetic::TitlePhoneticKey, through the work
// table TEMP1, which it creates when missing and drops at its end. Every step goes on after a failure of the one
// before; each failure is reported once with its log line. Holds no widget: the window shows what it reports, and
// it may run on a thread of its own (the connection is then used by that thread only while it runs).
class PhoneticBatch : public QObject {
    Q_OBJECT
public:
    explicit PhoneticBatch(fb::Attachment& db, QObject* parent = nullptr);

    // The whole batch; true when no step failed.
    bool run();
    // Asks a running batch to stop at once, from any thread: the engine request under way is cancelled, the step
    // under way rolled back, and the work table dropped as at the end of a run.
    void requestStop();
    // The log lines of the last run.
    const QStringList& log() const { return m_log; }

    // Rows shown between progress reports at most this often (the last row of a table is always reported).
    static constexpr int ProgressIntervalMs = 40;

signals:
    void stepChanged(const QString& step);
    // "Code : " + key, "Ligne : " + row + " / " + total, for the title just processed.
    void progress(const QString& key, int row, int total);
    // A failed step: the engine's text and the log line. `showMessage` is false for the later failing rows of a
    // step, whose message the user has already been shown.
    void failed(const QString& message, const QString& logLine, bool showMessage);
    void finished(bool clean);

private:
    struct Titles;
    bool stopped() const { return m_stop.load(); }
    void fail(const QString& message, const QString& logLine, bool showMessage = true);
    // Runs `work` in its own transaction, committed; on failure rolls back and logs `logLine`.
    template <typename Work> bool step(const QString& logLine, Work work);
    void prepareWorkTable();
    bool workTableExists();
    void dropWorkTable();
    bool readTitles(const QString& sql, int numFilmColumn, const QString& logLine, Titles& titles);
    void insertKeys(const Titles& titles, bool otherTitles);
    // Commits the keys inserted, then runs the update from TEMP1.
    void updateFrom(const QString& stepLabel, const QString& sql, const QString& logLine);
    void setCleaningUp(bool on);

    fb::Attachment& m_db;
    fb::Transaction m_tr; // the one transaction of the titles and the statements, one step at a time
    QStringList m_log;
    std::atomic<bool> m_stop{false};
    // Once the work table is being dropped a stop cancels nothing more: the drop is what the stop wants.
    std::mutex m_cancelling;
    bool m_cleaningUp = false;
    QElapsedTimer m_sinceProgress;
};

// The title's last word, as the key's failure line names it: words split as TitlePhoneticKey splits them.
QString lastWord(const QString& title);

} // namespace phonarel
