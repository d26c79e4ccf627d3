/*
 * Keeps the picture signatures in one function-local list, filled once, and names a stream's
 * format by the first signature whose bytes sit at its offset.
 */
#include "app/core/PictureSignatures.h"

#include <vector>

namespace {

std::vector<PictureSignature>& signatures()
{
    static std::vector<PictureSignature> registered;
    return registered;
}

} // namespace

void registerPictureSignatures()
{
    if (!signatures().empty())
        return;
    signatures() = {{1, QByteArrayLiteral("PNG"), QStringLiteral("PNG")},
                    {0, QByteArrayLiteral("GIF"), QStringLiteral("GIF")},
                    {0, QByteArray(1, '\x0A'), QStringLiteral("PCX")}};
}

QString pictureFormatBySignature(const QByteArray& data)
{
    // Signatures are tried in registration order. A stream shorter than a signature's offset plus
    // length skips it, and before registration nothing matches.
    for (const PictureSignature& s : signatures())
        if (data.size() >= s.offset + s.bytes.size() && data.mid(s.offset, s.bytes.size()) == s.bytes)
            return s.format;
    return QString();
}
