#include "common/text/Cp1252.h"

#include <cstdint>
#include <cstring>

namespace cp1252 {

namespace {

// Characters of bytes 0x80-0x9F; everything else is the same as Latin-1.
constexpr char16_t kHighRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool inHighRange(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F;
}

// Index of the first byte in 0x80-0x9F, or size. Skips eight pure-ASCII bytes at a time, the common case.
qsizetype findHighRange(const unsigned char* bytes, qsizetype size)
{
    qsizetype i = 0;
    while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if ((word & 0x8080808080808080ull) == 0) {
            i += 8;
            continue;
        }
        for (const qsizetype end = i + 8; i < end; ++i) {
            if (inHighRange(bytes[i]))
                return i;
        }
    }
    for (; i < size; ++i) {
        if (inHighRange(bytes[i]))
            return i;
    }
    return size;
}

// The byte for a character, or -1 when Windows-1252 has none. Characters beyond Latin-1 are rare in our
// data, so a scan of the 32-entry table is enough for them.
int byteFor(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kHighRange[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

QString decode(const char* data, qsizetype size)
{
    if (size <= 0)
        return QString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Qt's Latin-1 conversion is vectorised; only the few 0x80-0x9F bytes need patching afterwards.
    QString text = QString::fromLatin1(data, size);
    qsizetype i = findHighRange(bytes, size);
    if (i == size)
        return text;
    QChar* out = text.data();
    for (; i < size; ++i) {
        if (inHighRange(bytes[i]))
            out[i] = QChar(kHighRange[bytes[i] - 0x80]);
    }
    return text;
}

QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

std::optional<QByteArray> encode(const QString& text, qsizetype* firstBad)
{
    const qsizetype size = text.size();
    const auto* chars = reinterpret_cast<const char16_t*>(text.constData());
    QByteArray bytes(size, Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < size; ++i) {
        const int byte = byteFor(chars[i]);
        if (byte < 0) {
            if (firstBad)
                *firstBad = i;
            return std::nullopt;
        }
        out[i] = static_cast<char>(byte);
    }
    if (firstBad)
        *firstBad = -1;
    return bytes;
}

bool canEncode(const QString& text)
{
    const auto* chars = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0, size = text.size(); i < size; ++i) {
        if (byteFor(chars[i]) < 0)
            return false;
    }
    return true;
}

} // namespace cp1252
