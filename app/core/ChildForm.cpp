/*
 * Implements the MDI child base: finding the child's QMdiSubWindow frame, bringing it forward next
 * to the window that opened it, keeping frames inside the MDI viewport, and keeping one action per
 * child in a window-menu category. registerInWindowMenu creates the entry; event removes it once a
 * Close is accepted, and the destructor removes it again if it is still there. Repeated removal
 * does nothing because the QPointer members clear themselves once their action or menu is deleted.
 */
#include "app/core/ChildForm.h"

#include "app/core/MainForm.h"

#include <QAction>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

TChildForm::TChildForm(QWidget* parent) : QWidget(parent) {}

TChildForm::~TChildForm()
{
    unregisterFromWindowMenu();
}

QString TChildForm::className() const
{
    // metaObject() is the most derived class's meta-object, so a subclass that declares Q_OBJECT
    // returns its own name, such as "TFilmForm", not "TChildForm".
    return QString::fromLatin1(metaObject()->className());
}

void TChildForm::applySharedCommands(TMainForm& mainForm)
{
    mainForm.BtnSave->setEnabled(false);
    mainForm.BtnUndo->setEnabled(false);
    mainForm.Enregistrer1->setEnabled(false);
    mainForm.Police1->setEnabled(false);
    mainForm.ransfertExcel1->setEnabled(false);
    mainForm.Imprimer2->setEnabled(false);
    mainForm.TheK7->setVisible(false);
    mainForm.ActCompletion->setVisible(false);
}

QMdiSubWindow* TChildForm::subWindow() const
{
    // nullptr while the child is not yet inside a sub-window, or when its parent is some other
    // widget.
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TChildForm::bringForward(const QWidget* opener)
{
    QMdiSubWindow* frame = subWindow();
    if (!frame) {
        show();
        raise();
        return;
    }
    // The origin stays (0, 0) when the opener's parent chain holds no sub-window, or when that
    // sub-window lives in another MDI area. The loop stops at the first sub-window it finds.
    // Example: an opener frame at (40, 60) puts this frame at (43, 65) before clamping.
    QPoint origin(0, 0);
    for (const QWidget* w = opener; w; w = w->parentWidget()) {
        if (auto* openerFrame = qobject_cast<const QMdiSubWindow*>(w)) {
            if (openerFrame->mdiArea() == frame->mdiArea())
                origin = openerFrame->pos();
            break;
        }
    }
    // Restored first: a maximised or minimised frame would forget the move when restored.
    if (frame->isMinimized() || frame->isMaximized())
        frame->showNormal();
    frame->move(origin + QPoint(ForwardLeft, ForwardTop));
    // Clamped after the move, so an opener near the right or bottom edge cannot push the frame out
    // of view.
    keepInsideArea(frame);
    frame->show();
    show();
    if (QMdiArea* area = frame->mdiArea())
        area->setActiveSubWindow(frame);
}

void TChildForm::keepInsideArea(QMdiSubWindow* frame)
{
    // A frame without an area, a hidden area, or a maximised or minimised frame is left untouched.
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!area || !area->isVisible() || frame->isMaximized() || frame->isMinimized())
        return;
    const QRect inside = area->viewport()->rect();
    if (inside.isEmpty())
        return;
    QRect placed = frame->geometry();
    const auto* child = qobject_cast<const TChildForm*>(frame->widget());
    // A frame whose widget is not a TChildForm is always shrunk. A child that answers false keeps
    // its size, and when it is larger than the area its position on that axis ends at 0.
    if (!child || child->shrinksToArea())
        placed.setSize(placed.size().boundedTo(inside.size()).expandedTo(frame->minimumSize()));
    // Example: a viewport of 800x600 and a frame of 900x400 at (50, 300). The width is bounded to
    // 800 (never below minimumSize), left = max(0, min(50, 0)) = 0, and top = max(0, min(300,
    // 200)) = 200.
    placed.moveLeft(std::max(0, std::min(placed.left(), inside.width() - placed.width())));
    placed.moveTop(std::max(0, std::min(placed.top(), inside.height() - placed.height())));
    // setGeometry runs only on a change, so an already well-placed frame gets no move or resize.
    if (placed != frame->geometry())
        frame->setGeometry(placed);
}

void TChildForm::registerInWindowMenu(TMainForm& mainForm, QMenu* category, const QString& caption)
{
    // Same category and the entry still alive: only the caption changes, and the existing
    // connection stays.
    if (m_windowMenuItem && m_windowMenu == category) {
        m_windowMenuItem->setText(caption);
        return;
    }
    // A different category: the old entry goes first, and its category is hidden if that empties
    // it.
    unregisterFromWindowMenu();
    if (!category)
        return;
    m_windowMenu = category;
    m_windowMenuItem = new QAction(caption, this);
    category->addAction(m_windowMenuItem);
    category->menuAction()->setVisible(true);
    TMainForm* frame = &mainForm;
    // The main window is the opener, so bringForward finds no sub-window in its chain and places
    // the frame at the area's origin plus (3, 5).
    connect(m_windowMenuItem, &QAction::triggered, this, [this, frame] { bringForward(frame); });
}

void TChildForm::unregisterFromWindowMenu()
{
    if (m_windowMenuItem) {
        if (m_windowMenu)
            m_windowMenu->removeAction(m_windowMenuItem);
        delete m_windowMenuItem;
    }
    // Checked even when there was no entry, so a category left empty is hidden.
    if (m_windowMenu && m_windowMenu->actions().isEmpty())
        m_windowMenu->menuAction()->setVisible(false);
    m_windowMenu = nullptr;
}

bool TChildForm::event(QEvent* e)
{
    // Subclasses decide in closeEvent; the entry goes only once the close is accepted.
    const bool result = QWidget::event(e);
    // Checked after the base class has run closeEvent, so a subclass that ignores the close keeps
    // its entry.
    if (e->type() == QEvent::Close && e->isAccepted()) {
        m_closing = true;
        unregisterFromWindowMenu();
    }
    return result;
}
