#pragma once

#include "platform/Prompter.h"

#include <deque>
#include <variant>
#include <vector>

namespace platform {

// The prompter of the tests: records every box and gives the answers queued beforehand, in order.
// Plain messages take no answer. A box that finds no answer gets its cancelling one (No, Cancel,
// -1, nullopt) and counts as unanswered; a box that finds an answer of another kind throws
// std::logic_error, since the test scripted the wrong dialogue.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        enum class Kind {
            Information,
            Warning,
            Error,
            YesNo,
            YesNoCancel,
            Choose,
            Input,
            Password,
            OpenFile,
            SaveFile,
            Folder,
            Color,
            Print
        };
        Kind kind;
        QString title;
        QString text; // the message or prompt; a file or folder dialog has its title here
        QStringList buttons;
        FileDialogOptions file; // file dialogs; a folder dialog has its start folder in `file.folder`
        QString proposed;       // input boxes
        bool answered = false;  // a queued answer was consumed
        bool defaultNo = false; // a Yes/No box whose default answer is No
    };

    ScriptedPrompter& answerYes() { return answer(Answer::Yes); }
    ScriptedPrompter& answerNo() { return answer(Answer::No); }
    ScriptedPrompter& answerCancel() { return answer(Answer::Cancel); }
    ScriptedPrompter& answer(Answer answer);
    ScriptedPrompter& answerButton(int index);
    ScriptedPrompter& answerText(std::optional<QString> text);
    ScriptedPrompter& answerFile(std::optional<QString> path); // file and folder dialogs
    ScriptedPrompter& answerColor(std::optional<QColor> color);
    // The print dialog: OK leaves the printer as the test set it up; no OK is a cancel.
    ScriptedPrompter& answerPrint(bool ok);

    const std::vector<Shown>& shown() const { return shown_; }
    QStringList texts() const;
    // Boxes that asked when no answer was queued.
    int unanswered() const { return unanswered_; }
    // Answers still queued.
    int pending() const { return int(queue_.size()); }
    // Forgets the boxes shown and the answers still queued.
    void clear();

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

private:
    struct ButtonAnswer {
        int index;
    };
    struct TextAnswer {
        std::optional<QString> value;
    };
    struct FileAnswer {
        std::optional<QString> value;
    };
    struct ColorAnswer {
        std::optional<QColor> value;
    };
    struct PrintAnswer {
        bool ok;
    };
    using Queued = std::variant<Answer, ButtonAnswer, TextAnswer, FileAnswer, ColorAnswer, PrintAnswer>;

    Shown& record(Shown::Kind kind, const QString& title, const QString& text, QStringList buttons = {});
    // True when the next answer is a T (left at the front of the queue); false when none is queued;
    // throws when another kind is next.
    template <typename T> bool next(Shown& box);
    template <typename T> T pop();
    // The text or path of the next answer, a T.
    template <typename T> std::optional<QString> takeValue(Shown& box);

    std::vector<Shown> shown_;
    std::deque<Queued> queue_;
    int unanswered_ = 0;
};

} // namespace platform
