#pragma once

#include "app/lists/SearchQueries.h"

#include <span>

class QAction;
class TMainForm;

// The commands of the main window's "Recherche Films par ..." and "Recherche Artistes par ..." menus: each obtains
// the value to search (a prompt box, one of the search dialogs, or nothing) and runs the search of its kind in the
// result window of its code.
namespace search::commands {

// Where the value comes from.
enum class Input {
    Prompt,     // a prompt box: caption, label
    ListDialog, // TSearchByForm over the table named by the kind: caption, label
    Rating,     // TSearchNoteForm
    Data,       // TSearchDataForm
    None        // no input: the fixed value (empty unless given)
};

// Which typed text starts the search.
enum class Accept {
    NotEmpty, // blanks accepted
    NotBlank, // needs a non-blank character
    Always
};

// How the typed text becomes the value searched.
enum class Transform {
    Typed,    // unchanged
    Phonetic, // phonetic::TitlePhoneticKey
    Week,     // the week value of the typed day ("Erreur Date" when it cannot be read)
    Fixed     // the command's fixed value
};

struct Command {
    QAction* TMainForm::*action;
    const char* handler; // the main window's handler this command is known by
    Input input;
    const char* caption; // of the prompt box or the list dialog
    const char* label;
    Accept accept;
    search::Target target;
    const char* kind;
    int code;
    Transform transform = Transform::Typed;
    const char* fixedValue = "";
};

// Every command, in the menus' order.
std::span<const Command> table();

// Runs a command as its menu entry does.
void run(TMainForm& mainForm, const Command& command);

} // namespace search::commands

// Connects each command to its menu entry.
void registerSearchCommands(TMainForm& mainForm);
