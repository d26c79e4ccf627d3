// The server functions called from SQL: the engine loads the built library from its root.
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>

using namespace fb;

namespace {

bool localeAvailable(const char* name)
{
    locale_t loc = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
    if (!loc)
        return false;
    freelocale(loc);
    return true;
}

class UdfSqlTest : public ::testing::Test {
protected:
    testsupport::TestDatabase database;
    // The member is declared after database, so it is constructed after it and appParams() reads a
    // fully built TestDatabase.
    Attachment db{database.appParams()};
    void SetUp() override { db.connect(); }
    // LC_ALL is unset after each test so that a locale set for DECODEDATE does not carry into
    // later tests in this process.
    void TearDown() override { ::unsetenv("LC_ALL"); }

    QString call(const QString& function, const QString& argument)
    {
        Transaction tr(db);
        Statement st(db, tr);
        // The function name is spliced directly into the SQL text, so it must be a fixed
        // identifier. The cast gives the parameter the 255-character string type of the function's
        // argument.
        st.setSql(QStringLiteral("select %1(CAST(:a AS VARCHAR(255))) from RDB$DATABASE").arg(function));
        st.setParam(QStringLiteral("a"), argument);
        // Each call uses its own transaction and returns the first column of the first row.
        return st.open().value(0, 0).toString();
    }
};

TEST_F(UdfSqlTest, ConvertAsciiFoldsAndTranslatesWildcards)
{
    const struct {
        QString in, out;
    } cases[] = {{QStringLiteral("Été à l'Opéra?"), QStringLiteral("Ete a l'Opera_")},
                 {QStringLiteral("*noël*"), QStringLiteral("%noel%")},
                 {QString(), QString()},
                 {QString(255, QLatin1Char('x')), QString(255, QLatin1Char('x'))},
                 {QStringLiteral("çàéèêëîïôöùûüÿñ æ÷ ÀÉ Œœ"), QStringLiteral("caeeeeiioouuuyn æ÷ AE œœ")}};
    for (const auto& c : cases)
        EXPECT_EQ(call(QStringLiteral("CVRASCII"), c.in), c.out) << c.in.toStdString();
}

TEST_F(UdfSqlTest, AccentInsensitiveSearchUsesTheFoldedPattern)
{
    // The inserts and the query share one transaction, so the uncommitted rows are visible to the
    // select.
    Transaction tr(db);
    Statement st(db, tr);
    for (const char* title : {"Les Misérables", "La Belle Équipe", "Pépé le Moko"}) {
        st.setSql(QStringLiteral("insert into FILM (TITRE) values (:t)"));
        st.setParam(QStringLiteral("t"), QString::fromUtf8(title));
        st.execute();
    }
    st.setSql(QStringLiteral("select TITRE from FILM where LOWER(CVRASCII(TITRE)) like LOWER(CVRASCII(:p)) "
                             "order by LOWER(CVRASCII(TITRE))"));
    // CVRASCII turns the pattern into "%pe%le%". "pepe le moko" matches it. "les miserables" has
    // no "pe", and in "la belle equipe" nothing follows the "pe", so exactly one row is expected.
    st.setParam(QStringLiteral("p"), QStringLiteral("%pe*le%"));
    const Dataset rows = st.open();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toString(), QStringLiteral("Pépé le Moko"));
}

TEST_F(UdfSqlTest, DecodeDateFollowsTheServerLocale)
{
    if (!localeAvailable("fr_FR.UTF-8"))
        GTEST_SKIP() << "fr_FR.UTF-8 is not installed";
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    const struct {
        const char* in;
        const char* out;
    } french[] = {{"1954", "1954-01-01"},
                  {"12-05-1920", "1920-05-12"},
                  {"12 05 1920", "1920-05-12"},
                  {"12/05/1920", "1920-05-12"},
                  {"vers 1900", "1582-10-15"},
                  {"12.05.1920", "1582-10-15"},
                  {"", "1582-10-15"}};
    for (const auto& c : french)
        EXPECT_EQ(call(QStringLiteral("DECODEDATE"), QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;

    // This second part runs only when the locale exists, and is not skipped otherwise, so the
    // French checks above still count.
    if (localeAvailable("en_US.UTF-8")) {
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
        EXPECT_EQ(call(QStringLiteral("DECODEDATE"), QStringLiteral("1954")), QStringLiteral("1954-01-01"));
        EXPECT_EQ(call(QStringLiteral("DECODEDATE"), QStringLiteral("05/12/1920")), QStringLiteral("1920-05-12"));
    }
}

TEST_F(UdfSqlTest, BirthDatesSortInTimeOrder)
{
    if (!localeAvailable("fr_FR.UTF-8"))
        GTEST_SKIP() << "fr_FR.UTF-8 is not installed";
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    Transaction tr(db);
    Statement st(db, tr);
    const struct {
        const char* alias;
        const char* date;
    } people[] = {{"Raimu", "18/12/1883"}, {"Arletty", "15 05 1898"}, {"Inconnu", "vers 1900"}, {"Gabin", "1904"}};
    for (const auto& p : people) {
        st.setSql(QStringLiteral("insert into GENS (ALIAS, DATE_N) values (:a, :d)"));
        st.setParam(QStringLiteral("a"), QString::fromLatin1(p.alias));
        st.setParam(QStringLiteral("d"), QString::fromLatin1(p.date));
        st.execute();
    }
    // DECODEDATE returns year-month-day text, which sorts by time. "vers 1900" decodes to the
    // fallback "1582-10-15", so it sorts first, and ALIAS breaks ties.
    st.setSql(QStringLiteral("select ALIAS from GENS order by DECODEDATE(DATE_N), ALIAS"));
    const Dataset rows = st.open();
    QStringList order;
    for (int i = 0; i < rows.rowCount(); ++i)
        order << rows.value(i, 0).toString();
    EXPECT_EQ(order, QStringList({"Inconnu", "Raimu", "Arletty", "Gabin"}));
}

} // namespace
