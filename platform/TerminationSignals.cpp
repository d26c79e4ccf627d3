#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The write end of the pair, read by the handler: only async-signal-safe calls there.
std::atomic<int> g_writeEnd{-1};
int g_readEnd = -1;
struct sigaction g_previous[2];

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

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (g_writeEnd.load() >= 0)
        return;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    m_owner = true;
    g_readEnd = fds[0];
    g_writeEnd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        m_installed = ::sigaction(kSignals[i], &action, &g_previous[i]) == 0 && m_installed;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_owner)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    ::close(g_writeEnd.exchange(-1));
    delete m_notifier;
    ::close(g_readEnd);
    g_readEnd = -1;
}

void TerminationSignals::listen()
{
    if (!m_owner || m_notifier)
        return;
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

void TerminationSignals::endAtOnce(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}

void TerminationSignals::readPending()
{
    // Told from an event of its own, once the notifier's activation is over: the ends call into the database
    // engine, whose detach was seen to spin when made from inside that activation after a signal.
    unsigned char byte = 0;
    while (::read(g_readEnd, &byte, 1) == 1)
        QMetaObject::invokeMethod(
            this, [this, number = int(byte)] { emit received(number); }, Qt::QueuedConnection);
}

} // namespace platform
