/*
 * Builds a child window for editing and running SQL on the database the program has open: a
 * QScintilla editor, a metadata tree with each object's DDL, a result tab shown only after a
 * fetch, and a log. A run goes from startRun, which opens the form's own attachment on first use,
 * to runStatement on a QThread. The worker leaves an Outcome in m_outcome, and finishRun, reached
 * through the thread's finished signal with a run serial, hands it to showOutcome on the UI
 * thread. Stopping sets m_stopRequested and cancels the attachment until the worker ends; closing,
 * destruction and the main database closing all join the worker first. The Commit and Rollback
 * buttons follow pendingWork and m_wrote, and btRefreshClick reloads both the tree and the
 * completion words.
 */
#include "app/admin/SqlEditor.h"

#include "app/admin/AdminCommands.h"
#include "app/admin/Output.h"
#include "app/admin/ResultGrid.h"
#include "app/admin/SqlMetadata.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/SharedValues.h"
#include "common/fb/Error.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace {

// The button is owned by the bar and carries an object name, so it can be found by that name; the
// caller connects its click.
QToolButton* toolButton(QToolBar* bar, const char* name, const QString& text, const QString& hint)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(hint);
    bar->addWidget(button);
    return button;
}

// The general completion's words, looked up when asked. QsciAPIs prepares its list on a thread of its own, which
// its destructor kills when the window goes before the list is ready.
class SqlWordList : public QsciAbstractAPIs {
public:
    using QsciAbstractAPIs::QsciAbstractAPIs;
    // Takes the list by value and sorts it before removing duplicates, so the stored list is
    // sorted and each word appears once. The sort is case-sensitive, so "Name" and "NAME" both
    // stay.
    void setWords(QStringList words)
    {
        words.sort();
        words.removeDuplicates();
        m_words = std::move(words);
    }
    // The last context entry is the word being typed. Every stored word starting with it, ignoring
    // case, is appended in sorted order, so "sel" matches "SELECT". An empty context gives an
    // empty prefix, which every word starts with, so the whole list is offered.
    void updateAutoCompletionList(const QStringList& context, QStringList& list) override
    {
        const QString prefix = context.isEmpty() ? QString() : context.last();
        for (const QString& word : m_words)
            if (word.startsWith(prefix, Qt::CaseInsensitive))
                list << word;
    }
    // No call tips come from here; showParameterHint shows its tips directly through Scintilla
    // messages.
    QStringList callTips(const QStringList&, int, QsciScintilla::CallTipsStyle, QList<int>&) override { return {}; }

private:
    QStringList m_words;
};

} // namespace

// The form is not deleted on close by Qt's attribute; it lives as long as its frame. Its tag lets
// EditeurSQL1Click find the open instance.
TUIBSQLEditForm::TUIBSQLEditForm(TMainForm& mainForm) : TChildForm(nullptr), m_mainForm(mainForm)
{
    setObjectName(QStringLiteral("UIBSQLEditForm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setTag(EditorTag);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    btRefresh = toolButton(bar, "btRefresh", QStringLiteral("Rafraîchir"), QStringLiteral("Refresh metadata"));
    bar->addSeparator();
    RunBt = toolButton(bar, "RunBt", QStringLiteral("Exécuter"), QStringLiteral("Executer"));
    BtFetch = toolButton(bar, "BtFetch", QStringLiteral("Fetch All"), QStringLiteral("Fetch All"));
    ActStop = new QAction(QStringLiteral("Stop"), this);
    ActStop->setObjectName(QStringLiteral("ActStop"));
    ActStop->setToolTip(QString::fromUtf8("Arrêter l'instruction en cours (Échap)"));
    // The Escape shortcut works only while focus is in this form or its children. The action stays
    // disabled until setRunning enables it, so Escape does nothing between runs.
    ActStop->setShortcut(Qt::Key_Escape);
    ActStop->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ActStop->setEnabled(false);
    addAction(ActStop);
    BtStop = new QToolButton(bar);
    BtStop->setObjectName(QStringLiteral("BtStop"));
    BtStop->setDefaultAction(ActStop);
    bar->addWidget(BtStop);
    BtCommit = toolButton(bar, "BtCommit", QStringLiteral("Commit"), QStringLiteral("Commit"));
    BtRollBack = toolButton(bar, "BtRollBack", QStringLiteral("Rollback"), QStringLiteral("Rollback"));
    BtCommit->setEnabled(false);
    BtRollBack->setEnabled(false);
    layout->addWidget(bar);

    auto* split = new QSplitter(Qt::Vertical, this);
    layout->addWidget(split, 1);
    PageControl = new QTabWidget(split);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    SQLTab = new QWidget;
    SQLTab->setObjectName(QStringLiteral("SQLTab"));
    Editor = new QsciScintilla(SQLTab);
    Editor->setObjectName(QStringLiteral("Editor"));
    auto* lexer = new QsciLexerSQL(Editor);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    lexer->setDefaultFont(courier);
    lexer->setFont(courier);
    Editor->setLexer(lexer);
    // Both margins have zero width, so no line numbers or symbols are shown.
    Editor->setMarginWidth(0, 0);
    Editor->setMarginWidth(1, 0);
    // A threshold of -1 turns off automatic popups; the list appears only when
    // autoCompleteFromAPIs is called. A fill-up character typed while the list is open accepts the
    // selected entry.
    Editor->setAutoCompletionSource(QsciScintilla::AcsAPIs);
    Editor->setAutoCompletionThreshold(-1);
    Editor->setAutoCompletionCaseSensitivity(false);
    Editor->setAutoCompletionFillupsEnabled(true);
    Editor->setAutoCompletionFillups("()[]., ");
    // QScintilla's own call tips are off; the parameter tips are sent as raw Scintilla messages
    // instead.
    Editor->setCallTipsStyle(QsciScintilla::CallTipsNone);
    // m_proposal.lines and m_proposal.inserts are parallel, so the chosen line's index selects its
    // insert text. insert() leaves the caret where it was, so the caret is moved past the inserted
    // text: inserting "NAME" at index 5 puts it at 9. A line not found leaves the caret in place.
    connect(Editor, &QsciScintilla::userListActivated, this, [this](int id, const QString& chosen) {
        if (id != FieldListId)
            return;
        const int i = int(m_proposal.lines.indexOf(chosen));
        if (i >= 0)
            Editor->insert(m_proposal.inserts[i]);
        int line = 0, index = 0;
        Editor->getCursorPosition(&line, &index);
        Editor->setCursorPosition(line, index + (i >= 0 ? int(m_proposal.inserts[i].size()) : 0));
    });
    // The filter takes F9, Shift+F9, Escape, Ctrl+Space, Ctrl+Shift+Space and the '.' and '('
    // triggers before the editor handles them.
    Editor->installEventFilter(this);
    auto* sqlLayout = new QVBoxLayout(SQLTab);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    sqlLayout->addWidget(Editor);
    PageControl->addTab(SQLTab, QStringLiteral("SQL"));

    TabDDL = new QWidget;
    TabDDL->setObjectName(QStringLiteral("TabDDL"));
    auto* ddlSplit = new QSplitter(Qt::Horizontal, TabDDL);
    TreeView = new QTreeWidget(ddlSplit);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    DDLEditor = new QPlainTextEdit(ddlSplit);
    DDLEditor->setObjectName(QStringLiteral("DDLEditor"));
    DDLEditor->setReadOnly(true);
    DDLEditor->setFont(courier);
    DDLEditor->installEventFilter(this);
    auto* ddlLayout = new QHBoxLayout(TabDDL);
    ddlLayout->setContentsMargins(0, 0, 0, 0);
    ddlLayout->addWidget(ddlSplit);
    PageControl->addTab(TabDDL, QStringLiteral("DDL"));
    // Each tree item carries its DDL under Qt::UserRole (see btRefreshClick). A null item, as when
    // the tree is cleared, empties the DDL view.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        DDLEditor->setPlainText(item ? item->data(0, Qt::UserRole).toString() : QString());
    });

    ResultPage = new QWidget;
    ResultPage->setObjectName(QStringLiteral("ResultPage"));
    ResultGrid = new TResultGrid(QStringLiteral("ResultGrid"), ResultPage);
    ResultGrid->setProperty("Tag", 1000);
    auto* resultLayout = new QVBoxLayout(ResultPage);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->addWidget(ResultGrid);
    PageControl->addTab(ResultPage, QStringLiteral("Result"));
    // Index 2 is the Result tab just added. It stays hidden until showResultPage(true) after a
    // fetch that returns rows.
    PageControl->setTabVisible(2, false);

    Log = new QPlainTextEdit(split);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setReadOnly(true);
    Log->setFont(courier);
    // With a 3:1 stretch, the tabs take three quarters of any extra height and the log takes one
    // quarter.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtOK = new QPushButton(QStringLiteral("E&xecute"), this);
    BtOK->setObjectName(QStringLiteral("BtOK"));
    BtOK->setToolTip(QStringLiteral("Executer Script"));
    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("BtCancel"));
    exit->setToolTip(QStringLiteral("On Quitte"));
    buttons->addWidget(BtOK);
    buttons->addWidget(exit);
    layout->addLayout(buttons);

    SQLPop = new QMenu(this);
    SQLPop->setObjectName(QStringLiteral("SQLPop"));
    FicSQL = SQLPop->addAction(QStringLiteral("Charger Fichier SQL"));
    ExporterversExcel1 = SQLPop->addAction(QStringLiteral("Exporter vers Excel"));
    Copier1 = SQLPop->addAction(QStringLiteral("Copier"));
    // Export and copy are shown only while the Result tab is current; the currentChanged handler
    // below and showResultPage keep this true.
    ExporterversExcel1->setVisible(false);
    Copier1->setVisible(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { SQLPop->popup(mapToGlobal(at)); });
    ResultGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ResultGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { SQLPop->popup(ResultGrid->viewport()->mapToGlobal(at)); });
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { SQLPop->popup(Editor->mapToGlobal(at)); });

    connect(btRefresh, &QToolButton::clicked, this, &TUIBSQLEditForm::btRefreshClick);
    connect(RunBt, &QToolButton::clicked, this, &TUIBSQLEditForm::RunBtClick);
    connect(BtFetch, &QToolButton::clicked, this, &TUIBSQLEditForm::BtFetchClick);
    connect(BtCommit, &QToolButton::clicked, this, &TUIBSQLEditForm::BtCommitClick);
    connect(BtRollBack, &QToolButton::clicked, this, &TUIBSQLEditForm::BtRollBackClick);
    connect(ActStop, &QAction::triggered, this, &TUIBSQLEditForm::BtStopClick);
    // Execute fetches, just like Fetch All.
    connect(BtOK, &QPushButton::clicked, this, &TUIBSQLEditForm::BtFetchClick);
    // Closing the frame goes through closeEvent, which stops a run and asks about uncommitted
    // work.
    connect(exit, &QPushButton::clicked, this, [this] {
        if (QMdiSubWindow* sub = subWindow())
            sub->close();
    });
    connect(FicSQL, &QAction::triggered, this, &TUIBSQLEditForm::FicSQLClick);
    connect(ExporterversExcel1, &QAction::triggered, this, &TUIBSQLEditForm::ExporterversExcel1Click);
    connect(Copier1, &QAction::triggered, this, &TUIBSQLEditForm::Copier1Click);
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        const bool result = PageControl->widget(index) == ResultPage;
        ExporterversExcel1->setVisible(result);
        Copier1->setVisible(result);
    });

    // A transaction of its own: nothing the program commits or rolls back elsewhere touches its work. On a
    // connection of its own too, opened at the first run: the statements run on a worker thread, and the
    // program's connection stays the program's meanwhile.
    m_cancelRepeat = new QTimer(this);
    // Started by BtStopClick and stopped by setRunning(false), so the cancel is sent again every
    // CancelRepeatMs only while a run is still going.
    connect(m_cancelRepeat, &QTimer::timeout, this, [this] {
        if (isRunning())
            m_db->cancel();
    });
    // Without DataKadr, the attachment, transaction and statement stay null, and startRun returns
    // at its !m_st check, so nothing runs.
    if (DataKadr) {
        m_db = std::make_unique<fb::Attachment>();
        m_tr = std::make_unique<fb::Transaction>(*m_db);
        m_st = std::make_unique<fb::Statement>(*m_db, *m_tr);
        m_mainClosing = DataKadr->Database.watchClosing([this] { followMainClosing(); });
    }
    resize(760, 600);
}

// Any worker is joined before its thread object is deleted, because it still uses m_st, m_tr and
// m_db. finishRun is not called, so no outcome is shown.
TUIBSQLEditForm::~TUIBSQLEditForm()
{
    // Deleted with its frame (a signal's end deletes them): the statement is stopped, nothing shown.
    m_mainClosing.reset();
    cancelAndJoin();
    delete m_worker;
}

// Only one editor is open at a time: an existing one, found by its tag, is brought forward and
// returned. Otherwise a new one is added as an MDI child and shown.
TUIBSQLEditForm* TUIBSQLEditForm::EditeurSQL1Click(TMainForm& mainForm)
{
    if (auto* open = qobject_cast<TUIBSQLEditForm*>(mainForm.findChildByTag(EditorTag))) {
        open->bringForward(&mainForm);
        return open;
    }
    auto* form = new TUIBSQLEditForm(mainForm);
    QMdiSubWindow* sub = mainForm.addChild(form);
    sub->setWindowTitle(QStringLiteral("Editeur SQL (UIBSQLEditForm)"));
    sub->show();
    return form;
}

QString TUIBSQLEditForm::text() const
{
    return Editor->text();
}

void TUIBSQLEditForm::setText(const QString& text)
{
    Editor->setText(text);
}

void TUIBSQLEditForm::log(const QString& line)
{
    Log->appendPlainText(line);
}

// Runs each time the editor becomes the active command set. It adjusts the main form's commands
// and reloads the metadata, so the tree and word list are rebuilt every time.
void TUIBSQLEditForm::applySharedCommands(TMainForm& mainForm)
{
    mainForm.Police1->setEnabled(false);
    mainForm.TheK7->setVisible(false);
    mainForm.ransfertExcel1->setEnabled(true);
    mainForm.Imprimer2->setEnabled(false);
    mainForm.ActCompletion->setVisible(false);
    btRefreshClick();
}

// ---- running

namespace {

// RunningLine stays in the log while the worker runs; StoppedLine is added after the outcome's own
// lines when a run is stopped.
const char* const RunningLine = "Exécution en cours... (Échap ou Stop pour l'arrêter)";
const char* const StoppedLine = "Instruction arrêtée avant la fin : ce qu'elle avait changé est annulé.";
// The period between repeated cancels, and the wait slice in cancelAndJoin.
constexpr int CancelRepeatMs = 100;

// These are the statement types that return rows and get a plan in the log.
bool selectType(fb::StatementType type)
{
    return type == fb::StatementType::Select || type == fb::StatementType::SelectForUpdate;
}

} // namespace

// Filled on the worker thread and read on the UI thread only after the thread has finished. result
// stays Failed when an error or a stop ends the run before the type is classified.
struct TUIBSQLEditForm::Outcome {
    RunResult result = RunResult::Failed;
    // Plan, times, fetch time and notice, in order.
    QStringList log;
    // A database error while preparing or executing: Log shows it alone.
    QString error;
    bool stopped = false;
    // The grid's rows, header first, when the fetch shows some.
    std::optional<std::vector<QStringList>> rows;
    QString fetchError;
};

void TUIBSQLEditForm::RunBtClick()
{
    startRun(false);
}

void TUIBSQLEditForm::BtFetchClick()
{
    startRun(true);
}

// Does nothing while a run is going. Otherwise it clears the log and connects the form's own
// attachment with the main database's parameters if needed. If that fails, the message replaces
// the log, and a plain Run hides the result and goes back to the SQL tab.
void TUIBSQLEditForm::startRun(bool fetch)
{
    if (isRunning())
        return;
    Log->clear();
    if (!m_st)
        return;
    // The editor's connection opens at its first run, on the database the program has open.
    if (!m_db->isConnected()) {
        try {
            if (!DataKadr || !DataKadr->Database.isConnected())
                throw fb::Error(QStringLiteral("La base de données n'est pas connectée"));
            m_db->connect(DataKadr->Database.params());
        } catch (const fb::Error& e) {
            Log->setPlainText(e.message());
            UpdateTransactionButtons();
            if (!fetch) {
                showResultPage(false);
                PageControl->setCurrentWidget(SQLTab);
            }
            return;
        }
    }
    m_runFetches = fetch;
    m_stopRequested = false;
    m_outcome.reset();
    const QString sql = Editor->text();
    const quint64 serial = ++m_runSerial;
    // The SQL is read on the UI thread and copied into the lambda, because the worker must not
    // touch the editor widget. The worker writes only m_outcome.
    m_worker = QThread::create([this, sql, fetch] { m_outcome = std::make_unique<Outcome>(runStatement(sql, fetch)); });
    // The context object lives on the UI thread, so finishRun is queued there rather than run on
    // the worker. The captured serial lets finishRun drop a signal from an earlier run.
    connect(m_worker, &QThread::finished, this, [this, serial] { finishRun(serial); });
    setRunning(true);
    log(QString::fromUtf8(RunningLine));
    m_worker->start();
}

// Runs on the worker thread. It closes any earlier cursor, prepares and executes in the form's
// transaction, and, when fetching, reads rows within FetchLimit and FetchBytes. Every failure
// becomes a field of the Outcome instead of an exception.
TUIBSQLEditForm::Outcome TUIBSQLEditForm::runStatement(const QString& sql, bool fetch)
{
    Outcome out;
    fb::StatementType type = fb::StatementType::Unknown;
    try {
        m_st->close();
        m_st->setSql(sql);
        m_tr->ensureStarted();
        QElapsedTimer clock;
        clock.start();
        m_st->prepare();
        // restart() returns the prepare time and restarts the clock, so executed below measures
        // execute() alone.
        const qint64 prepared = clock.restart();
        type = m_st->type();
        if (selectType(type))
            out.log << m_st->plan().trimmed();
        // A stop asked between two engine calls finds nothing to cancel: the run ends here instead.
        if (m_stopRequested)
            throw fb::Error(QString());
        m_st->execute();
        const qint64 executed = clock.elapsed();
        out.log << QStringLiteral("Prepare: %1 ms.").arg(prepared);
        out.log << QStringLiteral("Execute: %1 ms.").arg(executed);
    } catch (const fb::Error& e) {
        // Cancelled: the engine undid the statement alone, the transaction goes on.
        if (m_stopRequested) {
            out.stopped = true;
            return out;
        }
        // The failing statement takes the editor's uncommitted work back with it, and only that.
        try {
            m_st->close();
            if (m_tr->isActive())
                m_tr->rollback();
        } catch (const fb::Error&) {
        }
        out.error = e.message();
        return out;
    }
    // Select and select-for-update become Select, executed procedures become Procedure, and
    // everything else becomes Other. Only the first two can fetch.
    out.result = selectType(type)                           ? RunResult::Select
                 : type == fb::StatementType::ExecProcedure ? RunResult::Procedure
                                                            : RunResult::Other;
    if (!fetch || out.result == RunResult::Other)
        return out;
    try {
        const auto& columns = m_st->columns();
        if (out.result == RunResult::Procedure && columns.empty())
            return out;
        QElapsedTimer clock;
        clock.start();
        // The header's first cell is empty because column 0 of each row holds the row number from
        // rowTexts.
        QStringList header{QString()};
        for (const fb::Column& c : columns)
            header << c.name;
        std::vector<QStringList> rows{header};
        enum class Left { None, Rows, Bytes } left = Left::None;
        // A procedure yields at most one row, numbered 1, and gets no fetch timing or notice.
        if (out.result == RunResult::Procedure) {
            if (m_st->fetch())
                rows.push_back(rowTexts(1));
        } else {
            qint64 bytes = 0;
            while (!m_stopRequested && m_st->fetch()) {
                // rows includes the header, so this size means FetchLimit data rows are already
                // kept. A limit of 3 stops when the fourth fetch succeeds, leaving the header and
                // 3 rows, and that extra row is dropped.
                if (int(rows.size()) == FetchLimit + 1) {
                    left = Left::Rows;
                    break;
                }
                QStringList row = rowTexts(int(rows.size()));
                for (const QString& text : row)
                    bytes += qint64(sizeof(QString)) + text.size() * qint64(sizeof(QChar));
                if (bytes > FetchBytes) {
                    left = Left::Bytes;
                    break;
                }
                rows.push_back(std::move(row));
            }
            // The stop flag is also tested before each fetch. A stopped fetch discards every row
            // read so far.
            if (m_stopRequested) {
                out.stopped = true;
                return out;
            }
            // Ends the cursor once the wanted rows are read.
            m_st->close();
            out.log << QStringLiteral("Fetch: %1 ms.").arg(clock.elapsed());
            if (left == Left::Rows)
                out.log << QString::fromUtf8("Seules les %1 premières lignes sont affichées.").arg(FetchLimit);
            else if (left == Left::Bytes)
                out.log << QString::fromUtf8("Seules les %1 premières lignes sont affichées : avec les suivantes, "
                                             "le résultat dépasserait %2 Mo en mémoire.")
                               .arg(rows.size() - 1)
                               .arg(FetchBytes / (1024 * 1024));
        }
        out.rows = std::move(rows);
    } catch (const fb::Error& e) {
        if (m_stopRequested)
            out.stopped = true;
        else
            out.fetchError = e.message();
    }
    return out;
}

// Returns when there is no worker or the serial is stale. stopAndWait can finish a run directly,
// so the queued signal that follows finds m_worker null. The outcome is moved out, so the next run
// starts without it, and runFinished wakes waitForRun.
void TUIBSQLEditForm::finishRun(quint64 serial)
{
    if (!m_worker || serial != m_runSerial)
        return;
    // Returns at once once the thread has finished, so the QThread is deleted only after its run
    // function has returned.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    std::unique_ptr<Outcome> outcome = std::move(m_outcome);
    setRunning(false);
    if (outcome)
        showOutcome(*outcome);
    emit runFinished();
}

// Stopped runs show their log plus StoppedLine. Errors show the message alone and clear m_wrote.
// Successes list their log, and any non-Select statement marks m_wrote.
void TUIBSQLEditForm::showOutcome(Outcome& out)
{
    if (out.stopped) {
        out.log << QString::fromUtf8(StoppedLine);
        Log->setPlainText(out.log.join(u'\n'));
        UpdateTransactionButtons();
    } else if (!out.error.isEmpty()) {
        m_wrote = false;
        Log->setPlainText(out.error);
        UpdateTransactionButtons();
    } else {
        Log->clear();
        for (const QString& line : out.log)
            log(line);
        if (out.result != RunResult::Select)
            m_wrote = true;
    }
    // After a plain Run, the result tab is hidden and the SQL tab shown, whatever the outcome.
    if (!m_runFetches) {
        showResultPage(false);
        PageControl->setCurrentWidget(SQLTab);
        UpdateTransactionButtons();
        return;
    }
    if (!out.fetchError.isEmpty()) {
        platform::prompter().error(platform::AppTitle, out.fetchError);
        return;
    }
    // No rows comes from a stop, an error, an Other statement or a procedure without columns; the
    // grid is then left as it was.
    if (!out.rows)
        return;
    // A select without rows shows an empty result, not the rows of an earlier one.
    ResultGrid->setRows(std::move(*out.rows));
    showResultPage(true);
    UpdateTransactionButtons();
}

// When a run starts, the Commit state is recorded and the run commands are disabled. When it ends,
// Commit and Rollback go back to that recorded state until UpdateTransactionButtons sets them from
// the transaction.
void TUIBSQLEditForm::setRunning(bool running)
{
    if (running)
        m_commitWasEnabled = BtCommit->isEnabled();
    for (QWidget* command : std::initializer_list<QWidget*>{RunBt, BtFetch, BtOK})
        command->setEnabled(!running);
    // The buttons show the transaction's state only where a run says so; a run that says nothing leaves them.
    BtCommit->setEnabled(!running && m_commitWasEnabled);
    BtRollBack->setEnabled(BtCommit->isEnabled());
    ActStop->setEnabled(running);
    if (running) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
        m_cancelRepeat->stop();
    }
}

// The flag is what the worker checks between engine calls; cancel() interrupts a call already in
// progress. Both come from the UI thread while the worker runs.
void TUIBSQLEditForm::BtStopClick()
{
    if (!isRunning())
        return;
    m_stopRequested = true;
    m_db->cancel();
    // Asked again until the worker ends: a request that starts right after a cancel would miss it.
    m_cancelRepeat->start(CancelRepeatMs);
}

// Blocks the UI thread, sending the cancel again every CancelRepeatMs until the thread ends. It
// does not delete the worker or show anything; that is left to the caller.
void TUIBSQLEditForm::cancelAndJoin()
{
    if (!m_worker)
        return;
    m_stopRequested = true;
    do
        m_db->cancel();
    while (!m_worker->wait(QDeadlineTimer(CancelRepeatMs)));
}

// Shows the outcome at once instead of waiting for the queued finished signal, which then finds no
// worker and returns.
void TUIBSQLEditForm::stopAndWait()
{
    cancelAndJoin();
    finishRun(m_runSerial);
}

// Runs a nested event loop until runFinished or guardMs milliseconds pass. It returns true when no
// run remains; after a timeout the run goes on and false is returned.
bool TUIBSQLEditForm::waitForRun(int guardMs)
{
    if (!isRunning())
        return true;
    QEventLoop loop;
    connect(this, &TUIBSQLEditForm::runFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(guardMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !isRunning();
}

// Called when the main database is about to close. It joins any run first, because the worker uses
// m_db. Errors from disconnecting are ignored, so the buttons are always refreshed.
void TUIBSQLEditForm::followMainClosing()
{
    stopAndWait();
    if (!m_db->isConnected())
        return;
    m_st->close();
    try {
        // The editor's uncommitted work goes, as with the program's own.
        m_db->disconnect();
    } catch (const fb::Error&) {
    }
    m_wrote = false;
    UpdateTransactionButtons();
}

// Export and copy follow the Result tab: they show only when it is both visible and current.
void TUIBSQLEditForm::showResultPage(bool shown)
{
    PageControl->setTabVisible(PageControl->indexOf(ResultPage), shown);
    if (shown)
        PageControl->setCurrentWidget(ResultPage);
    ExporterversExcel1->setVisible(shown && PageControl->currentWidget() == ResultPage);
    Copier1->setVisible(ExporterversExcel1->isVisible());
}

// Column 0 is the row number. Blobs become "[blob]" without being read, and null or invalid values
// become "null". Row 3 with an integer 7 and a null gives {"3", "7", "null"}.
QStringList TUIBSQLEditForm::rowTexts(int rowNumber) const
{
    QStringList texts{QString::number(rowNumber)};
    const auto& columns = m_st->columns();
    for (int c = 0; c < int(columns.size()); ++c) {
        if (columns[c].type == fb::ColumnType::TextBlob || columns[c].type == fb::ColumnType::BinaryBlob)
            texts << QStringLiteral("[blob]");
        else if (const QVariant v = m_st->value(c); v.isNull() || !v.isValid())
            texts << QStringLiteral("null");
        else
            texts << v.toString();
    }
    return texts;
}

// The statement is closed first so no open cursor holds the transaction. An inactive transaction
// is left as it is, an error goes to a dialog, and the buttons are refreshed either way.
void TUIBSQLEditForm::BtCommitClick()
{
    if (isRunning())
        return;
    try {
        m_st->close();
        if (m_tr->isActive())
            m_tr->commit();
    } catch (const fb::Error& e) {
        platform::prompter().error(platform::AppTitle, e.message());
    }
    UpdateTransactionButtons();
}

// Same order as Commit: close the cursor, roll back only an active transaction, report any error,
// then refresh the buttons.
void TUIBSQLEditForm::BtRollBackClick()
{
    if (isRunning())
        return;
    try {
        m_st->close();
        if (m_tr->isActive())
            m_tr->rollback();
    } catch (const fb::Error& e) {
        platform::prompter().error(platform::AppTitle, e.message());
    }
    UpdateTransactionButtons();
}

// Does nothing during a run, while setRunning owns these buttons. With no pending work, m_wrote is
// cleared so the next close will not ask.
void TUIBSQLEditForm::UpdateTransactionButtons()
{
    if (isRunning())
        return;
    if (!pendingWork())
        m_wrote = false;
    BtCommit->setEnabled(pendingWork());
    BtRollBack->setEnabled(BtCommit->isEnabled());
}

// ---- the objects

void TUIBSQLEditForm::btRefreshClick()
{
    // The tree and m_meta are emptied before reading, so a failed read leaves them empty. Without
    // a connection it returns before reaching the word list, which keeps its earlier words.
    TreeView->clear();
    DDLEditor->clear();
    m_meta = {};
    if (!DataKadr || !DataKadr->Database.isConnected())
        return;
    try {
        // Read apart from the editor's own work.
        m_meta = sqlmeta::load(DataKadr->Database);
    } catch (const fb::Error& e) {
        log(e.message());
    }
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon item = style()->standardIcon(QStyle::SP_FileIcon);
    auto add = [](QTreeWidgetItem* parent, const QString& caption, const QIcon& icon, const QString& ddl) {
        auto* node = new QTreeWidgetItem(parent, {caption});
        node->setIcon(0, icon);
        node->setData(0, Qt::UserRole, ddl);
        return node;
    };
    // One word list, filled again at each refresh.
    auto* apis = dynamic_cast<SqlWordList*>(Editor->lexer()->apis());
    // QsciAbstractAPIs' constructor installs the list on the lexer it is given, so the
    // dynamic_cast finds this one on later refreshes.
    if (!apis)
        apis = new SqlWordList(Editor->lexer());
    QStringList words;
    for (const sqlmeta::Kind kind : sqlmeta::treeKinds()) {
        const QList<sqlmeta::Object>& objects = m_meta.of(kind);
        if (objects.isEmpty())
            continue;
        // Each kind with at least one object gets a folder named after the kind with an 's'
        // appended; kinds without objects get none.
        auto* group = new QTreeWidgetItem(TreeView, {sqlmeta::kindName(kind) + QLatin1Char('s')});
        group->setIcon(0, folder);
        for (const sqlmeta::Object& o : objects) {
            QTreeWidgetItem* node = add(group, o.name, item, sqlmeta::ddl(m_meta, kind, o));
            words << o.name;
            for (const sqlmeta::TreeGroup& children : sqlmeta::childGroups(m_meta, kind, o)) {
                auto* under = new QTreeWidgetItem(node, {children.caption});
                under->setIcon(0, folder);
                for (const sqlmeta::TreeNode& child : children.nodes) {
                    QString caption = child.caption;
                    if (const sqlmeta::Field* f = child.field) {
                        // The key fields are marked: primary, foreign, or both.
                        if (f->primary || f->foreign)
                            caption += f->primary && f->foreign ? QStringLiteral(" (PK, FK)")
                                       : f->primary             ? QStringLiteral(" (PK)")
                                                                : QStringLiteral(" (FK)");
                        words << f->name;
                    }
                    add(under, caption, item, child.ddl);
                }
            }
        }
    }
    // setWords sorts the names, keywords and character sets together and removes duplicates, so a
    // field name shared by several tables appears once.
    words << sqlmeta::keywords() << sqlmeta::charsets();
    apis->setWords(std::move(words));
}

// A proposal from fieldProposal is kept in m_proposal for the userListActivated handler. One with
// no lines shows nothing and does not fall back to the general list; the general list is used only
// when there is no proposal.
void TUIBSQLEditForm::showFieldProposal()
{
    int line = 0, index = 0;
    Editor->getCursorPosition(&line, &index);
    const QString text = Editor->text();
    const int offset = caretOffset(line, index);
    if (const std::optional<sqlmeta::Proposal> p = sqlmeta::fieldProposal(m_meta, text, offset)) {
        m_proposal = *p;
        if (!p->lines.isEmpty())
            Editor->showUserList(FieldListId, p->lines);
        return;
    }
    Editor->autoCompleteFromAPIs();
}

// Each hint line becomes its items joined by spaces. On the first line only, from and to mark the
// current argument's item in UTF-8 bytes, because Scintilla's tip highlight counts bytes. With
// items "F(", "A,", "B)" and argument 1, from is 3 and to is 5.
void TUIBSQLEditForm::showParameterHint()
{
    int line = 0, index = 0;
    Editor->getCursorPosition(&line, &index);
    const std::optional<sqlmeta::Hint> hint = sqlmeta::parameterHint(m_meta, Editor->text(), caretOffset(line, index));
    if (!hint)
        return;
    QStringList shown;
    int from = -1, to = -1;
    for (int l = 0; l < hint->lines.size(); ++l) {
        const QStringList items = sqlmeta::hintItems(hint->lines[l]);
        QString text;
        for (int i = 0; i < items.size(); ++i) {
            if (l == 0 && i == hint->argument)
                from = text.toUtf8().size();
            text += items[i];
            if (l == 0 && i == hint->argument)
                to = text.toUtf8().size();
            if (i + 1 < items.size())
                text += QLatin1Char(' ');
        }
        shown << text;
    }
    const QByteArray tip = shown.join(QLatin1Char('\n')).toUtf8();
    // The tip is anchored at the caret's current position; the last hint shown and its argument
    // are kept afterwards.
    Editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPSHOW,
                          Editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), tip.constData());
    if (from >= 0)
        Editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPSETHLT, from, to);
    m_lastHint = shown;
    m_lastHintArgument = hint->argument;
}

int TUIBSQLEditForm::caretOffset(int line, int index) const
{
    int offset = 0;
    for (int l = 0; l < line; ++l)
        offset += Editor->text(l).size();
    return offset + index;
}

// ---- files, copy, export

void TUIBSQLEditForm::FicSQLClick()
{
    // The file dialog starts in the Scripts folder under the program folder. A cancelled choice
    // does nothing, and an unreadable file brings an error. A file that is read replaces the whole
    // editor text.
    const std::optional<QString> chosen = chooseScriptFile(kad::programFolder() + QStringLiteral("/Scripts"));
    if (!chosen)
        return;
    const std::optional<QString> text = readScriptText(*chosen);
    if (!text) {
        platform::prompter().error(platform::AppTitle, QStringLiteral("Impossible de lire ") + *chosen);
        return;
    }
    Editor->setText(*text);
}

void TUIBSQLEditForm::Copier1Click()
{
    // Copies only the current cell; with no current cell, the clipboard is left as it is. cells()
    // takes the column first.
    const int row = ResultGrid->currentRow();
    const int column = ResultGrid->currentColumn();
    if (row < 0 || column < 0)
        return;
    QApplication::clipboard()->setText(ResultGrid->cells(column, row));
}

void TUIBSQLEditForm::ExporterversExcel1Click()
{
    // Export is delegated to the main form's output commands; if none are found, nothing happens.
    if (auto* output = m_mainForm.findChild<TOutputCommands*>())
        output->ransfertExcel1Click();
}

// ---- keys and closing

bool TUIBSQLEditForm::eventFilter(QObject* watched, QEvent* e)
{
    // Escape during a run is consumed here, so the editor does not also handle it. F9 and Shift+F9
    // act on key release; startRun ignores them while a run is going.
    if ((watched == Editor || watched == DDLEditor) && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && isRunning()) {
        BtStopClick();
        return true;
    }
    if ((watched == Editor || watched == DDLEditor) && e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_F9 && key->modifiers() == Qt::NoModifier) {
            RunBtClick();
            return true;
        }
        if (key->key() == Qt::Key_F9 && key->modifiers() == Qt::ShiftModifier) {
            BtFetchClick();
            return true;
        }
    }
    if (watched == Editor && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier) {
            showFieldProposal();
            return true;
        }
        if (key->key() == Qt::Key_Space && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
            showParameterHint();
            return true;
        }
        // The popups follow their trigger characters once the character is in.
        if (key->text() == QLatin1String(".") || key->text() == QLatin1String("(")) {
            const bool fields = key->text() == QLatin1String(".");
            QTimer::singleShot(PopupDelayMs, Editor,
                               [this, fields] { fields ? showFieldProposal() : showParameterHint(); });
        }
    }
    return TChildForm::eventFilter(watched, e);
}

// The run is stopped synchronously, so its outcome is handled before any question. A transaction
// that only read is rolled back without asking.
void TUIBSQLEditForm::closeEvent(QCloseEvent* e)
{
    // A running statement is stopped first; its window then closes as after any other run.
    if (isRunning())
        stopAndWait();
    // Work not committed is the user's to keep or drop; a transaction that only read ends quietly.
    if (pendingWork() && !m_wrote)
        BtRollBackClick();
    if (pendingWork()) {
        const platform::Answer answer = platform::prompter().askYesNoCancel(
            QStringLiteral("Confirmation"),
            QString::fromUtf8("Des modifications de l'éditeur SQL ne sont pas validées.\r\nLes valider ?"));
        // Cancel keeps the window open. Yes commits, and No rolls back; if committing fails, the
        // error is shown and the window still closes.
        if (answer == platform::Answer::Cancel) {
            e->ignore();
            return;
        }
        if (answer == platform::Answer::Yes)
            BtCommitClick();
        else
            BtRollBackClick();
    }
    e->accept();
}
