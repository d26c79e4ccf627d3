#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM and SIGINT delivered to the program as a Qt signal on the GUI thread, so the program can
// end cleanly instead of dying in the middle of database work. One instance per process. The
// handlers are in place from construction; a signal caught before listen() waits for it.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (false when another instance has them, or a call failed).
    bool installed() const { return m_installed; }
    // From now on, signals caught reach received() through the event loop.
    void listen();

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
    bool m_owner = false;
    bool m_installed = false;
};

} // namespace platform
