// The quick search's match, made as the rows are read, against the folded texts it used to compare.
#include "app/lists/FilterKeys.h"
#include "app/core/MemoryTable.h"
#include "common/text/TextHelpers.h"

#include <gtest/gtest.h>

namespace {

// The fold applied to both sides by the reference: a needle matches a row when its fold is a
// substring of the row text's fold.
QString oldFold(const QString& text)
{
    return text::asciiLower(text::SansAccent(text));
}

// Every typed needle against every row: the keys built from the table must agree with the
// reference in each case, ligatures, ß, quotes, wildcards, CJK, emoji and an empty title included.
TEST(FilterKeysTest, FindsWhatTheFoldedTextsFound)
{
    const QStringList texts = {QStringLiteral("L'Été meurtrier"),
                               QStringLiteral("l''ete"),
                               QStringLiteral("'''"),
                               QStringLiteral("M*A*S*H"),
                               QStringLiteral("a_b%c"),
                               QStringLiteral("ŒUVRE Œuvre œuvre"),
                               QStringLiteral("Ça ÇA ça"),
                               QStringLiteral(" blanc  "),
                               QStringLiteral("Straße ß"),
                               QStringLiteral("Ÿ ÿ y"),
                               QStringLiteral("Æsop æ"),
                               QStringLiteral("日本 映画"),
                               QString::fromUtf8("😀 smile"),
                               QString(),
                               QStringLiteral("x'y'z"),
                               QStringLiteral("2001: l'odyssée")};
    const QStringList typed = {QStringLiteral("ete"),     QStringLiteral("ÉTÉ"),
                               QStringLiteral("'"),       QStringLiteral("''"),
                               QStringLiteral("'''"),     QStringLiteral("l'e"),
                               QStringLiteral("l''"),     QStringLiteral("'e"),
                               QStringLiteral("*a*"),     QStringLiteral("_b%"),
                               QStringLiteral("oeuvre"),  QStringLiteral("ouvre"),
                               QStringLiteral("œ"),       QStringLiteral("ŒU"),
                               QStringLiteral("ca"),      QStringLiteral("ÇA ça"),
                               QStringLiteral("  "),      QStringLiteral("ss"),
                               QStringLiteral("s"),       QStringLiteral("y y"),
                               QStringLiteral("æ"),       QStringLiteral("映画"),
                               QString::fromUtf8("😀"),    QStringLiteral("z"),
                               QStringLiteral("y'z"),     QStringLiteral("x''y"),
                               QStringLiteral("ODYSSEE"), QStringLiteral("2001: l'odyssée plus long que tout"),
                               QStringLiteral("c")};

    TMemoryTable table(QStringLiteral("list"));
    fb::Column title;
    title.name = QStringLiteral("TITRE");
    title.type = fb::ColumnType::Text;
    std::vector<TMemoryTable::Row> rows;
    for (const QString& text : texts)
        rows.push_back({text.isNull() ? QVariant() : QVariant(text)});
    // A last row holding an integer in the text column, checked on its own below.
    rows.push_back({QVariant(1968)});
    table.adopt({title}, std::move(rows));
    // The keys are built once, after the rows are adopted, over the TITRE column.
    TListFilterKeys keys(&table, QStringLiteral("TITRE"));

    int found = 0;
    for (const QString& needle : typed) {
        for (int row = 0; row < table.totalRowCount(); ++row) {
            // An invalid value reads as an empty string and 1968 as "1968", the texts the
            // reference compares.
            const QString text = table.loadedValue(row, 0).toString();
            SCOPED_TRACE((text + QStringLiteral(" / ") + needle).toStdString());
            const bool expected = oldFold(text).contains(oldFold(needle));
            // The needle goes through the keys' own fold and the row through the keys; only the
            // reference uses oldFold on both sides.
            EXPECT_EQ(keys.contains(row, TListFilterKeys::fold(needle)), expected);
            found += expected;
        }
    }
    // More than 30 expected matches guards against a reference that matches almost nothing and so
    // agrees trivially.
    EXPECT_GT(found, 30);
    // A number is matched as its text.
    EXPECT_TRUE(keys.contains(table.totalRowCount() - 1, TListFilterKeys::fold(QStringLiteral("96"))));
}

} // namespace
