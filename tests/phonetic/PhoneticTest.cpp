// The French phonetic code of a word and the phonetic key of a title, on real Windows-1252 text.
#include "common/phonetic/Phonetic.h"

#include "common/text/Cp1252.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct Case {
    const char* in; // UTF-8
    const char* out;
};

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

void expectCodes(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->in);
        EXPECT_EQ(phonetic::CodePhonetique(u8(c->in)), u8(c->out));
    }
}

void expectKeys(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->in);
        EXPECT_EQ(phonetic::TitlePhoneticKey(u8(c->in)), u8(c->out));
    }
}

TEST(RemplaceTout, ReplacesTheLeftmostOccurrenceUntilNoneIsLeft)
{
    struct ReplaceCase {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* out;
    };
    const ReplaceCase cases[] = {
        // Occurrences created by a replacement are replaced too.
        {"SCHCH", "SCH", "SSS", "SSSSS"},
        {"CCCC", "CC", "K", "KK"},
        {"AAAA", "AA", "A", "A"},
        {"ASASA", "ASA", "AZA", "AZAZA"},
        {"GUIGUE", "GUI", "KI", "KIGUE"},
        {"été", "é", "e", "ete"},
        // Nothing to do.
        {"SCH", "SCH", "SCH", "SCH"},
        {"ABC", "X", "Y", "ABC"},
        {"", "A", "B", ""},
        // An empty pattern, or one inside its replacement, would never stop matching.
        {"ABC", "", "X", "ABC"},
        {"ABA", "A", "AA", "AABAA"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.pattern << " -> " << c.replacement);
        EXPECT_EQ(phonetic::RemplaceTout(u8(c.text), u8(c.pattern), u8(c.replacement)), u8(c.out));
    }
}

TEST(NettoieMot, TrimsUpperCasesFoldsAndKeepsOnlyLettersAndDigits)
{
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  Été  ", "ETE"},
        {"cœur", "CEUR"},
        {"CŒUR", "CEUR"},
        {"garçon", "GARSON"},
        {"l'été", "LETE"},
        {"12-b", "12B"},
        {"À", "A"},
        // Folded capitals, from either case.
        {"àâäçèéêëîïôöùûü", "AAASEEEEIIOOUUU"},
        {"ÀÂÄÇÈÉÊËÎÏÔÖÙÛÜ", "AAASEEEEIIOOUUU"},
        // Capitals that are not folded are dropped, as are letters without a capital byte.
        {"ÁÃÅÆÌÍÑÒÓÕØÚÝÞ", ""},
        {"áãåæìíñòóõøúýþÿšžµ", ""},
        {"Straße", "STRAE"},
        {"Ñandú", "AND"},
        // Characters without a Windows-1252 byte are dropped; decomposed accents are composed first.
        {"Łódź", "D"},
        {"Up😀", "UP"},
        {"Garc\u0327on", "GARSON"},
        {"E\u0301te\u0301", "ETE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(phonetic::NettoieMot(u8(c.in)), u8(c.out));
    }
}

TEST(NettoieMot, EveryWindows1252ByteCleansByTheTable)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // Digits, capitals, small letters, Œ œ, the folded capitals 0xC0-0xDC, then their small letters 0xE0-0xFC.
    EXPECT_EQ(phonetic::NettoieMot(cp1252::decode(all)), QStringLiteral("0123456789"
                                                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                        "EE"
                                                                        "AAASEEEEIIOOUUU"
                                                                        "AAASEEEEIIOOUUU"));
}

TEST(CodePhonetique, WorkedCodes)
{
    const Case cases[] = {
        {"Philippe", "FLP"},
        {"Guerre", "KR"},
        {"Quatre", "KTR"},
        {"Cinéma", "CNM"},
        {"Maison", "MZN"},
        {"Maçon", "MZN"},
        {"Garçon", "KRSN"},
        {"Machine", "MCHN"},
        {"Schmidt", "SMD"},
        {"Knock", "NK"},
        {"Chat", "CH"},
        {"Hôtel", "ATL"},
        {"Yves", "V"},
        {"Paris", "PR"},
        {"Pays", "PY"},
        {"Cœur", "CR"},
        {"Constantinople", "KNST"},
        {"2001", "2001"},
        {"12345678901", "1234"},
    };
    expectCodes(std::begin(cases), std::end(cases));
}

TEST(CodePhonetique, ShortAndEmptyWords)
{
    const Case cases[] = {
        {"", ""},
        // A cleaned word of one character is the code.
        {"À", "A"},
        {"5", "5"},
        {"h", "H"},
        {"y", "Y"},
        {"ç", "S"},
        {"œ", "E"},
        {"-Z-", "Z"},
        // Nothing left after cleaning.
        {"!?", ""},
        {"«»", ""},
        {"ß", ""},
        {"Ñ", ""},
        {"   ", ""},
        // Nothing left after the H, Y and final-letter removals.
        {"Hy", ""},
        {"Hs", ""},
        {"Has", ""},
        {"Hat", "A"},
    };
    expectCodes(std::begin(cases), std::end(cases));
}

TEST(CodePhonetique, LetterRules)
{
    const Case cases[] = {
        // Only A, D, S or T go at the end, and a second one only after an S.
        {"Rue", "R"},
        {"Un", "UN"},
        {"Pads", "P"},
        {"Pass", "PS"},
        // H and Y are judged on the letter before them as it stood before their removal.
        {"Chh", "CH"},
        {"Ayy", "AY"},
        // Accented capitals fold like their small letters.
        {"ÉTÉ", "ET"},
        {"ÇA", "S"},
        {"CŒUR", "CR"},
        {"HÔTEL", "ATL"},
        {"ÎLE", "IL"},
        {"Ångström", "NGST"},
        // ß has no capital byte: it is dropped, never read as SS.
        {"Straße", "STR"},
        {"Strasse", "STRS"},
        {"Garc\u0327on", "KRSN"},
        {"Anticonstitutionnellement", "ANTK"},
    };
    expectCodes(std::begin(cases), std::end(cases));
}

TEST(CodePhonetique, IntegerCodesStayWhole)
{
    const Case cases[] = {
        {"007", "007"},
        {"2001", "2001"},
        {"2147483647", "2147483647"},
        {"000000000002001", "000000000002001"},
        {"12a45678", "1245678"},
        {"0x12345678", "0X12345678"},
        {"x12345678", "X12345678"},
        {"xBeef12345", "XBF12345"},
        {"0X", "0X"},
        // Beyond 32 bits, or not an integer: cut to 4.
        {"12345678901", "1234"},
        {"2147483648", "2147"},
        {"0002147483648", "0002"},
        {"0x80000000", "0X80"},
        {"X1234567890", "X123"},
        {"XZ12345", "XZ12"},
        {"1x2x3x4x5", "1X2X"},
        {"0x7fffffff", "0X7F"},
    };
    expectCodes(std::begin(cases), std::end(cases));
}

TEST(TitlePhoneticKey, WorkedKeys)
{
    const Case cases[] = {
        {"La Grande Vadrouille", "LGRNDVDRL"},
        {"L'Été meurtrier", "LETMRTR"},
        {"Saint-Tropez", "SNTRPZ"},
        {"À bout de souffle", "ABDSFL"},
    };
    expectKeys(std::begin(cases), std::end(cases));
}

TEST(TitlePhoneticKey, SeparatorsAndEmptyWords)
{
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"- . / \\ '", ""},
        {"''--..//\\\\", ""},
        {"!!! ???", ""},
        {"L'Été", "LET"},
        {"L Été", "LET"},
        {"L-Été", "LET"},
        {"L.Été", "LET"},
        {"L/Été", "LET"},
        {"L\\Été", "LET"},
        {"  La   Grande  Vadrouille  ", "LGRNDVDRL"},
        {"Saint--Tropez", "SNTRPZ"},
        {"!!! 2001 ???", "2001"},
        // Only the listed separators and the blank split words.
        {"L’Été", "LT"},
        {"La\tGrande", "LGRN"},
        {"Tokyo 東京", "TK"},
    };
    expectKeys(std::begin(cases), std::end(cases));
}

TEST(TitlePhoneticKey, LongTitles)
{
    const Case cases[] = {
        {"Il était une fois dans l'Ouest", "ILETUNFDNLOS"},
        {"2001 : l'odyssée de l'espace", "2001LODSDLESPC"},
        {"Anticonstitutionnellement anticonstitutionnellement", "ANTKANTK"},
    };
    expectKeys(std::begin(cases), std::end(cases));

    QString title;
    QString key;
    for (int i = 0; i < 500; ++i) {
        title += QStringLiteral("Constantinople ");
        key += QStringLiteral("KNST");
    }
    EXPECT_EQ(phonetic::TitlePhoneticKey(title), key);
}

TEST(TitlePhoneticKey, StoredTextGivesTheKeyOfTypedText)
{
    // What the maintenance program reads back from the database is the saved title decoded from its bytes.
    const char* titles[] = {"La Grande Vadrouille", "L'Été meurtrier", "Cœur de pierre", "Garçon !", "Straße"};
    for (const char* title : titles) {
        SCOPED_TRACE(title);
        const std::optional<QByteArray> stored = cp1252::encode(u8(title));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(phonetic::TitlePhoneticKey(cp1252::decode(*stored)), phonetic::TitlePhoneticKey(u8(title)));
    }
    // Composing accents never changes text decoded from Windows-1252, so stored titles keep their keys.
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString text = cp1252::decode(&byte, 1);
        EXPECT_EQ(text.normalized(QString::NormalizationForm_C), text) << "byte " << b;
    }
}

TEST(TitlePhoneticKey, SameKeysFromConcurrentThreads)
{
    const QString title = QStringLiteral("La Grande Vadrouille à Saint-Tropez");
    const QString expected = phonetic::TitlePhoneticKey(title);
    ASSERT_EQ(expected, QStringLiteral("LGRNDVDRLASNTRPZ"));
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (phonetic::TitlePhoneticKey(title) != expected)
                    ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

} // namespace
