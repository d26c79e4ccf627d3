#include "app/records/PictureBlob.h"

#include "app/core/PictureSignatures.h"

#include <QColor>
#include <QList>

#include <algorithm>
#include <vector>

namespace {

bool startsWithAt(const QByteArray& bytes, qsizetype offset, const QByteArray& expected)
{
    return bytes.size() >= offset + expected.size() && bytes.mid(offset, expected.size()) == expected;
}

// Larger pictures are refused rather than allocated.
constexpr qint64 kMaxPcxPixels = 64LL * 1024 * 1024;
constexpr int kPcxHeaderSize = 128;
constexpr int kPcxEndPaletteSize = 769;

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

} // namespace

QString pictureBlobFormat(const QByteArray& bytes)
{
    if (startsWithAt(bytes, 0, QByteArrayLiteral("BM")))
        return QStringLiteral("BMP");
    if (startsWithAt(bytes, 0, QByteArrayLiteral("\x00\x00\x01\x00")))
        return QStringLiteral("ICO");
    if (startsWithAt(bytes, 0, QByteArrayLiteral("\xD7\xCD")))
        return QStringLiteral("WMF");
    if (startsWithAt(bytes, 0, QByteArrayLiteral("\x01\x00")))
        return QStringLiteral("EMF");
    if (startsWithAt(bytes, 6, QByteArrayLiteral("JFIF")) || startsWithAt(bytes, 6, QByteArrayLiteral("Exif")))
        return QStringLiteral("JPEG");
    // PNG, GIF and PCX come from the signatures the start registers, in their registered order.
    registerPictureSignatures();
    return pictureFormatBySignature(bytes);
}

TPictureBlob loadPictureBlob(const QByteArray& bytes)
{
    TPictureBlob blob;
    blob.bytes = bytes;
    blob.format = pictureBlobFormat(bytes);
    if (blob.format.isEmpty() || blob.format == QLatin1String("WMF") || blob.format == QLatin1String("EMF"))
        return blob;
    if (blob.format == QLatin1String("PCX")) {
        blob.image = decodePcx(bytes);
    } else {
        const QByteArray hint = blob.format.toLatin1();
        if (!blob.image.loadFromData(bytes, hint.constData()))
            blob.image = QImage();
    }
    return blob;
}

QImage decodePcx(const QByteArray& bytes)
{
    if (bytes.size() < kPcxHeaderSize)
        return QImage();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const int version = data[1];
    const int encoding = data[2];
    const int bitsPerPixel = data[3];
    const int xMin = le16(data + 4), yMin = le16(data + 6), xMax = le16(data + 8), yMax = le16(data + 10);
    const int planes = data[65];
    const int bytesPerLine = le16(data + 66);
    if (data[0] != 0x0A || (encoding != 0 && encoding != 1) || xMax < xMin || yMax < yMin)
        return QImage();
    const qint64 width = qint64(xMax) - xMin + 1;
    const qint64 height = qint64(yMax) - yMin + 1;
    if (width * height > kMaxPcxPixels)
        return QImage();

    const bool trueColour = bitsPerPixel == 8 && (planes == 3 || planes == 4);
    const bool indexed = (bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8) &&
                         planes >= 1 && bitsPerPixel * planes <= 8;
    if (!trueColour && !indexed)
        return QImage();
    if (qint64(bytesPerLine) * 8 < width * bitsPerPixel)
        return QImage();

    // The 256-colour palette follows the pixels, after its marker.
    qsizetype dataEnd = bytes.size();
    QList<QRgb> colours;
    if (indexed && bitsPerPixel * planes == 8) {
        if (version < 5 || bytes.size() < kPcxHeaderSize + kPcxEndPaletteSize ||
            data[bytes.size() - kPcxEndPaletteSize] != 0x0C)
            return QImage();
        dataEnd = bytes.size() - kPcxEndPaletteSize;
        const uchar* p = data + dataEnd + 1;
        for (int i = 0; i < 256; ++i, p += 3)
            colours.append(qRgb(p[0], p[1], p[2]));
    } else if (indexed && bitsPerPixel * planes == 1) {
        colours = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (indexed) {
        const int count = 1 << (bitsPerPixel * planes);
        for (int i = 0; i < count; ++i)
            colours.append(qRgb(data[16 + 3 * i], data[17 + 3 * i], data[18 + 3 * i]));
    }

    // A run expands two bytes to at most 63, so a stream shorter than that bound is truncated: refuse it
    // before allocating anything.
    const qint64 scanLine = qint64(bytesPerLine) * planes;
    const qint64 total = scanLine * height;
    const qint64 available = dataEnd - kPcxHeaderSize;
    if (total > (encoding == 1 ? available * 32 : available))
        return QImage();

    std::vector<uchar> pixels(static_cast<size_t>(total));
    qsizetype in = kPcxHeaderSize;
    qint64 out = 0;
    if (encoding == 0) {
        std::copy(data + in, data + in + total, pixels.begin());
        out = total;
    }
    while (out < total) {
        if (in >= dataEnd)
            return QImage();
        const uchar c = data[in++];
        if ((c & 0xC0) == 0xC0) {
            if (in >= dataEnd)
                return QImage();
            const uchar value = data[in++];
            // Runs may cross scan lines; a run past the end is cut off.
            for (int n = c & 0x3F; n > 0 && out < total; --n)
                pixels[size_t(out++)] = value;
        } else {
            pixels[size_t(out++)] = c;
        }
    }

    const int w = int(width), h = int(height);
    if (trueColour) {
        QImage image(w, h, planes == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull())
            return QImage();
        for (int y = 0; y < h; ++y) {
            const uchar* line = pixels.data() + y * scanLine;
            auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int alpha = planes == 4 ? line[3 * bytesPerLine + x] : 255;
                target[x] = qRgba(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x], alpha);
            }
        }
        return image;
    }

    QImage image(w, h, QImage::Format_Indexed8);
    if (image.isNull())
        return QImage();
    image.setColorTable(colours);
    const int mask = (1 << bitsPerPixel) - 1;
    for (int y = 0; y < h; ++y) {
        const uchar* line = pixels.data() + y * scanLine;
        uchar* target = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int bit = x * bitsPerPixel;
            int index = 0;
            // Plane 0 holds the lowest bits of the colour index.
            for (int plane = 0; plane < planes; ++plane) {
                const uchar byte = line[plane * bytesPerLine + bit / 8];
                const int value = (byte >> (8 - bitsPerPixel - bit % 8)) & mask;
                index |= value << (plane * bitsPerPixel);
            }
            target[x] = uchar(index);
        }
    }
    return image;
}
