#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

// SIGTERM and SIGINT delivered to the program as a Qt signal on the GUI thread, so the program can
// end cleanly instead of dying in the middle of database work. One instance per process. The
// handlers are in place from construction; a signal caught before listen() waits for it. received()
// comes in an event of its own, from whatever loop runs: the main one, a modal box's, a pause's.
// A thread of its own takes the signals from the handler, so an end bound holds while the GUI thread is busy.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (false when another instance has them, or a call failed).
    bool installed() const { return m_installed; }
    // From now on, signals caught reach received() through the event loop, nested loops included.
    void listen();

    // Bounds the end once a signal came, whatever the GUI thread is doing. When received() has not been delivered
    // `unblockAfterMs` after the first signal (the GUI thread is held in work that does not return to an event
    // loop), `unblock` runs on the signals' thread; when the process still runs `endAfterMs` after that signal,
    // `lastWords` runs there and the process ends with code 0, even while the program's own end is under way (once
    // this instance has gone, only the end: the libraries' exit work is under way). Both run on another thread than
    // the GUI's: they must be safe there. Set before listen().
    void boundTheEnd(int unblockAfterMs, std::function<void()> unblock, int endAfterMs,
                     std::function<void()> lastWords);

    // Ends the process at once with `code`, without unwinding: for an end on a signal where returning would lead
    // back into code waiting for the user. The caller has already kept, rolled back and detached what it must.
    [[noreturn]] static void endAtOnce(int code);

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
    bool m_owner = false;
    bool m_installed = false;
};

} // namespace platform
