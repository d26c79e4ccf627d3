/*
 * Turns a widget or other object into a drop target through an event filter that the owner owns.
 * Drag enter and move events are accepted or ignored by the `accepts` predicate. A drop copies
 * every format of the drag's data and hands the copy to `dropped` from a zero-delay timer, after
 * the drag has ended. The call is skipped if the source was destroyed in the meantime.
 */
#include "app/admin/DropTarget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

TDropTarget::TDropTarget(QObject* owner, Accepts accepts, Dropped dropped)
    : QObject(owner), m_accepts(std::move(accepts)), m_dropped(std::move(dropped))
{
}

void TDropTarget::install(QObject* target, QObject* owner, Accepts accepts, Dropped dropped)
{
    if (auto* widget = qobject_cast<QWidget*>(target))
        widget->setAcceptDrops(true);
    target->installEventFilter(new TDropTarget(owner, std::move(accepts), std::move(dropped)));
}

bool TDropTarget::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(e);
        if (m_accepts(drag->source()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Returning true keeps every drag enter and move event from the target's own handlers,
        // whether the drag was accepted or not.
        return true;
    }
    if (e->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(e);
        if (!m_accepts(drop->source()))
            return true;
        drop->acceptProposedAction();
        QPointer<QObject> source = drop->source();
        // Each format is copied into data this filter owns, because the event's data goes away
        // with the drag before the deferred call runs.
        auto copy = std::make_shared<QMimeData>();
        for (const QString& format : drop->mimeData()->formats())
            copy->setData(format, drop->mimeData()->data(format));
        QTimer::singleShot(0, this, [this, source, copy] {
            if (source)
                m_dropped(source, *copy);
        });
        return true;
    }
    return QObject::eventFilter(watched, e);
}
