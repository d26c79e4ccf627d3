#include "platform/Application.h"

#include <QWidget>

#include <cstdio>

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

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), m_traceWindows(!qEnvironmentVariableIsEmpty("KADRELIO_TRACE_WINDOWS"))
{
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
