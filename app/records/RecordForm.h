#pragma once

#include "app/core/ChildForm.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QPlainTextEdit;
class QTextEdit;
class TMainForm;

// A memo holding at most `limit` characters, as the records' text columns do.
void limitPlainText(QPlainTextEdit* memo, int limit);
void limitPlainText(QTextEdit* memo, int limit);

// A record's number as a deletion question gives it, followed by the name that shows which record it is:
// "5 (Le Mépris)"; the number alone when there is no name.
QString numberAndName(int number, const QString& name);

// The record life cycle shared by the film, person and technician windows: the change state and its handler, the
// loading guard that silences change handlers, the close question with its three answers, and the window's font
// as stored under its settings section.
class TRecordForm : public TChildForm {
    Q_OBJECT
public:
    TRecordForm(TMainForm& mainForm, const QString& settingsSection);

    // Flags the window as changed (nothing while loading): the first change enables BtnSave, BtnUndo and
    // Enregistrer1; Dirty, ClosingAllowed false, Tag -1.
    void TestChange();
    // Dirty, ClosingAllowed and Tag together.
    void setChangeState(bool dirty);
    // Clean, with the main window's save, undo and save-and-close commands disabled.
    void markClean();
    bool loading() const { return m_loading; }
    // The save's first step: the "Tous" button of the last open list of that class shown pressed.
    void pressListAllButton(const char* listClass);
    // The title or name the window shows for its record.
    virtual QString recordName() const { return QString(); }

    bool Dirty = false;
    bool ClosingAllowed = true;
    // False when the last load stopped: the save then refuses to write over the record.
    bool Loaded = false;

    // The window's font as stored in the settings; nullopt when none is stored or it cannot be read.
    struct StoredFont {
        QFont font;
        QColor color;
        int points = 0; // the stored height in points at the window's pixels per inch
        int height = 0; // as stored (negative: pixels)
    };
    std::optional<StoredFont> storedFont() const;
    const QString& settingsSection() const { return m_settingsSection; }

protected:
    // The close question ("Vous avez modifié le ... N° n\r\nOn sauvegarde ???").
    virtual QString closeQuestion() const = 0;
    // Yes: the save; true when it ended clean.
    virtual bool saveBeforeClose() = 0;
    // No: the changes are dropped and the window closes.
    virtual void discardBeforeClose() { CancelChanges(); }
    // The close was accepted.
    virtual void closed() {}
    void closeEvent(QCloseEvent* e) override;

    // Silences the change handlers while it lives; nests.
    class LoadingScope {
    public:
        explicit LoadingScope(TRecordForm& form) : m_form(form), m_was(form.m_loading) { form.m_loading = true; }
        ~LoadingScope() { m_form.m_loading = m_was; }
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        TRecordForm& m_form;
        bool m_was;
    };

    TMainForm& m_mainForm;
    bool m_loading = false;

private:
    QString m_settingsSection;
};
