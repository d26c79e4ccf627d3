// Kadrex21: the program start.
#include "app/admin/AdminCommands.h"
#include "app/admin/Exchange.h"
#include "app/admin/Output.h"
#include "app/admin/PrintPreview.h"
#include "app/admin/SqlEditor.h"
#include "app/admin/TrashBin.h"
#include "app/core/AboutForm.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/PictureSignatures.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "app/core/SignalEnd.h"
#include "app/core/SplashForm.h"
#include "app/lists/ListWindows.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/TabRefForm.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/PhotoGensForm.h"
#include "app/records/TechForm.h"
#include "common/fb/EngineSignals.h"
#include "common/fb/Environment.h"
#include "common/fb/Error.h"
#include "platform/Application.h"
#include "platform/Prompter.h"
#include "platform/TerminationSignals.h"
#include "platform/Translations.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

int main(int argc, char** argv)
{
    // Judged before anything there is loaded, read or written.
    const QString folderRefusal = fb::programFolderRefusal(platform::Application::programFolder());
    platform::Application app(argc, argv);
    // Our handlers go in before the client library's first call, which takes the signals otherwise;
    // it still sees them and would shut the engine down under the program.
    platform::TerminationSignals terminationSignals;
    if (!folderRefusal.isEmpty())
        return platform::Application::refuseStart(platform::AppTitle, folderRefusal, terminationSignals);
    platform::installFrenchQtTranslations(app);
    // Acted on from now: under the start's boxes and pauses as in the main loop.
    QPointer<TMainForm> shell;
    endProgramOnSignals(terminationSignals, shell);
    terminationSignals.listen();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    registerPictureSignatures();
    // The client library finds the program's engine root and a lock folder of the user's own.
    try {
        fb::setupEngineEnvironment(kad::programFolder());
    } catch (const fb::Error& e) {
        QApplication::restoreOverrideCursor();
        platform::prompter().error(platform::AppTitle, e.message());
        return 1;
    }
    fb::refuseEngineShutdownOnSignals();
    TSettingsFile::setInstancePath(kad::programFolder() + QLatin1Char('/') + kad::SettingsFileName);
    TSettingsFile::tellUserOfWriteFailures();

    auto* splash = new TSplashForm;
    SplashForm = splash;
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QApplication::setApplicationName(QStringLiteral("Kadrelio"));

    // Made after the main window and destroyed after it: the windows and commands keep statements of its
    // connections until they go.
    std::unique_ptr<TDataKadr> dataKadr;
    TMainForm mainForm;
    shell = &mainForm;
    QObject::connect(splash, &TSplashForm::activated, &mainForm, [&mainForm] { mainForm.Police1->setEnabled(false); });
    installPhotoGensForm(mainForm);
    TFilmForm::registerOpeners(mainForm);
    TGensForm::registerOpeners(mainForm);
    TTechForm::registerOpeners(mainForm);
    trashbin::registerTrashBin(mainForm);
    mainForm.FormCreate(splash);
    dataKadr = std::make_unique<TDataKadr>(&mainForm);
    dataKadr->DataModuleCreate(splash);
    registerListWindows(mainForm);
    registerSearchWindows(mainForm);
    registerTabRefWindows(mainForm);
    // The administration commands, with the backup log window, hidden until a backup or restore runs.
    TAdminCommands* admin = registerAdminCommands(mainForm);
    registerExchange(mainForm, *admin);
    registerOutputCommands(mainForm);
    registerPrintPreviews(mainForm);
    QObject::connect(mainForm.EditeurSQL1, &QAction::triggered, &mainForm,
                     [&mainForm] { TUIBSQLEditForm::EditeurSQL1Click(mainForm); });
    QObject::connect(mainForm.Apropos2, &QAction::triggered, &mainForm,
                     [&mainForm] { TAboutForm::Apropos2Click(mainForm); });

    splash->hide();
    SplashForm = nullptr;
    delete splash;
    QApplication::restoreOverrideCursor();
    mainForm.show();
    return app.exec();
}
