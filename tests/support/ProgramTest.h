#pragma once

// The main program as a test meets it: a program folder and settings file of the test's own, the
// platform fakes installed, and the main window with its data module. Tests that use it link kad_core.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "platform/FakeClock.h"
#include "platform/FakeCredentials.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// The test program's QApplication, made at first use and never destroyed: tearing it down at
// exit, after Qt's font cache is gone, crashes.
inline QApplication& widgetApplication()
{
    static int argc = 1;
    static char name[] = "kadrelio-test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        auto* a = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return a;
    }();
    return *instance;
}

// The film count in the main window's caption: -1 when it has none.
inline int captionCount(const QWidget* mainWindow)
{
    static const QRegularExpression pattern(QStringLiteral(" (\\d+) Films référencés  sur: "));
    const QRegularExpressionMatch match = pattern.match(mainWindow->windowTitle());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

class ProgramTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter prompterGuard{prompter};
    platform::FakeClock clock;
    platform::ScopedClock clockGuard{clock};
    platform::FakeCredentials passwords;
    platform::ScopedCredentials passwordsGuard{passwords};
    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TDataKadr> dataKadr;
    // While set, sql() and rows() run on this one connection to the default database instead of one of their own.
    std::unique_ptr<fb::Attachment> seeding;

    void SetUp() override
    {
        widgetApplication();
        setupEngine();
        kad::setProgramFolder(folder.path());
        TSettingsFile::setInstancePath(folder.filePath(kad::SettingsFileName));
        kad::ServerHost.clear();
    }
    void TearDown() override
    {
        seeding.reset();
        // As the program ends: the windows, with the statements they keep, before the data module.
        mainForm.reset();
        dataKadr.reset();
        kad::setProgramFolder(QString());
    }

    // The default database of the program folder.
    QString defaultDatabase() const { return folder.filePath(kad::DefaultDatabaseFile); }
    // One statement on the default database as SYSDBA, on a connection of its own, committed; a select gives the
    // first column of its first row.
    QVariant sql(const QString& text, const QVariantList& values = {})
    {
        return seeding ? runSql(*seeding, text, values) : runSql(defaultDatabase(), text, values);
    }
    QVariant sql(const char* text, const QVariantList& values = {}) { return sql(QString::fromUtf8(text), values); }
    // Every row of a select, its columns joined by "|", rows in order.
    QStringList rows(const char* text, const QVariantList& values = {})
    {
        fb::Attachment own({defaultDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        if (!seeding)
            own.connect();
        fb::Attachment& db = seeding ? *seeding : own;
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QString::fromUtf8(text));
        for (int i = 0; i < values.size(); ++i)
            st.setParam(i, values[i]);
        st.execute();
        QStringList out;
        while (st.fetch()) {
            QStringList columns;
            for (int c = 0; c < st.columnCount(); ++c)
                columns << (st.value(c).isNull() ? QStringLiteral("null") : st.value(c).toString());
            out << columns.join(u'|');
        }
        st.close();
        tr.commit();
        return out;
    }

    // The main window's creation, then the data module's database start.
    void startProgram()
    {
        mainForm = std::make_unique<TMainForm>();
        mainForm->FormCreate(nullptr);
        dataKadr = std::make_unique<TDataKadr>(mainForm.get());
        dataKadr->DataModuleCreate(nullptr);
    }
};

} // namespace testsupport
