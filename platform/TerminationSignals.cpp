#include "platform/TerminationSignals.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The write end of the pair, read by the handler: only async-signal-safe calls there.
std::atomic<int> g_writeEnd{-1};

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// What the signals' thread shares with the instance. Left in place, thread and handlers included, when the
// instance goes while a bounded end is under way: the bound then holds through the rest of the process's end.
struct Watch {
    int readEnd = -1;
    // The GUI thread's side: the signals' thread hands each signal on through it.
    int guiRead = -1;
    int guiWrite = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    struct sigaction previous[std::size(kSignals)];
    std::thread thread;

    std::atomic<bool> delivered{false};
    std::atomic<bool> signalled{false};
    // The instance went while a bounded end was under way: the process is past the program's own end, in the
    // libraries' exit work, where the last words have nothing left to do and must not run.
    std::atomic<bool> instanceGone{false};

    int unblockAfterMs = -1;
    std::function<void()> unblock;
    int endAfterMs = -1;
    std::function<void()> lastWords;

    bool bounded() const { return endAfterMs >= 0; }
    void post(int number);
    void run();
};

Watch* g_watch = nullptr;

void onSignal(int number)
{
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void Watch::post(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(guiWrite, &byte, 1);
}

void Watch::run()
{
    std::optional<Clock::time_point> first;
    bool unblockDone = false;
    for (;;) {
        int timeoutMs = -1;
        if (first && bounded()) {
            Clock::time_point next = *first + Ms(endAfterMs);
            if (!unblockDone && unblockAfterMs >= 0)
                next = std::min(next, *first + Ms(unblockAfterMs));
            const auto left = std::chrono::ceil<Ms>(next - Clock::now()).count();
            timeoutMs = int(std::max<decltype(left)>(left, 0));
        }
        pollfd fds[2] = {{readEnd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && fds[1].revents)
            return;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            unsigned char bytes[16];
            const ssize_t got = ::read(readEnd, bytes, sizeof bytes);
            for (ssize_t i = 0; i < got; ++i) {
                if (!first) {
                    first = Clock::now();
                    signalled = true;
                }
                post(bytes[i]);
            }
        }
        if (!first || !bounded())
            continue;
        const Clock::time_point now = Clock::now();
        if (!unblockDone && unblockAfterMs >= 0 && now >= *first + Ms(unblockAfterMs)) {
            unblockDone = true;
            if (!delivered && unblock)
                unblock();
        }
        if (now >= *first + Ms(endAfterMs)) {
            if (lastWords && !instanceGone)
                lastWords();
            TerminationSignals::endAtOnce(0);
        }
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (g_watch)
        return;
    int fds[2];
    int gui[2];
    int wake[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gui) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        for (const int fd : {fds[0], fds[1], gui[0], gui[1]})
            ::close(fd);
        return;
    }
    m_owner = true;
    g_watch = new Watch;
    g_watch->readEnd = fds[0];
    g_watch->guiRead = gui[0];
    g_watch->guiWrite = gui[1];
    g_watch->wakeRead = wake[0];
    g_watch->wakeWrite = wake[1];
    g_writeEnd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        m_installed = ::sigaction(kSignals[i], &action, &g_watch->previous[i]) == 0 && m_installed;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_owner)
        return;
    Watch* watch = g_watch;
    delete m_notifier;
    // Ending on a signal with a bound: whatever follows (destructors, the library's own ends) stays under it.
    if (watch->bounded() && watch->signalled) {
        watch->instanceGone = true;
        return;
    }
    if (watch->thread.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(watch->wakeWrite, &byte, 1);
        watch->thread.join();
    }
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &watch->previous[i], nullptr);
    ::close(g_writeEnd.exchange(-1));
    for (const int fd : {watch->readEnd, watch->guiRead, watch->guiWrite, watch->wakeRead, watch->wakeWrite})
        ::close(fd);
    delete watch;
    g_watch = nullptr;
}

void TerminationSignals::listen()
{
    if (!m_owner || g_watch->thread.joinable())
        return;
    m_notifier = new QSocketNotifier(g_watch->guiRead, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    g_watch->thread = std::thread([watch = g_watch] { watch->run(); });
}

void TerminationSignals::readPending()
{
    // Told from an event of its own, once the notifier's activation is over: the ends call into the database
    // engine, whose detach was seen to spin when made from inside that activation after a signal, and when the
    // signal came to the GUI thread through a call queued from another thread.
    unsigned char byte = 0;
    while (::read(g_watch->guiRead, &byte, 1) == 1)
        QMetaObject::invokeMethod(
            this,
            [this, number = int(byte)] {
                g_watch->delivered = true;
                emit received(number);
            },
            Qt::QueuedConnection);
}

void TerminationSignals::boundTheEnd(int unblockAfterMs, std::function<void()> unblock, int endAfterMs,
                                     std::function<void()> lastWords)
{
    if (!m_owner || g_watch->thread.joinable())
        return;
    g_watch->unblockAfterMs = unblockAfterMs;
    g_watch->unblock = std::move(unblock);
    g_watch->endAfterMs = endAfterMs;
    g_watch->lastWords = std::move(lastWords);
}

void TerminationSignals::endAtOnce(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace platform
