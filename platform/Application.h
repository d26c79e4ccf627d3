#pragma once

#include <QApplication>

namespace platform {

class TerminationSignals;

// The programs' application object. Qt loads its plugins from its own installed folder only, never from the
// program's folder, which it would search too otherwise; a qt.conf there is not read either.
//
// It knows whether the code running was called straight from its main loop,
// with no event handler, box, dialog or nested loop under way below it: only there can a signal end the program by
// ending the loop, since anywhere else returning leads back into code that waits for an answer.
//
// With KADRELIO_TRACE_WINDOWS set, it prints "shown: <class>: <title>" on stdout each time a window appears, so a
// test that runs the program knows what it waits on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // The folder of the program's own file, known before the application object exists.
    static QString programFolder();
    // Tells why the program stops before its start, in an error box and on the error output (for a start from a
    // terminal), and returns the exit code, 1. A SIGTERM or SIGINT under the box ends the program with that code.
    static int refuseStart(const QString& title, const QString& why, TerminationSignals& termination);

    bool notify(QObject* receiver, QEvent* event) override;

    // The main loop. Hides QApplication::exec.
    static int exec();
    // Whether the main loop runs (false during the start, before it).
    static bool mainLoopRunning();
    // Whether the caller runs in a handler of an event the main loop itself delivered.
    static bool atMainLoop();

private:
    static int& keepToQtsOwnPlugins(int& argc);

    bool m_traceWindows = false;
};

} // namespace platform
