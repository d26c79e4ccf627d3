#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>

namespace bench {

// A JPEG (quality 90) of `width` × `height` with a photograph's grain, so that it compresses as a real photo does:
// each pixel is colour(x, y, noise), where noise is drawn in [-grain, grain) from a generator seeded with `seed`.
template <typename Colour> QByteArray grainedJpeg(int width, int height, quint32 seed, int grain, Colour colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = colour(x, y, int(random.bounded(2 * grain)) - grain);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A channel value kept within 0..255.
inline int channel(int value)
{
    return std::clamp(value, 0, 255);
}

} // namespace bench
