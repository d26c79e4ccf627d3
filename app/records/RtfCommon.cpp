/*
 * Reads a picture's size from its header alone, tests whether a block carries the Continuation
 * mark, and builds the visible text. Blocks are walked in order, with a newline between them
 * except before a block that continues its paragraph, and hidden fragments are dropped.
 */
#include "app/records/RtfCommon.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextBlock>
#include <QTextDocument>

namespace rtf {

namespace detail {

// A picture's size from its header, without decoding it.
QSize headerSize(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, format).size();
}

} // namespace detail

bool continuesParagraph(const QTextBlock& block)
{
    return dynamic_cast<const detail::Continuation*>(block.userData()) != nullptr;
}

QString visibleText(const QTextDocument& document)
{
    QString out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        // A continuation block joins the one before it without a newline, so a long paragraph cut
        // into several blocks reads back as one.
        if (b != document.begin() && !continuesParagraph(b))
            out += u'\n';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && !fragment.charFormat().property(HiddenProperty).toBool())
                out += fragment.text();
        }
    }
    out.replace(QChar(QChar::LineSeparator), u'\n');
    return out;
}

} // namespace rtf
