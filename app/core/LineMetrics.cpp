#include "app/core/LineMetrics.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QVariant>

#include <algorithm>

namespace {

// The capitals that carry the highest accents in the program's texts.
constexpr char Installed[] = "accentRoom";

const QString AccentedCapitals = QString::fromUtf8("ÀÂÉÈÊËÎÏÔÛÙÇÅ");
// The letters that reach lowest.
const QString Descenders = QString::fromUtf8("gjpqyÇç");

// Keeps a label's top margin equal to the room its font needs above the ascent.
class AccentRoom : public QObject {
public:
    explicit AccentRoom(QLabel* label) : QObject(label), m_label(label)
    {
        label->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::Polish)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QFontMetrics metrics(m_label->font());
        const int above = lines::fullAscent(m_label->font()) - metrics.ascent();
        const int below = lines::fullDescent(m_label->font()) - metrics.descent();
        const QMargins margins = m_label->contentsMargins();
        if (margins.top() != above || margins.bottom() != below)
            m_label->setContentsMargins(margins.left(), above, margins.right(), below);
    }

    QLabel* m_label;
};

} // namespace

namespace lines {

int fullAscent(const QFont& font)
{
    const QFontMetrics metrics(font);
    return std::max(metrics.ascent(), -metrics.boundingRect(AccentedCapitals).top());
}

int fullDescent(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QRect below = metrics.boundingRect(Descenders);
    return std::max(metrics.descent(), below.y() + below.height());
}

int fullLineHeight(const QFont& font)
{
    return fullAscent(font) + fullDescent(font);
}

void keepAccentRoom(QLabel* label)
{
    if (!label || label->property(Installed).toBool())
        return;
    label->setProperty(Installed, true);
    new AccentRoom(label);
}

void keepAccentRoomInside(QWidget* root, const QWidget* except)
{
    if (!root)
        return;
    // Pictures keep their place: only the labels that show text.
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!label->hasScaledContents() && label->pixmap().isNull() && !(except && except->isAncestorOf(label)))
            keepAccentRoom(label);
}

} // namespace lines
