#pragma once

#include <QColor>
#include <QToolButton>

// A colour button: a menu of the sixteen standard colours whose last entry, "&Other...", opens the colour
// dialog. `colorChanged` follows every choice, and setColor when the colour differs.
class ColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // The colours of the menu, in order, before "&Other...".
    static const QList<QColor>& standardColors();
    // Chooses through the colour dialog, as "&Other..." does.
    void chooseOther();

signals:
    void colorChanged(const QColor& color);

private:
    void updateIcon();

    QColor m_color = Qt::black;
};
