/*
 * Checks the text helpers against tables of cases, each run under SCOPED_TRACE. It covers
 * ASCII-only lowering, accent folding and key making through a 64-byte Windows-1252 fold table,
 * SQL conditions on accented initials, rich-text escapes, and reading a date format from a locale
 * pattern. It also covers parsing typed dates against a fixed today, ISO week numbers and
 * file-name sanitising. Characters are built from Windows bytes with cp1252::decode, so these
 * tests also rely on the conversion checked in Cp1252Test.
 */
#include "common/text/TextHelpers.h"

#include "common/text/Cp1252.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString fromByte(unsigned char byte)
{
    // Turns one Windows-1252 byte into its character, so the fold tables can be written as byte
    // pairs.
    return cp1252::decode(QByteArray(1, static_cast<char>(byte)));
}

// ---- asciiLower ----

TEST(TextHelpers, AsciiLowerLowersOnlyPlainCapitals)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // The bounds case brackets both ranges: '@' and '[' sit just outside A..Z, '`' and '{' just
    // outside a..z, and only A and Z change. Accented capitals and those of 0x80–0x9F stay, so
    // "ÉCOLE" gives "École".
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"plain letters", QStringLiteral("Le PARRAIN iii"), QStringLiteral("le parrain iii")},
        {"bounds of A..Z", QStringLiteral("@AZ[`az{"), QStringLiteral("@az[`az{")},
        {"accented capitals stay", QStringLiteral("ÉCOLE ÀÇÑÝÞ"), QStringLiteral("École ÀÇÑÝÞ")},
        {"capitals of 0x80-0x9F stay", QStringLiteral("ŒŠŽŸ"), QStringLiteral("ŒŠŽŸ")},
        {"digits and accents kept", QStringLiteral("2001 À été"), QStringLiteral("2001 À été")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::asciiLower(c.text), c.expected);
    }
}

// ---- SansAccent and foldAccents ----

// The folded bytes, with their plain letter: case kept. The capital oe ligature folds to the small one, which
// stays: neither is an o.
struct FoldCase {
    // Both fields are Windows-1252 bytes, turned into characters with fromByte.
    unsigned char byte;
    unsigned char folded;
};
// This is the exact set of folded bytes: EveryOtherWindowsByteIsKept checks every byte not listed
// here is left alone. Adding or removing a fold means editing this table and the counts 64 and 256
// - 64 - 1 together.
const FoldCase Folds[] = {
    {0x8C, 0x9C}, {0x9F, 'Y'},                                                                  // Œ Ÿ
    {0xA1, 'i'},  {0xB5, 'u'}, {0xDF, 's'},                                                     // ¡ µ ß
    {0xC0, 'A'},  {0xC1, 'A'}, {0xC2, 'A'}, {0xC3, 'A'}, {0xC4, 'A'}, {0xC5, 'A'},              // À..Å
    {0xC7, 'C'},                                                                                // Ç
    {0xC8, 'E'},  {0xC9, 'E'}, {0xCA, 'E'}, {0xCB, 'E'},                                        // È..Ë
    {0xCC, 'I'},  {0xCD, 'I'}, {0xCE, 'I'}, {0xCF, 'I'},                                        // Ì..Ï
    {0xD0, 'O'},  {0xD1, 'N'},                                                                  // Ð Ñ
    {0xD2, 'O'},  {0xD3, 'O'}, {0xD4, 'O'}, {0xD5, 'O'}, {0xD6, 'O'}, {0xD8, 'O'},              // Ò..Ö Ø
    {0xD9, 'U'},  {0xDA, 'U'}, {0xDB, 'U'}, {0xDC, 'U'}, {0xDD, 'Y'}, {0xDE, 'B'},              // Ù..Þ
    {0xE0, 'a'},  {0xE1, 'a'}, {0xE2, 'a'}, {0xE3, 'a'}, {0xE4, 'a'}, {0xE5, 'a'},              // à..å
    {0xE7, 'c'},                                                                                // ç
    {0xE8, 'e'},  {0xE9, 'e'}, {0xEA, 'e'}, {0xEB, 'e'},                                        // è..ë
    {0xEC, 'i'},  {0xED, 'i'}, {0xEE, 'i'}, {0xEF, 'i'},                                        // ì..ï
    {0xF0, 'o'},  {0xF1, 'n'},                                                                  // ð ñ
    {0xF2, 'o'},  {0xF3, 'o'}, {0xF4, 'o'}, {0xF5, 'o'}, {0xF6, 'o'}, {0xF8, 'o'},              // ò..ö ø
    {0xF9, 'u'},  {0xFA, 'u'}, {0xFB, 'u'}, {0xFC, 'u'}, {0xFD, 'y'}, {0xFE, 'b'}, {0xFF, 'y'}, // ù..ÿ
};

TEST(TextHelpers, FoldsEachAccentedLetterKeepingItsCase)
{
    ASSERT_EQ(std::size(Folds), 64u);
    for (const FoldCase& c : Folds) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.byte));
        // Each letter is checked alone and between two x's, so the fold must not depend on
        // position or neighbours. SansAccent and foldAccents must agree because no letter here is
        // a quote.
        const QString letter = fromByte(c.byte);
        const QString folded = fromByte(c.folded);
        EXPECT_EQ(text::SansAccent(letter), folded);
        EXPECT_EQ(text::foldAccents(letter), folded);
        EXPECT_EQ(text::SansAccent(QStringLiteral("x") + letter + QStringLiteral("x")),
                  QStringLiteral("x") + folded + QStringLiteral("x"));
        // foldKey is the fold then a lowering, e.g. À gives A then a; Œ gives œ, which lowers to
        // itself.
        EXPECT_EQ(text::foldKey(letter), folded.toLower());
    }
}

TEST(TextHelpers, EveryOtherWindowsByteIsKept)
{
    // Only the first field matters here, collected as a set to skip the folded bytes quickly.
    std::set<int> folded;
    for (const FoldCase& c : Folds)
        folded.insert(c.byte);
    int kept = 0;
    for (int byte = 0; byte < 256; ++byte) {
        // The apostrophe is skipped because SansAccent doubles it, so it would not come back
        // unchanged.
        if (folded.count(byte) || byte == '\'')
            continue;
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
        const QString character = fromByte(static_cast<unsigned char>(byte));
        EXPECT_EQ(text::SansAccent(character), character);
        EXPECT_EQ(text::foldAccents(character), character);
        // For an unfolded byte, foldKey lowers exactly as asciiLower does, so accented or
        // 0x80–0x9F capitals keep their case.
        EXPECT_EQ(text::foldKey(character), text::asciiLower(character));
        ++kept;
    }
    // 256 bytes less 64 folds less the apostrophe leaves 191. A byte listed twice in Folds shrinks
    // the set to 63, makes this 192 and fails here, even though the size check above still passes.
    EXPECT_EQ(kept, 256 - 64 - 1);
}

TEST(TextHelpers, SansAccentFoldsAndDoublesQuotesFoldAccentsOnlyFolds)
{
    struct Case {
        const char* name;
        QString text;
        QString sansAccent;
        QString foldOnly;
    };
    // SansAccent folds like foldAccents and also doubles each ASCII apostrophe U+0027. The
    // typographic apostrophe is not doubled, and characters outside Windows-1252 pass through
    // unchanged.
    const Case cases[] = {
        {"capital É folded as é, case kept", QStringLiteral("L'Été à Noël"), QStringLiteral("L''Ete a Noel"),
         QStringLiteral("L'Ete a Noel")},
        {"æ and ÷ are not in the table", QStringLiteral("æÆ÷×"), QStringLiteral("æÆ÷×"), QStringLiteral("æÆ÷×")},
        {"empty", QString(), QString(), QString()},
        {"quotes only", QStringLiteral("''"), QStringLiteral("''''"), QStringLiteral("''")},
        {"accented capitals", QStringLiteral("ÀÉÎÕÜÝÞÇÑ"), QStringLiteral("AEIOUYBCN"), QStringLiteral("AEIOUYBCN")},
        {"wildcards are not translated", QStringLiteral("*é?"), QStringLiteral("*e?"), QStringLiteral("*e?")},
        {"ð and þ as the table says", QStringLiteral("ðþ"), QStringLiteral("ob"), QStringLiteral("ob")},
        {"Œ folds to œ, other letters of 0x80-0x9F stay", QStringLiteral("ŒœšžŠŽ€"), QStringLiteral("œœšžŠŽ€"),
         QStringLiteral("œœšžŠŽ€")},
        {"outside Windows-1252 stays", QStringLiteral("āęł→日"), QStringLiteral("āęł→日"), QStringLiteral("āęł→日")},
        {"typographic apostrophe is no quote", QStringLiteral("l’été"), QStringLiteral("l’ete"),
         QStringLiteral("l’ete")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::SansAccent(c.text), c.sansAccent);
        EXPECT_EQ(text::foldAccents(c.text), c.foldOnly);
        // Every fold maps one character to one, so the length grows only by the number of
        // apostrophes: "L'Été à Noël" has 12 characters and one quote, giving the 13 of "L''Ete a
        // Noel".
        EXPECT_EQ(text::SansAccent(c.text).size(), c.text.size() + c.text.count(QLatin1Char('\'')));
    }
}

TEST(TextHelpers, FoldKeyIgnoresAccentsAndCase)
{
    struct Case {
        QString text;
        QString key;
    };
    // Wildcards *?%_ pass through, and Œ only becomes œ, so "Œdipe" keys as "œdipe" rather than
    // with an o.
    const Case cases[] = {
        {QStringLiteral("À bout de souffle"), QStringLiteral("a bout de souffle")},
        {QStringLiteral("ÉTÉ À L'OPÉRA"), QStringLiteral("ete a l'opera")},
        {QStringLiteral("Île, Ô, Çà, Œdipe, Cœur"), QStringLiteral("ile, o, ca, œdipe, cœur")},
        {QStringLiteral("*?%_"), QStringLiteral("*?%_")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(text::foldKey(c.text), c.key);
    }
}

TEST(TextHelpers, AccentedInitialsConditionNamesEveryFormOfTheLetter)
{
    // The condition opens with " OR " and tests the column's first character against each accented
    // form of the letter in the fold table, capitals first then small letters. The column name is
    // copied as given.
    EXPECT_EQ(text::accentedInitialsCondition(QStringLiteral("TITRE"), QLatin1Char('A')),
              QStringLiteral(" OR SUBSTRING(TITRE FROM 1 FOR 1) IN ('À','Á','Â','Ã','Ä','Å','à','á','â','ã','ä','å')"));
    // A small 'o' gives the same capitals and small letters as 'O' would; Ð and ð are included
    // because the table folds them to o.
    EXPECT_EQ(text::accentedInitialsCondition(QStringLiteral("Alias"), QLatin1Char('o')),
              QStringLiteral(" OR SUBSTRING(Alias FROM 1 FOR 1) IN "
                             "('Ð','Ò','Ó','Ô','Õ','Ö','Ø','ð','ò','ó','ô','õ','ö','ø')"));
    // A letter with no accented forms gives an empty string, which adds nothing when appended to a
    // condition.
    EXPECT_EQ(text::accentedInitialsCondition(QStringLiteral("TITRE"), QLatin1Char('K')), QString());
}

// ---- richTextForm ----

TEST(TextHelpers, RichTextFormEscapesWhatIsOutsideAscii)
{
    struct Case {
        QString text;
        QString form;
    };
    // Each Windows-1252 character above 0x7F becomes \' followed by its byte in lowercase hex, as
    // é gives \'e9 and € gives \'80. The no-break space becomes \~ and the soft hyphen \-. ASCII
    // stays as typed, braces and backslash included, and characters outside the code page pass
    // through.
    const Case cases[] = {
        {QStringLiteral("Hélène"), QStringLiteral("H\\'e9l\\'e8ne")},
        {QStringLiteral("Œuvre à 5 € ÿ"), QStringLiteral("\\'8cuvre \\'e0 5 \\'80 \\'ff")},
        {QStringLiteral("no\u00A0break soft\u00ADhyphen"), QStringLiteral("no\\~break soft\\-hyphen")},
        {QStringLiteral("plain {\\} 'quotes' %_*?"), QStringLiteral("plain {\\} 'quotes' %_*?")},
        {QStringLiteral("日本 ā"), QStringLiteral("日本 ā")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(text::richTextForm(c.text), c.form);
    }
}

// ---- dateFormatFromPattern ----

TEST(TextHelpers, DateFormatFromPattern)
{
    struct Case {
        const char* name;
        QString pattern;
        const char* order;
        char separator;
    };
    // Order follows where d, M and y first appear, and the separator is the first non-letter
    // between fields. Quoted literals are skipped, and lowercase m counts as minutes, not a month.
    // An empty pattern keeps the defaults dmy and '/', and a pattern with no year keeps the
    // default order but still takes its separator, so "MM-dd" gives dmy with '-'.
    const Case cases[] = {
        {"French", QStringLiteral("dd/MM/yyyy"), "dmy", '/'},
        {"US", QStringLiteral("M/d/yy"), "mdy", '/'},
        {"German", QStringLiteral("dd.MM.yy"), "dmy", '.'},
        {"ISO", QStringLiteral("yyyy-MM-dd"), "ymd", '-'},
        {"blank separator", QStringLiteral("d MM yyyy"), "dmy", ' '},
        {"quoted literal skipped", QStringLiteral("'le' d/M/yy"), "dmy", '/'},
        {"trailing literal", QStringLiteral("yyyy.MM.dd 'г'."), "ymd", '.'},
        {"minutes are no month", QStringLiteral("dd:mm"), "dmy", ':'},
        {"empty keeps the defaults", QString(), "dmy", '/'},
        {"no year keeps the default order", QStringLiteral("MM-dd"), "dmy", '-'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const text::DateFormat format = text::dateFormatFromPattern(c.pattern);
        EXPECT_EQ(format.order, QLatin1String(c.order));
        EXPECT_EQ(format.separator, QLatin1Char(c.separator));
        // The pivot is not read from the pattern: it is always 50.
        EXPECT_EQ(format.twoDigitYearPivot, 50);
    }
}

TEST(TextHelpers, DateFormatOfRealLocales)
{
    struct Case {
        QLocale locale;
        const char* order;
        char separator;
    };
    const Case cases[] = {
        {QLocale(QLocale::French, QLocale::France), "dmy", '/'},
        {QLocale(QLocale::English, QLocale::UnitedStates), "mdy", '/'},
        {QLocale(QLocale::German, QLocale::Germany), "dmy", '.'},
        {QLocale(QLocale::Japanese, QLocale::Japan), "ymd", '/'},
    };
    for (const Case& c : cases) {
        // These patterns come from the locale data Qt ships, so the trace prints each pattern to
        // show what changed if a case fails.
        const QString pattern = c.locale.dateFormat(QLocale::ShortFormat);
        SCOPED_TRACE(pattern.toStdString());
        const text::DateFormat format = text::dateFormatFromPattern(pattern);
        EXPECT_EQ(format.order, QLatin1String(c.order));
        EXPECT_EQ(format.separator, QLatin1Char(c.separator));
    }
}

// ---- ParseTypedDate and DateVersIso ----

struct DateCase {
    const char* name;
    QString typed;
    // Empty when the input is blank, kError when it cannot be read, otherwise the date as
    // yyyy-MM-dd.
    QString iso; // "" or "Erreur Date" when ParseTypedDate fails
};

// The text DateVersIso returns for input it cannot read.
const QString kError = QStringLiteral("Erreur Date");

void checkDates(const DateCase* begin, const DateCase* end, const text::DateFormat& format, const QDate& today)
{
    for (const DateCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(testing::Message() << c->name << " [" << c->typed.toStdString() << "]");
        EXPECT_EQ(text::DateVersIso(c->typed, format, today), c->iso);
        const std::optional<QDate> date = text::ParseTypedDate(c->typed, format, today);
        // ParseTypedDate gives no date both for blank input and for an error, so the two failures
        // differ only in DateVersIso's result.
        if (c->iso.isEmpty() || c->iso == kError) {
            EXPECT_FALSE(date.has_value());
        } else {
            EXPECT_TRUE(date.has_value());
            if (date) {
                EXPECT_EQ(date->toString(QStringLiteral("yyyy-MM-dd")), c->iso);
            }
        }
    }
}

// Dates typed with two numbers take this year, and because 2024 is a leap year, 29/02 is accepted.
const QDate kToday(2024, 6, 15); // a leap year

TEST(TextHelpers, FrenchDatesAndTheSeparatorsTyped)
{
    // As these cases require, the first separator found from a fixed list is replaced by the
    // format's separator before splitting. So "12-05/2003" becomes "12/05/2003" and reads, while
    // in "12.05-2003" the dash is taken, the dot stays inside "12.05" and it fails. Tabs, no-break
    // blanks and control characters around the text or its parts are trimmed.
    const DateCase cases[] = {
        {"three blanks", QStringLiteral("   "), QString()},
        {"empty", QString(), QString()},
        {"control characters only", QStringLiteral("\t\r\n"), QString()},
        {"plain", QStringLiteral("05/03/2003"), QStringLiteral("2003-03-05")},
        {"no leading zeros", QStringLiteral("5/3/2003"), QStringLiteral("2003-03-05")},
        {"dots", QStringLiteral("12.05.2003"), QStringLiteral("2003-05-12")},
        {"dashes with a blank around", QStringLiteral(" 12-05-2003 "), QStringLiteral("2003-05-12")},
        {"control characters trimmed", QStringLiteral("\x01\t12/05/2003\r\n\x7F"), QStringLiteral("2003-05-12")},
        {"blank", QStringLiteral("12 05 2003"), QStringLiteral("2003-05-12")},
        {"colon", QStringLiteral("12:05:2003"), QStringLiteral("2003-05-12")},
        {"exclamation", QStringLiteral("12!05!2003"), QStringLiteral("2003-05-12")},
        {"backslash", QStringLiteral("12\\05\\2003"), QStringLiteral("2003-05-12")},
        {"semicolon", QStringLiteral("12;05;2003"), QStringLiteral("2003-05-12")},
        {"bar", QStringLiteral("12|05|2003"), QStringLiteral("2003-05-12")},
        {"plus", QStringLiteral("12+05+2003"), QStringLiteral("2003-05-12")},
        {"first separator found wins: - then /", QStringLiteral("12-05/2003"), QStringLiteral("2003-05-12")},
        {"first separator found wins: - over .", QStringLiteral("12.05-2003"), kError},
        {"blank comes first, so blanks around / break it", QStringLiteral("12 / 05 / 2003"), kError},
        {"tabs around parts tolerated", QStringLiteral("12\t/\t05/2003"), QStringLiteral("2003-05-12")},
        {"no-break blanks around parts tolerated", QStringLiteral("12\u00A0/05\u00A0/2003"),
         QStringLiteral("2003-05-12")},
        {"separator not in the list", QStringLiteral("12_05_2003"), kError},
    };
    // A default DateFormat reads day, month, year with '/'.
    checkDates(std::begin(cases), std::end(cases), text::DateFormat(), kToday);
}

TEST(TextHelpers, DatesThatCannotBeRead)
{
    // Each of these gives kError, never the empty result: impossible days or months, year 0, five
    // digits, letters, signs, digits of another script, one or four parts, an empty part, or a
    // time after the date.
    const DateCase cases[] = {
        {"31 February", QStringLiteral("31/02/2003"), kError},
        {"31 April", QStringLiteral("31/04/2003"), kError},
        {"day 32", QStringLiteral("32/01/2003"), kError},
        {"day 0", QStringLiteral("00/01/2003"), kError},
        {"month 13", QStringLiteral("12/13/2003"), kError},
        {"month 0", QStringLiteral("12/00/2003"), kError},
        {"year 0", QStringLiteral("12/05/0000"), kError},
        {"five-digit year", QStringLiteral("12/05/20030"), kError},
        {"month name", QStringLiteral("12/mai/2003"), kError},
        {"letter in a number", QStringLiteral("1a/05/2003"), kError},
        {"word", QStringLiteral("hier"), kError},
        {"one number", QStringLiteral("12"), kError},
        {"digits only", QStringLiteral("12052003"), kError},
        {"empty middle part", QStringLiteral("12//2003"), kError},
        {"empty first part", QStringLiteral("/05/2003"), kError},
        {"empty last part", QStringLiteral("12/05/"), kError},
        {"blank part", QStringLiteral("12/\t/2003"), kError},
        {"four parts", QStringLiteral("12/05/2003/1"), kError},
        {"signed number", QStringLiteral("+12/05/2003"), kError},
        {"leading dash", QStringLiteral("-12-05-2003"), kError},
        {"digits of another script", QStringLiteral("١٢/05/2003"), kError},
        {"time after the date", QStringLiteral("12/05/2003 10:00"), kError},
    };
    checkDates(std::begin(cases), std::end(cases), text::DateFormat(), kToday);
}

TEST(TextHelpers, YearsLeapDaysAndTwoNumberDates)
{
    // With pivot 50, two-digit years below 50 fall in the 2000s and the rest in the 1900s: 49
    // gives 2049 and 50 gives 1950. A one-digit year reads the same way, so "1/2/3" gives
    // 2003-02-01. Three- and four-digit years are taken as typed, so 099 is year 99. Leap years
    // follow the Gregorian rule, with 2000 leap and 1900 not.
    const DateCase cases[] = {
        {"29 February of a leap year", QStringLiteral("29/02/2004"), QStringLiteral("2004-02-29")},
        {"29 February of a common year", QStringLiteral("29/02/2003"), kError},
        {"29 February 2000 (leap)", QStringLiteral("29/02/2000"), QStringLiteral("2000-02-29")},
        {"29 February 1900 (not leap)", QStringLiteral("29/02/1900"), kError},
        {"two-digit year below the pivot", QStringLiteral("12/05/03"), QStringLiteral("2003-05-12")},
        {"two-digit year 00", QStringLiteral("12/05/00"), QStringLiteral("2000-05-12")},
        {"two-digit year 49", QStringLiteral("12/05/49"), QStringLiteral("2049-05-12")},
        {"two-digit year 50", QStringLiteral("12/05/50"), QStringLiteral("1950-05-12")},
        {"two-digit year 99", QStringLiteral("12/05/99"), QStringLiteral("1999-05-12")},
        {"one-digit year", QStringLiteral("1/2/3"), QStringLiteral("2003-02-01")},
        {"two-digit year, 29 February 00", QStringLiteral("29/02/00"), QStringLiteral("2000-02-29")},
        {"three-digit year as is", QStringLiteral("12/05/099"), QStringLiteral("0099-05-12")},
        {"four-digit small year as is", QStringLiteral("12/05/0003"), QStringLiteral("0003-05-12")},
        {"last day of the range", QStringLiteral("31/12/9999"), QStringLiteral("9999-12-31")},
        {"two numbers: today's year", QStringLiteral("12/05"), QStringLiteral("2024-05-12")},
        {"two numbers with another separator", QStringLiteral("1.2"), QStringLiteral("2024-02-01")},
        {"two numbers: 29/02 in a leap year", QStringLiteral("29/02"), QStringLiteral("2024-02-29")},
        {"two numbers: 31 in a 30-day month", QStringLiteral("31/06"), kError},
        {"two numbers: month 13", QStringLiteral("12/13"), kError},
    };
    checkDates(std::begin(cases), std::end(cases), text::DateFormat(), kToday);

    const DateCase commonYear[] = {
        {"two numbers: 29/02 in a common year", QStringLiteral("29/02"), kError},
        {"two numbers: 28/02 in a common year", QStringLiteral("28/02"), QStringLiteral("2023-02-28")},
    };
    // With a today in 2023, 29/02 fails and 28/02 reads as 2023, so the year comes from today
    // before the day is checked.
    checkDates(std::begin(commonYear), std::end(commonYear), text::DateFormat(), QDate(2023, 1, 10));
}

TEST(TextHelpers, DatesInOtherOrdersAndSeparators)
{
    struct Group {
        const char* name;
        text::DateFormat format;
        std::vector<DateCase> cases;
    };
    // The format's order decides which number is which, so under US order "12/05/2003" reads as 5
    // December. In ISO order two numbers are month then day. A dot format also accepts slashes and
    // blanks through the separator replacement. The pivot sets the century split: at 30, 29 goes
    // to 2029 and 30 to 1930; at 0, every short year falls in the 1900s. The "dmx" order has no
    // valid reading, so any text fails, but blank input is still empty.
    const Group groups[] = {
        {"US month/day/year",
         text::dateFormatFromPattern(QStringLiteral("M/d/yy")),
         {
             {"month first", QStringLiteral("05/12/2003"), QStringLiteral("2003-05-12")},
             {"the French reading is not taken", QStringLiteral("12/05/2003"), QStringLiteral("2003-12-05")},
             {"month 13", QStringLiteral("13/05/2003"), kError},
             {"dashes and a two-digit year", QStringLiteral("5-12-03"), QStringLiteral("2003-05-12")},
             {"leap day", QStringLiteral("02/29/2004"), QStringLiteral("2004-02-29")},
             {"two numbers are month and day", QStringLiteral("05/12"), QStringLiteral("2024-05-12")},
         }},
        {"German day.month.year",
         text::dateFormatFromPattern(QStringLiteral("dd.MM.yy")),
         {
             {"dots", QStringLiteral("12.05.2003"), QStringLiteral("2003-05-12")},
             {"slashes become dots", QStringLiteral("12/05/03"), QStringLiteral("2003-05-12")},
             {"blanks become dots", QStringLiteral("12 05 2003"), QStringLiteral("2003-05-12")},
             {"a dot left beside slashes is already the separator", QStringLiteral("12/05.2003"),
              QStringLiteral("2003-05-12")},
             {"a slash left beside dashes breaks it", QStringLiteral("12-05/2003"), kError},
         }},
        {"ISO year-month-day",
         text::dateFormatFromPattern(QStringLiteral("yyyy-MM-dd")),
         {
             {"year first", QStringLiteral("2003-05-12"), QStringLiteral("2003-05-12")},
             {"slashes and a two-digit year", QStringLiteral("03/5/12"), QStringLiteral("2003-05-12")},
             {"two numbers are month and day", QStringLiteral("05-12"), QStringLiteral("2024-05-12")},
             {"day-first text", QStringLiteral("12-05-2003"), kError},
         }},
        {"blank separator",
         text::DateFormat{QStringLiteral("dmy"), QLatin1Char(' '), 50},
         {
             {"blanks repeated", QStringLiteral("12  05 2003"), QStringLiteral("2003-05-12")},
             {"dashes", QStringLiteral("12-05-2003"), QStringLiteral("2003-05-12")},
         }},
        {"pivot 30",
         text::DateFormat{QStringLiteral("dmy"), QLatin1Char('/'), 30},
         {
             {"29 is in the 2000s", QStringLiteral("12/05/29"), QStringLiteral("2029-05-12")},
             {"30 is in the 1900s", QStringLiteral("12/05/30"), QStringLiteral("1930-05-12")},
         }},
        {"pivot 0",
         text::DateFormat{QStringLiteral("dmy"), QLatin1Char('/'), 0},
         {
             {"every short year in the 1900s", QStringLiteral("12/05/00"), QStringLiteral("1900-05-12")},
         }},
        {"no valid order",
         text::DateFormat{QStringLiteral("dmx"), QLatin1Char('/'), 50},
         {
             {"nothing can be read", QStringLiteral("12/05/2003"), kError},
             {"blank is still empty", QStringLiteral(" "), QString()},
         }},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE(group.name);
        // The vector's data pointers give checkDates the pointer range it takes.
        checkDates(group.cases.data(), group.cases.data() + group.cases.size(), group.format, kToday);
    }
}

// ---- NumSemaine ----

TEST(TextHelpers, NumSemaineIsTheIsoWeek)
{
    struct Case {
        QDate date;
        quint16 week;
    };
    // ISO 8601 weeks start on Monday, and week 1 holds the year's first Thursday. 2005-01-01 is a
    // Saturday whose week's Thursday is 2004-12-30, so it is week 53; 2008-12-29 is in the week of
    // 2009-01-01, so it is week 1. Only the number is returned, not the year, and an invalid date
    // gives 0.
    const Case cases[] = {
        {QDate(2005, 1, 1), 53},   // Saturday, still in the last week of 2004
        {QDate(2005, 1, 3), 1},    // Monday
        {QDate(2004, 12, 31), 53}, // Friday
        {QDate(2008, 12, 29), 1},  // Monday, already week 1 of 2009
        {QDate(2012, 12, 31), 1},  // Monday, week 1 of 2013
        {QDate(2010, 1, 3), 53},   // Sunday ending week 53 of 2009
        {QDate(2015, 12, 31), 53}, // Thursday
        {QDate(2016, 1, 1), 53},   // Friday
        {QDate(2020, 12, 28), 53}, // Monday
        {QDate(2021, 1, 3), 53},   // Sunday
        {QDate(2021, 1, 4), 1},    // Monday
        {QDate(2026, 1, 1), 1},    // Thursday: week 1 holds the first Thursday
        {QDate(2024, 6, 16), 24},  // Sunday ending a mid-year week
        {QDate(), 0},              // invalid date
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(text::NumSemaine(c.date), c.week);
    }
}

// ---- NomFichierSur ----

TEST(TextHelpers, NomFichierSurMakesOnePlainFileName)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"slash, colon and question mark", QStringLiteral("AC/DC: live?"), QStringLiteral("AC_DC_ live_")},
        {"backslash", QStringLiteral("a\\b"), QStringLiteral("a_b")},
        {"slash", QStringLiteral("a/b"), QStringLiteral("a_b")},
        {"colon", QStringLiteral("a:b"), QStringLiteral("a_b")},
        {"star", QStringLiteral("a*b"), QStringLiteral("a_b")},
        {"question mark", QStringLiteral("a?b"), QStringLiteral("a_b")},
        {"double quote", QStringLiteral("a\"b"), QStringLiteral("a_b")},
        {"less than", QStringLiteral("a<b"), QStringLiteral("a_b")},
        {"greater than", QStringLiteral("a>b"), QStringLiteral("a_b")},
        {"bar", QStringLiteral("a|b"), QStringLiteral("a_b")},
        {"all nine, each occurrence", QStringLiteral("\\/:*?\"<>|//"), QStringLiteral("___________")},
        {"nul", QStringView(u"a\0b", 3).toString(), QStringLiteral("a_b")},
        {"tab, line feed, carriage return", QStringLiteral("a\tb\nc\rd"), QStringLiteral("a_b_c_d")},
        {"0x01 and 0x1F", QStringLiteral("\x01x\x1F"), QStringLiteral("_x_")},
        {"delete", QStringLiteral("a\x7F"), QStringLiteral("a_")},
        {"blank and no-break blank kept", QStringLiteral("a b\u00A0c"), QStringLiteral("a b\u00A0c")},
        {"accents and quotes kept", QStringLiteral("L'Été à Noël"), QStringLiteral("L'Été à Noël")},
        {"empty", QString(), QStringLiteral("_")},
        {"blanks only", QStringLiteral("   "), QStringLiteral("_")},
        {"one dot", QStringLiteral("."), QStringLiteral("_")},
        {"two dots", QStringLiteral(".."), QStringLiteral("_")},
        {"three dots", QStringLiteral("..."), QStringLiteral("_")},
        {"dots with blanks around", QStringLiteral(" .. "), QStringLiteral("_")},
        {"parent folder path", QStringLiteral("../etc/passwd"), QStringLiteral(".._etc_passwd")},
        {"trailing dots kept", QStringLiteral("Et après..."), QStringLiteral("Et après...")},
        {"leading dot kept", QStringLiteral(".Film"), QStringLiteral(".Film")},
        {"a lone slash", QStringLiteral("/"), QStringLiteral("_")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::NomFichierSur(c.text), c.expected);
    }
}

} // namespace
