#pragma once

#include <QObject>

#include <functional>

class QMimeData;

// A toolbar drop target (the trash bin, the cassette): takes the drags whose source `accepts`, and runs `dropped`
// with the source and a copy of the data once the drag has ended, so that its questions and dialogs are not shown
// inside the drag's own loop.
class TDropTarget : public QObject {
public:
    using Accepts = std::function<bool(const QObject* source)>;
    using Dropped = std::function<void(QObject* source, const QMimeData& data)>;

    // Installed on `target`, owned by `owner`.
    static void install(QObject* target, QObject* owner, Accepts accepts, Dropped dropped);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TDropTarget(QObject* owner, Accepts accepts, Dropped dropped);
    Accepts m_accepts;
    Dropped m_dropped;
};
