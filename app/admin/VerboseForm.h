#pragma once

#include <QWidget>

class QPlainTextEdit;
class TMainForm;

// The backup log window: the service manager's lines during a backup, a restore, an exchange backup or an import.
// It is shown only while one runs, and hides instead of closing, only once the run allows it.
class TVerboseForm : public QWidget {
    Q_OBJECT
public:
    explicit TVerboseForm(TMainForm& mainForm);

    QPlainTextEdit* TheVerbose;
    bool ClosingAllowed = false;

    // Starts a log: the caption, the memo emptied and its first line, the window shown.
    void begin(const QString& caption, const QString& firstLine);
    // BackupBaseVerbose: one line added. The screen follows at most every few tens of milliseconds, so that a
    // run of many lines is not slowed by painting them.
    void BackupBaseVerbose(const QString& line);
    // What is still waiting to be shown, shown now.
    void flush();
    // The log's text (tests).
    QString text() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    TMainForm& m_mainForm;
    QStringList m_pending;
    qint64 m_lastPaint = 0;
};
