/*
 * Tests, with GoogleTest, an in-memory table of loaded rows and the item model that shows it. Each
 * test builds an fb::Dataset through makeDataset, loads it into a TMemoryTable, then drives
 * navigation, locate, filters, sorts, edits, open/close, prefix inserts or null fills, and checks
 * the visible order, the current row and the notifications that Signals counts. Filters are
 * predicates over loaded row positions that read loadedValue, while value and rowCount read the
 * filtered, sorted view. Tests that prepare sort keys or wait on pending sorts create a
 * QCoreApplication and pump events until the keys are ready. Several tests check the table's order
 * against a plain std::stable_sort that uses QString::compare or oracleCompare.
 */
#include "app/core/MemoryTable.h"

#include "common/fb/Dataset.h"
#include "common/text/TextHelpers.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <ostream>
#include <vector>

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Builds a column from a Latin-1 literal name and a type; every other Column member keeps its
// default, so the tests only ever set name and type.
fb::Column column(const char* name, fb::ColumnType type)
{
    fb::Column c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    return c;
}

// Columns are taken by value and moved into the dataset. Each row's values are pushed in column
// order and endRow closes the row. makeDataset does not check that a row's length matches the
// column count, so the test data must line up by itself.
fb::Dataset makeDataset(std::vector<fb::Column> columns, const std::vector<QVariantList>& rows)
{
    fb::Dataset data;
    data.setColumns(std::move(columns));
    // Reserving up front sizes the dataset for the row count; the cast to int matches reserveRows'
    // parameter.
    data.reserveRows(static_cast<int>(rows.size()));
    for (const QVariantList& row : rows) {
        for (const QVariant& value : row)
            data.pushValue(value);
        data.endRow();
    }
    return data;
}

// A default QVariant is invalid. The tests use it as a NULL cell, and the table reports a NULL as
// an invalid QVariant in the same way.
const QVariant kNull;

// Film numbers chosen so that their text order differs from their numeric order.
fb::Dataset films()
{
    using T = fb::ColumnType;
    // Seven films. Read as text, the numbers 12, 3, 150, 7, 40, 9 and 1000 would order 1000 < 12 <
    // 150 < 3, so a numeric sort is easy to tell apart. Two Scott and two Kubrick rows give ties
    // on the director, "alien" is the only lower-case title, and Amélie has the only NULL year.
    return makeDataset({column("NUMFILM", T::Integer), column("TITRE", T::Text), column("REALISATEUR", T::Text),
                        column("ANNEE", T::Integer)},
                       {
                           {12, "Vertigo", "Hitchcock", 1958},
                           {3, "alien", "Scott", 1979},
                           {150, "Brazil", "Gilliam", 1985},
                           {7, "2001 : l'odyssée de l'espace", "Kubrick", 1968},
                           {40, QStringLiteral("Amélie"), "Jeunet", kNull},
                           {9, "Blade Runner", "Scott", 1982},
                           {1000, "Barry Lyndon", "Kubrick", 1975},
                       });
}

// Counts a table's notifications.
struct Signals {
    // Connects before any further call, so every count starts at zero. Most tests create it after
    // load, so the load's own reset and scroll are not counted.
    explicit Signals(TMemoryTable& table)
    {
        // afterScroll fires when the current row moves, and also when first or last refresh
        // without moving, as CurrentRowMovesAndNotifiesEachMove shows.
        QObject::connect(&table, &TMemoryTable::afterScroll, [this] { ++scrolls; });
        QObject::connect(&table, &TMemoryTable::aboutToReset, [this] { ++aboutToReset; });
        QObject::connect(&table, &TMemoryTable::reset, [this] { ++resets; });
        // Records each rowChanged argument in order, so a repeated emission shows up as a repeated
        // row number.
        QObject::connect(&table, &TMemoryTable::rowChanged, [this](int row) { changedRows.push_back(row); });
    }
    int scrolls = 0;
    int aboutToReset = 0;
    int resets = 0;
    std::vector<int> changedRows;
};

// The visible values of one field, top to bottom.
QStringList columnValues(const TMemoryTable& table, const QString& field)
{
    QStringList values;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QVariant value = table.value(row, field);
        // NULL maps to the text "NULL" so the expected lists can tell a NULL cell from an empty
        // string, which would come back as "".
        values.append(value.isValid() ? value.toString() : QStringLiteral("NULL"));
    }
    return values;
}

QString currentTitle(const TMemoryTable& table)
{
    // Uses the lower-case field name on purpose and relies on the case-insensitive field lookup.
    // With no current row, fieldValue is invalid and this returns an empty string.
    return table.fieldValue(QStringLiteral("titre")).toString();
}

TEST(MemoryTable, LoadsStructureAndRowsWithFieldsFoundInAnyCase)
{
    TMemoryTable table(QStringLiteral("MListeFilm"));
    EXPECT_EQ(table.name(), QStringLiteral("MListeFilm"));
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.currentRow(), -1);
    // Connected before load, so the load's notifications are counted: one aboutToReset/reset pair
    // and one scroll as row 0 becomes current.
    Signals counts(table);

    table.load(films());
    EXPECT_TRUE(table.isOpen());
    EXPECT_EQ(counts.aboutToReset, 1);
    EXPECT_EQ(counts.resets, 1);
    EXPECT_EQ(counts.scrolls, 1);
    EXPECT_EQ(table.fieldCount(), 4);
    EXPECT_EQ(table.fieldNames(), QStringList({"NUMFILM", "TITRE", "REALISATEUR", "ANNEE"}));
    // Field lookup ignores case: "NumFilm" finds NUMFILM at 0 and "annee" finds ANNEE at 3. An
    // unknown name gives -1.
    EXPECT_EQ(table.fieldIndex(QStringLiteral("NumFilm")), 0);
    EXPECT_EQ(table.fieldIndex(QStringLiteral("annee")), 3);
    EXPECT_EQ(table.fieldIndex(QStringLiteral("PAYS")), -1);
    EXPECT_EQ(table.rowCount(), 7);
    // totalRowCount counts loaded rows and rowCount counts visible rows; the two are equal here
    // because no filter is set.
    EXPECT_EQ(table.totalRowCount(), 7);
    EXPECT_FALSE(table.isEmpty());
    EXPECT_EQ(table.currentRow(), 0);

    EXPECT_EQ(table.value(2, QStringLiteral("Titre")).toString(), QStringLiteral("Brazil"));
    EXPECT_EQ(table.value(2, 0).toInt(), 150);
    EXPECT_EQ(table.value(4, QStringLiteral("TITRE")).toString(), QStringLiteral("Amélie"));
    // Amélie's year was loaded as NULL and comes back as an invalid value.
    EXPECT_FALSE(table.value(4, QStringLiteral("ANNEE")).isValid());
    // loadedValue addresses the loaded position and column index, independent of any sort or
    // filter on the view.
    EXPECT_EQ(table.loadedValue(6, 2).toString(), QStringLiteral("Kubrick"));
    EXPECT_EQ(currentTitle(table), QStringLiteral("Vertigo"));

    // Out of range: NULL, never a crash.
    EXPECT_FALSE(table.value(7, 0).isValid());
    // A negative row is out of range in the same way as row 7 is.
    EXPECT_FALSE(table.value(-1, 0).isValid());
    // Column 4 is one past the last of the four fields.
    EXPECT_FALSE(table.value(0, 4).isValid());
    EXPECT_FALSE(table.value(0, QStringLiteral("PAYS")).isValid());
    EXPECT_FALSE(table.loadedValue(7, 0).isValid());
}

TEST(MemoryTable, CurrentRowMovesAndNotifiesEachMove)
{
    TMemoryTable table(QStringLiteral("MListeFilm"));
    table.load(films());
    // Connected after load, so scrolls counts only the moves below.
    Signals counts(table);

    table.next();
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(currentTitle(table), QStringLiteral("alien"));
    table.last();
    EXPECT_EQ(table.currentRow(), 6);
    // next (0→1) and last (1→6) each notify once, giving 2.
    EXPECT_EQ(counts.scrolls, 2);
    table.next(); // already on the last row: no move, no notification
    EXPECT_EQ(table.currentRow(), 6);
    EXPECT_EQ(counts.scrolls, 2);
    table.prior();
    EXPECT_EQ(table.currentRow(), 5);
    table.first();
    EXPECT_EQ(table.currentRow(), 0);
    // prior (6→5) and first (5→0) bring the count to 4.
    EXPECT_EQ(counts.scrolls, 4);
    // prior on row 0 does not move and does not notify; of the two calls, only first counts, so
    // the total goes from 4 to 5.
    table.prior();
    table.first(); // first and last notify even without a move, as a refresh of the record windows
    EXPECT_EQ(counts.scrolls, 5);

    table.setCurrentRow(3);
    EXPECT_EQ(table.currentRow(), 3);
    // The first call moves 0→3 and notifies (6). The repeat stays at 6, so unlike first and last,
    // setCurrentRow without a move sends nothing.
    table.setCurrentRow(3);
    EXPECT_EQ(counts.scrolls, 6);
    // Out-of-range targets are clamped: 100 goes to the last row, 6, and -5 goes to row 0. Both
    // are real moves, so the count reaches 8.
    table.setCurrentRow(100);
    EXPECT_EQ(table.currentRow(), 6);
    table.setCurrentRow(-5);
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(counts.scrolls, 8);
    // Moving the current row never resets the table.
    EXPECT_EQ(counts.resets, 0);
}

TEST(MemoryTable, LocateMatchesTextsAndNumbersAndLeavesTheRowWhenNothingMatches)
{
    TMemoryTable table(QStringLiteral("MListeFilm"));
    table.load(films());
    Signals counts(table);

    EXPECT_TRUE(table.locate(QStringLiteral("TITRE"), QStringLiteral("Brazil")));
    EXPECT_EQ(table.currentRow(), 2);
    // Without options, locate matches the whole value and respects case.
    EXPECT_FALSE(table.locate(QStringLiteral("TITRE"), QStringLiteral("brazil")));
    EXPECT_FALSE(table.locate(QStringLiteral("TITRE"), QStringLiteral("Bra"))); // exact unless partial
    EXPECT_EQ(table.currentRow(), 2);
    // Only the successful locate notified; the failures neither moved the row nor emitted.
    EXPECT_EQ(counts.scrolls, 1);

    // The options are an aggregate, set by designated initializers or, as in {true, true}, by
    // position with both flags set.
    EXPECT_TRUE(table.locate(QStringLiteral("titre"), QStringLiteral("ALIEN"), {.caseInsensitive = true}));
    EXPECT_EQ(table.currentRow(), 1);
    // A case-insensitive prefix "BL" matches only Blade Runner; Brazil and Barry Lyndon start with
    // "Br" and "Ba".
    EXPECT_TRUE(table.locate(QStringLiteral("TITRE"), QStringLiteral("BL"), {true, true}));
    EXPECT_EQ(currentTitle(table), QStringLiteral("Blade Runner"));
    // A case-sensitive prefix "Ba" skips Brazil ("Br") and lands on Barry Lyndon at row 6.
    EXPECT_TRUE(table.locate(QStringLiteral("TITRE"), QStringLiteral("Ba"), {.partialKey = true}));
    EXPECT_EQ(currentTitle(table), QStringLiteral("Barry Lyndon"));
    EXPECT_FALSE(table.locate(QStringLiteral("TITRE"), QStringLiteral("ba"), {.partialKey = true}));
    // Accents are part of the key: "amé" finds Amélie at row 4, while "alien" differs at its
    // second letter.
    EXPECT_TRUE(table.locate(QStringLiteral("TITRE"), QStringLiteral("amé"), {true, true}));
    EXPECT_EQ(table.currentRow(), 4);

    // Numbers by value, whatever the key's type.
    EXPECT_TRUE(table.locate(QStringLiteral("NUMFILM"), 150));
    EXPECT_EQ(table.currentRow(), 2);
    // A qint64 key matches the int 1000 stored in an Integer column.
    EXPECT_TRUE(table.locate(QStringLiteral("NUMFILM"), QVariant::fromValue(qint64(1000))));
    EXPECT_EQ(table.currentRow(), 6);
    // A text key on an integer field is read as the number 1979, which finds alien at row 1.
    EXPECT_TRUE(table.locate(QStringLiteral("ANNEE"), QStringLiteral("1979")));
    EXPECT_EQ(table.currentRow(), 1);
    // The double 1985.0 matches the integer year of Brazil.
    EXPECT_TRUE(table.locate(QStringLiteral("ANNEE"), 1985.0));
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_FALSE(table.locate(QStringLiteral("NUMFILM"), 15, {.partialKey = true})); // 150 is no match
    // A NULL key finds the NULL cell, Amélie's year.
    EXPECT_TRUE(table.locate(QStringLiteral("ANNEE"), kNull));
    EXPECT_EQ(table.currentRow(), 4);
    // Ten locates succeeded above, each of them a real move, and each notified once.
    EXPECT_EQ(counts.scrolls, 10);

    EXPECT_FALSE(table.locate(QStringLiteral("NUMFILM"), 2));
    // "douze" does not read as a number, so nothing on the integer field can match it.
    EXPECT_FALSE(table.locate(QStringLiteral("NUMFILM"), QStringLiteral("douze")));
    EXPECT_FALSE(table.locate(QStringLiteral("PAYS"), QStringLiteral("France")));
    EXPECT_EQ(table.currentRow(), 4);
    EXPECT_EQ(counts.scrolls, 10);
}

TEST(MemoryTable, FiltersKeepTheCurrentRowWhenItStaysVisible)
{
    TMemoryTable table(QStringLiteral("MListeFilm"));
    table.load(films());
    // The column index is looked up once, so the predicates read cells by index through
    // loadedValue.
    const int titre = table.fieldIndex(QStringLiteral("TITRE"));
    Signals counts(table);

    table.setCurrentRow(5); // Blade Runner
    // Resets the counter so only the filters' own effects are counted below.
    counts.scrolls = 0;
    // The predicate gets a loaded row position, not a visible one, which is why it reads
    // loadedValue. Loaded rows 2, 5 and 6 start with a B.
    table.setFilter([&](int row) {
        const QString title = table.loadedValue(row, titre).toString();
        return !title.isEmpty() && title.front().toUpper() == u'B';
    });
    EXPECT_TRUE(table.isFiltered());
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")), QStringList({"Brazil", "Blade Runner", "Barry Lyndon"}));
    EXPECT_EQ(table.totalRowCount(), 7);
    // Blade Runner moves from visible row 5 to visible row 1 but stays the current record, so the
    // filter causes no scroll, only one reset.
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(currentTitle(table), QStringLiteral("Blade Runner"));
    EXPECT_EQ(counts.scrolls, 0);
    EXPECT_EQ(counts.aboutToReset, 1);
    EXPECT_EQ(counts.resets, 1);

    // The current row is filtered out: the first row becomes current.
    table.setFilter([&](int row) {
        const QString title = table.loadedValue(row, titre).toString();
        // Only "2001 : l'odyssée de l'espace" starts with a digit. Blade Runner is hidden, so the
        // current record changes and one scroll follows.
        return !title.isEmpty() && title.front().isDigit();
    });
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")), QStringList({"2001 : l'odyssée de l'espace"}));
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(counts.scrolls, 1);

    table.setFilter([&](int row) {
        // Case-insensitive "ER" is in Vertigo and in Runner. The current title, 2001, is hidden,
        // so the first row, Vertigo, becomes current (scroll 2).
        return table.loadedValue(row, titre).toString().contains(QStringLiteral("ER"), Qt::CaseInsensitive);
    });
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")), QStringList({"Vertigo", "Blade Runner"}));
    EXPECT_EQ(currentTitle(table), QStringLiteral("Vertigo"));
    EXPECT_EQ(counts.scrolls, 2);
    EXPECT_FALSE(table.locate(QStringLiteral("TITRE"), QStringLiteral("Brazil"))); // hidden rows are not found

    // A filter that hides every row leaves no current row: currentRow is -1 and fieldValue is
    // invalid.
    table.setFilter([](int) { return false; });
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(table.currentRow(), -1);
    EXPECT_FALSE(table.fieldValue(QStringLiteral("TITRE")).isValid());
    // On an empty view, next and setCurrentRow do nothing; the only scroll in this step came from
    // the filter emptying the view, which brings the total to 3.
    table.next();
    table.setCurrentRow(0);
    EXPECT_EQ(table.currentRow(), -1);
    EXPECT_EQ(counts.scrolls, 3);

    // Clearing the filter on an empty view shows all seven rows again and makes row 0 current.
    table.clearFilter();
    EXPECT_FALSE(table.isFiltered());
    EXPECT_EQ(table.rowCount(), 7);
    EXPECT_EQ(table.currentRow(), 0);
    // clearFilter with no filter set keeps the current row at 6.
    table.setCurrentRow(6);
    table.clearFilter();
    EXPECT_EQ(table.currentRow(), 6);
    // Four setFilter calls and two clearFilter calls give six resets, so clearFilter resets even
    // when no filter was set.
    EXPECT_EQ(counts.resets, 6);
    EXPECT_EQ(counts.aboutToReset, 6);
}

TEST(MemoryTable, SortsByTextsNumbersAndSeveralFieldsWithNullsFirst)
{
    TMemoryTable table(QStringLiteral("MListeFilm"));
    table.load(films());
    Signals counts(table);
    table.setCurrentRow(2); // Brazil
    // Only scrolls that the sorts cause are counted from here on.
    counts.scrolls = 0;

    // A SortField is built as {name, descending, caseInsensitive}. Folded and ascending: "2001"
    // comes first because digits sort before letters, then alien before Amélie ("al" < "am"), then
    // Barry, Blade, Brazil, Vertigo.
    table.setSort({{QStringLiteral("titre"), false, true}});
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")),
              QStringList({"2001 : l'odyssée de l'espace", "alien", QStringLiteral("Amélie"), "Barry Lyndon",
                           "Blade Runner", "Brazil", "Vertigo"}));
    EXPECT_EQ(currentTitle(table), QStringLiteral("Brazil"));
    // Brazil moves from row 2 to row 5 and stays current, so the sort sends no scroll.
    EXPECT_EQ(table.currentRow(), 5);
    EXPECT_EQ(counts.scrolls, 0);

    // Case-sensitive: the lower-case title goes after the capitals.
    table.setSort({{QStringLiteral("TITRE")}});
    // In a case-sensitive comparison by code unit, every capital comes before 'a', so "alien" is
    // last.
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")).last(), QStringLiteral("alien"));

    table.setSort({{QStringLiteral("NUMFILM"), true}});
    // Descending by number gives 1000 first; as text, it would sort before 12.
    EXPECT_EQ(columnValues(table, QStringLiteral("NUMFILM")), QStringList({"1000", "150", "40", "12", "9", "7", "3"}));
    table.setSort({{QStringLiteral("NUMFILM")}});
    EXPECT_EQ(columnValues(table, QStringLiteral("NUMFILM")), QStringList({"3", "7", "9", "12", "40", "150", "1000"}));

    table.setSort({{QStringLiteral("ANNEE")}});
    // Ascending puts the NULL year first; descending puts it last.
    EXPECT_EQ(columnValues(table, QStringLiteral("ANNEE")),
              QStringList({"NULL", "1958", "1968", "1975", "1979", "1982", "1985"}));
    table.setSort({{QStringLiteral("ANNEE"), true}});
    EXPECT_EQ(columnValues(table, QStringLiteral("ANNEE")),
              QStringList({"1985", "1982", "1979", "1975", "1968", "1958", "NULL"}));

    // Descending applies to its own field only; equal keys keep the load order.
    table.setSort({{QStringLiteral("REALISATEUR")}, {QStringLiteral("ANNEE"), true}});
    // By director, then year descending within each director: Gilliam (Brazil), Hitchcock
    // (Vertigo), Jeunet (Amélie), then Kubrick's Barry Lyndon 1975 before 2001 from 1968, and
    // Scott's Blade Runner 1982 before alien 1979.
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")),
              QStringList({"Brazil", "Vertigo", QStringLiteral("Amélie"), "Barry Lyndon",
                           "2001 : l'odyssée de l'espace", "Blade Runner", "alien"}));
    table.setSort({{QStringLiteral("REALISATEUR")}, {QStringLiteral("PAYS")}}); // unknown fields are ignored
    // With PAYS ignored, only the director orders the rows, so ties stay in load order: 2001
    // (loaded 3) before Barry (loaded 6), and alien (1) before Blade Runner (5).
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")),
              QStringList({"Brazil", "Vertigo", QStringLiteral("Amélie"), "2001 : l'odyssée de l'espace",
                           "Barry Lyndon", "alien", "Blade Runner"}));

    // Sort and filter together, then back to the load order.
    const int annee = table.fieldIndex(QStringLiteral("ANNEE"));
    // A NULL year reads as 0 through toInt, so Amélie is hidden along with Vertigo (1958) and 2001
    // (1968).
    table.setFilter([&](int row) { return table.loadedValue(row, annee).toInt() >= 1975; });
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")),
              QStringList({"Brazil", "Barry Lyndon", "alien", "Blade Runner"}));
    // Brazil stays current because the filter keeps it.
    EXPECT_EQ(currentTitle(table), QStringLiteral("Brazil"));
    // Without a sort, the filtered rows return to load order: alien (1), Brazil (2), Blade Runner
    // (5), Barry Lyndon (6). Brazil is now at row 1.
    table.clearSort();
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")),
              QStringList({"alien", "Brazil", "Blade Runner", "Barry Lyndon"}));
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(counts.scrolls, 0);
    // Eight setSort calls, one setFilter and one clearSort make ten resets. Brazil stayed current
    // throughout, so there was no scroll.
    EXPECT_EQ(counts.resets, 10);
}

// Texts sharing long heads, differing only in case or accents, with NULs and surrogate pairs: the order
// must be QString::compare's, and mixed value types must still sort.
TEST(MemoryTable, SortsTextsExactlyAsQStringCompareDoes)
{
    // The duplicate "Le Retour" checks stability. The QStringView entries carry embedded NULs
    // through an explicit length, and the \U entries lie outside the BMP, so they are stored as
    // surrogate pairs.
    const QStringList texts = {"Le Retour du Jedi",
                               "le retour du jedi",
                               "Le Retour",
                               "LE RETOUR DU",
                               "Le Retour du Jedi 2",
                               "Le Retour",
                               QStringLiteral("Été"),
                               QStringLiteral("été"),
                               QStringLiteral("Ete"),
                               QStringLiteral("étÉ"),
                               "ab",
                               QStringView(u"ab\0", 3).toString(),
                               QStringView(u"ab\0c", 4).toString(),
                               QStringLiteral("\U00010400x"),
                               QStringLiteral("\U00010428x"),
                               QStringLiteral("\U00010428"),
                               QStringLiteral("a\U00010400"),
                               "A",
                               "",
                               QStringLiteral("Ærøskøbing"),
                               QStringLiteral("ærø"),
                               QStringLiteral("Straße"),
                               QStringLiteral("STRASSE"),
                               "Zorro",
                               "zorro",
                               "abcdefgh",
                               "ABCDEFGHI",
                               "abcdefgh\u00e9"};
    // Column N holds each text's index, so the sorted view can be read back as a list of indexes.
    std::vector<QVariantList> rows;
    for (int i = 0; i < texts.size(); ++i)
        rows.push_back({i, texts[i]});
    // One extra row with a NULL text gets the index texts.size().
    rows.push_back({int(rows.size()), kNull});
    TMemoryTable table(QStringLiteral("T"));
    table.load(makeDataset({column("N", fb::ColumnType::Integer), column("T", fb::ColumnType::Text)}, rows));

    // Runs all four combinations of case sensitivity and direction on the same loaded table.
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(testing::Message() << "case-insensitive " << (sensitivity == Qt::CaseInsensitive)
                                            << ", descending " << descending);
            std::vector<int> expected(texts.size());
            std::iota(expected.begin(), expected.end(), 0);
            // The expected order is a stable sort of the indexes, so ties, such as the two "Le
            // Retour" or the case variants in insensitive mode, keep index order; the table has to
            // reproduce that tie order exactly.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                // Case-insensitive: accents aside too.
                const int result = sensitivity == Qt::CaseInsensitive
                                       ? QString::compare(text::foldKey(texts[a]), text::foldKey(texts[b]), sensitivity)
                                       : QString::compare(texts[a], texts[b], sensitivity);
                // Descending inverts the comparator rather than reversing the result, so tied
                // texts keep ascending index order in both directions.
                return descending ? result > 0 : result < 0;
            });
            table.setSort({{QStringLiteral("T"), descending, sensitivity == Qt::CaseInsensitive}});
            std::vector<int> actual;
            for (int row = 0; row < table.rowCount(); ++row)
                actual.push_back(table.value(row, 0).toInt());
            // The NULL row is expected first when ascending and last when descending.
            const int nullRow = int(texts.size());
            if (descending)
                expected.push_back(nullRow);
            else
                expected.insert(expected.begin(), nullRow);
            EXPECT_EQ(actual, expected);
        }
    }

    // Numbers of several types compare by value, dates by date; a text among numbers still gets a place.
    TMemoryTable mixed(QStringLiteral("M"));
    // An Other-typed column holds double, qint64, NULL, int and unsigned values. Compared by
    // value, the order is NULL, -3, 2, 2.5, 10.
    mixed.load(makeDataset({column("V", fb::ColumnType::Other)},
                           {{2.5}, {QVariant::fromValue(qint64(-3))}, {kNull}, {10}, {QVariant::fromValue(2u)}}));
    mixed.setSort({{QStringLiteral("V")}});
    EXPECT_EQ(columnValues(mixed, QStringLiteral("V")), QStringList({"NULL", "-3", "2", "2.5", "10"}));
    // load replaces both the columns and the rows of the same table.
    mixed.load(makeDataset({column("V", fb::ColumnType::Date)},
                           {{QDate(2001, 1, 2)}, {QDate(1999, 12, 31)}, {QDate(2001, 1, 1)}}));
    mixed.setSort({{QStringLiteral("V"), true}});
    EXPECT_EQ(mixed.value(0, 0).toDate(), QDate(2001, 1, 2));
    EXPECT_EQ(mixed.value(2, 0).toDate(), QDate(1999, 12, 31));
    // A text appended to a date column: this only checks that the sort still runs and keeps all
    // four rows.
    mixed.appendRow({QStringLiteral("x")});
    mixed.setSort({{QStringLiteral("V")}});
    EXPECT_EQ(mixed.rowCount(), 4);
}

TEST(MemoryTable, EditsPatchTheLoadedRowsAndKeepTheCurrentRowSensible)
{
    TMemoryTable table(QStringLiteral("MListeFilm"));
    table.load(films());
    Signals counts(table);

    // A saved title: the row stays where it is until the next rebuild.
    table.setSort({{QStringLiteral("TITRE"), false, true}});
    table.setCurrentRow(5); // Brazil
    // Edits visible row 5 (Brazil) through the lower-case field name and emits rowChanged(5) once.
    table.setValue(5, QStringLiteral("titre"), QStringLiteral("Zardoz"));
    table.setValue(5, QStringLiteral("PAYS"), QStringLiteral("GB")); // unknown field: ignored
    // Row 9 is past the seven rows, so nothing is set and no signal is sent.
    table.setValue(9, QStringLiteral("TITRE"), QStringLiteral("Nothing"));
    EXPECT_EQ(counts.changedRows, std::vector<int>({5}));
    EXPECT_EQ(currentTitle(table), QStringLiteral("Zardoz"));
    // Zardoz would sort last, but the edited row stays at row 5 until a sort is asked for again.
    EXPECT_EQ(table.currentRow(), 5);
    table.setSort({{QStringLiteral("TITRE"), false, true}});
    // The re-sort moves Zardoz to the end (row 6), and it stays the current record.
    EXPECT_EQ(table.currentRow(), 6);
    EXPECT_EQ(currentTitle(table), QStringLiteral("Zardoz"));

    // A new film goes where the sort puts it; the current row stays on its film.
    const int resets = counts.resets;
    // Snapshots taken so the checks below count only what the two appends cause.
    const int scrolls = counts.scrolls;
    // appendRow returns the visible row it lands on. Folded order is 2001, alien, Amélie, Barry,
    // Blade, Casablanca…, so Casablanca lands at row 5 and pushes Zardoz from 6 to 7.
    EXPECT_EQ(table.appendRow({2000, "Casablanca", "Curtiz", 1942}), 5);
    EXPECT_EQ(table.totalRowCount(), 8);
    EXPECT_EQ(table.value(5, QStringLiteral("NUMFILM")).toInt(), 2000);
    EXPECT_EQ(table.currentRow(), 7);
    EXPECT_EQ(currentTitle(table), QStringLiteral("Zardoz"));
    // "Zulu" sorts after "Zardoz" ('u' > 'a'), so it lands at row 8. Fields not given are left
    // NULL.
    EXPECT_EQ(table.appendRow({2001, "Zulu"}), 8); // missing values are NULL
    EXPECT_FALSE(table.value(8, QStringLiteral("ANNEE")).isValid());
    // Each append costs one reset. The current record is still Zardoz, so there is no scroll.
    EXPECT_EQ(counts.resets, resets + 2);
    EXPECT_EQ(counts.scrolls, scrolls);

    // Without a sort, insertRow goes before the visible row, and stays there through a rebuild.
    table.clearSort();
    table.setCurrentRow(1); // alien
    // insertRow(1) puts Alphaville before alien. The current row follows alien from 1 to 2.
    table.insertRow(1, {2002, "Alphaville", "Godard", 1965});
    EXPECT_EQ(table.value(1, QStringLiteral("TITRE")).toString(), QStringLiteral("Alphaville"));
    EXPECT_EQ(currentTitle(table), QStringLiteral("alien"));
    EXPECT_EQ(table.currentRow(), 2);
    // An insert at rowCount() adds the row after the last one.
    table.insertRow(table.rowCount(), {2003, "Metropolis"});
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")).last(), QStringLiteral("Metropolis"));

    // Filtered: the new row is loaded but hidden, and the loaded rows after it keep their values.
    const int annee = table.fieldIndex(QStringLiteral("ANNEE"));
    // Years of 1975 or later: alien 1979, Zardoz 1985, Blade Runner 1982 and Barry Lyndon 1975.
    // NULL years read as 0 and are hidden.
    table.setFilter([&](int row) { return table.loadedValue(row, annee).toInt() >= 1975; });
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")),
              QStringList({"alien", "Zardoz", "Blade Runner", "Barry Lyndon"}));
    // Psycho (1960) is stored but hidden, so appendRow returns -1.
    EXPECT_EQ(table.appendRow({2004, "Psycho", "Hitchcock", 1960}), -1);
    // Inserting before visible row 1 (Zardoz) places Ran just before Zardoz in load order, which
    // is after alien, as the unfiltered list below confirms.
    table.insertRow(1, {2005, "Ran", "Kurosawa", 1985});
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")),
              QStringList({"alien", "Ran", "Zardoz", "Blade Runner", "Barry Lyndon"}));
    // All thirteen rows in load order: the inserts sit where they were put, and the appends
    // (Casablanca, Zulu, Metropolis, Psycho) are at the end.
    table.clearFilter();
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")),
              QStringList({"Vertigo", "Alphaville", "alien", "Ran", "Zardoz", "2001 : l'odyssée de l'espace",
                           QStringLiteral("Amélie"), "Blade Runner", "Barry Lyndon", "Casablanca", "Zulu", "Metropolis",
                           "Psycho"}));

    // Deleting the current row moves to the next one; the last one to the new last one.
    table.setCurrentRow(3); // Ran
    // From here, scrolls counts only what the deletions cause.
    counts.scrolls = 0;
    // Deleting the current row (Ran) makes the next film, Zardoz, current at the same row 3, with
    // one scroll.
    table.deleteRow(3);
    EXPECT_EQ(currentTitle(table), QStringLiteral("Zardoz"));
    EXPECT_EQ(table.currentRow(), 3);
    EXPECT_EQ(counts.scrolls, 1);
    table.deleteRow(0); // before the current row: same film, one row up
    EXPECT_EQ(currentTitle(table), QStringLiteral("Zardoz"));
    EXPECT_EQ(table.currentRow(), 2);
    table.deleteRow(5); // after it
    EXPECT_EQ(table.currentRow(), 2);
    // Deleting rows before or after the current one changes its index but not its record, so no
    // scroll follows.
    EXPECT_EQ(counts.scrolls, 1);
    table.last();
    // After last (scroll 2), deleting the last row, Psycho, makes the new last row, Metropolis,
    // current (scroll 3).
    table.deleteRow(table.rowCount() - 1);
    EXPECT_EQ(currentTitle(table), QStringLiteral("Metropolis"));
    EXPECT_EQ(table.totalRowCount(), 9);
    // Deletion also removes the loaded row: nine remain, and the last loaded one is Metropolis
    // (2003).
    EXPECT_EQ(table.loadedValue(table.totalRowCount() - 1, 0).toInt(), 2003);
    EXPECT_EQ(counts.scrolls, 3);

    // Each pass deletes the current row, which moves to a neighbour until none is left.
    while (!table.isEmpty())
        table.deleteRow(table.currentRow());
    EXPECT_EQ(table.currentRow(), -1);
    EXPECT_EQ(table.totalRowCount(), 0);
    // Deleting on an empty table does nothing.
    table.deleteRow(0);
    counts.scrolls = 0;
    // The first row appended to an empty open table becomes row 0 and the current row, with one
    // scroll.
    EXPECT_EQ(table.appendRow({1, "Solaris"}), 0);
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(counts.scrolls, 1);
    // Every aboutToReset in this test was followed by its reset.
    EXPECT_EQ(counts.aboutToReset, counts.resets);
}

TEST(MemoryTable, ClosesAndReopensThroughItsSource)
{
    TMemoryTable table(QStringLiteral("MListeGens"));
    Signals counts(table);

    table.open(); // no source: open and empty
    EXPECT_TRUE(table.isOpen());
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(table.currentRow(), -1);
    // An open table with no fields still takes a row, at row 0.
    EXPECT_EQ(table.appendRow({1}), 0); // no structure: a row without fields
    table.close();

    int fetches = 0;
    // Counts fetches. Every fetch after the first adds Godard, so a reload can be told from the
    // first load.
    table.setSource([&] {
        ++fetches;
        std::vector<QVariantList> rows = {{1, "Hitchcock"}, {2, "Kubrick"}, {3, "Kurosawa"}};
        if (fetches > 1)
            rows.push_back({4, "Godard"});
        return makeDataset({column("NUMGENS", fb::ColumnType::Integer), column("ALIAS", fb::ColumnType::Text)}, rows);
    });
    // open calls the source once and makes row 0 current.
    table.open();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.currentRow(), 0);
    table.last();

    // Filter and sort outlive a close, and apply to the next load.
    const int alias = table.fieldIndex(QStringLiteral("alias"));
    // The predicate reads loaded positions, so it still works on the rows of the next load.
    table.setFilter([&](int row) { return table.loadedValue(row, alias).toString() != QStringLiteral("Kubrick"); });
    table.setSort({{QStringLiteral("NUMGENS"), true}});
    counts.scrolls = 0;
    // close drops the rows but keeps the fields (ALIAS is still at 1). The current row going to -1
    // is the one scroll counted.
    table.close();
    EXPECT_FALSE(table.isOpen());
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(table.totalRowCount(), 0);
    EXPECT_EQ(table.currentRow(), -1);
    EXPECT_EQ(table.fieldIndex(QStringLiteral("ALIAS")), 1);
    // A closed table refuses appends with -1 and stores nothing.
    EXPECT_EQ(table.appendRow({9, "Nobody"}), -1);
    EXPECT_EQ(table.totalRowCount(), 0);
    EXPECT_EQ(counts.scrolls, 1);

    // The second fetch has four rows. The kept filter hides Kubrick and the descending sort gives
    // 4 Godard, 3 Kurosawa, 1 Hitchcock. Row 0 becoming current is the second scroll.
    table.open();
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(columnValues(table, QStringLiteral("ALIAS")), QStringList({"Godard", "Kurosawa", "Hitchcock"}));
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(counts.scrolls, 2);
    // open on a table that is already open fetches again.
    table.open(); // reopening fetches again
    EXPECT_EQ(fetches, 3);
    EXPECT_EQ(counts.aboutToReset, counts.resets);
}

TEST(MemoryTableModel, ShowsTheTableAndFollowsItsChanges)
{
    using T = fb::ColumnType;
    TMemoryTable table(QStringLiteral("MListeGens"));
    // Date and Float columns check display formatting, and NULLs in both check blank cells.
    table.load(makeDataset(
        {column("NUMGENS", T::Integer), column("ALIAS", T::Text), column("DATE_N", T::Date), column("NBJ", T::Float)},
        {
            {1, "Hitchcock", QDate(1899, 8, 13), 2.5},
            {2, "Kubrick", QDate(1928, 7, 26), kNull},
            {3, "Varda", kNull, 12},
        }));

    // With no column specs, the model shows every field of the table in field order.
    TMemoryTableModel all(&table);
    EXPECT_EQ(all.table(), &table);
    EXPECT_EQ(all.rowCount(), 3);
    EXPECT_EQ(all.columnCount(), 4);
    // Items have no children, so the model is a flat table.
    EXPECT_EQ(all.rowCount(all.index(0, 0)), 0);
    EXPECT_EQ(all.headerData(2, Qt::Horizontal).toString(), QStringLiteral("DATE_N"));
    EXPECT_EQ(all.data(all.index(1, 1)).toString(), QStringLiteral("Kubrick"));
    // Dates display as day/month/year with zero padding.
    EXPECT_EQ(all.data(all.index(0, 2)).toString(), QStringLiteral("13/08/1899"));
    EXPECT_EQ(all.data(all.index(0, 3)).toString(), QStringLiteral("2.5"));
    // A NULL date displays as empty text.
    EXPECT_EQ(all.data(all.index(2, 2)).toString(), QString());
    // Row 3 is past the three rows, so data is invalid.
    EXPECT_FALSE(all.data(all.index(3, 0)).isValid());

    TMemoryTableModel model(&table);
    // A spec is {field, header, optional alignment}. The field is looked up ignoring case, and an
    // unknown field such as PAYS still gets a column.
    model.setColumns({{QStringLiteral("alias"), QStringLiteral("Nom")},
                      {QStringLiteral("NUMGENS"), QStringLiteral("N°"), Qt::AlignRight | Qt::AlignVCenter},
                      {QStringLiteral("PAYS"), QStringLiteral("Pays")}});
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.columnSpecs().size(), 3u);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nom"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("N°"));
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("Varda"));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("3"));
    EXPECT_EQ(model.data(model.index(2, 2)).toString(), QString()); // a field the table lacks: blank
    EXPECT_EQ(Qt::Alignment(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt()),
              Qt::AlignRight | Qt::AlignVCenter);
    // The alias spec gives no alignment and gets left and vertically centred.
    EXPECT_EQ(Qt::Alignment(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt()),
              Qt::AlignLeft | Qt::AlignVCenter);

    int aboutToReset = 0, resets = 0;
    std::vector<std::pair<QModelIndex, QModelIndex>> changes;
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] { ++aboutToReset; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { changes.emplace_back(from, to); });

    const int date = table.fieldIndex(QStringLiteral("DATE_N"));
    // Hides Varda, whose date is NULL. Each table reset is passed on as one model reset.
    table.setFilter([&](int row) { return table.loadedValue(row, date).isValid(); });
    EXPECT_EQ(aboutToReset, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 2);
    table.setSort({{QStringLiteral("ALIAS"), true}});
    // Descending by alias puts Kubrick before Hitchcock.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Kubrick"));

    // Visible row 1 is Hitchcock. The model reports one dataChanged spanning its columns 0 to 2 of
    // that row.
    table.setValue(1, QStringLiteral("ALIAS"), QStringLiteral("Sir Alfred"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, model.index(1, 0));
    EXPECT_EQ(changes[0].second, model.index(1, 2));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Sir Alfred"));

    // A reload with other fields: the every-field model takes the new columns.
    table.clearFilter();
    // A load with other fields: the every-field model takes the two new columns, while the spec
    // model keeps its three and shows blanks for the fields the table no longer has.
    table.load(makeDataset({column("NUMFILM", T::Integer), column("TITRE", T::Text)}, {{1, "Vertigo"}}));
    EXPECT_EQ(all.columnCount(), 2);
    EXPECT_EQ(all.headerData(1, Qt::Horizontal).toString(), QStringLiteral("TITRE"));
    EXPECT_EQ(all.data(all.index(0, 1)).toString(), QStringLiteral("Vertigo"));
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QString());
    // Closing empties the model, and every model reset was paired with its about-to-reset.
    table.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(aboutToReset, resets);
}

// Filters and sorts at the film list's size; bench_lists times them.
TEST(MemoryTable, FiltersAndSortsAHundredThousandRows)
{
    using T = fb::ColumnType;
    // A hundred thousand rows of eight fields, with the types of the film list.
    constexpr int rows = 100000;
    fb::Dataset data;
    data.setColumns({column("NUMFILM", T::Integer), column("TITRE", T::Text), column("REALISATEUR", T::Text),
                     column("ANNEE", T::Integer), column("LIBELLE", T::Text), column("PAYS", T::Text),
                     column("COMPOSITEUR", T::Text), column("DATA", T::Text)});
    data.reserveRows(rows);
    // Film-like texts: a few thousand made-up words, many titles starting with an article, duplicates.
    quint32 seed = 12345;
    // A linear congruential generator with a fixed seed, so the data is the same on every run; the
    // shift drops the low bits.
    const auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const QString syllables[] = {"ma",    "ri",  "lo",   "ten", "bra", "zil", "cor", "vé", "ga", "nu",
                                 "ombre", "pas", "sion", "tre", "é",   "ka",  "dor", "mi", "lu", "ver"};
    QStringList words;
    // 3000 words of one to three syllables each; random() % 3 is zero about one time in three, and
    // those words get a capital.
    for (int i = 0; i < 3000; ++i) {
        QString word;
        for (int n = 1 + random() % 3; n > 0; --n)
            word += syllables[random() % 20];
        words.append(random() % 3 ? word : word.at(0).toUpper() + word.mid(1));
    }
    const QString articles[] = {"Le ", "La ", "Les ", "L'", "The ", "Un "};
    const auto word = [&] { return words[random() % words.size()]; };
    for (int i = 0; i < rows; ++i) {
        // About one title in three starts with an article, and titles have one to four words.
        QString title = random() % 3 ? QString() : articles[random() % 6];
        for (int n = 1 + random() % 4; n > 0; --n)
            title += word() + (n > 1 ? QStringLiteral(" ") : QString());
        data.pushValue(i + 1);
        data.pushValue(title);
        data.pushValue(word() + QStringLiteral(" ") + word());
        // About one year in seven is NULL, and the rest fall in 1900 to 2024.
        data.pushValue(random() % 7 ? QVariant(1900 + int(random() % 125)) : QVariant());
        data.pushValue(QStringLiteral("Drame"));
        data.pushValue(QStringLiteral("France"));
        data.pushValue(word());
        data.pushValue(QStringLiteral("0"));
        data.endRow();
    }

    TMemoryTable table(QStringLiteral("MListeFilm"));
    table.load(data);
    ASSERT_EQ(table.rowCount(), rows);

    const int titre = table.fieldIndex(QStringLiteral("TITRE"));
    table.setFilter([&](int row) {
        const QString title = table.loadedValue(row, titre).toString();
        return !title.isEmpty() && title.front().toUpper() == u'M';
    });
    EXPECT_GT(table.rowCount(), 0);
    EXPECT_LT(table.rowCount(), rows);
    table.setFilter([&](int row) {
        return table.loadedValue(row, titre).toString().contains(QStringLiteral("ombre"), Qt::CaseInsensitive);
    });
    EXPECT_GT(table.rowCount(), 0);
    table.clearFilter();
    table.setSort({{QStringLiteral("TITRE"), false, true}});
    // Checks each adjacent pair against the folded comparison rather than a full expected list.
    for (int row = 1; row < table.rowCount(); ++row)
        ASSERT_LE(QString::compare(text::foldKey(table.value(row - 1, titre).toString()),
                                   text::foldKey(table.value(row, titre).toString()), Qt::CaseInsensitive),
                  0)
            << row;
    table.setSort({{QStringLiteral("ANNEE"), true}, {QStringLiteral("REALISATEUR"), false, true}});
    // The highest possible year, 1900 + 124, is expected first because 100000 rows surely contain
    // it.
    EXPECT_EQ(table.value(0, QStringLiteral("ANNEE")).toInt(), 2024);
    // Descending puts the NULL years last.
    EXPECT_FALSE(table.value(rows - 1, QStringLiteral("ANNEE")).isValid());
}

} // namespace

namespace {

// Five titles already in the film list's order, to insert into without a sort on the table.
fb::Dataset sortedTitles()
{
    using T = fb::ColumnType;
    return makeDataset({column("NUMFILM", T::Integer), column("TITRE", T::Text)},
                       // As the film list's statement orders them: accents folded and case aside, so a capital É
                       // sorts with the e.
                       {{1, "2001"}, {2, "Amadeus"}, {3, "Avatar"}, {4, QStringLiteral("Élégie")}, {5, "zorro"}});
}

// The visible titles, top to bottom.
QStringList titlesOf(const TMemoryTable& table)
{
    QStringList titles;
    for (int r = 0; r < table.rowCount(); ++r)
        titles << table.value(r, QStringLiteral("TITRE")).toString();
    return titles;
}

} // namespace

TEST(MemoryTable, InsertAtPrefixPositionKeepsTheListsOrder)
{
    struct Case {
        QString title;
        int position;
    };
    const Case cases[] = {
        {QStringLiteral("Amelie"), 2},    // between Amadeus and Avatar, not before Amadeus
        {QStringLiteral("amadeus 2"), 2}, // after its prefix, case ignored
        {QStringLiteral("écran"), 3},     // accents folded: after Avatar, before Élégie
        {QStringLiteral("Ellipse"), 4},   // after Élégie: its É is an e
        {QStringLiteral("007"), 0},       // before everything
        {QStringLiteral("Zz"), 5},        // after zorro
        {QStringLiteral(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        TMemoryTable table(QStringLiteral("MListeFilm"));
        table.load(sortedTitles());
        // InsertAtPrefixPosition inserts a row with the given field values where the key falls in
        // the list's current order, makes it current and returns its visible row. Each case uses a
        // fresh table, so every position counts within the five loaded titles.
        const int row = InsertAtPrefixPosition(table, QStringLiteral("TITRE"), c.title,
                                               {{QStringLiteral("NUMFILM"), 99}, {QStringLiteral("TITRE"), c.title}});
        EXPECT_EQ(row, c.position);
        EXPECT_EQ(table.currentRow(), c.position);
        EXPECT_EQ(table.value(c.position, QStringLiteral("NUMFILM")).toInt(), 99);
        // Each case adds exactly one row to the five.
        EXPECT_EQ(titlesOf(table).size(), 6);
    }
    // A row the filter hides is not shown; a closed table takes nothing.
    TMemoryTable table(QStringLiteral("MListeFilm"));
    table.load(sortedTitles());
    // The filter shows only loaded rows 0 and 1, so the inserted row is hidden and the call
    // returns -1.
    table.setFilter([](int loadedRow) { return loadedRow < 2; });
    EXPECT_EQ(InsertAtPrefixPosition(table, QStringLiteral("TITRE"), QStringLiteral("Avant"), {}), -1);
    table.clearFilter();
    // Once the filter is cleared, the hidden row is there: six rows.
    EXPECT_EQ(titlesOf(table).size(), 6);
    table.close();
    // A closed table takes no row and gives -1.
    EXPECT_EQ(InsertAtPrefixPosition(table, QStringLiteral("TITRE"), QStringLiteral("Avant"), {}), -1);
}

TEST(MemoryTable, AFilterAfterAnEditOrdersByTheValuesTheRowsHoldNow)
{
    using T = fb::ColumnType;
    // Titles differ in case so that the case-insensitive sort orders them alpha, bravo, Charlie,
    // Delta.
    const fb::Dataset films = makeDataset(
        {column("NUMFILM", T::Integer), column("TITRE", T::Text), column("REALISATEUR", T::Text)},
        {{1, "Delta", QVariant()}, {2, "alpha", QVariant()}, {3, "Charlie", "X"}, {4, "bravo", QVariant()}});
    struct Case {
        const char* field;
        QVariant value; // for film 3, the row at loaded position 2
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"REALISATEUR", QStringLiteral("Zed"), {2, 4, 3, 1}}, // a field the sort does not rest on
        {"TITRE", QStringLiteral("Aardvark"), {3, 2, 4, 1}},  // the sorted field itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TMemoryTable table(QStringLiteral("MListeFilm"));
        table.load(films);
        table.setSort({{QStringLiteral("TITRE"), false, true}});
        // Edits film 3 (Charlie) through its visible position under the title sort.
        table.setValue(2, QString::fromLatin1(c.field), c.value); // visible row 2 is Charlie
        // An always-true filter rebuilds the view with the sort in force. An edited director
        // leaves the order 2, 4, 3, 1, while the title "Aardvark" moves film 3 to the top: 3, 2,
        // 4, 1.
        table.setFilter([](int) { return true; });
        std::vector<int> numbers;
        for (int r = 0; r < table.rowCount(); ++r)
            numbers.push_back(table.value(r, QStringLiteral("NUMFILM")).toInt());
        EXPECT_EQ(numbers, c.expected);
        // Wherever film 3 now shows, it holds the edited value.
        EXPECT_EQ(table.value(int(std::find(numbers.begin(), numbers.end(), 3) - numbers.begin()),
                              QString::fromLatin1(c.field)),
                  c.value);
    }
}

TEST(MemoryTable, InsertAtPrefixPositionOrdersWildcardsAndTrailingBlanksAsTheFilmList)
{
    // In the film list's order: "*" and "?" are the server's "%" and "_", and trailing blanks pad, so "Abc" and
    // "Abc " tie.
    using T = fb::ColumnType;
    // Rows in the film list's order, including ties that differ only in trailing blanks and
    // punctuation after the letters.
    const fb::Dataset listed =
        makeDataset({column("NUMFILM", T::Integer), column("TITRE", T::Text)},
                    {{1, "a["}, {2, "aa"}, {3, "Abc"}, {4, "Abc "}, {5, "Abc!"}, {6, "M#"}, {7, "M&"}, {8, "M+"}});
    struct Case {
        QString title;
        int position;
    };
    const Case cases[] = {
        {QStringLiteral("M*A*S*H"), 6}, // m%a%s%h: after M#, before M&
        {QStringLiteral("a?"), 1},      // a_: after a[, before aa
        {QStringLiteral("ABC"), 4},     // after both of its ties, before Abc!
        {QStringLiteral("abc   "), 4},  {QStringLiteral("Abc!"), 5},
        {QStringLiteral("Ç?"), 5}, // c_: after the a's, before the m's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        TMemoryTable table(QStringLiteral("MListeFilm"));
        table.load(listed);
        // Only the returned position is checked; each case uses a fresh table.
        EXPECT_EQ(InsertAtPrefixPosition(table, QStringLiteral("TITRE"), c.title,
                                         {{QStringLiteral("NUMFILM"), 99}, {QStringLiteral("TITRE"), c.title}}),
                  c.position);
    }
}

namespace {

// Several fields, NULLs, ties and accents: sorted by any spec, whatever order the rows come in, the table must give
// what a stable sort of the rows by compareValues' rules gives.
struct SortRow {
    QVariant year;
    QVariant title;
    QVariant rating;
};

// The seed is taken by value, so equal seeds give equal rows.
std::vector<SortRow> sortRows(int count, quint32 seed)
{
    const auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const QString words[] = {QStringLiteral("Été"),     QStringLiteral("ete"),        QStringLiteral("Le Film"),
                             QStringLiteral("le film"), QStringLiteral("Œuvre"),      QStringLiteral("À bout"),
                             QStringLiteral("abc"),     QStringLiteral("abcdefghij"), QStringLiteral("ABCDEFGHIJ")};
    std::vector<SortRow> rows;
    for (int i = 0; i < count; ++i) {
        SortRow row;
        // About one year in nine is NULL; the others are 1950 to 1989.
        row.year = random() % 9 ? QVariant(1950 + int(random() % 40)) : QVariant();
        // About one title in thirteen is NULL. A word plus a digit from 0 to 6 makes many ties
        // once case and accents are folded.
        row.title = random() % 13 ? QVariant(words[random() % 9] + QString::number(random() % 7)) : QVariant();
        // About one rating in five is NULL; the others are 0, 0.5, … 4.5.
        row.rating = random() % 5 ? QVariant(double(random() % 10) / 2) : QVariant();
        rows.push_back(row);
    }
    return rows;
}

int oracleCompare(const QVariant& a, const QVariant& b)
{
    // NULLs sort first: a NULL against a value gives 0 - 1 = -1, a value against a NULL gives 1,
    // and two NULLs give 0.
    if (!a.isValid() || !b.isValid())
        return int(!b.isValid()) - int(!a.isValid());
    // Only a's type is checked, so both cells must come from the same column. Texts compare folded
    // and case-insensitive.
    if (a.metaType().id() == QMetaType::QString)
        return QString::compare(text::foldKey(a.toString()), text::foldKey(b.toString()), Qt::CaseInsensitive);
    return a.toDouble() < b.toDouble() ? -1 : (b.toDouble() < a.toDouble() ? 1 : 0);
}

// Column 0 of every loaded row, the rows ordered by `fields` as oracleCompare orders them, by a plain stable sort.
std::vector<int> stablySorted(const TMemoryTable& table, const std::vector<int>& fields)
{
    // Covers every loaded row, so it matches the view only when no filter hides rows.
    std::vector<int> rows(std::size_t(table.totalRowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    // Every field ascending, in the given order; the sort is stable, so full ties keep load order.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        for (const int field : fields) {
            const int order = oracleCompare(table.loadedValue(a, field), table.loadedValue(b, field));
            if (order != 0)
                return order < 0;
        }
        return false;
    });
    std::vector<int> numbers;
    for (const int row : rows)
        numbers.push_back(table.loadedValue(row, 0).toInt());
    return numbers;
}

// Column 0 of the visible rows, in their order.
std::vector<int> shown(const TMemoryTable& table)
{
    std::vector<int> numbers;
    for (int row = 0; row < table.rowCount(); ++row)
        numbers.push_back(table.value(row, 0).toInt());
    return numbers;
}

} // namespace

TEST(MemoryTable, MultiFieldSortsAreStableSortsWhateverOrderTheRowsComeIn)
{
    using T = fb::ColumnType;
    // 3000 rows from seed 7, with NULLs and folded ties in every field.
    std::vector<SortRow> rows = sortRows(3000, 7);
    // Three arrivals: as made, already in title order (the film list's case), and backwards.
    std::vector<std::vector<SortRow>> arrivals{rows};
    // The same rows arriving in title order, and then reversed, test inputs that are already
    // sorted or sorted backwards.
    std::vector<SortRow> byTitle = rows;
    std::stable_sort(byTitle.begin(), byTitle.end(),
                     [](const SortRow& a, const SortRow& b) { return oracleCompare(a.title, b.title) < 0; });
    arrivals.push_back(byTitle);
    arrivals.push_back(std::vector<SortRow>(byTitle.rbegin(), byTitle.rend()));
    using Spec = std::vector<TMemoryTable::SortField>;
    // SortFields built from const char* names. Every text field here is case-insensitive, which
    // matches oracleCompare's folding; only the numeric spec has case-sensitive fields.
    const Spec specs[] = {
        {{"TITRE", false, true}},
        {{"ANNEE", false, true}, {"TITRE", false, true}},
        {{"ANNEE", true, true}, {"TITRE", true, true}},
        {{"NOTE", false, false}, {"ANNEE", true, false}},
        {{"TITRE", true, true}, {"NOTE", false, false}, {"ANNEE", false, false}},
    };
    // A fresh table for each arrival, which is then sorted by every spec in turn.
    for (std::size_t a = 0; a < arrivals.size(); ++a) {
        std::vector<QVariantList> data;
        for (std::size_t i = 0; i < arrivals[a].size(); ++i)
            data.push_back({int(i), arrivals[a][i].year, arrivals[a][i].title, arrivals[a][i].rating});
        TMemoryTable table(QStringLiteral("T"));
        table.load(makeDataset(
            {column("N", T::Integer), column("ANNEE", T::Integer), column("TITRE", T::Text), column("NOTE", T::Float)},
            data));
        for (const Spec& spec : specs) {
            SCOPED_TRACE(testing::Message() << "arrival " << a << ", first field " << spec[0].name.toStdString());
            std::vector<int> expected(data.size());
            std::iota(expected.begin(), expected.end(), 0);
            std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) {
                for (const TMemoryTable::SortField& field : spec) {
                    // Maps a spec name to its column in data: ANNEE to 1, TITRE to 2, and any
                    // other name to 3, the NOTE column.
                    const int column = field.name == QLatin1String("ANNEE")   ? 1
                                       : field.name == QLatin1String("TITRE") ? 2
                                                                              : 3;
                    const int result = oracleCompare(data[std::size_t(x)][column], data[std::size_t(y)][column]);
                    if (result != 0)
                        return field.descending ? result > 0 : result < 0;
                }
                return false;
            });
            // Twice: the second sort finds the cells of the first.
            for (int round = 0; round < 2; ++round) {
                // The second round sorts again with the same spec, on the cells the first round
                // left.
                table.setSort(spec);
                std::vector<int> actual;
                for (int row = 0; row < table.rowCount(); ++row)
                    actual.push_back(table.value(row, 0).toInt());
                EXPECT_EQ(actual, expected) << "round " << round;
            }
        }
    }
}

TEST(MemoryTable, SortsAfterEditsSeeTheNewValues)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // prepareSorts does its work through the event loop, so this test needs an application object.
    QCoreApplication app(argc, argv);
    TMemoryTable table(QStringLiteral("MListeFilm"));
    table.load(films());
    const TMemoryTable::SortField byTitle{QStringLiteral("TITRE"), false, true};
    // Cells read in idle time, then edits: a title changed, a row added, one deleted.
    table.prepareSorts({byTitle});
    // One pass of the event loop, during which the prepared title keys can be made.
    QCoreApplication::processEvents();
    table.setSort({byTitle});
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")).first(), QStringLiteral("2001 : l'odyssée de l'espace"));
    // Makes Vertigo (film 12) current so that its title can be edited.
    table.locate(QStringLiteral("NUMFILM"), 12);
    table.setValue(table.currentRow(), QStringLiteral("TITRE"), QStringLiteral("0 Vertigo"));
    // Sorting by another field and then back by title makes the title order again from the edited
    // value.
    table.setSort({{QStringLiteral("ANNEE")}});
    table.setSort({byTitle});
    // '0' sorts before '2', so "0 Vertigo" comes first.
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")).first(), QStringLiteral("0 Vertigo"));
    // An appended row and a deletion (alien, film 3) happen after the keys were prepared.
    table.appendRow({5, QStringLiteral("Zazie"), QStringLiteral("Malle"), 1960});
    table.locate(QStringLiteral("NUMFILM"), 3);
    table.deleteRow(table.currentRow());
    table.prepareSorts({byTitle});
    QCoreApplication::processEvents();
    table.setSort({{QStringLiteral("ANNEE")}});
    table.setSort({byTitle});
    // Seven titles again: alien is gone and Zazie is added; every edit is in the final order.
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")),
              QStringList({"0 Vertigo", "2001 : l'odyssée de l'espace", "Amélie", "Barry Lyndon", "Blade Runner",
                           "Brazil", "Zazie"}));
}

TEST(MemoryTable, PreparedKeysNeverOutliveTheRowsTheyWereMadeFrom)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    using T = fb::ColumnType;
    // Builds N, ANNEE and TITRE columns from sortRows, with N equal to the loaded position.
    const auto dataset = [](int count, quint32 seed) {
        std::vector<QVariantList> data;
        const std::vector<SortRow> rows = sortRows(count, seed);
        for (std::size_t i = 0; i < rows.size(); ++i)
            data.push_back({int(i), rows[i].year, rows[i].title});
        return makeDataset({column("N", T::Integer), column("ANNEE", T::Integer), column("TITRE", T::Text)}, data);
    };
    // Year, then title, both case-insensitive, which matches stablySorted over columns 1 and 2.
    const std::vector<TMemoryTable::SortField> byYearTitle{{"ANNEE", false, true}, {"TITRE", false, true}};
    // Each change comes while the keys are being made from the rows as they were.
    const struct {
        // Each case names a change, run right after prepareSorts while the keys are being made.
        const char* change;
        std::function<void(TMemoryTable&)> make;
    } cases[] = {
        {"none", [](TMemoryTable&) {}},
        {"a title changed",
         [](TMemoryTable& t) { t.setValue(5, QStringLiteral("TITRE"), QStringLiteral("00 first")); }},
        {"a year changed", [](TMemoryTable& t) { t.setValue(7, QStringLiteral("ANNEE"), 1900); }},
        {"a row inserted",
         [](TMemoryTable& t) {
             t.insertRow(3, {-1, 1960, QStringLiteral("Abc inserted")});
         }},
        {"a row appended",
         [](TMemoryTable& t) {
             t.appendRow({-2, kNull, QStringLiteral("ZZ appended")});
         }},
        {"a row deleted", [](TMemoryTable& t) { t.deleteRow(0); }},
        {"the rows loaded again", [&](TMemoryTable& t) { t.load(dataset(8000, 99)); }},
        {"the table closed and opened",
         [&](TMemoryTable& t) {
             t.close();
             t.load(dataset(6000, 5));
         }},
    };
    for (const auto& c : cases) {
        // Each change is tried twice: sorted at once, and sorted only once the keys report ready.
        for (const bool waitForKeys : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.change << (waitForKeys ? ", keys made again" : ", sorted at once"));
            TMemoryTable table(QStringLiteral("T"));
            table.load(dataset(10000, 11));
            table.prepareSorts(byYearTitle);
            c.make(table);
            if (waitForKeys) {
                // Pumps events for at most 5 ms at a time until the keys are ready.
                while (!table.sortsPrepared())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            table.setSort(byYearTitle);
            // No filter is set, so the visible order must equal the oracle's over every loaded
            // row.
            EXPECT_EQ(shown(table), stablySorted(table, {1, 2}));
            // Then an edit under the sort, sorted again on keys made anew.
            table.setValue(table.rowCount() - 1, QStringLiteral("ANNEE"), 1800);
            // Sorting by title alone and then by year and title forces the year-title order to be
            // made anew.
            table.setSort({byYearTitle[1]});
            table.setSort(byYearTitle);
            EXPECT_EQ(shown(table), stablySorted(table, {1, 2}));
        }
    }
}

TEST(MemoryTable, AFillSetsOnlyWhatIsStillNullAndFindsRowsByTheirKey)
{
    TMemoryTable table(QStringLiteral("MListeFilm"));
    using T = fb::ColumnType;
    // Four films, all with a NULL director.
    table.load(makeDataset({column("NUMFILM", T::Integer), column("TITRE", T::Text), column("REALISATEUR", T::Text)},
                           {{1, "A", kNull}, {2, "B", kNull}, {3, "C", kNull}, {4, "D", kNull}}));
    // Meanwhile: row 2 patched, row 3 deleted, a row added between.
    table.setValue(1, QStringLiteral("REALISATEUR"), QStringLiteral("patched"));
    // After the patch, visible row 2 is C (film 3), so film 3 is deleted.
    table.deleteRow(2);
    // Added (film 9) goes at row 1, giving A, Added, B, D.
    table.insertRow(1, {9, "Added", kNull});
    // Every director but B's is NULL, so the NULL rows come first in load order: A, Added, D, then
    // B.
    table.setSort({{QStringLiteral("REALISATEUR"), false, true}});
    // fillNulls matches each key against NUMFILM and sets REALISATEUR only where it is still NULL.
    // A gets "one" and D gets "four". B keeps "patched", film 3 no longer exists, and film 9 has
    // no key, so it stays NULL.
    table.fillNulls(QStringLiteral("NUMFILM"), {QStringLiteral("REALISATEUR")},
                    {QVariant(1), QVariant(2), QVariant(3), QVariant(4)},
                    {QVariant("one"), QVariant("two"), QVariant("three"), QVariant("four")});
    // The order on the filled field is made again.
    EXPECT_EQ(columnValues(table, QStringLiteral("TITRE")), QStringList({"Added", "D", "A", "B"}));
    // The sort is made again on the filled values: NULL, then "four" < "one" < "patched".
    EXPECT_EQ(columnValues(table, QStringLiteral("REALISATEUR")), QStringList({"NULL", "four", "one", "patched"}));
}

TEST(MemoryTable, ABigTablesSortWaitsForItsKeysBetweenEventsWhileEditsStopTheWorkers)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Every table is big here: each sort's keys are made on a worker.
    struct InlineRows {
        // The threshold is a static setting, so it is set back to 100000 when the scope ends, even
        // when an ASSERT returns early.
        InlineRows() { TMemoryTable::setInlineRankingRows(0); }
        ~InlineRows() { TMemoryTable::setInlineRankingRows(100000); }
    } everySortOnAWorker;
    using T = fb::ColumnType;
    std::vector<QVariantList> data;
    // 20000 rows from seed 7, so the keys take long enough for edits to arrive while they are
    // made.
    const std::vector<SortRow> sortRowsMade = sortRows(20000, 7);
    for (std::size_t i = 0; i < sortRowsMade.size(); ++i)
        data.push_back({int(i), sortRowsMade[i].year, sortRowsMade[i].title});
    const fb::Dataset dataset =
        makeDataset({column("N", T::Integer), column("ANNEE", T::Integer), column("TITRE", T::Text)}, data);
    // Pumps events until no sort is pending or 20 seconds have passed, and returns whether the
    // sort was applied.
    const auto applied = [](TMemoryTable& table) {
        QElapsedTimer clock;
        clock.start();
        while (table.sortPending() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !table.sortPending();
    };
    const TMemoryTable::SortField byTitle{QStringLiteral("TITRE"), false, true};
    const TMemoryTable::SortField byYear{QStringLiteral("ANNEE"), false, true};

    TMemoryTable table(QStringLiteral("T"));
    table.load(dataset);
    // The title keys start being made here, before the sort is asked for.
    table.prepareSorts({byTitle});
    // Asked while its keys are being made: pending, the rows as they came, the current row kept.
    table.setCurrentRow(1234);
    // The sort is accepted but left pending. The view stays in load order with row 1234 current.
    table.setSort({byTitle});
    EXPECT_TRUE(table.sortPending());
    std::vector<int> loadOrder(sortRowsMade.size());
    std::iota(loadOrder.begin(), loadOrder.end(), 0);
    EXPECT_EQ(shown(table), loadOrder);
    // Edits meanwhile stop the worker reading the rows, and the keys are made again from the rows as they are.
    table.setValue(10, QStringLiteral("TITRE"), QStringLiteral("000 first"));
    // The insert, delete and append come while the sort is pending, and the final order is
    // expected to include them.
    table.insertRow(5, {-1, 1960, QStringLiteral("Abc inserted")});
    table.deleteRow(100);
    table.appendRow({-2, QVariant(), QStringLiteral("ZZ appended")});
    // ASSERT so that a sort that never arrives stops the test before the order checks.
    ASSERT_TRUE(applied(table));
    // Title only, matching the single-field sort.
    EXPECT_EQ(shown(table), stablySorted(table, {2}));
    // The current row follows its record, film 1234, through the edits and the sort.
    EXPECT_EQ(table.value(table.currentRow(), 0).toInt(), 1234);

    // A field no one prepared: pending, the rows keep the title order until the year's keys come.
    const std::vector<int> byTitleShown = shown(table);
    // No keys were prepared for the year, so this sort is pending too, and the view keeps the
    // title order meanwhile.
    table.setSort({byYear, byTitle});
    EXPECT_TRUE(table.sortPending());
    EXPECT_EQ(shown(table), byTitleShown);
    // A filter and an insert while it is pending apply to that order, and the sort's order comes after them.
    table.setFilter([&](int row) { return table.loadedValue(row, 0).toInt() % 2 == 0; });
    // Inserted at visible row 0 of the filtered, title-ordered view while the year sort waits.
    table.insertRow(0, {-4, 1950, QStringLiteral("Bcd")});
    // Once the sort is applied and the filter cleared, the order matches the oracle over every
    // loaded row, the inserted one included.
    ASSERT_TRUE(applied(table));
    table.clearFilter();
    EXPECT_EQ(shown(table), stablySorted(table, {1, 2}));
    // The sorted rows follow inserts and deletes: a filter after them needs no keys.
    table.insertRow(7, {-5, 1970, QStringLiteral("Cde")});
    // The insert and delete land in the already sorted view.
    table.deleteRow(3);
    table.setFilter([](int) { return true; });
    // This filter needs no new keys, so no sort is pending after it.
    EXPECT_FALSE(table.sortPending());
    // The view still matches the oracle's year-then-title order after the insert and delete.
    EXPECT_EQ(shown(table), stablySorted(table, {1, 2}));
}
