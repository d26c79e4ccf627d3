/*
 * Runs the log window of a long service run: begin resets and shows it, BackupBaseVerbose queues
 * each line, and flush writes the queue to the read-only memo. Queued lines are painted at most
 * once per PaintIntervalMs unless flush is called directly, and each flush lets the blocked event
 * loop repaint. Closing is refused until ClosingAllowed is set, and even then only hides the
 * window. While the window is shown, several of the main window's actions are disabled and two are
 * hidden.
 */
#include "app/admin/VerboseForm.h"

#include "app/core/Images.h"
#include "app/core/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lines arriving at 10, 30 and 45 ms after a paint wait in the queue; one at 55 ms paints all
// four.
constexpr qint64 PaintIntervalMs = 50;

} // namespace

TVerboseForm::TVerboseForm(TMainForm& mainForm)
    : QWidget(&mainForm, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowCloseButtonHint),
      m_mainForm(mainForm)
{
    setObjectName(QStringLiteral("VerboseForm"));
    setWindowTitle(QString::fromUtf8("Sauvergarde de la base de donnée (VerboseForm)"));
    TheVerbose = new QPlainTextEdit(this);
    TheVerbose->setObjectName(QStringLiteral("TheVerbose"));
    TheVerbose->setReadOnly(true);
    TheVerbose->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    TheVerbose->setFont(font);
    TheVerbose->setPlainText(QStringLiteral("Log de la sauvegarde de Kadrelio :\n"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TheVerbose);
    setFixedSize(569, 604);
    hide();
}

void TVerboseForm::begin(const QString& caption, const QString& firstLine)
{
    // Each run starts unclosable; closeEvent hides the window only once the caller sets
    // ClosingAllowed again.
    ClosingAllowed = false;
    setWindowTitle(caption);
    m_pending.clear();
    TheVerbose->clear();
    BackupBaseVerbose(firstLine);
    // Over the middle of the main window, where the command was chosen.
    move(m_mainForm.geometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    // Paints the first line at once, whatever the time since the last paint.
    flush();
}

void TVerboseForm::BackupBaseVerbose(const QString& line)
{
    QString text = line;
    // Trailing CR and LF are stripped because appendPlainText adds its own break, so "done\r\n" is
    // stored as "done".
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    m_pending << text;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastPaint >= PaintIntervalMs)
        flush();
}

void TVerboseForm::flush()
{
    if (!m_pending.isEmpty()) {
        // The whole batch goes in as one append.
        TheVerbose->appendPlainText(m_pending.join(u'\n'));
        m_pending.clear();
    }
    // The clock restarts even when nothing was pending.
    m_lastPaint = QDateTime::currentMSecsSinceEpoch();
    // The run blocks the event loop between its lines: the window and the frame repaint here.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TVerboseForm::text() const
{
    QString shown = TheVerbose->toPlainText();
    // Includes the lines still queued, so the text is complete between paints.
    for (const QString& line : m_pending)
        shown += u'\n' + line;
    return shown;
}

void TVerboseForm::closeEvent(QCloseEvent* e)
{
    // The event is always ignored, so the window is never destroyed by a close.
    e->ignore();
    if (ClosingAllowed)
        hide();
}

void TVerboseForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    m_mainForm.Police1->setEnabled(false);
    m_mainForm.ransfertExcel1->setEnabled(false);
    m_mainForm.Imprimer2->setEnabled(false);
    m_mainForm.Enregistrer1->setEnabled(false);
    m_mainForm.BtnSave->setEnabled(false);
    m_mainForm.BtnUndo->setEnabled(false);
    m_mainForm.TheK7->setVisible(false);
    m_mainForm.ActCompletion->setVisible(false);
}
