#include "app/core/LineMetrics.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>

namespace {

// The capitals that carry the highest accents in the program's texts.
constexpr char Installed[] = "accentRoom";
constexpr char HeightsKept[] = "fullLineHeights";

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

// Keeps each block's minimum line height at the full line height of the tallest font in it.
class FullLineHeights : public QObject {
public:
    explicit FullLineHeights(QTextDocument* document) : QObject(document), m_document(document)
    {
        connect(document, &QTextDocument::contentsChange, this, [this](int from, int, int added) {
            if (!m_busy)
                apply(m_document->findBlock(from), m_document->findBlock(from + added), true);
        });
        // A document with no history yet gets its heights outside of it; one with a history, within its last step.
        const bool history = document->isUndoAvailable() || document->isRedoAvailable();
        const bool undo = document->isUndoRedoEnabled();
        if (!history && undo)
            document->setUndoRedoEnabled(false);
        apply(document->begin(), document->lastBlock(), history);
        if (!history && undo)
            document->setUndoRedoEnabled(true);
    }

private:
    // A fragment's or an empty block's characters.
    template <typename Item> qreal heightOf(const Item& item)
    {
        const int index = item.charFormatIndex();
        auto it = m_heights.constFind(index);
        if (it == m_heights.cend())
            it = m_heights.insert(index,
                                  lines::fullLineHeight(item.charFormat().font().resolve(m_document->defaultFont())));
        return *it;
    }

    qreal neededBy(const QTextBlock& block)
    {
        qreal height = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextFragment fragment = it.fragment(); fragment.isValid())
                height = std::max(height, heightOf(fragment));
        // An empty line is as tall as the characters it would take.
        return height > 0 ? height : heightOf(block);
    }

    // The minimum line height a block has now, 0 when none.
    qreal heightNow(const QTextBlock& block)
    {
        const int index = block.blockFormatIndex();
        auto it = m_blockHeights.constFind(index);
        if (it == m_blockHeights.cend()) {
            const QTextBlockFormat format = block.blockFormat();
            it = m_blockHeights.insert(
                index, format.lineHeightType() == QTextBlockFormat::MinimumHeight ? format.lineHeight() : 0);
        }
        return *it;
    }

    // The blocks from `first` to `last` (the last block when invalid); within the last edit when `join`. Blocks in
    // a row that need the same height get it together.
    void apply(QTextBlock first, const QTextBlock& last, bool join)
    {
        // The document's formats and default font may have changed since.
        m_heights.clear();
        m_blockHeights.clear();
        m_busy = true;
        QTextCursor cursor(m_document);
        bool editing = false;
        int runFrom = -1, runTo = -1;
        qreal runHeight = 0;
        auto flush = [&] {
            if (runFrom < 0)
                return;
            if (!editing) {
                if (join)
                    cursor.joinPreviousEditBlock();
                else
                    cursor.beginEditBlock();
                editing = true;
            }
            QTextBlockFormat height;
            height.setLineHeight(runHeight, QTextBlockFormat::MinimumHeight);
            cursor.setPosition(runFrom);
            cursor.setPosition(runTo, QTextCursor::KeepAnchor);
            cursor.mergeBlockFormat(height);
            runFrom = -1;
        };
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            const qreal needed = neededBy(block);
            if (heightNow(block) == needed) {
                flush();
            } else if (runFrom >= 0 && needed == runHeight) {
                runTo = block.position();
            } else {
                flush();
                runFrom = runTo = block.position();
                runHeight = needed;
            }
            if (block == last)
                break;
        }
        flush();
        if (editing)
            cursor.endEditBlock();
        m_busy = false;
    }

    QTextDocument* m_document;
    QHash<int, qreal> m_heights;
    QHash<int, qreal> m_blockHeights;
    bool m_busy = false;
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

void keepTextRoom(QLabel* label)
{
    if (!label)
        return;
    const QList<QTextDocument*> documents = label->findChildren<QTextDocument*>();
    if (documents.isEmpty()) {
        keepAccentRoom(label);
        return;
    }
    for (QTextDocument* document : documents)
        keepFullLineHeights(document);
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

void keepFullLineHeights(QTextDocument* document)
{
    if (!document || document->property(HeightsKept).toBool())
        return;
    document->setProperty(HeightsKept, true);
    new FullLineHeights(document);
}

} // namespace lines
