#pragma once

// A database of Phonarel's tests: a copy of the test template with films and other titles whose stored keys are
// stale, read back as SYSDBA on connections of their own.
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "platform/FakeCredentials.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

inline const QString StaleKey = QStringLiteral("OLD");

class PhonarelFixture : public ::testing::Test {
protected:
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter prompterGuard{prompter};
    platform::FakeCredentials passwords;
    platform::ScopedCredentials passwordsGuard{passwords};
    TestDatabase database;

    void SetUp() override
    {
        widgetApplication();
        setupEngine();
        kad::ServerHost.clear();
    }
    void TearDown() override { kad::ServerHost.clear(); }

    static fb::ConnectionParams admin(const QString& path) { return {path, QStringLiteral("SYSDBA"), {}, {}}; }

    // One statement, committed; a select gives the first column of its first row.
    QVariant sql(const QString& text, const QVariantList& values = {}) { return sqlOn(database.path(), text, values); }
    static QVariant sqlOn(const QString& path, const QString& text, const QVariantList& values = {})
    {
        return runSql(path, text, values);
    }

    void addFilm(int number, const QString& title, const QString& key = StaleKey)
    {
        sql(QStringLiteral("insert into FILM (NUMFILM, TITRE, THE_SOUNDEX) values (?, ?, ?)"), {number, title, key});
    }
    void addOtherTitle(int film, const QString& title, const QString& key = StaleKey)
    {
        sql(QStringLiteral("insert into AUTRE_TITRE (NUMFILM, TITRE, THE_SOUNDEX) values (?, ?, ?)"),
            {film, title, key});
    }
    QString filmKey(int number)
    {
        return sql(QStringLiteral("select THE_SOUNDEX from FILM where NUMFILM = ?"), {number}).toString();
    }
    // The keys of a film's other titles, in title order.
    QStringList otherKeys(int film)
    {
        fb::Attachment db(admin(database.path()));
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QStringLiteral("select THE_SOUNDEX from AUTRE_TITRE where NUMFILM = ? order by TITRE"));
        st.setParam(0, film);
        st.execute();
        QStringList keys;
        while (st.fetch())
            keys << (st.value(0).isNull() ? QStringLiteral("null") : st.value(0).toString());
        st.close();
        tr.commit();
        return keys;
    }
    bool hasWorkTable()
    {
        return sql(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'TEMP1'")).toInt() > 0;
    }
};

} // namespace testsupport
