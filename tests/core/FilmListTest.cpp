// The film list's rows and order as the data module loads them, against the server's own ORDER BY on the same rows:
// titles with accents, wildcards, equal titles, trailing blanks and control characters, credits in every position.
#include "app/core/FilmList.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/text/Cp1252.h"
#include "tests/support/EventPump.h"
#include "tests/support/ProgramTest.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The server's film list: the view's rows in the order the film list asks of it, ties by film number.
const char* const ServerList = "select NUMFILM, TITRE, REALISATEUR, ANNEE, LIBELLE, PAYS, COMPOSITEUR, DATA "
                               "from TEMPLISTEFILM order by LOWER(CVRASCII(TITRE)), ANNEE, NUMFILM";

QString rowText(const std::vector<QVariant>& values)
{
    QStringList cells;
    for (const QVariant& v : values)
        cells << (v.isValid() ? v.toString() : QStringLiteral("null"));
    return cells.join(u'|');
}

QStringList tableRows(const TMemoryTable& table)
{
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        std::vector<QVariant> values;
        for (const char* field : {"NUMFILM", "TITRE", "REALISATEUR", "ANNEE", "LIBELLE", "PAYS", "COMPOSITEUR", "DATA"})
            values.push_back(table.value(r, QString::fromLatin1(field)));
        rows << rowText(values);
    }
    return rows;
}

using testsupport::pumpUntil;

// Titles whose order only the bytes settle: accents in either case, wildcards of LIKE and of the user, blanks and
// control characters at the end, a NUL (CVRASCII stops there), characters of 0x80-0x9F, a title of 100 bytes.
const QStringList Titles = {
    QStringLiteral("Été violent"),
    QStringLiteral("été violent"),
    QStringLiteral("Ete violent"),
    QStringLiteral("ÉTÉ VIOLENT"),
    QStringLiteral("Etê"),
    QStringLiteral("À bout de souffle"),
    QStringLiteral("a bout"),
    QStringLiteral("Œdipe roi"),
    QStringLiteral("oeil"),
    QStringLiteral("Ça"),
    QStringLiteral("M*A*S*H"),
    QStringLiteral("M%A"),
    QStringLiteral("M?A"),
    QStringLiteral("M_A"),
    QStringLiteral("MzA"),
    QStringLiteral("M!A"),
    QStringLiteral("abc"),
    QStringLiteral("abc "),
    QStringLiteral("abc!"),
    QStringLiteral("abc\u0001"),
    QStringLiteral("abc\u001f"),
    QStringView(u"abc\0zz", 6).toString(),
    QStringLiteral("ab"),
    // The same past the eighth byte.
    QStringLiteral("un titre long"),
    QStringLiteral("un titre long "),
    QStringLiteral("un titre long!"),
    QStringLiteral("un titre long\u0001"),
    QStringLiteral("un titre long*"),
    QStringLiteral("un titre long%"),
    QStringLiteral("Un Titre Long É"),
    QStringLiteral("un titre long e"),
    QStringLiteral("€uros"),
    QStringLiteral("Šarlota"),
    QStringLiteral("Ÿvonne"),
    QStringLiteral("‘Citée’"),
    QStringLiteral("Straße"),
    QStringLiteral("Ærø"),
    QStringLiteral("ærø"),
    QStringLiteral("2001"),
    QStringLiteral(" 8 femmes"),
    QStringLiteral("(500) jours"),
    QStringLiteral(""),
    QStringLiteral("Zorro"),
    QStringLiteral("zorro"),
    QString(100, QChar(u'é')),
    QString(99, QChar(u'e')) + QStringLiteral("z"),
};

class FilmListTest : public testsupport::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), defaultDatabase()));
        fill();
        startProgram();
        ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
    }

    void fill()
    {
        fb::Attachment db({defaultDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        const auto run = [&](const QString& sql, const QVariantList& values) {
            st.setSql(sql);
            for (int i = 0; i < values.size(); ++i)
                st.setParam(i, values[i]);
            st.execute();
        };
        run(QStringLiteral("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (1, 'Drame')"), {});
        for (int p = 1; p <= 9; ++p)
            run(QStringLiteral("insert into GENS (NUMGENS, ALIAS) values (?, ?)"),
                {p, QStringLiteral("Personne %1").arg(p)});
        int number = 0;
        // Each title three times: with a year, without one, and with the same year again, so that only the film
        // number can part the last two.
        for (const QString& title : Titles) {
            for (const QVariant& year : {QVariant(1990), QVariant(), QVariant(1990), QVariant(1985)}) {
                ++number;
                run(QStringLiteral("insert into FILM (NUMFILM, TITRE, ANN_E, PAYS, NUMCTGIE, CIN_TV) "
                                   "values (?, ?, ?, 'France', ?, 'A')"),
                    {number, title, year, number % 3 ? QVariant(1) : QVariant()});
            }
        }
        // Credits in every position: the view takes the lowest, NULL positions last, then the lowest person number.
        const struct {
            const char* table;
            int film;
            int person;
            QVariant order;
        } credits[] = {
            {"REALISATEUR", 1, 2, 2},
            {"REALISATEUR", 1, 3, 1},
            {"REALISATEUR", 2, 4, QVariant()},
            {"REALISATEUR", 2, 5, 3},
            {"REALISATEUR", 3, 6, QVariant()},
            {"REALISATEUR", 3, 5, QVariant()},
            {"REALISATEUR", 4, 7, 1},
            {"REALISATEUR", 4, 2, 1},
            {"REALISATEUR", 5, 8, 2},
            {"MUSICIEN", 1, 9, 1},
            {"MUSICIEN", 2, 9, 4},
            {"MUSICIEN", 2, 8, QVariant()},
            {"MUSICIEN", 7, 1, QVariant()},
            {"REALISATEUR", 40, 1, 1},
            {"MUSICIEN", 80, 1, 1},
        };
        for (const auto& c : credits)
            run(QStringLiteral("insert into %1 (NUMGENS, NUMFILM, NUMORDRE) values (?, ?, ?)")
                    .arg(QLatin1String(c.table)),
                {c.person, c.film, c.order});
        tr.commit();
    }

    QStringList serverRows() { return rows(ServerList); }
};

TEST_F(FilmListTest, TitleKeysAreTheServerFunctionsFoldOfTheStoredBytes)
{
    for (const QString& title : Titles) {
        SCOPED_TRACE(title.toStdString());
        const QByteArray stored = cp1252::encode(title).value();
        fb::Attachment db({defaultDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QStringLiteral("select LOWER(CVRASCII(cast(? as varchar(100)))) from RDB$DATABASE"));
        st.setParam(0, title);
        st.execute();
        ASSERT_TRUE(st.fetch());
        EXPECT_EQ(filmlist::titleKey(stored), QByteArray(st.textBytes(0).data(), st.textBytes(0).size()));
    }
    // Past 255 bytes the server function sees no more.
    const QByteArray longTitle = QByteArray(300, 'a') + "b";
    EXPECT_EQ(filmlist::titleKey(longTitle), QByteArray(255, 'a'));
    // Blanks pad the shorter key: a control character sorts before the end of a title, "!" after it.
    EXPECT_LT(filmlist::compareTitleKeys("abc\x01", "abc"), 0);
    EXPECT_EQ(filmlist::compareTitleKeys("abc", "abc "), 0);
    EXPECT_GT(filmlist::compareTitleKeys("abc!", "abc "), 0);
    EXPECT_LT(filmlist::compareTitleKeys("abc", "abcz"), 0);
}

TEST_F(FilmListTest, TheListHoldsTheViewsRowsInTheServersOrderLoadedAtOnceOrBetweenEvents)
{
    const QStringList expected = serverRows();
    ASSERT_EQ(expected.size(), Titles.size() * 4);
    TMemoryTable& films = dataKadr->MListeFilm;
    films.open();
    EXPECT_EQ(tableRows(films), expected);

    films.close();
    films.openAsync();
    pumpUntil([&] { return films.isOpen() && !films.isLoading(); });
    EXPECT_EQ(tableRows(films), expected);

    // The same fields as the view's, in its order.
    EXPECT_EQ(films.fieldNames(),
              QStringList({"NUMFILM", "TITRE", "REALISATEUR", "ANNEE", "LIBELLE", "PAYS", "COMPOSITEUR", "DATA"}));
}

TEST_F(FilmListTest, AnOlderViewInTheDatabaseLeavesTheListAsItIs)
{
    const QStringList expected = serverRows();
    // The view as older programs made it: the position-1 credits only, so that a film whose director is in
    // position 2 is missing and one with two position-1 directors is there twice.
    sql("drop view TEMPLISTEFILM");
    sql("create view TEMPLISTEFILM (NUMFILM, TITRE, REALISATEUR, ANNEE, LIBELLE, PAYS, COMPOSITEUR, DATA) as "
        "select F.NUMFILM, F.TITRE, G.ALIAS, F.ANN_E, C.LIBELLE, F.PAYS, H.ALIAS, F.CIN_TV from FILM F "
        "left join REALISATEUR R on R.NUMFILM = F.NUMFILM left join GENS G on G.NUMGENS = R.NUMGENS "
        "left join CATEGORIE C on C.NUMCTGIE = F.NUMCTGIE "
        "left join MUSICIEN M on M.NUMFILM = F.NUMFILM left join GENS H on H.NUMGENS = M.NUMGENS "
        "where (R.NUMORDRE = 1 or R.NUMORDRE is null) and (M.NUMORDRE = 1 or M.NUMORDRE is null)");
    sql("grant all on TEMPLISTEFILM to ADMINKADR");
    ASSERT_NE(serverRows(), expected);
    dataKadr->MListeFilm.open();
    EXPECT_EQ(tableRows(dataKadr->MListeFilm), expected);
}

} // namespace
