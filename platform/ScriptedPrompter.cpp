/*
 * A prompter for tests that records every box it is asked to show and answers from a queue filled
 * beforehand. The answer builders push answers at the back and return the prompter, so they chain.
 * Each box first records a Shown entry. next<T> then checks that the front of the queue holds the
 * expected alternative, pop<T> removes it, and takeValue<T> joins the two. An empty queue counts
 * the box as unanswered and gives the cancelling result. An answer of the wrong kind throws
 * std::logic_error through scriptError.
 */
#include "platform/ScriptedPrompter.h"

#include <stdexcept>

namespace platform {

namespace {

// The values outside the enumerators fall through to "box".
const char* kindName(ScriptedPrompter::Shown::Kind kind)
{
    using Kind = ScriptedPrompter::Shown::Kind;
    switch (kind) {
    case Kind::Information:
        return "information";
    case Kind::Warning:
        return "warning";
    case Kind::Error:
        return "error";
    case Kind::YesNo:
        return "yes/no question";
    case Kind::YesNoCancel:
        return "yes/no/cancel question";
    case Kind::Choose:
        return "choice box";
    case Kind::Input:
        return "input box";
    case Kind::Password:
        return "password box";
    case Kind::OpenFile:
        return "open dialog";
    case Kind::SaveFile:
        return "save dialog";
    case Kind::Folder:
        return "folder dialog";
    case Kind::Color:
        return "colour dialog";
    case Kind::Print:
        return "print dialog";
    }
    return "box";
}

// The order must match the alternatives of Queued: Answer, ButtonAnswer, TextAnswer, FileAnswer,
// ColorAnswer, PrintAnswer. It is indexed by variant::index(), which runs from 0 to 5.
const char* answerName(std::size_t variantIndex)
{
    static const char* names[] = {"a yes/no/cancel answer", "a button answer", "a text answer",
                                  "a file answer",          "a colour answer", "a print answer"};
    return names[variantIndex];
}

// With a text answer queued for a yes/no box showing "Supprimer ?", next throws "ScriptedPrompter:
// yes/no question "Supprimer ?": the next scripted answer is a text answer".
[[noreturn]] void scriptError(const ScriptedPrompter::Shown& box, const std::string& problem)
{
    throw std::logic_error(std::string("ScriptedPrompter: ") + kindName(box.kind) + " \"" + box.text.toStdString() +
                           "\": " + problem);
}

} // namespace

ScriptedPrompter& ScriptedPrompter::answer(Answer answer)
{
    queue_.emplace_back(answer);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerButton(int index)
{
    queue_.emplace_back(ButtonAnswer{index});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerText(std::optional<QString> text)
{
    queue_.emplace_back(TextAnswer{std::move(text)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerFile(std::optional<QString> path)
{
    queue_.emplace_back(FileAnswer{std::move(path)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerColor(std::optional<QColor> color)
{
    queue_.emplace_back(ColorAnswer{std::move(color)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerPrint(bool ok)
{
    queue_.emplace_back(PrintAnswer{ok});
    return *this;
}

QStringList ScriptedPrompter::texts() const
{
    QStringList result;
    for (const Shown& box : shown_)
        result << box.text;
    return result;
}

// The unanswered count is reset too, so a test can start over with one prompter.
void ScriptedPrompter::clear()
{
    shown_.clear();
    queue_.clear();
    unanswered_ = 0;
}

// The reference points into shown_ and holds only until the next record. Each box finishes with
// its entry before returning.
ScriptedPrompter::Shown& ScriptedPrompter::record(Shown::Kind kind, const QString& title, const QString& text,
                                                  QStringList buttons)
{
    Shown box;
    box.kind = kind;
    box.title = title;
    box.text = text;
    box.buttons = std::move(buttons);
    shown_.push_back(std::move(box));
    return shown_.back();
}

// The answer stays queued here, and box.answered is set only when its kind matches.
template <typename T> bool ScriptedPrompter::next(Shown& box)
{
    if (queue_.empty()) {
        ++unanswered_;
        return false;
    }
    if (!std::holds_alternative<T>(queue_.front()))
        scriptError(box, std::string("the next scripted answer is ") + answerName(queue_.front().index()));
    box.answered = true;
    return true;
}

template <typename T> T ScriptedPrompter::pop()
{
    T value = std::get<T>(std::move(queue_.front()));
    queue_.pop_front();
    return value;
}

template <typename T> std::optional<QString> ScriptedPrompter::takeValue(Shown& box)
{
    if (!next<T>(box))
        return std::nullopt;
    return pop<T>().value;
}

// Messages consume no queued answer, so they never disturb the order of the scripted answers.
void ScriptedPrompter::information(const QString& title, const QString& text)
{
    record(Shown::Kind::Information, title, text, {ButtonOk});
}

void ScriptedPrompter::warning(const QString& title, const QString& text)
{
    record(Shown::Kind::Warning, title, text, {ButtonOk});
}

void ScriptedPrompter::error(const QString& title, const QString& text)
{
    record(Shown::Kind::Error, title, text, {ButtonOk});
}

bool ScriptedPrompter::askYesNo(const QString& title, const QString& text)
{
    Shown& box = record(Shown::Kind::YesNo, title, text, {ButtonYes, ButtonNo});
    if (!next<Answer>(box))
        return false;
    const Answer answer = pop<Answer>();
    // Cancel in a two-button box throws rather than being read as No.
    if (answer == Answer::Cancel)
        scriptError(box, "Cancel scripted for a box without a cancel button");
    return answer == Answer::Yes;
}

bool ScriptedPrompter::confirmDeletion(const QString& title, const QString& text)
{
    Shown& box = record(Shown::Kind::YesNo, title, text, {ButtonYes, ButtonNo});
    // It differs from askYesNo only by the defaultNo flag recorded on the box.
    box.defaultNo = true;
    if (!next<Answer>(box))
        return false;
    const Answer answer = pop<Answer>();
    if (answer == Answer::Cancel)
        scriptError(box, "Cancel scripted for a box without a cancel button");
    return answer == Answer::Yes;
}

Answer ScriptedPrompter::askYesNoCancel(const QString& title, const QString& text)
{
    Shown& box = record(Shown::Kind::YesNoCancel, title, text, {ButtonYes, ButtonNo, ButtonCancel});
    // A missing answer gives Cancel and still counts as unanswered.
    return next<Answer>(box) ? pop<Answer>() : Answer::Cancel;
}

int ScriptedPrompter::choose(const QString& title, const QString& text, const QStringList& buttons)
{
    Shown& box = record(Shown::Kind::Choose, title, text, buttons);
    if (!next<ButtonAnswer>(box))
        return -1;
    const int index = pop<ButtonAnswer>().index;
    // −1 stands for a cancelled choice. With three buttons, −1 to 2 are accepted and 3 throws.
    if (index < -1 || index >= buttons.size())
        scriptError(box,
                    "button " + std::to_string(index) + " scripted, the box has " + std::to_string(buttons.size()));
    return index;
}

std::optional<QString> ScriptedPrompter::input(const QString& title, const QString& prompt, const QString& proposed)
{
    Shown& box = record(Shown::Kind::Input, title, prompt, {ButtonOk, ButtonCancel});
    box.proposed = proposed;
    return takeValue<TextAnswer>(box);
}

std::optional<QString> ScriptedPrompter::inputPassword(const QString& title, const QString& prompt)
{
    Shown& box = record(Shown::Kind::Password, title, prompt, {ButtonOk, ButtonCancel});
    return takeValue<TextAnswer>(box);
}

std::optional<QString> ScriptedPrompter::openFile(const FileDialogOptions& options)
{
    // File dialogs record their title as both title and text, so texts() lists it.
    Shown& box = record(Shown::Kind::OpenFile, options.title, options.title);
    box.file = options;
    return takeValue<FileAnswer>(box);
}

std::optional<QString> ScriptedPrompter::saveFile(const FileDialogOptions& options)
{
    Shown& box = record(Shown::Kind::SaveFile, options.title, options.title);
    box.file = options;
    return takeValue<FileAnswer>(box);
}

std::optional<QString> ScriptedPrompter::chooseFolder(const QString& title, const QString& startFolder)
{
    // A folder dialog takes a FileAnswer, the same kind as the file dialogs.
    Shown& box = record(Shown::Kind::Folder, title, title);
    box.file.title = title;
    box.file.folder = startFolder;
    return takeValue<FileAnswer>(box);
}

std::optional<QColor> ScriptedPrompter::chooseColor(const QColor& initial)
{
    Shown& box = record(Shown::Kind::Color, QString(), QString());
    // QColor::name() gives the initial colour as "#rrggbb".
    box.proposed = initial.name();
    if (!next<ColorAnswer>(box))
        return std::nullopt;
    return pop<ColorAnswer>().value;
}

bool ScriptedPrompter::choosePrinter(QPrinter&)
{
    Shown& box = record(Shown::Kind::Print, QString(), QString(), {ButtonOk, ButtonCancel});
    // The answer is popped only when next finds a PrintAnswer. No answer, or a false one, reads as
    // a cancelled dialog.
    return next<PrintAnswer>(box) && pop<PrintAnswer>().ok;
}

} // namespace platform
