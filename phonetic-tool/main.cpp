// Phonarel: recomputes the phonetic keys of every film title of a database, KADREX21.FDB beside the program
// unless the command line names another ("host:path" through a server).
#include "app/core/SharedValues.h"
#include "common/fb/EngineSignals.h"
#include "common/fb/Environment.h"
#include "common/fb/Error.h"
#include "phonetic-tool/Form1.h"
#include "platform/Prompter.h"
#include "platform/TerminationSignals.h"
#include "platform/Translations.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::installFrenchQtTranslations(app);
    // In place before the client library's first call, which would take the signals and stop the engine.
    platform::TerminationSignals terminationSignals;
    try {
        fb::setupEngineEnvironment(kad::programFolder());
    } catch (const fb::Error& e) {
        platform::prompter().error(TForm1::Title, e.message());
        return 1;
    }
    fb::refuseEngineShutdownOnSignals();

    const QStringList arguments = QCoreApplication::arguments();
    TForm1 Form1(arguments.size() > 1 ? arguments.at(1) : QString());
    Form1.show();
    // The batch starts at the first activation: asked for here, since a desktop without a window manager (or one
    // that keeps new windows from taking the focus) would never give it.
    Form1.activateWindow();
    // A signal ends the program; the window then stops the batch at its next row and rolls its step back.
    QObject::connect(&terminationSignals, &platform::TerminationSignals::received, &app,
                     [] { QCoreApplication::exit(0); });
    terminationSignals.listen();
    return app.exec();
}
