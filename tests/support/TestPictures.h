#pragma once

// Pictures the tests make: encoded bytes, a photograph-like image, and how far two images differ.
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace testsupport {

// The bytes of `image` in `format` ("PNG", "JPEG", "BMP"...); quality -1 is the writer's default.
inline QByteArray encodedPicture(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return out;
}

// A plain picture of one colour.
inline QImage filledPicture(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A picture with a photograph's shapes: gradients, a wave, a dark disc and a light block.
inline QImage photoLike(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgb(x * 255 / size.width(), y * 255 / size.height(),
                                128 + int(100 * std::sin(x / 23.0) * std::cos(y / 31.0))));
    QPainter painter(&image);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 3));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(size.width() / 8, size.height() * 2 / 3, size.width() / 3, size.height() / 6));
    return image;
}

// Over every channel of every pixel, of two images of one size.
inline double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// The first and last rows of `area` holding a dark pixel (text drawn on a light ground); {-1, -1} when none.
inline std::pair<int, int> darkRows(const QImage& image, const QRect& area)
{
    std::pair<int, int> rows{-1, -1};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128) {
                if (rows.first < 0)
                    rows.first = y;
                rows.second = y;
                break;
            }
    return rows;
}

// The number of rows `text` covers when drawn whole, black on white, in `font`.
inline int wholeTextHeight(const QFont& font, const QString& text)
{
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(10, 100), text);
    }
    const std::pair<int, int> rows = darkRows(image, image.rect());
    return rows.first < 0 ? 0 : rows.second - rows.first + 1;
}

// The row a block's lines take in its document's layout, the room a minimum line height puts above them included:
// from the block's top to the next block's.
inline QRect blockRow(const QTextBlock& block)
{
    const QAbstractTextDocumentLayout* layout = block.document()->documentLayout();
    const QRectF box = layout->blockBoundingRect(block);
    const qreal bottom =
        block.next().isValid() ? layout->blockBoundingRect(block.next()).top() : layout->documentSize().height();
    return QRectF(box.left(), box.top(), box.width(), bottom - box.top()).toRect();
}

} // namespace testsupport
