/*
 * Recognises a stored picture's kind from its leading bytes, then decodes it with Qt or, for PCX,
 * with its own run-length decoder. loadPictureBlob keeps the stored bytes beside the decoded
 * image. loadPictureShown also reduces the image to a size the caller chooses, letting Qt's JPEG
 * reader scale while decoding. decodePcx checks the header, the palette and the stream's length
 * before it allocates, then expands one scan line at a time through PcxLineReader. That reader
 * carries an unfinished run from one line into the next.
 */
#include "app/records/PictureBlob.h"

#include "app/core/PictureSignatures.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QList>

#include <algorithm>
#include <vector>

namespace {

bool startsWithAt(const QByteArray& bytes, qsizetype offset, const QByteArray& expected)
{
    // The size check comes first, so an offset past the end gives false instead of a short
    // comparison.
    return bytes.size() >= offset + expected.size() && bytes.mid(offset, expected.size()) == expected;
}

// Larger pictures are refused rather than allocated.
constexpr qint64 kMaxPcxPixels = 64LL * 1024 * 1024;
constexpr int kPcxHeaderSize = 128;
// The marker byte plus 256 colours of three bytes each.
constexpr int kPcxEndPaletteSize = 769;

quint16 le16(const uchar* p)
{
    // Little-endian: the first byte is the low one.
    return quint16(p[0] | (p[1] << 8));
}

} // namespace

QString pictureBlobFormat(const QByteArray& bytes)
{
    // The first test that matches wins, so the fixed-offset tests here come before the registered
    // signatures.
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
    // Unknown kinds and metafiles keep their bytes and format with a null image.
    if (blob.format.isEmpty() || blob.format == QLatin1String("WMF") || blob.format == QLatin1String("EMF"))
        return blob;
    if (blob.format == QLatin1String("PCX")) {
        blob.image = decodePcx(bytes);
    } else {
        const QByteArray hint = blob.format.toLatin1();
        // The format name is the reader's hint. A failed load leaves the image null, so decoded()
        // reports false.
        if (!blob.image.loadFromData(bytes, hint.constData()))
            blob.image = QImage();
    }
    return blob;
}

TShownPicture loadPictureShown(const QByteArray& bytes, const std::function<QSize(const QSize&)>& shownSize)
{
    TShownPicture shown;
    if (pictureBlobFormat(bytes) == QLatin1String("JPEG")) {
        shown.blob.bytes = bytes;
        shown.blob.format = QStringLiteral("JPEG");
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "JPEG");
        // size() reads only the header; an empty size returns the bytes and format with a null
        // image and an empty size.
        const QSize size = reader.size();
        if (size.isEmpty())
            return shown;
        // The reader scales what the decoder gives to this size smoothly.
        reader.setScaledSize(shownSize(size));
        shown.blob.image = reader.read();
        if (shown.blob.decoded())
            shown.size = size;
        return shown;
    }
    shown.blob = loadPictureBlob(bytes);
    if (shown.blob.decoded()) {
        shown.size = shown.blob.image.size();
        const QSize target = shownSize(shown.size);
        // IgnoreAspectRatio lets shownSize alone decide the shape; the same size skips the copy.
        if (target != shown.size)
            shown.blob.image = shown.blob.image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return shown;
}

namespace {

// Expands the run-length stream one scan line at a time; a run may go on into the next line.
class PcxLineReader {
public:
    PcxLineReader(const uchar* data, qsizetype begin, qsizetype end, bool encoded)
        : data_(data), in_(begin), end_(end), encoded_(encoded)
    {
    }

    // Fills exactly size bytes or returns false when the stream ends first. The run state is kept
    // in members, so a run left over at the end of one line starts the next.
    bool read(uchar* line, qint64 size)
    {
        qint64 out = 0;
        if (!encoded_) {
            if (end_ - in_ < size)
                return false;
            std::copy(data_ + in_, data_ + in_ + size, line);
            in_ += size;
            return true;
        }
        while (out < size) {
            if (runLeft_ > 0) {
                const qint64 n = std::min<qint64>(runLeft_, size - out);
                std::fill(line + out, line + out + n, runValue_);
                out += n;
                runLeft_ -= int(n);
                continue;
            }
            if (in_ >= end_)
                return false;
            const uchar c = data_[in_++];
            // A byte with both top bits set is a count of 0 to 63 in its low six bits, and the
            // next byte is the value. So 0xC5 0x20 gives five bytes 0x20; other bytes are copied
            // as they are.
            if ((c & 0xC0) == 0xC0) {
                // A count byte at the very end has no value to repeat: the stream is truncated.
                if (in_ >= end_)
                    return false;
                runValue_ = data_[in_++];
                runLeft_ = c & 0x3F;
            } else {
                line[out++] = c;
            }
        }
        return true;
    }

private:
    const uchar* data_;
    qsizetype in_;
    qsizetype end_;
    bool encoded_;
    uchar runValue_ = 0;
    int runLeft_ = 0;
};

} // namespace

QImage decodePcx(const QByteArray& bytes)
{
    // Anything shorter than the header cannot be PCX.
    if (bytes.size() < kPcxHeaderSize)
        return QImage();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const int version = data[1];
    const int encoding = data[2];
    const int bitsPerPixel = data[3];
    const int xMin = le16(data + 4), yMin = le16(data + 6), xMax = le16(data + 8), yMax = le16(data + 10);
    const int planes = data[65];
    const int bytesPerLine = le16(data + 66);
    // Encoding 0 is raw bytes and 1 is run-length. Bounds are inclusive, so max below min is
    // malformed.
    if (data[0] != 0x0A || (encoding != 0 && encoding != 1) || xMax < xMin || yMax < yMin)
        return QImage();
    // Inclusive bounds: xMin 0 and xMax 99 give 100 pixels. qint64 keeps the product of two 65536
    // sides from overflowing.
    const qint64 width = qint64(xMax) - xMin + 1;
    const qint64 height = qint64(yMax) - yMin + 1;
    if (width * height > kMaxPcxPixels)
        return QImage();

    // True colour keeps one 8-bit plane per channel: red, green, blue and, with four planes,
    // alpha.
    const bool trueColour = bitsPerPixel == 8 && (planes == 3 || planes == 4);
    const int indexBits = bitsPerPixel * planes;
    // The header holds 16 colours: indices of 5 to 7 bits have no palette to colour them.
    const bool indexed = (bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8) &&
                         planes >= 1 && (indexBits <= 4 || indexBits == 8);
    if (!trueColour && !indexed)
        return QImage();
    // Each plane's line must hold its pixels: 100 pixels at 4 bits need at least 50 bytes.
    if (qint64(bytesPerLine) * 8 < width * bitsPerPixel)
        return QImage();

    // The 256-colour palette follows the pixels, after its marker.
    qsizetype dataEnd = bytes.size();
    QList<QRgb> colours;
    if (indexed && indexBits == 8) {
        // The 256-colour palette needs version 5 or later, room for header and palette, and its
        // marker. dataEnd then stops the pixel stream before it.
        if (version < 5 || bytes.size() < kPcxHeaderSize + kPcxEndPaletteSize ||
            data[bytes.size() - kPcxEndPaletteSize] != 0x0C)
            return QImage();
        dataEnd = bytes.size() - kPcxEndPaletteSize;
        const uchar* p = data + dataEnd + 1;
        for (int i = 0; i < 256; ++i, p += 3)
            colours.append(qRgb(p[0], p[1], p[2]));
    } else if (indexed && indexBits == 1) {
        colours = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (indexed) {
        // Up to 16 header colours of three bytes each, from offset 16.
        for (int i = 0; i < (1 << indexBits); ++i)
            colours.append(qRgb(data[16 + 3 * i], data[17 + 3 * i], data[18 + 3 * i]));
    }

    // A run expands two bytes to at most 63, so a stream shorter than that bound is truncated: refuse it
    // before allocating anything.
    const qint64 scanLine = qint64(bytesPerLine) * planes;
    const qint64 total = scanLine * height;
    const qint64 available = dataEnd - kPcxHeaderSize;
    // Example: 1000 bytes after the header may expand to at most 32000 line bytes when run-length
    // encoded, and to 1000 when raw.
    if (total > (encoding == 1 ? available * 32 : available))
        return QImage();

    const int w = int(width), h = int(height);
    QImage image(w, h,
                 trueColour ? (planes == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32) : QImage::Format_Indexed8);
    // A null image here means the allocation failed.
    if (image.isNull())
        return QImage();
    if (!trueColour)
        image.setColorTable(colours);
    // One scan line at a time: the decoder costs the image and one line, whatever the stream claims.
    std::vector<uchar> line(static_cast<size_t>(scanLine));
    PcxLineReader reader(data, kPcxHeaderSize, dataEnd, encoding == 1);
    // For 2 bits per pixel the mask is 3.
    const int mask = (1 << bitsPerPixel) - 1;
    for (int y = 0; y < h; ++y) {
        if (!reader.read(line.data(), scanLine))
            return QImage();
        const uchar* l = line.data();
        if (trueColour) {
            auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // A line holds its planes one after another, each bytesPerLine long, so channel k
                // of pixel x is at k*bytesPerLine + x.
                const int alpha = planes == 4 ? l[3 * bytesPerLine + x] : 255;
                target[x] = qRgba(l[x], l[bytesPerLine + x], l[2 * bytesPerLine + x], alpha);
            }
            continue;
        }
        uchar* target = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int bit = x * bitsPerPixel;
            int index = 0;
            // Plane 0 holds the lowest bits of the colour index.
            for (int plane = 0; plane < planes; ++plane) {
                const uchar byte = l[plane * bytesPerLine + bit / 8];
                // Pixels are packed from the high bit. At 1 bit per pixel, pixel 3 shifts right by
                // 8-1-3 = 4.
                const int value = (byte >> (8 - bitsPerPixel - bit % 8)) & mask;
                // Example: with 1 bit and 4 planes, plane k gives bit k of the index.
                index |= value << (plane * bitsPerPixel);
            }
            target[x] = uchar(index);
        }
    }
    return image;
}
