#include "common/phonetic/Phonetic.h"

#include "common/text/Cp1252.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>

namespace phonetic {

namespace {

struct Pair {
    const char* from;
    const char* to;
};

// Applied to the whole word, in this order.
constexpr Pair kTable1[] = {
    {"GUI", "KI"}, {"GUE", "KE"}, {"GA", "KA"}, {"GO", "KO"}, {"GU", "K"}, {"CA", "KA"},
    {"CO", "KO"},  {"CU", "KU"},  {"Q", "K"},   {"CC", "K"},  {"CK", "K"},
};

// Applied to all letters but the first, in this order.
constexpr Pair kVowels[] = {{"E", "A"}, {"I", "A"}, {"O", "A"}, {"U", "A"}};
constexpr Pair kTable2[] = {{"ASA", "AZA"}, {"KN", "NN"}, {"PF", "FF"}, {"PH", "FF"}, {"SCH", "SSS"}};

constexpr qsizetype kCutLength = 4;

QByteArray bytesOf(const char* text)
{
    return QByteArray::fromRawData(text, static_cast<qsizetype>(std::strlen(text)));
}

template <typename Text> Text replaceAll(Text text, const Text& pattern, const Text& replacement)
{
    // An empty pattern occurs everywhere and would never stop matching.
    if (pattern.isEmpty() || pattern == replacement)
        return text;
    const bool once = replacement.contains(pattern);
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(pattern, from); at >= 0; at = text.indexOf(pattern, from)) {
        text.replace(at, pattern.size(), replacement);
        // Nothing matched before 'at', so a new leftmost occurrence can only start where it would overlap the
        // replacement; that keeps repeated leftmost replacement linear instead of rescanning from the start.
        from = once ? at + replacement.size() : std::max<qsizetype>(0, at - pattern.size() + 1);
    }
    return text;
}

QByteArray applyPairs(QByteArray text, const Pair* begin, const Pair* end)
{
    for (const Pair* p = begin; p != end; ++p)
        text = replaceAll(std::move(text), bytesOf(p->from), bytesOf(p->to));
    return text;
}

template <qsizetype N> QByteArray applyToRest(const QByteArray& word, const Pair (&pairs)[N])
{
    if (word.isEmpty())
        return word;
    return word.left(1) + applyPairs(word.mid(1), pairs, pairs + N);
}

// Upper case by the Windows-1252 table: ß (0xDF), µ (0xB5) and ƒ (0x83) have no capital byte and stay.
unsigned char upper1252(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return c - ('a' - 'A');
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    switch (c) {
    case 0x9A: // š
    case 0x9C: // œ
    case 0x9E: // ž
        return c - 0x10;
    case 0xFF: // ÿ
        return 0x9F;
    default:
        return c;
    }
}

unsigned char foldCapital(unsigned char c)
{
    switch (c) {
    case 0x8C: // Œ
    case 0xC8:
    case 0xC9:
    case 0xCA:
    case 0xCB:
        return 'E';
    case 0xC0:
    case 0xC2:
    case 0xC4:
        return 'A';
    case 0xC7: // Ç is always soft
        return 'S';
    case 0xCE:
    case 0xCF:
        return 'I';
    case 0xD4:
    case 0xD6:
        return 'O';
    case 0xD9:
    case 0xDB:
    case 0xDC:
        return 'U';
    default:
        return c;
    }
}

// Unlike strchr, never matches the terminating NUL.
bool isOneOf(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

bool isBlankOrControl(unsigned char c)
{
    return c <= 0x20 || c == 0x7F;
}

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDecimal(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDecimal(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray cleanWord(const QByteArray& word)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(word.constData());
    qsizetype begin = 0;
    qsizetype end = word.size();
    while (begin < end && isBlankOrControl(bytes[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(bytes[end - 1]))
        --end;
    QByteArray out;
    out.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const unsigned char c = foldCapital(upper1252(bytes[i]));
        if (isAsciiAlnum(c))
            out.append(static_cast<char>(c));
    }
    return out;
}

// Removes every 'letter' whose predecessor in the given word is not one that keeps it; in first place it always
// goes. Predecessors are read from the word as it was before this step, not from the result.
template <typename Keeps> QByteArray dropLetterUnlessAfter(const QByteArray& word, char letter, Keeps keeps)
{
    QByteArray out;
    out.reserve(word.size());
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] == letter && (i == 0 || !keeps(word[i - 1])))
            continue;
        out.append(word[i]);
    }
    return out;
}

// Decimal digits up to 2147483647, or X / 0X and hexadecimal digits up to 7FFFFFFF; leading zeros allowed,
// so the length is not bounded.
bool readsAsInt32(const QByteArray& code)
{
    constexpr qint64 kMax = 2147483647;
    if (code.isEmpty())
        return false;
    if (std::all_of(code.begin(), code.end(), isDecimal)) {
        qint64 value = 0;
        for (const char c : code) {
            value = value * 10 + (c - '0');
            if (value > kMax)
                return false;
        }
        return true;
    }
    qsizetype start;
    if (code.startsWith("0X"))
        start = 2;
    else if (code.startsWith('X'))
        start = 1;
    else
        return false;
    if (start == code.size())
        return false;
    qint64 value = 0;
    for (qsizetype i = start; i < code.size(); ++i) {
        const int digit = hexValue(code[i]);
        if (digit < 0)
            return false;
        value = value * 16 + digit;
        if (value > kMax)
            return false;
    }
    return true;
}

QByteArray codeOf(const QByteArray& word)
{
    if (word.isEmpty())
        return {};
    QByteArray s = cleanWord(word);
    if (s.size() <= 1)
        return s;

    s = applyPairs(std::move(s), std::begin(kTable1), std::end(kTable1));
    s = applyToRest(s, kVowels);

    const qsizetype length = s.size();
    if (length > 1) {
        QByteArray head = s.left(2);
        if (head == "KN")
            head = "NN";
        if (head == "PH" || head == "PF")
            head = "FF";
        s = head + s.mid(2);
    }
    if (length > 2) {
        QByteArray head = s.left(3);
        if (head == "MAC")
            head = "MCC";
        if (head == "SCH")
            head = "SSS";
        if (head == "ASA")
            head = "AZA";
        s = head + s.mid(3);
    }

    s = applyToRest(s, kTable2);
    s = dropLetterUnlessAfter(s, 'H', [](char before) { return before == 'C' || before == 'S'; });
    s = dropLetterUnlessAfter(s, 'Y', [](char before) { return before == 'A'; });

    // H and Y removal can leave nothing at all, and removing the last letter can too.
    if (!s.isEmpty() && isOneOf(s.back(), "ADST")) {
        const char removed = s.back();
        s.chop(1);
        if (removed == 'S' && !s.isEmpty() && isOneOf(s.back(), "ADT"))
            s.chop(1);
    }

    QByteArray code;
    code.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i > 0 && c == 'A')
            continue;
        // Runs of a letter collapse, judged after the A removal; digits are all kept.
        if (c >= 'A' && c <= 'Z' && !code.isEmpty() && code.back() == c)
            continue;
        code.append(c);
    }

    if (code.size() > kCutLength && !readsAsInt32(code))
        code.truncate(kCutLength);
    return code;
}

// See the header: composed form first, then characters without a Windows-1252 byte are dropped.
QByteArray toWindows1252(const QString& text)
{
    QString rest = text.normalized(QString::NormalizationForm_C);
    QByteArray out;
    for (;;) {
        qsizetype bad = -1;
        if (std::optional<QByteArray> bytes = cp1252::encode(rest, &bad)) {
            out += *bytes;
            return out;
        }
        out += *cp1252::encode(rest.left(bad));
        rest = rest.mid(bad + 1);
    }
}

QString fromAscii(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

QString RemplaceTout(const QString& text, const QString& pattern, const QString& replacement)
{
    return replaceAll(text, pattern, replacement);
}

QString NettoieMot(const QString& word)
{
    return fromAscii(cleanWord(toWindows1252(word)));
}

QString CodePhonetique(const QString& word)
{
    return fromAscii(codeOf(toWindows1252(word)));
}

QString TitlePhoneticKey(const QString& title)
{
    QByteArray text = toWindows1252(title);
    for (char& c : text) {
        if (isOneOf(c, "-./\\'"))
            c = ' ';
    }
    QByteArray key;
    const QList<QByteArray> words = text.split(' ');
    for (const QByteArray& word : words)
        key += codeOf(word);
    return fromAscii(key);
}

} // namespace phonetic
