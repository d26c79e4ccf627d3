#pragma once

#include "app/admin/SqlMetadata.h"
#include "app/core/ChildForm.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QString>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QsciScintilla;
class TMainForm;
class TResultGrid;

// The SQL editor: one statement typed or loaded, run against the connected database in a transaction of the
// editor's own (the record windows' commits never take its work), its rows shown in a grid, its plan and times in
// a log, the database's objects in a tree. One window at most, found again by its Tag 700.
class TUIBSQLEditForm : public TChildForm {
    Q_OBJECT
public:
    static constexpr int EditorTag = 700;
    // Rows a fetch shows before it asks for "Fetch All".
    static constexpr int FetchLimit = 10000;

    explicit TUIBSQLEditForm(TMainForm& mainForm);
    ~TUIBSQLEditForm() override;

    // EditeurSQL1Click: the open editor brought forward, else a new one.
    static TUIBSQLEditForm* EditeurSQL1Click(TMainForm& mainForm);

    // The statement types that decide what is shown.
    enum class RunResult { Failed, Select, Procedure, Other };
    RunResult Run();
    void RunBtClick();
    // Shift+F9: the first FetchLimit rows; `all` (BtOK, "Fetch All" on the notice) every row.
    void BtFetchClick(bool all = false);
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
    bool pendingWork() const { return m_tr && m_tr->isActive(); }
    // Something other than a select ran since the last commit or rollback.
    bool pendingChanges() const { return pendingWork() && m_wrote; }

    QToolButton *btRefresh, *RunBt, *BtFetch, *BtCommit, *BtRollBack;
    QTabWidget* PageControl;
    QWidget *SQLTab, *TabDDL, *ResultPage;
    QsciScintilla* Editor;
    QTreeWidget* TreeView;
    QPlainTextEdit* DDLEditor;
    TResultGrid* ResultGrid;
    QPlainTextEdit* Log;
    QMenu* SQLPop;
    QAction *FicSQL, *ExporterversExcel1, *Copier1;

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

    TMainForm& m_mainForm;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Statement> m_st;
    bool m_wrote = false;
    sqlmeta::Database m_meta;
    sqlmeta::Proposal m_proposal;
    QStringList m_lastHint;
    int m_lastHintArgument = -1;
};
