#pragma once

#include "common/fb/Attachment.h"
#include "phonetic-tool/PhoneticBatch.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QThread;

// Phonarel's one window: it connects at creation and, at its first activation, runs the batch on a thread of its
// own, showing the batch's step, row and key in its labels and its failures in the log.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `database`: the database to update ("host:path" through a server); empty for the default one.
    explicit TForm1(const QString& database = QString(), QWidget* parent = nullptr);
    ~TForm1() override;

    // The connection, then the batch at the first activation.
    void FormCreate();
    void Button1Click();
    bool running() const { return m_running; }
    // SIGTERM or SIGINT: a batch under way stops at its next row or step, rolling that step back and dropping its
    // work table, and no batch starts after it; then the database is detached.
    void EndOnSignal();

    QLabel* JvLabel1;
    QLabel* JvLabel2;
    QLabel* JvLabel3;
    QPlainTextEdit* JvEditor1;
    fb::Attachment JvUIBDataBase1;

    // What the user is told of a failed first connection: empty for a database that is not there.
    static QString connectionFailureText(const QString& database, const QString& failure);

    // The title of the program's message boxes.
    static inline const QString Title = QStringLiteral("Phonarel");

signals:
    void batchFinished(bool clean);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The engine's reason when the connection failed, else empty.
    QString tryConnect(const QString& database);

    void stopBatch();
    void batchFailed(const QString& message, const QString& logLine, bool showMessage);
    void batchEnded();

    QString m_database;
    phonarel::PhoneticBatch m_batch;
    std::unique_ptr<QThread> m_thread;
    bool m_ran = false;
    bool m_running = false;
    // Failures reported while a box is open wait for it, so the boxes come one after the other.
    QStringList m_pendingMessages;
    bool m_showingMessage = false;
};
