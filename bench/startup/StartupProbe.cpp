// Preloaded into the program by bench_startup (LD_PRELOAD): the first time the main window's caption counts
// its films, it writes the caption and the process's peak memory to the descriptor named by
// KADRELIO_PROBE_FD, and ends the program once its event loop runs. The program itself is unchanged.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace {

QByteArray peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "0";
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0);
    return "0";
}

class CaptionWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (m_reported || e->type() != QEvent::WindowTitleChange || !watched->isWidgetType() ||
            watched->objectName() != QLatin1String("MainForm"))
            return false;
        const QString caption = static_cast<QWidget*>(watched)->windowTitle();
        if (!caption.contains(QStringLiteral("Films référencés")))
            return false;
        m_reported = true;
        const QByteArray line = "caption\t" + peakMemoryKb() + '\t' + caption.toUtf8() + '\n';
        const int fd = qEnvironmentVariableIntValue("KADRELIO_PROBE_FD");
        if (fd > 2 && ::write(fd, line.constData(), std::size_t(line.size())) < 0)
            std::_Exit(3);
        // exit(), not quit(): quitting closes the windows, and the main window asks before it closes.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        return false;
    }

private:
    bool m_reported = false;
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(new CaptionWatch(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
