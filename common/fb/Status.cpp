/*
 * Turns engine status vectors and engine byte strings into Qt text and fb::Error exceptions. check
 * tests a vector's error flag and passes it to raise, which joins every interpreted message line,
 * adds the SQL code and the numeric codes gathered by statusOf, and throws them as one Error.
 */
#include "common/fb/Status.h"

#include "common/text/Cp1252.h"

#include <QStringList>

namespace fb::detail {

// Pure ASCII takes the Latin-1 path. Other bytes are tried as UTF-8 and fall back to
// cp1252::decode only when that produces a replacement character. For example, a lone 0xE9 byte is
// invalid UTF-8, so it is decoded as cp1252.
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

namespace {

EngineStatus statusOf(const ISC_STATUS* status)
{
    EngineStatus result;
    // Each entry is a kind tag followed by its arguments. Error, warning and Unix codes are kept,
    // a counted string skips two slots, and any other kind skips one.
    for (const ISC_STATUS* p = status; p < status + ISC_STATUS_LENGTH - 1 && *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        switch (kind) {
        case isc_arg_gds:
        case isc_arg_warning:
            result.codes.push_back(long(*p++));
            break;
        case isc_arg_unix:
            result.systemErrors.push_back(int(*p++));
            break;
        case isc_arg_cstring:
            p += 2; // length, then text
            break;
        default:
            ++p; // one value: a text, a number or another system's error
            break;
        }
    }
    return result;
}

} // namespace

void raise(const ISC_STATUS* status)
{
    QStringList lines;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    // fb_interpret advances cursor to the next message each call and returns 0 after the last one.
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines << engineText(buffer, qstrnlen(buffer, sizeof buffer));
    const long code = isc_sqlcode(status);
    // With no interpretable text, the message shows the first error code, status[1].
    if (lines.isEmpty())
        lines << QStringLiteral("Erreur Firebird %1").arg(status[1]);
    throw Error(lines.join(QLatin1Char('\n')), code, 0, statusOf(status));
}

void check(const ISC_STATUS* status)
{
    // A leading 1 marks an error vector, and a nonzero second slot means an error code is actually
    // present.
    if (status[0] == 1 && status[1] != 0)
        raise(status);
}

} // namespace fb::detail
