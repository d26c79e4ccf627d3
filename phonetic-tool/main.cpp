// Phonarel: recomputes the phonetic keys of every film title of a database, KADREX21.FDB beside the program
// unless the command line names another ("host:path" through a server).
#include "app/core/SharedValues.h"
#include "common/fb/EngineSignals.h"
#include "common/fb/Environment.h"
#include "common/fb/Error.h"
#include "phonetic-tool/Form1.h"
#include "platform/Application.h"
#include "platform/Prompter.h"
#include "platform/TerminationSignals.h"
#include "platform/Translations.h"

#include <QPointer>

int main(int argc, char** argv)
{
    // Judged before anything there is loaded, read or written.
    const QString folderRefusal = fb::programFolderRefusal(platform::Application::programFolder());
    platform::Application app(argc, argv);
    // In place before the client library's first call, which would take the signals and stop the engine.
    platform::TerminationSignals terminationSignals;
    if (!folderRefusal.isEmpty())
        return platform::Application::refuseStart(TForm1::Title, folderRefusal, terminationSignals);
    platform::installFrenchQtTranslations(app);
    // A signal ends the program at any moment, the file dialog and the batch's boxes included: the batch stops at
    // its next row or step, rolls that step back and drops its work table. Under a box or a dialog, returning would
    // lead back into code waiting for an answer: the program ends there.
    QPointer<TForm1> window;
    QObject::connect(&terminationSignals, &platform::TerminationSignals::received, &app, [&window] {
        if (window)
            window->EndOnSignal();
        if (platform::Application::atMainLoop()) {
            QCoreApplication::exit(0);
            return;
        }
        fb::shutdownEngine();
        platform::TerminationSignals::endAtOnce(0);
    });
    terminationSignals.listen();
    try {
        fb::setupEngineEnvironment(kad::programFolder());
    } catch (const fb::Error& e) {
        platform::prompter().error(TForm1::Title, e.message());
        return 1;
    }
    fb::refuseEngineShutdownOnSignals();

    const QStringList arguments = QCoreApplication::arguments();
    TForm1 Form1(arguments.size() > 1 ? arguments.at(1) : QString());
    window = &Form1;
    Form1.show();
    // The batch starts at the first activation: asked for here, since a desktop without a window manager (or one
    // that keeps new windows from taking the focus) would never give it.
    Form1.activateWindow();
    return app.exec();
}
