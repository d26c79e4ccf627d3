#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QMdiSubWindow;
class QMenu;
class TMainForm;

// The base of every MDI child of the main window: lists, search results, record windows, the SQL
// editor. The child is the widget inside a QMdiSubWindow (TMainForm::addChild); its caption is the
// sub-window's.
class TChildForm : public QWidget {
    Q_OBJECT
public:
    explicit TChildForm(QWidget* parent = nullptr);
    ~TChildForm() override;

    // Film list 100, person list 200, SQL editor 700, search results their search code; a record
    // window 0 when saved and negative (-1) while it holds unsaved changes.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The record a record window shows (found again by class and number); 0 for other windows.
    virtual int recordNumber() const { return 0; }
    // False for a window whose size follows a rule of its own: kept inside the MDI area by moving it only.
    virtual bool shrinksToArea() const { return true; }
    // What the main window dispatches on: "TFilmForm", "TGensForm", "TTechForm"...
    QString className() const;

    // Run when the child becomes the active one. The default suits a window without records:
    // BtnSave, BtnUndo, Enregistrer1, Police1, ransfertExcel1, Imprimer2 disabled, TheK7 and
    // ActCompletion hidden.
    virtual void applySharedCommands(TMainForm& mainForm);

    // The main window's save and undo commands; only the record windows answer them.
    virtual void SaveRecord() {}
    virtual void CancelChanges() {}

    // Its frame inside the MDI area, nullptr before TMainForm::addChild.
    QMdiSubWindow* subWindow() const;

    // Found again: normal state, moved to the opener's top + 5 and left + 3, shown and activated.
    // An opener that is not an MDI child (the main window, nullptr) stands for the MDI area's origin:
    // inside the area the frame's own screen position means nothing, and the area's origin is where
    // the frame's Top + 5 / Left + 3 lands when the frame fills the screen from its corner.
    void bringForward(const QWidget* opener = nullptr);
    static constexpr int ForwardLeft = 3;
    static constexpr int ForwardTop = 5;
    // The frame moved, not cut, so that it lies wholly inside its MDI area; shrunk only where the area is
    // smaller than it (and the window allows it). Nothing while the area is not shown, nor for a maximised or
    // minimised frame.
    static void keepInsideArea(QMdiSubWindow* frame);

    // Adds this window's entry under a category of the window menu ("Films", "Artistes"...) and shows
    // the category; clicking the entry brings the window forward. Calling it again renames the entry.
    // The entry goes when the window closes; the category hides when it has no entry left.
    void registerInWindowMenu(TMainForm& mainForm, QMenu* category, const QString& caption);
    QAction* windowMenuItem() const { return m_windowMenuItem; }
    void unregisterFromWindowMenu();

    // True once a close was accepted (the window is waiting to be deleted).
    bool isClosing() const { return m_closing; }

protected:
    bool event(QEvent* e) override;

private:
    int m_tag = 0;
    bool m_closing = false;
    QPointer<QMenu> m_windowMenu;
    QPointer<QAction> m_windowMenuItem;
};
