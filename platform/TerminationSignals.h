#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM and SIGINT delivered to the program as a Qt signal on the GUI thread, so the program can
// end cleanly instead of dying in the middle of database work. One instance per process. The
// handlers are in place from construction; a signal caught before listen() waits for it. received()
// comes in an event of its own, from whatever loop runs: the main one, a modal box's, a pause's.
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
