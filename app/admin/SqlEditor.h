#pragma once

#include "app/admin/SqlMetadata.h"
#include "app/core/ChildForm.h"
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QThread;
class QTimer;
class QToolButton;
class QTreeWidget;
class QsciScintilla;
class TMainForm;
class TResultGrid;

// The SQL editor: one statement typed or loaded, run against the connected database in a transaction of the
// editor's own (the record windows' commits never take its work), its rows shown in a grid, its plan and times in
// a log, the database's objects in a tree. One window at most, found again by its Tag 700.
//
// Statements run on a worker thread over a connection of the editor's own to the program's database, so the
// windows stay responsive and the rest of the program keeps its connection to itself meanwhile; Stop (Escape)
// cancels the running statement in the engine, the editor's transaction still usable. The connection follows
// the program's: it closes (its work rolled back) whenever the program's closes.
class TUIBSQLEditForm : public TChildForm {
    Q_OBJECT
public:
    static constexpr int EditorTag = 700;
    // What a fetch holds, "Fetch All" and "Execute" alike: at most this many rows, and rows whose texts take at most
    // FetchBytes; the log says when rows were left.
    static constexpr int FetchLimit = 10000;
    static constexpr qint64 FetchBytes = 64 * 1024 * 1024;

    explicit TUIBSQLEditForm(TMainForm& mainForm);
    ~TUIBSQLEditForm() override;

    // EditeurSQL1Click: the open editor brought forward, else a new one.
    static TUIBSQLEditForm* EditeurSQL1Click(TMainForm& mainForm);

    // The statement types that decide what is shown.
    enum class RunResult { Failed, Select, Procedure, Other };
    // Both start the statement and return; the window shows its outcome when it ends (runFinished).
    void RunBtClick();
    // Shift+F9, BtOK: the rows, within FetchLimit and FetchBytes.
    void BtFetchClick();
    // Stop, Escape: the running statement cancelled.
    void BtStopClick();
    bool isRunning() const { return m_worker != nullptr; }
    // Waits for the running statement, events processed meanwhile; false when it still runs after `guardMs`
    // (tests, benchmarks).
    bool waitForRun(int guardMs = 600000);
    void BtCommitClick();
    void BtRollBackClick();
    void UpdateTransactionButtons();
    void btRefreshClick();
    void FicSQLClick();
    void Copier1Click();
    void ExporterversExcel1Click();
    // Ctrl+Space and ".": the fields of the qualifier, else every word; Ctrl+Shift+Space and "(": the call's
    // parameters.
    void showFieldProposal();
    void showParameterHint();
    const sqlmeta::Database& metadata() const { return m_meta; }
    // The last parameter hint shown, as lines of items, and the argument it highlights (tests).
    const QStringList& lastHint() const { return m_lastHint; }
    int lastHintArgument() const { return m_lastHintArgument; }
    const sqlmeta::Proposal& lastProposal() const { return m_proposal; }

    void applySharedCommands(TMainForm& mainForm) override; // FormActivate

    // The editor's text, and the statement it runs (tests).
    QString text() const;
    void setText(const QString& text);
    // A running statement counts: its transaction is the worker's to start.
    bool pendingWork() const { return m_tr && (isRunning() || m_tr->isActive()); }
    // Something other than a select ran since the last commit or rollback.
    bool pendingChanges() const { return pendingWork() && m_wrote; }

    QToolButton *btRefresh, *RunBt, *BtFetch, *BtStop, *BtCommit, *BtRollBack;
    QAction* ActStop;
    QPushButton* BtOK;
    QTabWidget* PageControl;
    QWidget *SQLTab, *TabDDL, *ResultPage;
    QsciScintilla* Editor;
    QTreeWidget* TreeView;
    QPlainTextEdit* DDLEditor;
    TResultGrid* ResultGrid;
    QPlainTextEdit* Log;
    QMenu* SQLPop;
    QAction *FicSQL, *ExporterversExcel1, *Copier1;

signals:
    void runFinished();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static constexpr int FieldListId = 1;
    static constexpr int PopupDelayMs = 800;
    void log(const QString& line);
    int caretOffset(int line, int index) const;
    void showResultPage(bool shown);
    // A fetched row's texts under its number: "[blob]", "null" or the value.
    QStringList rowTexts(int rowNumber) const;

    struct Outcome;
    // On the UI thread: the editor's connection opened when needed, the worker started.
    void startRun(bool fetch);
    // On the worker: prepare, execute and, for a fetch, the rows; nothing of the window touched.
    Outcome runStatement(const QString& sql, bool fetch);
    // Back on the UI thread once the worker ended: what the run shows.
    void finishRun(quint64 serial);
    void showOutcome(Outcome& outcome);
    // The running statement cancelled and its worker ended; the window then shows how it ended.
    void stopAndWait();
    void cancelAndJoin();
    void setRunning(bool running);
    // The program's connection closes: the editor's goes with it.
    void followMainClosing();

    TMainForm& m_mainForm;
    // Declared first, gone last: the transaction and statement live on it.
    std::unique_ptr<fb::Attachment> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Statement> m_st;
    std::shared_ptr<void> m_mainClosing;
    bool m_wrote = false;
    QThread* m_worker = nullptr;
    quint64 m_runSerial = 0;
    bool m_runFetches = false;
    bool m_commitWasEnabled = false;
    std::atomic<bool> m_stopRequested{false};
    std::unique_ptr<Outcome> m_outcome;
    QTimer* m_cancelRepeat = nullptr;
    sqlmeta::Database m_meta;
    sqlmeta::Proposal m_proposal;
    QStringList m_lastHint;
    int m_lastHintArgument = -1;
};
