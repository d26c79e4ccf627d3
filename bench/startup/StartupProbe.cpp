// Preloaded into the program by bench_startup (LD_PRELOAD): the first time the main window's caption counts
// its films, it writes the caption and the process's peak memory so far to the descriptor named by
// KADRELIO_PROBE_FD, and ends the program once its event loop runs; when the process ends (the library's
// finaliser, after main and the exit handlers), it writes the peak of the whole run. The program itself is
// unchanged.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int probeFd()
{
    const char* fd = std::getenv("KADRELIO_PROBE_FD");
    return fd ? std::atoi(fd) : -1;
}

// VmHWM: the peak resident size of this process image since its exec, whatever its parent's size was.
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
        const int fd = probeFd();
        if (fd > 2 && ::write(fd, line.constData(), std::size_t(line.size())) < 0)
            std::_Exit(3);
        // exit(), not quit(): quitting closes the windows, and the main window asks before it closes.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        return false;
    }

private:
    bool m_reported = false;
};

// No Qt here: it may already be finalised. Read with plain calls into a fixed buffer.
__attribute__((destructor)) void reportPeakAtEnd()
{
    const int fd = probeFd();
    if (fd <= 2)
        return;
    const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status < 0)
        return;
    char text[8192];
    ssize_t size = 0;
    for (ssize_t n; size < ssize_t(sizeof text) - 1 && (n = ::read(status, text + size, sizeof text - 1 - size)) > 0;)
        size += n;
    ::close(status);
    text[size > 0 ? size : 0] = '\0';
    const char* hwm = std::strstr(text, "\nVmHWM:");
    if (!hwm)
        return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "end\t%ld\n", std::strtol(hwm + 7, nullptr, 10));
    if (length > 0) {
        const ssize_t written = ::write(fd, line, std::size_t(length));
        (void)written;
    }
}

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(new CaptionWatch(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
