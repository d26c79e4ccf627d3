/*
 * Holds the behaviour shared by record windows. It caps memo text, builds "number (name)" labels
 * and keeps the dirty state in step with the main window's save commands. It also reads the
 * window's stored font and asks the save question on close. Changes go through TestChange, which
 * stays silent while a LoadingScope is active. closeEvent hands the Yes and No answers to the
 * subclass's saveBeforeClose and discardBeforeClose. It closes only while ClosingAllowed holds. An
 * application-wide filter keeps the record-exchange shortcuts working over the window's text
 * fields.
 */
#include "app/records/RecordForm.h"

#include "app/core/MainForm.h"
#include "app/core/SettingsFile.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>
#include <cstdlib>

namespace {

template <typename Memo> void limitText(Memo* memo, int limit)
{
    // The handler blocks the memo's signals while it cuts the text back, so the reset does not run
    // it again. The cursor is put back, clamped to the limit. Example: limit 10, an 11th character
    // typed at 11 leaves 10 characters with the cursor at 10.
    QObject::connect(memo, &Memo::textChanged, memo, [memo, limit] {
        const QString text = memo->toPlainText();
        if (text.size() <= limit)
            return;
        QTextCursor cursor = memo->textCursor();
        const int position = cursor.position();
        const QSignalBlocker blocker(memo);
        memo->setPlainText(text.left(limit));
        cursor = memo->textCursor();
        cursor.setPosition(qMin(position, limit));
        memo->setTextCursor(cursor);
    });
}

} // namespace

void limitPlainText(QPlainTextEdit* memo, int limit)
{
    limitText(memo, limit);
}

void limitPlainText(QTextEdit* memo, int limit)
{
    limitText(memo, limit);
}

QString numberAndName(int number, const QString& name)
{
    const QString shown = name.trimmed();
    // A name of only spaces counts as no name.
    return shown.isEmpty() ? QString::number(number) : QStringLiteral("%1 (%2)").arg(number).arg(shown);
}

namespace {

// The record exchange's copy commands (Ctrl+F, Ctrl+A) act from anywhere in a record window: a text field of the
// window does not keep their keys for itself (Ctrl+A would select its text).
class ExchangeKeys : public QObject {
public:
    ExchangeKeys(TRecordForm& form, QList<QAction*> commands) : QObject(&form), m_form(form), m_commands(commands)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only keys aimed at a widget inside this record window are considered.
        if (!widget || !m_form.isAncestorOf(widget))
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* command : m_commands)
            if (command && command->isEnabled() && !command->shortcut().isEmpty() && command->shortcut() == pressed)
                return true;
        return false;
    }

private:
    TRecordForm& m_form;
    QList<QAction*> m_commands;
};

} // namespace

TRecordForm::TRecordForm(TMainForm& mainForm, const QString& settingsSection)
    : TChildForm(nullptr), m_mainForm(mainForm), m_settingsSection(settingsSection)
{
    // The form is the filter's parent, so the filter goes when the form does.
    new ExchangeKeys(*this, {mainForm.ExtactionFicheFilm1, mainForm.ExtractionFicheActeur1, mainForm.N2FicheFilm1,
                             mainForm.N3FicheActeur1});
}

void TRecordForm::setChangeState(bool dirty)
{
    Dirty = dirty;
    ClosingAllowed = !dirty;
    // Tag -1 marks a changed record and 0 a clean one.
    setTag(dirty ? -1 : 0);
}

void TRecordForm::TestChange()
{
    if (m_loading)
        return;
    const bool wasDirty = Dirty;
    setChangeState(true);
    // The main window's commands are enabled only on the change from clean to dirty, not on every
    // later keystroke.
    if (!wasDirty) {
        m_mainForm.BtnSave->setEnabled(true);
        m_mainForm.BtnUndo->setEnabled(true);
        m_mainForm.Enregistrer1->setEnabled(true);
    }
}

void TRecordForm::markClean()
{
    setChangeState(false);
    m_mainForm.BtnSave->setEnabled(false);
    m_mainForm.BtnUndo->setEnabled(false);
    m_mainForm.Enregistrer1->setEnabled(false);
}

void TRecordForm::pressListAllButton(const char* listClass)
{
    const QList<TChildForm*> children = m_mainForm.childForms();
    // Searching from the end finds the last list of that class; the search stops there even when
    // it has no ButtonTous.
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        if (children[i]->className() != QLatin1String(listClass))
            continue;
        if (auto* tous = children[i]->findChild<QToolButton*>(QStringLiteral("ButtonTous")))
            tous->setChecked(true);
        break;
    }
}

std::optional<TRecordForm::StoredFont> TRecordForm::storedFont() const
{
    try {
        const TSettingsFile::FontValues values = TSettingsFile::instance().readFont(m_settingsSection);
        // An empty name and a zero height mean nothing is stored.
        if (values.name.isEmpty() && values.height == 0)
            return std::nullopt;
        StoredFont stored;
        stored.font = TSettingsFile::applyFontValues(QApplication::font(), values);
        stored.color = TSettingsFile::colorFromValue(values.color);
        if (!stored.color.isValid())
            stored.color = palette().color(QPalette::Text);
        const int ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
        stored.height = values.height;
        // Example: height -16 at 96 pixels per inch gives 16*72/96 = 12 points; 96 stands in when
        // the screen reports none.
        stored.points = values.height != 0 ? std::abs(int(std::lround(-double(values.height) * 72 / ppi))) : 0;
        return stored;
    } catch (...) {
        // The window keeps its own font.
        return std::nullopt;
    }
}

void TRecordForm::closeEvent(QCloseEvent* e)
{
    // A window whose load stopped can save nothing: it closes without the question.
    if (!Loaded)
        setChangeState(false);
    if (Dirty) {
        const platform::Answer answer =
            platform::prompter().askYesNoCancel(QStringLiteral("Confirmation"), closeQuestion());
        try {
            if (answer == platform::Answer::Yes) {
                // Closes only when the save really ended clean.
                if (!saveBeforeClose())
                    ClosingAllowed = false;
            } else if (answer == platform::Answer::No) {
                discardBeforeClose();
            } else {
                ClosingAllowed = false;
            }
        } catch (...) {
            // A failing save or discard keeps the window open as well.
            ClosingAllowed = false;
        }
    }
    if (!ClosingAllowed) {
        e->ignore();
        return;
    }
    // closed() runs only once the close is accepted.
    closed();
    e->accept();
}
