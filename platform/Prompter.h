#pragma once

#include "platform/ScopedInstance.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

class QPrinter;
class QWidget;

namespace platform {

enum class Answer { Yes, No, Cancel };

struct FileDialogOptions {
    QString title;
    QString folder;               // start folder
    QString filter;               // Qt form: "Base Kadrelio (*.fdb)"; several separated by ";;"
    QString defaultSuffix;        // without the dot
    QString proposedName;         // file name proposed in the dialog
    bool mustExist = true;        // open dialogs: the file must exist
    bool confirmOverwrite = true; // save dialogs: false when the caller asks its own question
    QString fileTypeLabel;        // the label before the list of types; empty: "Type :"
};

// Every message box, question, input box and file or folder dialog of the program goes through
// one Prompter, so tests can answer them and read what was shown.
class Prompter {
public:
    virtual ~Prompter() = default;

    virtual void information(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
    // True for Yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
    virtual Answer askYesNoCancel(const QString& title, const QString& text) = 0;
    // A warning asking Yes or No before a deletion: No is its default, its Escape and its close box. True for Yes.
    virtual bool confirmDeletion(const QString& title, const QString& text) = 0;
    // A box with buttons of its own ("Oui"/"Non", "Des Films"/"Des Artistes"): the index of the
    // button chosen, -1 when the box was closed without one.
    virtual int choose(const QString& title, const QString& text, const QStringList& buttons) = 0;
    // nullopt when cancelled.
    virtual std::optional<QString> input(const QString& title, const QString& prompt, const QString& proposed) = 0;
    // A password box: the typed text is not shown. nullopt when cancelled.
    virtual std::optional<QString> inputPassword(const QString& title, const QString& prompt) = 0;
    virtual std::optional<QString> openFile(const FileDialogOptions& options) = 0;
    virtual std::optional<QString> saveFile(const FileDialogOptions& options) = 0;
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& startFolder) = 0;
    // The colour dialog, starting on `initial`. nullopt when cancelled.
    virtual std::optional<QColor> chooseColor(const QColor& initial) = 0;
    // The print dialog: sets up `printer` and returns true for OK.
    virtual bool choosePrinter(QPrinter& printer) = 0;
};

// The program's prompter: the Qt one unless a test installed another. The parent of the boxes
// is the application's active window.
Prompter& prompter();
void setPrompter(Prompter* prompter); // nullptr restores the Qt one

using ScopedPrompter = ScopedInstance<Prompter, &prompter, &setPrompter>;

// The texts of the standard buttons.
inline const QString ButtonYes = QStringLiteral("Oui");
inline const QString ButtonNo = QStringLiteral("Non");
inline const QString ButtonCancel = QStringLiteral("Annuler");
inline const QString ButtonOk = QStringLiteral("OK");

// The title of the program's plain message boxes.
inline const QString AppTitle = QStringLiteral("Kadrelio");

} // namespace platform
