/*
 * Carries out the Prompter calls with Qt's modal boxes and dialogs, parented to the active window
 * and using the program's French texts. Each method first checks that the application object is a
 * QApplication. Without one, messages go to stderr and questions take their cancelling answer:
 * false, -1, Cancel or nullopt. Message, question and input boxes pass through execPolished, which
 * lets a hook set by setBoxLabelPolish touch their text labels first; file, folder, colour and
 * print dialogs run directly. prompter() hands out the installed instance when one is set, else a
 * static QtPrompter.
 */
#include "platform/QtPrompter.h"

#include "platform/FrenchDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <cstdio>

namespace platform {

namespace {

// The program's texts break lines with "\r\n", as the Windows boxes did; a Qt box wants "\n".
QString shownText(const QString& text)
{
    QString shown = text;
    // E.g. "A\r\nB" becomes "A\nB"; a lone "\n" is left as it is.
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool haveWidgets()
{
    // A bare QCoreApplication, or none at all, cannot show widgets, so callers fall back to stderr
    // or to their negative answer.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QWidget* parentWindow()
{
    // May be null when no window of the program is active; the box then has no parent.
    return QApplication::activeWindow();
}

LabelPolish labelPolish = nullptr;

// Shows a box or dialog modally, its text labels polished first.
int execPolished(QDialog& dialog)
{
    if (labelPolish)
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->pixmap().isNull())
                labelPolish(label);
    return dialog.exec();
}

void toStderr(const char* kind, const QString& title, const QString& text)
{
    // Converted to the local 8-bit encoding, one line per message in the form kind: title: text.
    std::fprintf(stderr, "%s: %s: %s\n", kind, title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

// A box whose own buttons all close it, while Escape and the close button close it with none
// (QMessageBox ignores both when no button has a cancelling role).
class ChoiceBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape rejects with no button clicked, so clickedButton stays null and choose returns
        // -1.
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    // Goes straight to QDialog's handling, so the window's close box rejects just as Escape does.
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
};

void message(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, shownText(text), QMessageBox::Ok, parentWindow());
    // Replaces Qt's translated OK text with the program's own.
    box.button(QMessageBox::Ok)->setText(ButtonOk);
    execPolished(box);
}

std::optional<QString> askText(const QString& title, const QString& prompt, const QString& proposed, bool hidden)
{
    if (!haveWidgets())
        return std::nullopt;
    QInputDialog dialog(parentWindow());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    // Password mode hides the typed characters; for passwords the proposed text is empty.
    dialog.setTextEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(proposed);
    dialog.setOkButtonText(ButtonOk);
    dialog.setCancelButtonText(ButtonCancel);
    // Cancel, Escape and closing all give nullopt; an accepted empty field gives an empty string.
    if (execPolished(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

void frenchLabels(QFileDialog& dialog, const QString& acceptText, const QString& fileTypeLabel = QString())
{
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Rechercher dans :"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
    dialog.setLabelText(QFileDialog::FileType, fileTypeLabel.isEmpty() ? QStringLiteral("Type :") : fileTypeLabel);
    dialog.setLabelText(QFileDialog::Accept, acceptText);
    dialog.setLabelText(QFileDialog::Reject, ButtonCancel);
}

std::optional<QString> fileDialog(const FileDialogOptions& options, bool save)
{
    if (!haveWidgets())
        return std::nullopt;
    QFileDialog dialog(parentWindow(), options.title, options.folder, options.filter);
    frenchFileDialog(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An open dialog whose file need not exist accepts a name not yet on disk, as save dialogs
    // always do.
    dialog.setFileMode(save || !options.mustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt's overwrite question is turned off when the caller asks its own, so the user is not asked
    // twice.
    if (save && !options.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!options.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(options.defaultSuffix);
    // Preselects the proposed name in the file name field.
    if (!options.proposedName.isEmpty())
        dialog.selectFile(options.proposedName);
    // Set after frenchFileDialog has switched to Qt's own dialog, whose fields these labels name.
    frenchLabels(dialog, save ? QStringLiteral("Enregistrer") : QStringLiteral("Ouvrir"), options.fileTypeLabel);
    // Only the first selected path is returned; an acceptance with no selection counts as a
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

Prompter* installed = nullptr;

} // namespace

void setBoxLabelPolish(LabelPolish polish)
{
    labelPolish = polish;
}

void QtPrompter::information(const QString& title, const QString& text)
{
    if (!haveWidgets())
        return toStderr("Information", title, text);
    message(QMessageBox::Information, title, text);
}

void QtPrompter::warning(const QString& title, const QString& text)
{
    if (!haveWidgets())
        return toStderr("Attention", title, text);
    message(QMessageBox::Warning, title, text);
}

void QtPrompter::error(const QString& title, const QString& text)
{
    if (!haveWidgets())
        return toStderr("Erreur", title, text);
    message(QMessageBox::Critical, title, text);
}

bool QtPrompter::askYesNo(const QString& title, const QString& text)
{
    if (!haveWidgets())
        return false;
    QMessageBox box(QMessageBox::Question, title, shownText(text), QMessageBox::Yes | QMessageBox::No, parentWindow());
    box.button(QMessageBox::Yes)->setText(ButtonYes);
    box.button(QMessageBox::No)->setText(ButtonNo);
    // Enter answers Yes; Escape and the close box answer No.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return execPolished(box) == QMessageBox::Yes;
}

bool QtPrompter::confirmDeletion(const QString& title, const QString& text)
{
    if (!haveWidgets())
        return false;
    QMessageBox box(QMessageBox::Warning, title, shownText(text), QMessageBox::Yes | QMessageBox::No, parentWindow());
    box.button(QMessageBox::Yes)->setText(ButtonYes);
    box.button(QMessageBox::No)->setText(ButtonNo);
    // Unlike askYesNo, Enter alone answers No here.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return execPolished(box) == QMessageBox::Yes;
}

Answer QtPrompter::askYesNoCancel(const QString& title, const QString& text)
{
    if (!haveWidgets())
        return Answer::Cancel;
    QMessageBox box(QMessageBox::Question, title, shownText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parentWindow());
    box.button(QMessageBox::Yes)->setText(ButtonYes);
    box.button(QMessageBox::No)->setText(ButtonNo);
    box.button(QMessageBox::Cancel)->setText(ButtonCancel);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and closing give Cancel; any result other than Yes or No also maps to Cancel below.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (execPolished(box)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

int QtPrompter::choose(const QString& title, const QString& text, const QStringList& buttons)
{
    if (!haveWidgets())
        return -1;
    ChoiceBox box(QMessageBox::Question, title, shownText(text), QMessageBox::NoButton, parentWindow());
    std::vector<QAbstractButton*> added;
    for (const QString& caption : buttons)
        added.push_back(box.addButton(caption, QMessageBox::ActionRole));
    // Enter picks the first button; with an empty list no button of the caller's can match, and
    // the result is -1.
    if (!added.empty())
        box.setDefaultButton(static_cast<QPushButton*>(added.front()));
    execPolished(box);
    // The index comes from comparing the clicked button with those added, in the order of
    // `buttons`.
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i])
            return int(i);
    }
    return -1;
}

std::optional<QString> QtPrompter::input(const QString& title, const QString& prompt, const QString& proposed)
{
    return askText(title, prompt, proposed, false);
}

std::optional<QString> QtPrompter::inputPassword(const QString& title, const QString& prompt)
{
    return askText(title, prompt, QString(), true);
}

std::optional<QString> QtPrompter::openFile(const FileDialogOptions& options)
{
    return fileDialog(options, false);
}

std::optional<QString> QtPrompter::saveFile(const FileDialogOptions& options)
{
    return fileDialog(options, true);
}

std::optional<QString> QtPrompter::chooseFolder(const QString& title, const QString& startFolder)
{
    if (!haveWidgets())
        return std::nullopt;
    QFileDialog dialog(parentWindow(), title, startFolder);
    frenchFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    frenchLabels(dialog, QStringLiteral("Choisir"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

Prompter& prompter()
{
    static QtPrompter qtPrompter;
    // The installed prompter wins; the Qt one is built on first use and lives until exit.
    return installed ? *installed : qtPrompter;
}

void setPrompter(Prompter* prompter)
{
    installed = prompter;
}

std::optional<QColor> QtPrompter::chooseColor(const QColor& initial)
{
    if (!haveWidgets())
        return std::nullopt;
    QColorDialog dialog(initial, parentWindow());
    frenchDialog(dialog);
    // An accepted but invalid colour is treated as a cancel.
    if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid())
        return std::nullopt;
    return dialog.selectedColor();
}

bool QtPrompter::choosePrinter(QPrinter& printer)
{
    if (!haveWidgets())
        return false;
    QPrintDialog dialog(&printer, parentWindow());
    frenchDialog(dialog);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace platform
