// Links in the notes: record links' pieces, the link under a position and what the shell is given.
#include "app/records/RecordLink.h"
#include "app/records/Rtf.h"
#include "platform/FakeShell.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/ProgramTest.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Fixture that installs a scripted prompter and a fake shell for each test. Members are built in
// declaration order and destroyed in reverse, so each guard is made after the object it installs
// and removed before that object dies.
class RecordLinkTest : public ::testing::Test {
protected:
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter prompterGuard{prompter};
    platform::FakeShell shell;
    platform::ScopedShell shellGuard{shell};
    void SetUp() override { testsupport::widgetApplication(); }
};

TEST_F(RecordLinkTest, PiecesOfALink)
{
    using recordlink::Kind;
    // linkText replaces the blanks of the name with underscores, so "La Grande Illusion" becomes
    // La_Grande_Illusion. The number is kept as given, leading zeros included ("007").
    EXPECT_EQ(recordlink::linkText(Kind::Film, "La Grande Illusion", "42"), "file://Fiche_Film:La_Grande_Illusion#42");
    EXPECT_EQ(recordlink::linkText(Kind::Gens, "Jean Gabin", "007"), "file://Fiche_Gens:Jean_Gabin#007");
    struct Case {
        const char* text;
        Kind kind;
        const char* number;
    };
    // The number is what follows the last '#', so "Le_#1_des_#2" gives "2". The prefix is matched
    // with its case, so "fiche_film" gives no kind. numberOf works on any text with a '#', web
    // addresses included.
    const Case cases[] = {
        {"file://Fiche_Film:A#12", Kind::Film, "12"},
        {"file://Fiche_Gens:Le_#1_des_#2", Kind::Gens, "2"},
        {"file://Fiche_Film:", Kind::Film, ""},
        {"file://fiche_film:A#1", Kind::None, "1"},
        {"http://www.kadrelio.fr/#top", Kind::None, "top"},
        {"", Kind::None, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recordlink::kindOf(c.text), c.kind) << c.text;
        EXPECT_EQ(recordlink::numberOf(c.text), c.number) << c.text;
    }
}

TEST_F(RecordLinkTest, InsertedLinkSurvivesTheStoredForm)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText("Voir");
    // insert puts a blank on each side of the name. With "Voir" before and "ensuite" after, the
    // text reads "Voir Le_Jour_se_lève ensuite".
    recordlink::insert(cursor, recordlink::Kind::Film, QString::fromUtf8("Le Jour se lève"), "15");
    cursor.insertText("ensuite");
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Voir Le_Jour_se_lève ensuite"));

    QTextDocument back;
    rtf::read(rtf::write(doc), back);
    EXPECT_EQ(rtf::visibleText(back), doc.toPlainText());
    // The link is found again only after an RTF write and read. Position 8 falls inside the name,
    // which spans positions 5 to 19.
    const QString link = recordlink::linkAt(back, 8);
    EXPECT_EQ(link, QString::fromUtf8("file://Fiche_Film:Le_Jour_se_lève#15"));
    EXPECT_EQ(recordlink::numberOf(link), "15");
    // The blanks around the name are not part of the link.
    EXPECT_EQ(recordlink::linkAt(back, 4), "");
    EXPECT_EQ(recordlink::linkAt(back, 21), "");
}

TEST_F(RecordLinkTest, AddressesTypedInTheText)
{
    QTextDocument doc;
    doc.setPlainText("Site: http://www.kadrelio.fr/page. Ecrire a mailto:moi@exemple.fr, ou www.exemple.org)");
    const QString text = doc.toPlainText();
    struct Case {
        const char* at; // the position is the one of this word's second character
        const char* link;
    };
    const Case cases[] = {
        {"http", "http://www.kadrelio.fr/page"},
        {"mailto", "mailto:moi@exemple.fr"},
        {"www.exemple", "www.exemple.org"},
        {"Site", ""},
        {"Ecrire", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recordlink::linkAt(doc, int(text.indexOf(c.at)) + 1), c.link) << c.at;
    // Position 5 is the blank after "Site:". A position far past the end gives an empty link
    // rather than failing.
    EXPECT_EQ(recordlink::linkAt(doc, 5), ""); // a blank
    EXPECT_EQ(recordlink::linkAt(doc, 10000), "");
}

TEST_F(RecordLinkTest, OnlyWebAndMailLinksReachTheShell)
{
    struct Case {
        const char* link;
        const char* opened; // nullptr: refused with a message
    };
    const Case cases[] = {
        {"http://www.kadrelio.fr/", "http://www.kadrelio.fr/"},
        {"HTTPS://exemple.org/a b", "https://exemple.org/a%20b"},
        {"mailto:moi@exemple.fr", "mailto:moi@exemple.fr"},
        {"www.exemple.org", "http://www.exemple.org"},
        {"file:///etc/passwd", nullptr},
        {"file://Fiche_Film:A#1", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://exemple.org/", nullptr},
        {"http://", nullptr},
        {"/usr/bin/xterm", nullptr},
    };
    for (const Case& c : cases) {
        // Both fakes are cleared before each case, so the checks see only that case's calls.
        shell.clear();
        prompter.clear();
        const bool opened = recordlink::openOutsideLink(c.link);
        if (c.opened) {
            EXPECT_TRUE(opened) << c.link;
            EXPECT_EQ(shell.opened(), QStringList{c.opened});
            EXPECT_TRUE(prompter.shown().empty());
        } else {
            EXPECT_FALSE(opened) << c.link;
            EXPECT_TRUE(shell.opened().isEmpty()) << c.link;
            ASSERT_EQ(prompter.shown().size(), 1u);
            // Exactly one message box is shown on refusal, and its text names the refused link.
            EXPECT_TRUE(prompter.shown()[0].text.contains(c.link));
        }
    }
}

} // namespace
