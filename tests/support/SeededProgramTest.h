#pragma once

// The program started over a private copy of the test database that the test seeds first, its main window shown.
#include "tests/support/ProgramTest.h"

#include <QCoreApplication>
#include <QFile>

namespace testsupport {

// Runs what is pending, then deletes what was closed: as the program's event loop orders them.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class SeededProgramTest : public ProgramTest {
protected:
    // The rows the test needs, written before the program starts (sql() and rows() on one connection meanwhile).
    virtual void seed() = 0;
    // Once the program has started, before its main window shows: the windows and openers the test needs.
    virtual void started() {}

    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(QFile::copy(templateDatabase(), defaultDatabase()));
        // The seed's statements share one connection, each committed on its own.
        seeding = std::make_unique<fb::Attachment>(
            fb::ConnectionParams{defaultDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        seeding->connect();
        seed();
        seeding.reset();
        startProgram();
        ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
        started();
        mainForm->resize(1400, 1000);
        mainForm->show();
        settle();
        prompter.clear();
    }
    void TearDown() override
    {
        mainForm.reset();
        settle();
        ProgramTest::TearDown();
    }
};

} // namespace testsupport
