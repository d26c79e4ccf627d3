#pragma once

#include "platform/Prompter.h"

class QLabel;

namespace platform {

// Called on each text label of the boxes and input dialogs before they show; the program gives them the room its
// font's accented capitals need.
using LabelPolish = void (*)(QLabel*);
void setBoxLabelPolish(LabelPolish polish);

// The program's boxes: QMessageBox, QInputDialog and QFileDialog with French buttons, parented to
// the active window. Without a widget application (command-line tools) messages go to stderr and
// questions get their cancelling answer.
class QtPrompter : public Prompter {
public:
    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void error(const QString& title, const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    Answer askYesNoCancel(const QString& title, const QString& text) override;
    bool confirmDeletion(const QString& title, const QString& text) override;
    int choose(const QString& title, const QString& text, const QStringList& buttons) override;
    std::optional<QString> input(const QString& title, const QString& prompt, const QString& proposed) override;
    std::optional<QString> inputPassword(const QString& title, const QString& prompt) override;
    std::optional<QString> openFile(const FileDialogOptions& options) override;
    std::optional<QString> saveFile(const FileDialogOptions& options) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& startFolder) override;
    std::optional<QColor> chooseColor(const QColor& initial) override;
    bool choosePrinter(QPrinter& printer) override;
};

} // namespace platform
