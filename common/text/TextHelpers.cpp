/*
 * Text helpers for the main program, built on the Windows-1252 table of Cp1252 and the byte
 * folding of FoldTable. A character is folded by taking its Windows-1252 byte, folding that and
 * turning it back into a character. Keys add ASCII lowering, and foldKeyUnits caches the key of
 * every UTF-16 unit for foldKey. Typed dates are trimmed, their separator normalised, then split
 * and read part by part in the order a DateFormat gives, which dateFormatFromPattern draws from a
 * Qt pattern. Rich text escapes and file names made from titles are per-character substitutions.
 */
#include "common/text/TextHelpers.h"

#include "common/text/Cp1252.h"
#include "common/text/FoldTable.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace text {

namespace {

// The character of a Windows-1252 byte.
QChar byteChar(unsigned char byte)
{
    const char b = char(byte);
    return cp1252::decode(&b, 1).at(0);
}

// Windows-1252 agrees with Latin-1 from 0xA0 up; below that the ligatures and Y with diaeresis go through the table.
// Every other character, in Windows-1252 or not, is kept.
QChar foldChar(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case 0x0152: // OE ligature, 0x8C
        // Œ folds through 0x8C to 0x9C and back to œ, so both ligatures share a key; Ÿ folds to
        // 'Y'.
        return byteChar(kad_fold_letter(0x8C));
    case 0x0153: // oe ligature, 0x9C
        return byteChar(kad_fold_letter(0x9C));
    case 0x0178: // Y with diaeresis, 0x9F
        return byteChar(kad_fold_letter(0x9F));
    default:
        break;
    }
    // Below 0xA0 nothing else folds, and above 0xFF only the three cases above have a byte that
    // does.
    if (u < 0xA0 || u > 0xFF)
        return c;
    // From 0xA0 to 0xFF the code unit equals the byte, so é (U+00E9) folds as byte 0xE9 to 'e'.
    return QChar(char16_t(kad_fold_letter(static_cast<unsigned char>(u))));
}

QChar asciiLowerUnit(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(char16_t(c.unicode() + (u'a' - u'A'))) : c;
}

QString fold(const QString& text, bool doubleQuotes)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // The quote is doubled for an SQL literal before the fold: "l'été" gives "l''ete".
        if (doubleQuotes && c == QLatin1Char('\''))
            result.append(QLatin1Char('\''));
        result.append(foldChar(c));
    }
    return result;
}

bool isBlankOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

QStringView trimBlanksAndControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    // An all-blank text leaves begin equal to end and gives an empty view.
    return text.sliced(begin, end - begin);
}

// One part of a typed date: 1 to 4 ASCII digits once trimmed (QChar::isDigit would let other scripts' digits in).
struct Number {
    int value = 0;
    int digits = 0;
};

std::optional<Number> readNumber(QStringView part)
{
    part = trimBlanksAndControls(part);
    // At most four characters, so a value never exceeds 9999.
    if (part.isEmpty() || part.size() > 4)
        return std::nullopt;
    Number number;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        number.value = number.value * 10 + (c.unicode() - u'0');
    }
    // Leading zeros count: "05" has two digits, "024" three.
    number.digits = int(part.size());
    return number;
}

int yearOf(const Number& number, int pivot)
{
    // Three or four digits are taken as written, so "024" is year 24.
    if (number.digits > 2)
        return number.value;
    // With pivot 50: "49" gives 2049, "50" gives 1950, "7" gives 2007.
    return number.value + (number.value < pivot ? 2000 : 1900);
}

bool isDateOrder(const QString& order)
{
    // Three characters holding d, m and y means each appears exactly once.
    return order.size() == 3 && order.contains(QLatin1Char('d')) && order.contains(QLatin1Char('m')) &&
           order.contains(QLatin1Char('y'));
}

} // namespace

QString asciiLower(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = asciiLowerUnit(c);
    return result;
}

QString SansAccent(const QString& text)
{
    return fold(text, true);
}

QString foldAccents(const QString& text)
{
    return fold(text, false);
}

QChar foldKeyChar(QChar c)
{
    return asciiLowerUnit(foldChar(c));
}

QString accentedInitialsCondition(const QString& column, QChar letter)
{
    const QChar key = foldKeyChar(letter);
    QStringList forms;
    // ASCII initials are left to the LIKE; only bytes from 0x80 are scanned, so 'e' collects È É Ê
    // Ë è é ê ë.
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const char b = char(byte);
        const QString form = cp1252::decode(&b, 1);
        if (form.size() == 1 && form[0] != QLatin1Char('\'') && foldKeyChar(form[0]) == key)
            forms << QLatin1Char('\'') + form + QLatin1Char('\'');
    }
    // A letter with no accented form, such as 'x', adds no condition.
    if (forms.isEmpty())
        return QString();
    return QStringLiteral(" OR SUBSTRING(") + column + QStringLiteral(" FROM 1 FOR 1) IN (") +
           forms.join(QLatin1Char(',')) + QLatin1Char(')');
}

const char16_t* foldKeyUnits()
{
    // Built once on first use, as a static local initialised once even with several threads:
    // 65,536 units, 128 KiB.
    static const std::unique_ptr<char16_t[]> table = [] {
        auto units = std::make_unique<char16_t[]>(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u)
            units[u] = foldKeyChar(QChar(char16_t(u))).unicode();
        return units;
    }();
    return table.get();
}

QString foldKey(const QString& text)
{
    const char16_t* keys = foldKeyUnits();
    // One unit in, one unit out, so the key has the text's length; surrogate units are kept as
    // they are.
    QString result = text;
    for (QChar& c : result)
        c = QChar(keys[c.unicode()]);
    return result;
}

QByteArray richTextEscape(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return {};
    // The no-break space and soft hyphen have their own escapes and never reach the hash.
    if (u == 0x00A0)
        return QByteArrayLiteral("\\~");
    if (u == 0x00AD)
        return QByteArrayLiteral("\\-");
    // The Windows-1252 byte of each character from 0x80 up.
    static const QHash<char16_t, unsigned char> bytes = [] {
        QHash<char16_t, unsigned char> t;
        for (int b = 0x80; b <= 0xFF; ++b)
            t.insert(byteChar(static_cast<unsigned char>(b)).unicode(), static_cast<unsigned char>(b));
        return t;
    }();
    // A character from 0x80 up with no Windows-1252 byte, such as U+0100, gets no escape.
    const auto found = bytes.constFind(u);
    if (found == bytes.constEnd())
        return {};
    static const char hex[] = "0123456789abcdef";
    const unsigned char b = *found;
    // High nibble then low: é is 0xE9, giving \'e9.
    return QByteArrayLiteral("\\'") + hex[b >> 4] + hex[b & 15];
}

QString richTextForm(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const QByteArray escape = richTextEscape(c);
        if (escape.isEmpty())
            result.append(c);
        else
            result.append(QLatin1String(escape));
    }
    return result;
}

DateFormat dateFormatFromPattern(const QString& qtShortDatePattern)
{
    DateFormat format;
    QString order;
    bool separatorFound = false;
    bool inQuote = false;
    for (const QChar c : qtShortDatePattern) {
        if (c == QLatin1Char('\'')) {
            // A quote toggles literal mode, so "d 'de' MMMM" skips the quoted letters.
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        // Qt's "m" is minutes: only d, M and y are date fields.
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            // Fields are lowered and kept once, by first appearance: "dd/MM/yyyy" gives "dmy".
            const QChar field = c.toLower();
            if (!order.contains(field))
                order.append(field);
        } else if (!separatorFound && !c.isLetter() && !order.isEmpty()) {
            format.separator = c;
            separatorFound = true;
        }
    }
    if (isDateOrder(order))
        format.order = order;
    return format;
}

std::optional<QDate> ParseTypedDate(const QString& typed, const DateFormat& format, const QDate& today)
{
    if (!isDateOrder(format.order))
        return std::nullopt;
    QString text = trimBlanksAndControls(typed).toString();

    // Whatever the user typed between the numbers, the first of these found stands for the locale's separator.
    static const QChar separators[] = {u' ', u'-', u'/', u':', u'!', u'\\', u'.', u';', u'|', u'+'};
    // Only the first kind found is replaced: with '/' as separator, in "12.05-2024" the '-' is
    // replaced, leaving "12.05" as one part, which fails.
    for (const QChar separator : separators) {
        if (text.contains(separator)) {
            text.replace(separator, format.separator);
            break;
        }
    }

    // A blank separator may be typed more than once between two numbers.
    const QList<QStringView> parts =
        QStringView(text).split(format.separator, format.separator.isSpace() ? Qt::SkipEmptyParts : Qt::KeepEmptyParts);
    // Other separators keep empty parts, so "12//5" has an empty part that readNumber refuses.
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    QString order = format.order;
    // With two parts the year is dropped from the order: "ymd" becomes "md".
    if (parts.size() == 2)
        order.remove(QLatin1Char('y'));

    int day = 0;
    int month = 0;
    int year = today.year();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<Number> number = readNumber(parts[i]);
        if (!number)
            return std::nullopt;
        switch (order[i].unicode()) {
        case u'd':
            day = number->value;
            break;
        case u'm':
            month = number->value;
            break;
        default:
            // Order dmy, pivot 50: "3/4/24" gives day 3, month 4, year 2024.
            year = yearOf(*number, format.twoDigitYearPivot);
            break;
        }
    }
    // QDate checks the day against the month and leap years; year 0 does not exist for it either.
    if (!QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

QString DateVersIso(const QString& typed, const DateFormat& format, const QDate& today)
{
    // Blank input gives an empty text, not an error.
    if (trimBlanksAndControls(typed).isEmpty())
        return QString();
    const std::optional<QDate> date = ParseTypedDate(typed, format, today);
    if (!date)
        return QStringLiteral("Erreur Date");
    return QStringLiteral("%1-%2-%3")
        .arg(date->year(), 4, 10, QLatin1Char('0'))
        .arg(date->month(), 2, 10, QLatin1Char('0'))
        .arg(date->day(), 2, 10, QLatin1Char('0'));
}

quint16 NumSemaine(const QDate& date)
{
    return quint16(date.weekNumber());
}

QString NomFichierSur(const QString& text)
{
    static const QString invalidFileNameChars = QStringLiteral("\\/:*?\"<>|");
    QString result = text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || invalidFileNameChars.contains(c))
            c = QLatin1Char('_');
    }
    // "", "." and ".." (or blanks around them) would name no file or a folder rather than one plain file.
    const QString trimmed = result.trimmed();
    // Dot count equals length for "", ".", ".." and so on; " .. " becomes "_", while other names
    // keep their blanks.
    if (trimmed.count(QLatin1Char('.')) == trimmed.size())
        return QStringLiteral("_");
    return result;
}

} // namespace text
