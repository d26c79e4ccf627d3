#pragma once

#include <QApplication>

namespace platform {

// The programs' application object. It knows whether the code running was called straight from its main loop,
// with no event handler, box, dialog or nested loop under way below it: only there can a signal end the program by
// ending the loop, since anywhere else returning leads back into code that waits for an answer.
//
// With KADRELIO_TRACE_WINDOWS set, it prints "shown: <class>: <title>" on stdout each time a window appears, so a
// test that runs the program knows what it waits on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The main loop. Hides QApplication::exec.
    static int exec();
    // Whether the main loop runs (false during the start, before it).
    static bool mainLoopRunning();
    // Whether the caller runs in a handler of an event the main loop itself delivered.
    static bool atMainLoop();

private:
    bool m_traceWindows = false;
};

} // namespace platform
