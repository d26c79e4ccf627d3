#include "common/fb/Status.h"

#include "common/text/Cp1252.h"

#include <QStringList>

namespace fb::detail {

QString engineText(const char* data, qsizetype size)
{
    const QByteArray bytes(data, size);
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    const QString utf8 = QString::fromUtf8(bytes);
    if (!utf8.contains(QChar::ReplacementCharacter))
        return utf8;
    return cp1252::decode(bytes);
}

void raise(const ISC_STATUS* status)
{
    QStringList lines;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines << engineText(buffer, qstrnlen(buffer, sizeof buffer));
    const long code = isc_sqlcode(status);
    if (lines.isEmpty())
        lines << QStringLiteral("Erreur Firebird %1").arg(status[1]);
    throw Error(lines.join(QLatin1Char('\n')), code);
}

void check(const ISC_STATUS* status)
{
    if (status[0] == 1 && status[1] != 0)
        raise(status);
}

} // namespace fb::detail
