/*
 * Registers the film and person list factories under their class names, then the search commands.
 */
#include "app/lists/ListWindows.h"

#include "app/core/MainForm.h"
#include "app/lists/ListeFilmForm.h"
#include "app/lists/ListeGensForm.h"
#include "app/lists/SearchCommands.h"

void registerListWindows(TMainForm& mainForm)
{
    // Each factory builds a new window every time it is called. The main window takes the returned
    // child.
    mainForm.windowFactories[QStringLiteral("TListeFilmForm")] = []() -> TChildForm* { return new TListeFilmForm; };
    mainForm.windowFactories[QStringLiteral("TListeGensForm")] = []() -> TChildForm* { return new TListeGensForm; };
    registerSearchCommands(mainForm);
}
