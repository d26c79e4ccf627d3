#include "phonetic-tool/PhoneticBatch.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/phonetic/Phonetic.h"

#include <QRegularExpression>

#include <vector>

namespace phonarel {

namespace {

const QString FilmTitlesSql = QStringLiteral("SELECT TITRE, '', NUMFILM FROM FILM");
const QString OtherTitlesSql = QStringLiteral("SELECT TITRE, NUMFILM FROM AUTRE_TITRE");
const QString InsertSql =
    QStringLiteral("INSERT INTO TEMP1 (NUMFILM, THE_SOUNDEX, TITRE) VALUES (:NUMFILM, :THE_SOUNDEX, :TITRE)");
const QString EmptySql = QStringLiteral("DELETE FROM TEMP1");
const QString DropSql = QStringLiteral("DROP TABLE TEMP1");

// A row without a key in TEMP1 (its insert failed) leaves the stored key alone, and a key that did not change is
// not written again.
const QStringList UpdateFilmSql = {
    QStringLiteral("UPDATE FILM F"),
    QStringLiteral("SET F.THE_SOUNDEX = "),
    QStringLiteral("(SELECT T.THE_SOUNDEX FROM TEMP1 T"),
    QStringLiteral("WHERE T.NUMFILM = F.NUMFILM)"),
    QStringLiteral("WHERE EXISTS (SELECT 1 FROM TEMP1 T WHERE T.NUMFILM = F.NUMFILM"),
    QStringLiteral("AND T.THE_SOUNDEX IS DISTINCT FROM F.THE_SOUNDEX)"),
};
// Identical other titles of one film (a database without the primary key allows them) have one key: MAX takes it
// once instead of failing the whole update on a subquery of two rows.
const QStringList UpdateOtherTitleSql = {
    QStringLiteral("UPDATE AUTRE_TITRE F"),
    QStringLiteral("SET F.THE_SOUNDEX = "),
    QStringLiteral("(SELECT MAX(T.THE_SOUNDEX) FROM TEMP1 T"),
    QStringLiteral("WHERE T.NUMFILM = F.NUMFILM"),
    QStringLiteral("AND T.TITRE = F.TITRE)"),
    QStringLiteral("WHERE EXISTS (SELECT 1 FROM TEMP1 T WHERE T.NUMFILM = F.NUMFILM"),
    QStringLiteral("AND T.TITRE = F.TITRE AND T.THE_SOUNDEX IS DISTINCT FROM F.THE_SOUNDEX)"),
};

const QString Temp1ExistsSql = QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TEMP1'");
// The updates look a row of TEMP1 up for every title: without an index on the film number that is quadratic.
const QString Temp1IndexedSql = QStringLiteral(
    "SELECT COUNT(*) FROM RDB$INDEX_SEGMENTS S JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = S.RDB$INDEX_NAME "
    "WHERE I.RDB$RELATION_NAME = 'TEMP1' AND S.RDB$FIELD_NAME = 'NUMFILM' AND S.RDB$FIELD_POSITION = 0");
const QString WidthsSql = QStringLiteral("SELECT RF.RDB$RELATION_NAME, F.RDB$FIELD_LENGTH FROM RDB$RELATION_FIELDS RF "
                                         "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                         "WHERE (RF.RDB$RELATION_NAME = 'FILM' AND RF.RDB$FIELD_NAME = 'THE_SOUNDEX') "
                                         "OR (RF.RDB$RELATION_NAME = 'AUTRE_TITRE' AND RF.RDB$FIELD_NAME = 'TITRE')");
// Its rows are the connection's own: other connections never see them, and emptying it leaves nothing for the
// engine's garbage collector.
const QString CreateSql =
    QStringLiteral("CREATE GLOBAL TEMPORARY TABLE TEMP1 (NUMFILM INTEGER, THE_SOUNDEX VARCHAR(%1), "
                   "TITRE VARCHAR(%2)) ON COMMIT PRESERVE ROWS");
const QString IndexSql = QStringLiteral("CREATE INDEX IDX_TEMP1_NUMFILM ON TEMP1 (NUMFILM)");

const QString Failed = QStringLiteral("Erreur : ");
// SQLCODE of "lock conflict on no wait transaction" (an object in use, for DDL).
constexpr long LockConflict = -901;

} // namespace

struct PhoneticBatch::Titles {
    struct Row {
        QString title;
        int numFilm;
    };
    std::vector<Row> rows;
};

QString lastWord(const QString& title)
{
    static const QRegularExpression separators(QStringLiteral("[-./\\\\' ]"));
    const QStringList words = title.split(separators, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.back();
}

PhoneticBatch::PhoneticBatch(fb::Attachment& db, QObject* parent) : QObject(parent), m_db(db), m_tr(db) {}

void PhoneticBatch::requestStop()
{
    m_stop = true;
    const std::lock_guard<std::mutex> lock(m_cancelling);
    if (!m_cleaningUp)
        m_db.cancel();
}

void PhoneticBatch::fail(const QString& message, const QString& logLine, bool showMessage)
{
    // What fails once a stop is asked is the stop's doing (a cancelled request), not a failure to tell.
    if (stopped())
        return;
    m_log << logLine;
    emit failed(message, logLine, showMessage);
}

template <typename Work> bool PhoneticBatch::step(const QString& logLine, Work work)
{
    if (stopped())
        return false;
    try {
        m_tr.ensureStarted();
        work();
        // A stop asked meanwhile keeps nothing of the step under way.
        if (stopped()) {
            m_tr.rollback();
            return false;
        }
        m_tr.commit();
        return true;
    } catch (const fb::Error& e) {
        try {
            m_tr.rollback();
        } catch (const fb::Error&) {
        }
        fail(e.message(), logLine);
        return false;
    }
}

bool PhoneticBatch::run()
{
    m_log.clear();
    setCleaningUp(false);
    if (!m_db.isConnected()) {
        // The connection's own failure was shown when it was tried.
        fail(QString(), Failed + QStringLiteral("pas de connexion à la base"), false);
        emit finished(false);
        return false;
    }
    const auto abandon = [this] {
        try {
            m_tr.rollback();
        } catch (const fb::Error&) {
        }
        // As at the end of a run, the work table goes.
        setCleaningUp(true);
        if (workTableExists())
            dropWorkTable();
        emit finished(false);
        return false;
    };

    prepareWorkTable();
    const auto emptyWorkTable = [this](const QString& logLine) {
        step(logLine, [this] {
            fb::Statement st(m_db, m_tr);
            st.setSql(EmptySql);
            st.execute();
        });
    };
    emptyWorkTable(Failed + QStringLiteral("DELETE TEMP1"));
    if (stopped())
        return abandon();

    emit stepChanged(steps::InsertFilm);
    Titles films;
    if (readTitles(FilmTitlesSql, 2, Failed + QStringLiteral("SELECT FILM"), films))
        insertKeys(films, false);
    if (stopped())
        return abandon();
    updateFrom(steps::UpdateFilm, UpdateFilmSql.join(QLatin1Char('\n')), Failed + QStringLiteral("UPDATE FILM"));
    if (stopped())
        return abandon();

    emit stepChanged(steps::DeleteTemp1);
    emptyWorkTable(Failed + QStringLiteral("DELETE FROM TEMP1"));
    if (stopped())
        return abandon();

    emit stepChanged(steps::InsertOtherTitle);
    Titles others;
    if (readTitles(OtherTitlesSql, 1, Failed + QStringLiteral("SELECT AUTRE_TITRE"), others))
        insertKeys(others, true);
    if (stopped())
        return abandon();
    updateFrom(steps::UpdateOtherTitle, UpdateOtherTitleSql.join(QLatin1Char('\n')),
               Failed + QStringLiteral("UPDATE AUTRE_TITRE"));
    if (stopped())
        return abandon();

    emit stepChanged(steps::DropTemp1);
    dropWorkTable();

    const bool clean = m_log.isEmpty();
    if (clean)
        emit stepChanged(steps::Done);
    emit finished(clean);
    return clean;
}

void PhoneticBatch::prepareWorkTable()
{
    step(Failed + QStringLiteral("CREATE TABLE TEMP1"), [this] {
        fb::Statement st(m_db, m_tr);
        st.setSql(Temp1ExistsSql);
        st.execute();
        const bool exists = st.fetch() && st.value(0).toInt() > 0;
        st.close();
        if (!exists) {
            // As wide as the columns the keys and the other titles come from.
            int keyWidth = 255;
            int titleWidth = 100;
            st.setSql(WidthsSql);
            st.execute();
            while (st.fetch()) {
                const int width = st.value(1).toInt();
                if (st.value(0).toString().trimmed() == QLatin1String("FILM"))
                    keyWidth = width;
                else
                    titleWidth = width;
            }
            st.close();
            st.setSql(CreateSql.arg(keyWidth).arg(titleWidth));
            st.execute();
            m_tr.commit();
            m_tr.start();
        }
        st.setSql(Temp1IndexedSql);
        st.execute();
        const bool indexed = st.fetch() && st.value(0).toInt() > 0;
        st.close();
        if (!indexed) {
            st.setSql(IndexSql);
            st.execute();
        }
    });
}

bool PhoneticBatch::workTableExists()
{
    try {
        m_tr.ensureStarted();
        fb::Statement st(m_db, m_tr);
        st.setSql(Temp1ExistsSql);
        st.execute();
        const bool exists = st.fetch() && st.value(0).toInt() > 0;
        st.close();
        m_tr.commit();
        return exists;
    } catch (const fb::Error&) {
        try {
            m_tr.rollback();
        } catch (const fb::Error&) {
        }
        return false;
    }
}

void PhoneticBatch::setCleaningUp(bool on)
{
    const std::lock_guard<std::mutex> lock(m_cancelling);
    m_cleaningUp = on;
}

void PhoneticBatch::dropWorkTable()
{
    setCleaningUp(true);
    const auto drop = [this] {
        try {
            m_tr.ensureStarted();
            fb::Statement st(m_db, m_tr);
            st.setSql(DropSql);
            st.execute();
            m_tr.commit();
        } catch (const fb::Error&) {
            try {
                m_tr.rollback();
            } catch (const fb::Error&) {
            }
            throw;
        }
    };
    try {
        try {
            drop();
        } catch (const fb::Error& e) {
            if (e.sqlCode() != LockConflict)
                throw;
            // Rows deleted from a table of the database's own, then written again, keep it in use by this
            // connection to its end (not by another one): a new connection drops it.
            m_db.disconnect();
            m_db.connect();
            drop();
        }
    } catch (const fb::Error& e) {
        fail(e.message(), Failed + QStringLiteral("DROP TABLE TEMP1"));
    }
}

bool PhoneticBatch::readTitles(const QString& sql, int numFilmColumn, const QString& logLine, Titles& titles)
{
    try {
        m_tr.ensureStarted();
        fb::Statement st(m_db, m_tr);
        st.setSql(sql);
        st.execute();
        while (st.fetch())
            titles.rows.push_back({st.value(0).toString(), st.value(numFilmColumn).toInt()});
        st.close();
        return true;
    } catch (const fb::Error& e) {
        try {
            m_tr.rollback();
        } catch (const fb::Error&) {
        }
        fail(e.message(), logLine);
        return false;
    }
}

void PhoneticBatch::insertKeys(const Titles& titles, bool otherTitles)
{
    const int total = int(titles.rows.size());
    fb::Statement insert(m_db, m_tr);
    insert.setSql(InsertSql);
    bool shown = false;
    m_sinceProgress.start();
    for (int row = 0; row < total && !stopped(); ++row) {
        const Titles::Row& t = titles.rows[std::size_t(row)];
        const QString key = phonetic::TitlePhoneticKey(t.title);
        try {
            insert.setParam(QStringLiteral("NUMFILM"), t.numFilm);
            insert.setParam(QStringLiteral("THE_SOUNDEX"), key);
            insert.setParam(QStringLiteral("TITRE"), otherTitles ? t.title : QString());
            insert.execute();
        } catch (const fb::Error& e) {
            // One failing row rarely fails alone: the user is told once, the log keeps every row.
            const QString who = otherTitles ? QString::number(t.numFilm) : t.title;
            fail(e.message(),
                 QStringLiteral("Erreur :") + who + QStringLiteral(" - ") + key + QStringLiteral(" - ") +
                     lastWord(t.title) + QStringLiteral(" ."),
                 !shown);
            shown = true;
        }
        if (row + 1 == total || m_sinceProgress.elapsed() >= ProgressIntervalMs) {
            emit progress(key, row + 1, total);
            m_sinceProgress.restart();
        }
    }
}

void PhoneticBatch::updateFrom(const QString& stepLabel, const QString& sql, const QString& logLine)
{
    try {
        m_tr.commit();
    } catch (const fb::Error& e) {
        try {
            m_tr.rollback();
        } catch (const fb::Error&) {
        }
        fail(e.message(), logLine);
        return;
    }
    emit stepChanged(stepLabel);
    step(logLine, [&] {
        fb::Statement st(m_db, m_tr);
        st.setSql(sql);
        st.execute();
    });
}

} // namespace phonarel
