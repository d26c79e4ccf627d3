// A statement stopped from another thread, and connections that close with the one they follow.
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace fb;

namespace {

const QString Endless = QStringLiteral("execute block as declare i integer = 0; begin while (1 = 1) do i = i + 1; end");

class AttachmentCancelTest : public ::testing::Test {
protected:
    testsupport::TestDatabase database;
    Attachment db{database.appParams()};
    void SetUp() override { db.connect(); }
};

TEST_F(AttachmentCancelTest, CancelStopsTheRunningStatementAndTheTransactionGoesOn)
{
    // Nothing running: nothing cancelled, and the next statement is not touched.
    EXPECT_FALSE(db.cancel());

    Transaction tr(db);
    Statement insert(db, tr);
    insert.setSql(QStringLiteral("insert into FILM (NUMFILM, TITRE) values (77, 'Avant')"));
    insert.execute();

    Statement endless(db, tr);
    endless.setSql(Endless);
    std::atomic<bool> ended = false;
    QString failure;
    std::thread worker([&] {
        try {
            endless.execute();
        } catch (const Error& e) {
            failure = e.message();
        }
        ended = true;
    });
    // Asked until the statement ends: the first asks may come before it starts.
    while (!ended) {
        db.cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    EXPECT_TRUE(failure.contains(QStringLiteral("cancelled"))) << failure.toStdString();

    ASSERT_TRUE(tr.isActive());
    Statement count(db, tr);
    count.setSql(QStringLiteral("select count(*) from FILM where NUMFILM = 77"));
    EXPECT_EQ(count.open().value(0, 0).toInt(), 1);
    tr.commit();
}

TEST_F(AttachmentCancelTest, WatchersRunBeforeEveryCloseWhileTheirTokenLives)
{
    int closings = 0;
    bool connectedWhenTold = false;
    std::shared_ptr<void> token = db.watchClosing([&] {
        ++closings;
        connectedWhenTold = db.isConnected();
    });
    db.disconnect();
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(connectedWhenTold);
    db.disconnect(); // already closed: nothing to tell
    EXPECT_EQ(closings, 1);
    db.connect();
    db.connect(); // a new connect closes the old one first
    EXPECT_EQ(closings, 2);
    token.reset();
    db.disconnect();
    EXPECT_EQ(closings, 2);
}

} // namespace
