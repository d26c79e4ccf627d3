#include "platform/Application.h"

#include "platform/Prompter.h"
#include "platform/TerminationSignals.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWidget>

#include <cstdio>
#include <limits.h>
#include <unistd.h>

namespace platform {

namespace {

bool mainLoop = false;
// Events being delivered on this thread, one inside the other.
thread_local int deliveryDepth = 0;

struct DeliveryScope {
    DeliveryScope() { ++deliveryDepth; }
    ~DeliveryScope() { --deliveryDepth; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

QString qtsOwnPlugins()
{
    return QLibraryInfo::path(QLibraryInfo::PluginsPath);
}

} // namespace

int& Application::keepToQtsOwnPlugins(int& argc)
{
    // Once the application object exists, Qt adds the program's folder to the paths, then takes away again those
    // it had before that setLibraryPaths dropped. The folder is put among these, through QT_PLUGIN_PATH, which Qt
    // reads on this first computation, to be taken away with them: the platform plugin, loaded as the object is
    // made, comes from Qt's own folder too.
    const bool had = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray before = qgetenv("QT_PLUGIN_PATH");
    qputenv("QT_PLUGIN_PATH", before + ':' + QFile::encodeName(programFolder()));
    QCoreApplication::libraryPaths();
    if (had)
        qputenv("QT_PLUGIN_PATH", before);
    else
        qunsetenv("QT_PLUGIN_PATH");
    QCoreApplication::setLibraryPaths({qtsOwnPlugins()});
    return argc;
}

Application::Application(int& argc, char** argv)
    : QApplication(keepToQtsOwnPlugins(argc), argv),
      m_traceWindows(!qEnvironmentVariableIsEmpty("KADRELIO_TRACE_WINDOWS"))
{
    // For the plugins loaded later (pictures, styles, printing), whatever the object's making added.
    QCoreApplication::setLibraryPaths({qtsOwnPlugins()});
}

QString Application::programFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return QString();
    return QFileInfo(QFile::decodeName(QByteArray(path, int(n)))).path();
}

int Application::refuseStart(const QString& title, const QString& why, TerminationSignals& termination)
{
    constexpr int Refused = 1;
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    std::fflush(stderr);
    QObject::connect(&termination, &TerminationSignals::received, [] { TerminationSignals::endAtOnce(Refused); });
    termination.listen();
    prompter().error(title, why);
    return Refused;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (m_traceWindows && event->type() == QEvent::Show && receiver->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(receiver);
        if (widget->isWindow()) {
            std::printf("shown: %s: %s\n", widget->metaObject()->className(),
                        widget->windowTitle().toUtf8().constData());
            std::fflush(stdout);
        }
    }
    const DeliveryScope scope;
    return QApplication::notify(receiver, event);
}

int Application::exec()
{
    mainLoop = true;
    const int code = QApplication::exec();
    mainLoop = false;
    return code;
}

bool Application::mainLoopRunning()
{
    return mainLoop;
}

bool Application::atMainLoop()
{
    return mainLoop && deliveryDepth == 1;
}

} // namespace platform
