#include "phonetic-tool/Form1.h"

#include "common/fb/Error.h"
#include "phonetic-tool/PhonarelDatabase.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>
#include <QVBoxLayout>

TForm1::TForm1(const QString& database, QWidget* parent)
    : QWidget(parent), m_database(database.isEmpty() ? phonarel::defaultDatabase() : database), m_batch(JvUIBDataBase1)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    resize(520, 340);

    JvLabel1 = new QLabel(QStringLiteral("Ligne :"), this);
    JvLabel1->setObjectName(QStringLiteral("JvLabel1"));
    JvLabel2 = new QLabel(QStringLiteral("Code :"), this);
    JvLabel2->setObjectName(QStringLiteral("JvLabel2"));
    JvLabel3 = new QLabel(this);
    JvLabel3->setObjectName(QStringLiteral("JvLabel3"));
    JvEditor1 = new QPlainTextEdit(this);
    JvEditor1->setObjectName(QStringLiteral("JvEditor1"));
    JvEditor1->setReadOnly(true);
    JvEditor1->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(JvLabel1);
    layout->addWidget(JvLabel2);
    layout->addWidget(JvLabel3);
    layout->addWidget(JvEditor1, 1);

    // The batch reports from its thread; these run on the window's.
    connect(&m_batch, &phonarel::PhoneticBatch::stepChanged, this,
            [this](const QString& step) { JvLabel3->setText(step); });
    connect(&m_batch, &phonarel::PhoneticBatch::progress, this, [this](const QString& key, int row, int total) {
        JvLabel1->setText(QStringLiteral("Code : ") + key);
        JvLabel2->setText(QStringLiteral("Ligne : ") + QString::number(row) + QStringLiteral(" / ") +
                          QString::number(total));
    });
    connect(&m_batch, &phonarel::PhoneticBatch::failed, this, &TForm1::batchFailed);
    connect(&m_batch, &phonarel::PhoneticBatch::finished, this, &TForm1::batchEnded);

    FormCreate();
}

TForm1::~TForm1()
{
    stopBatch();
    if (m_running)
        QApplication::restoreOverrideCursor();
}

void TForm1::FormCreate()
{
    const QString failure = tryConnect(m_database);
    if (JvUIBDataBase1.isConnected())
        return;
    // A database that is there but cannot be opened is told, with the engine's reason, before another is asked for;
    // a database that is not there is simply asked for.
    if (const QString told = connectionFailureText(m_database, failure); !told.isEmpty())
        platform::prompter().error(Title, told);
    platform::FileDialogOptions dialog;
    dialog.title = QStringLiteral("Choisissez la base à mettre à jour");
    dialog.filter = QStringLiteral("Base Kadrelio (*.fdb)");
    dialog.folder = QFileInfo(phonarel::defaultDatabase()).path();
    const std::optional<QString> chosen = platform::prompter().openFile(dialog);
    if (!chosen)
        return; // the program stays without a connection
    m_database = *chosen;
    try {
        JvUIBDataBase1.connect(phonarel::adminConnection(m_database));
    } catch (const fb::Error& e) {
        platform::prompter().error(Title, e.message());
    }
}

QString TForm1::tryConnect(const QString& database)
{
    try {
        JvUIBDataBase1.connect(phonarel::adminConnection(database));
    } catch (const fb::Error& e) {
        return e.message();
    }
    return QString();
}

QString TForm1::connectionFailureText(const QString& database, const QString& failure)
{
    const bool onServer = database.contains(QLatin1Char(':')) && !QFileInfo(database).isAbsolute();
    if (failure.isEmpty() || (!onServer && !QFileInfo::exists(database)))
        return QString();
    QString text =
        QStringLiteral("Impossible d'ouvrir la base ") + database + QStringLiteral(" :\r\n") + failure.trimmed();
    // The embedded engine of another program holding the file answers with a refused lock.
    if (failure.contains(QStringLiteral("\"lock\" operation")) ||
        failure.contains(QStringLiteral("already opened with engine instance")))
        text += QString::fromUtf8("\r\nElle est utilisée par un autre programme (Kadrelio est-il ouvert ?) : "
                                  "fermez-le, puis relancez Phonarel.");
    return text;
}

bool TForm1::event(QEvent* e)
{
    // The batch runs once per start, at the first activation; later ones (after a box) only activate.
    if (e->type() == QEvent::WindowActivate && !m_ran)
        Button1Click();
    return QWidget::event(e);
}

void TForm1::Button1Click()
{
    if (m_ran)
        return;
    m_ran = true;
    m_running = true;
    JvEditor1->clear();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_thread.reset(QThread::create([this] { m_batch.run(); }));
    m_thread->start();
}

void TForm1::EndOnSignal()
{
    m_ran = true;
    stopBatch();
    try {
        JvUIBDataBase1.disconnect();
    } catch (const fb::Error&) {
    }
}

void TForm1::stopBatch()
{
    if (!m_thread)
        return;
    // A stop asked just before a statement starts finds nothing to cancel: asked again until the batch ends.
    m_batch.requestStop();
    while (!m_thread->wait(50))
        m_batch.requestStop();
}

void TForm1::closeEvent(QCloseEvent* e)
{
    // Closing under the batch would leave it between two steps.
    if (m_running)
        e->ignore();
    else
        e->accept();
}

void TForm1::batchFailed(const QString& message, const QString& logLine, bool showMessage)
{
    JvEditor1->appendPlainText(logLine);
    if (!showMessage)
        return;
    m_pendingMessages << message;
    if (m_showingMessage)
        return;
    m_showingMessage = true;
    while (!m_pendingMessages.isEmpty())
        platform::prompter().error(Title, m_pendingMessages.takeFirst());
    m_showingMessage = false;
}

void TForm1::batchEnded()
{
    m_thread->wait();
    m_running = false;
    QApplication::restoreOverrideCursor();
    emit batchFinished(m_batch.log().isEmpty());
}
