// The completion lookups over a real database: the least label, in the label index's order, whose folded form begins
// with the folded typed text, found in a few index seeks however many labels share their first letters.
#include "app/records/CreditLookup.h"
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/text/Cp1252.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using filmdata::LookupKind;

// Each generated label starts with "Artiste " followed by a number from 0 to 2999 and then " é",
// so 3000 rows share their first letters. A lookup that stepped through them one by one would go
// far past the seek bounds that the second test checks.
constexpr int SharedPrefix = 3000;

// Names that differ only by case and accents, wildcard characters, blanks and a name that is another's beginning.
const char* const Names[] = {"ÉTIENNE Dupont", "Étienne Durand", "etienne dubois", "Œdipe Roi", "oedipe",   "Zoé",
                             "Zoé Bermo",      "Léandre Morel",  "léandre morel",  "L'Été",     "50% Gris", "5_0 Noir",
                             "Star*",          "Qui?",           "Ça ira",         "a_b",       "AÀ",       "ßa",
                             "Ärtiste 9",      "artiste 12 bis"};

// Fills GENS with the generated rows and the named rows, then reads every stored label back for
// the reference search. Only after the commit does it build the lookup, on the same attachment and
// transaction.
class CreditLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<fb::Attachment>(database.adminParams());
        db->connect();
        tr = std::make_unique<fb::Transaction>(*db);
        fb::Statement st(*db, *tr);
        // A single EXECUTE BLOCK inserts all 3000 generated rows, numbered from 1000 upwards so
        // they never meet the named rows' numbers 1 to 20. For I = 12 the label is "Artiste 12 é".
        st.setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                 "INSERT INTO GENS (NUMGENS, ALIAS) VALUES (1000 + :I, 'Artiste ' || :I || ' é'); "
                                 "I = I + 1; END END")
                      .arg(SharedPrefix));
        st.execute();
        // The same parameterised statement is run once for each name, and NUMGENS takes the name's
        // position plus one.
        st.setSql(QStringLiteral("insert into GENS (NUMGENS, ALIAS) values (?, ?)"));
        for (int i = 0; i < int(std::size(Names)); ++i) {
            st.setParam(0, i + 1);
            st.setParam(1, QString::fromUtf8(Names[i]));
            st.execute();
        }
        // The labels are read back from the table rather than taken from Names, so the reference
        // searches exactly the rows the lookup searches, the generated ones included.
        st.setSql(QStringLiteral("select ALIAS from GENS"));
        st.execute();
        while (st.fetch())
            labels.push_back(st.value(0).toString());
        st.close();
        tr->commit();
        // The lookup is built only after the rows are committed.
        lookup = std::make_unique<filmdata::CreditLookup>(*db, *tr);
    }

    // What the lookup must give: the least label in byte order whose key begins with the typed text's key.
    std::optional<QString> expected(const QString& typed) const
    {
        // value() throws if the typed text has no key, so every typed case has to be text that
        // completionKey can fold.
        const QByteArray key = filmdata::completionKey(typed).value();
        std::optional<QByteArray> best;
        for (const QString& label : labels) {
            // Labels are compared as windows-1252 bytes, not as QStrings, because the two orders
            // differ. Œ is byte 0x8C, below É at 0xC9, but in UTF-16 Œ is U+0152, above É at
            // U+00C9.
            const QByteArray bytes = cp1252::encode(label).value();
            // Brute force over every label: a label qualifies when its key starts with the typed
            // key, and the smallest such byte string is kept.
            if (filmdata::completionKey(label).value().startsWith(key) && (!best || bytes < *best))
                best = bytes;
        }
        // The winning bytes are decoded back to a QString so they can be compared with the row's
        // label.
        return best ? std::optional<QString>(cp1252::decode(*best)) : std::nullopt;
    }

    // Members are destroyed in reverse order, so the lookup goes first, then the transaction, then
    // the attachment, and last the database that all of them use.
    testsupport::TestDatabase database;
    std::unique_ptr<fb::Attachment> db;
    std::unique_ptr<fb::Transaction> tr;
    std::unique_ptr<filmdata::CreditLookup> lookup;
    std::vector<QString> labels;
};

// Each typed text is checked against the brute-force reference. Both must agree on whether there
// is a match and on which label it is, and a found row must carry a positive number.
TEST_F(CreditLookupTest, GivesTheLeastMatchingLabel)
{
    // The list mixes prefixes of the generated names, case and accent variants, œ against oe, the
    // characters % _ * ?, and single letters. The indexed lookup is checked against the reference
    // wherever folding and ordering could make them differ.
    const char* const typed[] = {"a",
                                 "art",
                                 "artiste 2999",
                                 "artiste 3",
                                 "artiste 12 ",
                                 "artiste 12 b",
                                 "artiste 9",
                                 "artiste x",
                                 "artiste 30000",
                                 "artiste 2999 éx",
                                 "etienne du",
                                 "ETIENNE DUR",
                                 "od",
                                 "oed",
                                 "oe",
                                 "œ",
                                 "ŒD",
                                 "zoé",
                                 "zoé ",
                                 "zoé b",
                                 "l'ete",
                                 "50%",
                                 "5_",
                                 "50_",
                                 "star*",
                                 "star%",
                                 "qui?",
                                 "ca i",
                                 "a_",
                                 "aa",
                                 "ss",
                                 "s",
                                 "q",
                                 "z",
                                 "é",
                                 "ÿ",
                                 "5"};
    for (const char* t : typed) {
        const QString text = QString::fromUtf8(t);
        const std::optional<filmdata::LookupRow> row = lookup->first(LookupKind::Gens, text);
        const std::optional<QString> want = expected(text);
        // ASSERT rather than EXPECT, because the lines after it dereference want.
        ASSERT_EQ(row.has_value(), want.has_value()) << t;
        if (row) {
            EXPECT_EQ(row->label, *want) << t;
            EXPECT_GT(row->number, 0) << t;
        }
    }
}

TEST_F(CreditLookupTest, AMissAmongNamesThatBeginAlikeTakesAFewSeeks)
{
    // Each text shares "artiste" with all 3000 generated labels but matches none of them, so each
    // one is a miss that must end within 40 seeks.
    for (const char* t : {"artiste 29999x", "artiste 1x", "artiste é", "artistes"}) {
        EXPECT_FALSE(lookup->first(LookupKind::Gens, QString::fromUtf8(t))) << t;
        EXPECT_LE(lookup->lastSeeks(), 40) << t;
    }
    // A hit among the same names must need at most 5 seeks.
    ASSERT_TRUE(lookup->first(LookupKind::Gens, QStringLiteral("artiste 2345")));
    EXPECT_LE(lookup->lastSeeks(), 5);
}

TEST_F(CreditLookupTest, TheProposedSpellingIsKeptWhileTypingOn)
{
    // The third argument is a label proposed earlier. It is kept here because its key still starts
    // with the key of "LEANDRE M".
    const std::optional<filmdata::LookupRow> row =
        lookup->first(LookupKind::Gens, QStringLiteral("LEANDRE M"), QStringLiteral("léandre morel"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label, "léandre morel");
    // A hint that does not match what was typed is not followed.
    const std::optional<filmdata::LookupRow> other =
        lookup->first(LookupKind::Gens, QStringLiteral("LEANDRE M"), QStringLiteral("lino ventura"));
    ASSERT_TRUE(other);
    // With the hint ignored, the least label wins: "Léandre Morel" begins with 'L' (0x4C), which
    // is below 'l' (0x6C).
    EXPECT_EQ(other->label, QString::fromUtf8("Léandre Morel"));
}

} // namespace
