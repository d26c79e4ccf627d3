/*
 * Checks the Windows-1252 conversion both ways. Sample texts must round-trip, and each byte of
 * 0x80–0x9F must go through the Windows table, with its five undefined bytes kept as their own
 * code points. All 256 bytes must decode one to one and encode back, and text holding a character
 * outside the code page must be refused with the index of the first one. Both decode overloads,
 * encode with and without its index out-parameter, and canEncode must all give matching answers.
 */
#include "common/text/Cp1252.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

TEST(Cp1252, TextRoundTripsThroughItsWindowsBytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"empty", QByteArray(), QString()},
        {"french with euro and oe", QByteArray("\x43\x9C\x75\x72\x20\x80\x20\xE0\x20\x6C\x27\xE9\x74\xE9"),
         QStringLiteral("Cœur € à l'été")},
        {"quotes and dashes", QByteArray("\x93Il \xE9tait\x94 \x96 \x85"), QStringLiteral("“Il était” – …")},
        {"high byte after the ascii stretch", QByteArray("abcdefghijklmnopq\x99"),
         QStringLiteral("abcdefghijklmnopq™")},
        {"embedded nul", QByteArray("a\0b", 3), QStringView(u"a\0b", 3).toString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cp1252::decode(c.bytes), c.text);
        EXPECT_EQ(cp1252::decode(c.bytes.constData(), c.bytes.size()), c.text);
        // Starts at 0 rather than -1, so the check below passes only when encode itself writes -1
        // on success.
        qsizetype firstBad = 0;
        const std::optional<QByteArray> encoded = cp1252::encode(c.text, &firstBad);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(*encoded, c.bytes);
        EXPECT_EQ(firstBad, -1);
        EXPECT_TRUE(cp1252::canEncode(c.text));
    }
}

TEST(Cp1252, HighControlRangeDecodesThroughTheWindowsTable)
{
    struct Case {
        unsigned char byte;
        char16_t character;
    };
    // The undefined bytes 0x81 0x8D 0x8F 0x90 0x9D keep their own value, as Windows does.
    const Case cases[] = {
        {0x80, u'€'}, {0x81, 0x0081}, {0x82, u'‚'},   {0x83, u'ƒ'}, {0x84, u'„'}, {0x85, u'…'}, {0x86, u'†'},
        {0x87, u'‡'}, {0x88, u'ˆ'},   {0x89, u'‰'},   {0x8A, u'Š'}, {0x8B, u'‹'}, {0x8C, u'Œ'}, {0x8D, 0x008D},
        {0x8E, u'Ž'}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, u'‘'}, {0x92, u'’'}, {0x93, u'“'}, {0x94, u'”'},
        {0x95, u'•'}, {0x96, u'–'},   {0x97, u'—'},   {0x98, u'˜'}, {0x99, u'™'}, {0x9A, u'š'}, {0x9B, u'›'},
        {0x9C, u'œ'}, {0x9D, 0x009D}, {0x9E, u'ž'},   {0x9F, u'Ÿ'},
    };
    // Ties the table to exactly the 32 bytes 0x80–0x9F, so a dropped or doubled row fails the
    // build.
    static_assert(std::size(cases) == 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.byte));
        const char byte = static_cast<char>(c.byte);
        EXPECT_EQ(cp1252::decode(&byte, 1), QString(QChar(c.character)));
        EXPECT_EQ(cp1252::encode(QString(QChar(c.character))), QByteArray(1, byte));
    }
}

TEST(Cp1252, EveryByteOutsideTheHighControlRangeIsItsLatin1CharacterAndAllRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = cp1252::decode(all);
    // One character per byte, nul and the undefined bytes included.
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80 || b > 0x9F) {
            EXPECT_EQ(text.at(b).unicode(), b) << "byte " << b;
        }
    }
    // Encoding must invert the table above, so the full 256-byte string comes back unchanged,
    // bytes 0x80–0x9F included.
    EXPECT_EQ(cp1252::encode(text), all);
}

TEST(Cp1252, RefusesCharactersWithoutAWindowsByteAndGivesTheFirstOne)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype firstBad;
    };
    // firstBad counts UTF-16 units from 0. In "film 映画" the first CJK character is at 5; in "ok 😀
    // ł" it is the emoji's high surrogate at 3, and the later ł is not reported.
    const Case cases[] = {
        {"polish l", QStringLiteral("Łódź"), 0},
        {"arrow after text", QStringLiteral("a → b"), 2},
        {"cjk", QStringLiteral("film 映画"), 5},
        {"emoji is a surrogate pair", QStringLiteral("ok 😀 ł"), 3},
        // U+0080 is not the euro sign: byte 0x80 would read back as a different character.
        {"c1 control with a defined byte", QString(QChar(0x0080)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -2 matches neither the success value -1 nor any index, so the check proves encode wrote
        // it.
        qsizetype firstBad = -2;
        EXPECT_EQ(cp1252::encode(c.text, &firstBad), std::nullopt);
        EXPECT_EQ(firstBad, c.firstBad);
        EXPECT_FALSE(cp1252::canEncode(c.text));
    }
}

} // namespace
