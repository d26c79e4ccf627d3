#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace platform {

namespace {

class SystemClock : public Clock {
public:
    void pause(int ms) override
    {
        if (ms <= 0)
            return;
        // Outside the application's thread, or with no application, there is nothing to paint.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The loop ends early when the application is quitting; the pause still lasts its time.
        if (const qint64 left = ms - elapsed.elapsed(); left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }

    QDate today() override { return QDate::currentDate(); }
};

Clock* installed = nullptr;

} // namespace

Clock& clock()
{
    static SystemClock systemClock;
    return installed ? *installed : systemClock;
}

void setClock(Clock* clock)
{
    installed = clock;
}

} // namespace platform
