/*
 * Builds a tool button whose instant-popup menu lists sixteen fixed colours, each as a swatch icon
 * named by its hex value, followed by "&Other...", which asks the prompter for any colour. Both
 * paths go through setColor, which ignores invalid or unchanged colours and otherwise stores the
 * colour and redraws the button's swatch. Both paths then emit colorChanged with the stored
 * colour, so the signal fires even when the pick equals the current colour.
 */
#include "app/records/ColorButton.h"

#include "platform/Prompter.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {

QIcon swatch(const QColor& color, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.setBrush(color);
    // The square is inset by one pixel, so the grey outline stays inside the pixmap with a
    // transparent rim around it.
    painter.drawRect(1, 1, size - 3, size - 3);
    return QIcon(pixmap);
}

} // namespace

ColorButton::ColorButton(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    for (const QColor& c : standardColors()) {
        QAction* action = menu->addAction(swatch(c, 14), c.name(QColor::HexRgb));
        connect(action, &QAction::triggered, this, [this, c] {
            setColor(c);
            emit colorChanged(m_color);
        });
    }
    menu->addSeparator();
    QAction* other = menu->addAction(QStringLiteral("&Other..."));
    other->setObjectName(QStringLiteral("OtherColor"));
    connect(other, &QAction::triggered, this, &ColorButton::chooseOther);
    setMenu(menu);
    updateIcon();
}

const QList<QColor>& ColorButton::standardColors()
{
    // Built once on first call and shared; the menu order follows this list.
    static const QList<QColor> colors = {
        QColor(0, 0, 0),       QColor(128, 0, 0),   QColor(0, 128, 0),   QColor(128, 128, 0),
        QColor(0, 0, 128),     QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 128),
        QColor(192, 192, 192), QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
        QColor(0, 0, 255),     QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255),
    };
    return colors;
}

void ColorButton::setColor(const QColor& color)
{
    // An invalid colour, such as one from a cancelled source, leaves the button untouched.
    if (!color.isValid() || color == m_color)
        return;
    m_color = color;
    updateIcon();
}

void ColorButton::chooseOther()
{
    const std::optional<QColor> chosen = platform::prompter().chooseColor(m_color);
    // A cancelled dialog (nullopt) or an invalid colour changes nothing and emits nothing.
    if (!chosen || !chosen->isValid())
        return;
    setColor(*chosen);
    emit colorChanged(m_color);
}

void ColorButton::updateIcon()
{
    setIcon(swatch(m_color, 16));
}
