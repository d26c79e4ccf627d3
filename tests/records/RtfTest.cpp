// The notes' rich text: what the Windows rich-edit control writes, round trips, plain text and damaged input.
#include "app/records/Rtf.h"
#include "tests/records/OverBoundNotes.h"
#include "tests/support/TestPictures.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// Creates the one QApplication that the text and image code needs, on the first call only. Later
// tests find it through QApplication::instance().
void ensureApp()
{
    // These are static because QApplication keeps references to argc and argv, which must stay
    // valid as long as it lives.
    static int argc = 1;
    static char name[] = "RtfTest";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv); // never deleted: a static one crashes at exit
}

class RtfTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApp(); }
};

// One fragment of a block: a run of text sharing a single character format.
struct Frag {
    QString text;
    QTextCharFormat format;
};

// Walks a block's fragments in order. Qt starts a new fragment wherever the character format
// changes, so the count of fragments is the count of format runs that many checks below rely on.
std::vector<Frag> fragments(const QTextBlock& block)
{
    std::vector<Frag> out;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        out.push_back({it.fragment().text(), it.fragment().charFormat()});
    return out;
}

// The face set with setFontFamilies, as its first entry. It is an empty string when the format
// names none, as for text that uses the document's default font.
QString family(const QTextCharFormat& f)
{
    return f.property(QTextFormat::FontFamilies).toStringList().value(0);
}
// True only where rtf::HiddenProperty was set to true; a missing property reads as false.
bool hidden(const QTextCharFormat& f)
{
    return f.property(rtf::HiddenProperty).toBool();
}

// The block with this index, counted from zero; an invalid block when past the end.
QTextBlock blockAt(const QTextDocument& doc, int n)
{
    return doc.findBlockByNumber(n);
}

// The sample holds a font and a colour table, bold, italic, underline and strike toggles, a
// centred and a right-aligned paragraph with indents, and two bullets in the \pn form. It ends
// with a record link split over hidden \v runs. Each of its six \par ends one block.
const QByteArray richEditSample =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}{\\f1\\fswiss\\fcharset0 Arial;}"
    "{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n"
    "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\f0\\fs16 Plain \\b bold\\b0  \\i italic\\i0  "
    "\\ul under\\ulnone  \\strike gone\\strike0\\par\r\n"
    "\\pard\\qc\\cf1\\f1\\fs24 Centr\\'e9 \\u8364?\\cf0\\par\r\n"
    "\\pard\\qr\\fi-360\\li720\\ri300\\cf2 right\\cf0\\par\r\n"
    "\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li360 one\\par\r\n"
    "{\\pntext\\f2\\'B7\\tab}two\\par\r\n"
    "\\pard\\plain\\f0\\fs16  \\v file://Fiche_Film:\\v0 Le_Film\\v #12\\v0  end\\par\r\n"
    "}\r\n";

TEST_F(RtfTest, ReadsWhatTheRichEditControlWrites)
{
    QTextDocument doc;
    rtf::read(richEditSample, doc);
    ASSERT_EQ(doc.blockCount(), 6);

    auto f0 = fragments(blockAt(doc, 0));
    // Eight runs: the five words and the three blanks between them. In "\b0  \i" the first blank
    // ends the control word and only the second is text.
    ASSERT_EQ(f0.size(), 8u);
    EXPECT_EQ(f0[0].text, "Plain ");
    EXPECT_EQ(family(f0[0].format), "Tahoma");
    // \fs counts half-points, so \fs16 is 8 points.
    EXPECT_DOUBLE_EQ(f0[0].format.fontPointSize(), 8.0);
    EXPECT_EQ(f0[1].text, "bold");
    EXPECT_EQ(f0[1].format.fontWeight(), QFont::Bold);
    EXPECT_EQ(f0[3].text, "italic");
    EXPECT_TRUE(f0[3].format.fontItalic());
    EXPECT_EQ(f0[5].text, "under");
    EXPECT_TRUE(f0[5].format.fontUnderline());
    EXPECT_EQ(f0[7].text, "gone");
    EXPECT_TRUE(f0[7].format.fontStrikeOut());
    EXPECT_EQ(blockAt(doc, 0).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    const QTextBlock b1 = blockAt(doc, 1);
    EXPECT_EQ(b1.text(), QString::fromUtf8("Centré €"));
    EXPECT_EQ(b1.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    auto f1 = fragments(b1);
    ASSERT_EQ(f1.size(), 1u);
    // \colortbl starts with an empty entry, so \cf1 picks the first real colour, red 255. \cf0
    // goes back to the default colour.
    EXPECT_EQ(f1[0].format.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(family(f1[0].format), "Arial");
    // \f1 is Arial in the font table, and \fs24 is 12 points.
    EXPECT_DOUBLE_EQ(f1[0].format.fontPointSize(), 12.0);

    const QTextBlock b2 = blockAt(doc, 2);
    EXPECT_EQ(b2.text(), "right");
    EXPECT_EQ(b2.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Twips become pixels by dividing by 15: \fi-360 gives -24, \li720 gives 48 and \ri300 gives
    // 20.
    EXPECT_DOUBLE_EQ(b2.blockFormat().textIndent(), -24.0);
    EXPECT_DOUBLE_EQ(b2.blockFormat().leftMargin(), 48.0);
    EXPECT_DOUBLE_EQ(b2.blockFormat().rightMargin(), 20.0);
    EXPECT_EQ(fragments(b2)[0].format.foreground().color(), QColor(0, 0, 128));
    // Indents alone never make a list; only a \pn bullet does.
    EXPECT_EQ(b2.textList(), nullptr);

    const QTextBlock b3 = blockAt(doc, 3), b4 = blockAt(doc, 4);
    EXPECT_EQ(b3.text(), "one");
    EXPECT_EQ(b4.text(), "two");
    ASSERT_NE(b3.textList(), nullptr);
    // The \pntext bullets leave the text, and both paragraphs join one QTextList. "two" has no
    // \pard before it, so it keeps the list and the 24-pixel margin from \li360.
    EXPECT_EQ(b3.textList(), b4.textList());
    EXPECT_DOUBLE_EQ(b3.blockFormat().leftMargin(), 24.0);

    // The record link: its name alone is shown, under an anchor holding the whole link.
    const QTextBlock b5 = blockAt(doc, 5);
    // \pard\plain resets the formatting. The leading blank is the second of the two blanks after
    // \fs16.
    EXPECT_EQ(b5.text(), " Le_Film end");
    EXPECT_EQ(blockAt(doc, 5).textList(), nullptr);
    auto f5 = fragments(b5);
    ASSERT_EQ(f5.size(), 3u);
    EXPECT_FALSE(f5[0].format.isAnchor());
    EXPECT_EQ(f5[1].text, "Le_Film");
    EXPECT_TRUE(f5[1].format.isAnchor());
    // The hidden prefix, the visible name and the hidden "#12" become one anchor whose href joins
    // the three pieces. The hidden runs themselves drop out of the text.
    EXPECT_EQ(f5[1].format.anchorHref(), "file://Fiche_Film:Le_Film#12");
    EXPECT_FALSE(f5[2].format.isAnchor());

    // visibleText joins the blocks with newlines and leaves out hidden text.
    EXPECT_EQ(rtf::visibleText(doc), QString::fromUtf8("Plain bold italic under gone\nCentré €\nright\none\ntwo\n "
                                                       "Le_Film end"));
}

TEST_F(RtfTest, ReadsEscapesAndSpecialCharacters)
{
    struct Case {
        const char* rtf;
        const char* expected; // UTF-8
    };
    const Case cases[] = {
        {"{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        {"{\\rtf1 a\\~b\\-c}", "a\xC2\xA0"
                               "b\xC2\xAD"
                               "c"},
        {"{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
         "\xE2\x80\x94\xE2\x80\x93\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2"},
        {"{\\rtf1 a\\tab b}", "a\tb"},
        {"{\\rtf1\\uc2 x\\u8364\\'80\\'80y}", "x\xE2\x82\xAC"
                                              "y"},
        {"{\\rtf1\\uc0 x\\u-4064 y}", "x\xEF\x80\xA0y"},
        {"{\\rtf1 \\'9c \\'e0\\'ff}", "\xC5\x93 \xC3\xA0\xC3\xBF"},
        {"{\\rtf1 a{\\*\\unknown skipped {nested}}b\\zzz  c}", "ab c"},
        {"{\\rtf1 a{\\pntext\\'B7\\tab}b}", "ab"},
        {"{\\rtf1 a\r\nb}", "ab"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        rtf::read(QByteArray(c.rtf), doc);
        // toRawText is compared because toPlainText replaces some characters, such as the
        // non-breaking space, with plain ones.
        EXPECT_EQ(doc.toRawText(), QString::fromUtf8(c.expected)) << c.rtf;
    }
}

TEST_F(RtfTest, LineBreakStaysInTheParagraph)
{
    QTextDocument doc;
    // \line breaks the line inside its paragraph, so there are two blocks, yet visibleText still
    // shows the break as a newline.
    rtf::read("{\\rtf1 a\\line b\\par c}", doc);
    EXPECT_EQ(doc.blockCount(), 2);
    EXPECT_EQ(rtf::visibleText(doc), "a\nb\nc");
}

TEST_F(RtfTest, GroupsRestoreCharacterFormatting)
{
    QTextDocument doc;
    rtf::read("{\\rtf1 a{\\b b{\\i c}d}e}", doc);
    // The five runs are a, b, c, d and e. Closing {\i c} brings back bold alone for d, and closing
    // the outer group brings back plain text for e.
    auto f = fragments(doc.begin());
    ASSERT_EQ(f.size(), 5u);
    EXPECT_NE(f[0].format.fontWeight(), QFont::Bold);
    EXPECT_EQ(f[1].format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(f[2].format.fontItalic());
    EXPECT_EQ(f[3].text, "d");
    EXPECT_FALSE(f[3].format.fontItalic());
    EXPECT_EQ(f[3].format.fontWeight(), QFont::Bold);
    EXPECT_NE(f[4].format.fontWeight(), QFont::Bold);
}

// A 3 by 2 red picture encoded as PNG, small enough that its decoded size can be checked exactly.
QByteArray pngBytes()
{
    return testsupport::encodedPicture(testsupport::filledPicture(3, 2, Qt::red), "PNG");
}

TEST_F(RtfTest, PngPicturesBecomeImages)
{
    // \picwgoal90 is 90 / 15 = 6 pixels wide and \pichgoal60 is 4 high. The second group is a
    // metafile whose body is two bytes.
    const QByteArray rtfText = "{\\rtf1 a{\\pict\\pngblip\\picw3\\pich2\\picwgoal90\\pichgoal60 " + pngBytes().toHex() +
                               "}b{\\pict\\wmetafile8 0102}c}";
    QTextDocument doc;
    rtf::read(rtfText, doc);
    // The metafile, which the reader cannot show, stands as a frame where it was.
    EXPECT_EQ(doc.toPlainText(), QString("a") + QChar(QChar::ObjectReplacementCharacter) + "b" +
                                     QChar(QChar::ObjectReplacementCharacter) + "c");
    auto f = fragments(doc.begin());
    ASSERT_GE(f.size(), 2u);
    // f[0] is "a" and f[1] is the picture.
    ASSERT_TRUE(f[1].format.isImageFormat());
    const QTextImageFormat img = f[1].format.toImageFormat();
    EXPECT_DOUBLE_EQ(img.width(), 6.0);
    // The pixels live in the document as an image resource under the format's name. The decoded
    // size is the PNG's own 3 by 2, not the 6-pixel display width.
    const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(img.name()));
    EXPECT_EQ(res.value<QImage>().size(), QSize(3, 2));

    // And the picture survives a write and a read.
    QTextDocument again;
    // After writing and reading again, the picture must once more be found as a resource under its
    // own name.
    rtf::read(rtf::write(doc), again);
    EXPECT_EQ(again.toPlainText(), doc.toPlainText());
    auto g = fragments(again.begin());
    ASSERT_GE(g.size(), 2u);
    ASSERT_TRUE(g[1].format.isImageFormat());
    EXPECT_EQ(
        again.resource(QTextDocument::ImageResource, QUrl(g[1].format.toImageFormat().name())).value<QImage>().size(),
        QSize(3, 2));
}

// Compares what the writer must keep.
void expectSameDocument(const QTextDocument& a, const QTextDocument& b)
{
    // Blocks are paired by index, so a count mismatch stops the comparison here.
    ASSERT_EQ(a.blockCount(), b.blockCount());
    for (int i = 0; i < a.blockCount(); ++i) {
        const QTextBlock x = blockAt(a, i), y = blockAt(b, i);
        EXPECT_EQ(x.text(), y.text()) << i;
        EXPECT_EQ(x.blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                  y.blockFormat().alignment() & Qt::AlignHorizontal_Mask)
            << i;
        EXPECT_DOUBLE_EQ(x.blockFormat().textIndent(), y.blockFormat().textIndent()) << i;
        EXPECT_DOUBLE_EQ(x.blockFormat().leftMargin(), y.blockFormat().leftMargin()) << i;
        EXPECT_DOUBLE_EQ(x.blockFormat().rightMargin(), y.blockFormat().rightMargin()) << i;
        EXPECT_EQ(x.textList() != nullptr, y.textList() != nullptr) << i;
        auto fx = fragments(x), fy = fragments(y);
        ASSERT_EQ(fx.size(), fy.size()) << i;
        for (std::size_t j = 0; j < fx.size(); ++j) {
            const QTextCharFormat &p = fx[j].format, &q = fy[j].format;
            EXPECT_EQ(fx[j].text, fy[j].text);
            // Weight is compared only as bold or not, so any weight from DemiBold up matches \b.
            EXPECT_EQ(p.fontWeight() >= QFont::DemiBold, q.fontWeight() >= QFont::DemiBold) << fx[j].text.toStdString();
            EXPECT_EQ(p.fontItalic(), q.fontItalic());
            EXPECT_EQ(p.fontUnderline(), q.fontUnderline());
            EXPECT_EQ(p.fontStrikeOut(), q.fontStrikeOut());
            EXPECT_EQ(hidden(p), hidden(q));
            EXPECT_EQ(p.isAnchor(), q.isAnchor());
            EXPECT_EQ(p.anchorHref(), q.anchorHref());
            EXPECT_EQ(family(p), family(q));
            EXPECT_DOUBLE_EQ(p.fontPointSize(), q.fontPointSize());
            // Whether a brush is set is compared as well as its colour. A brush added where none
            // was set changes the format even if its colour happens to match.
            EXPECT_EQ(p.hasProperty(QTextFormat::ForegroundBrush), q.hasProperty(QTextFormat::ForegroundBrush));
            if (p.hasProperty(QTextFormat::ForegroundBrush)) {
                EXPECT_EQ(p.foreground().color(), q.foreground().color());
            }
            EXPECT_EQ(p.hasProperty(QTextFormat::BackgroundBrush), q.hasProperty(QTextFormat::BackgroundBrush));
            if (p.hasProperty(QTextFormat::BackgroundBrush)) {
                EXPECT_EQ(p.background().color(), q.background().color());
            }
            EXPECT_EQ(p.isImageFormat(), q.isImageFormat());
            if (p.isImageFormat() && q.isImageFormat()) {
                // Image sizes may differ by 0.05 pixel, less than one twip (1/15 pixel).
                EXPECT_NEAR(p.toImageFormat().width(), q.toImageFormat().width(), 0.05);
                EXPECT_NEAR(p.toImageFormat().height(), q.toImageFormat().height(), 0.05);
            }
        }
    }
}

TEST_F(RtfTest, ReadWriteReadIsStable)
{
    QTextDocument first, second, third;
    rtf::read(richEditSample, first);
    const QByteArray written = rtf::write(first);
    for (char c : written)
        EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80);
    rtf::read(written, second);
    expectSameDocument(first, second);
    // Writing what was read back from the writer's own output gives the same bytes, so one round
    // reaches a fixed point.
    EXPECT_EQ(rtf::write(second), written);
    rtf::read(rtf::write(second), third);
    expectSameDocument(first, third);
}

TEST_F(RtfTest, WrittenDocumentReadsBack)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontFamilies({"Times New Roman"});
    bold.setFontPointSize(14);
    QTextCharFormat red;
    red.setForeground(QColor(200, 10, 20));
    red.setFontUnderline(true);
    red.setFontStrikeOut(true);
    red.setFontItalic(true);
    QTextCharFormat hiddenFormat;
    // Hidden text with a record prefix but no visible name or number after it, so it must stay a
    // plain hidden run.
    hiddenFormat.setProperty(rtf::HiddenProperty, true);
    cursor.insertText(QString::fromUtf8("Cœur € à l'été"), plain);
    cursor.insertText(" {braces} \\ ", bold);
    cursor.insertText(QString::fromUtf8("Ω\t"), red);
    cursor.insertText(QString::fromUtf8("file://Fiche_Gens:é"), hiddenFormat);
    cursor.insertText("back", plain);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setLeftMargin(30);
    centred.setRightMargin(12);
    centred.setTextIndent(-10);
    // Block 1 is centred with margins of 30 and 12 and an indent of -10 pixels, that is 450, 180
    // and -150 twips.
    cursor.insertBlock(centred);
    cursor.insertText("second", bold);
    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    cursor.insertBlock(justified);
    // The list is made on the justified block 2. insertBlock() with no argument keeps the current
    // block's list, so block 3 joins it.
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText("bullet one", plain);
    cursor.insertBlock();
    cursor.insertText("bullet two", plain);
    // The first plain block, empty, ends the list as block 4; the second becomes block 5.
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText("after an empty line", plain);

    ASSERT_EQ(blockAt(doc, 4).textList(), nullptr);
    const QByteArray written = rtf::write(doc);
    EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));
    // Code page 1252 characters are written as \' escapes with lowercase hex digits.
    EXPECT_TRUE(written.contains("C\\'9cur \\'80 \\'e0 l'\\'e9t\\'e9"));
    EXPECT_TRUE(written.contains("\\u937?"));
    QTextDocument back;
    rtf::read(written, back);
    expectSameDocument(doc, back);
    // The two bullet paragraphs still share one list after the round trip.
    EXPECT_EQ(blockAt(back, 2).textList(), blockAt(back, 3).textList());
    EXPECT_EQ(
        rtf::visibleText(back),
        QString::fromUtf8("Cœur € à l'été {braces} \\ Ω\tback\nsecond\nbullet one\nbullet two\n\nafter an empty line"));

    // Hidden parts survive byte for byte.
    QTextDocument again;
    rtf::read(rtf::write(back), again);
    EXPECT_EQ(rtf::write(again), written);
}

// Record links as the rich-edit control stores them, with what the reader must make of them.
TEST_F(RtfTest, RecordLinksBecomeAnchorsAndAreWrittenBackHidden)
{
    // hrefs holds one entry per anchored fragment, so a name split over a bold run and a plain run
    // is listed twice.
    struct Case {
        const char* name;
        QByteArray body;
        const char* visible;
        std::vector<const char*> hrefs; // of the anchored fragments, in order
    };
    const Case cases[] = {
        {"film",
         " \\v file://Fiche_Film:\\v0 Le_Film\\v #12\\v0  fin",
         " Le_Film fin",
         {"file://Fiche_Film:Le_Film#12"}},
        {"person in groups",
         " {\\v file://Fiche_Gens:}Jean_Gabin{\\v #0045} ",
         " Jean_Gabin ",
         {"file://Fiche_Gens:Jean_Gabin#0045"}},
        {"bold name in two runs",
         " \\v file://Fiche_Film:\\v0 \\b La\\b0 _Bete\\v #7\\v0  ",
         " La_Bete ",
         {"file://Fiche_Film:La_Bete#7", "file://Fiche_Film:La_Bete#7"}},
        {"two links",
         " \\v file://Fiche_Film:\\v0 A\\v #1\\v0  et \\v file://Fiche_Gens:\\v0 B\\v #2\\v0  ",
         " A et B ",
         {"file://Fiche_Film:A#1", "file://Fiche_Gens:B#2"}},
        {"number and next prefix in one hidden run",
         " \\v file://Fiche_Film:\\v0 A\\v #1file://Fiche_Film:\\v0 B\\v #2\\v0 ",
         " AB",
         {"file://Fiche_Film:A#1", "file://Fiche_Film:B#2"}},
        {"accented name",
         " \\v file://Fiche_Film:\\v0 L'\\'e9t\\'e9\\v #3\\v0  ",
         " L'été ",
         {"file://Fiche_Film:L'été#3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        // Each body goes inside a minimal note with one font, and \par closes its paragraph.
        rtf::read("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Tahoma;}}\\pard " + c.body + "\\par}", doc);
        EXPECT_EQ(rtf::visibleText(doc), QString::fromUtf8(c.visible));
        std::vector<QString> hrefs;
        for (const Frag& f : fragments(doc.begin()))
            if (f.format.isAnchor())
                hrefs.push_back(f.format.anchorHref());
        ASSERT_EQ(hrefs.size(), c.hrefs.size());
        for (std::size_t i = 0; i < hrefs.size(); ++i)
            EXPECT_EQ(hrefs[i], QString::fromUtf8(c.hrefs[i]));

        const QByteArray written = rtf::write(doc);
        QTextDocument again;
        rtf::read(written, again);
        expectSameDocument(doc, again);
        // The links survive a write and a read, and the second write gives the same bytes.
        EXPECT_EQ(rtf::write(again), written);
    }

    // What a Windows reader of the stored note finds: the hidden pieces as hidden runs.
    QTextDocument doc;
    rtf::read(QByteArray("{\\rtf1 \\v file://Fiche_Film:\\v0 Le_Film\\v #12\\v0  }"), doc);
    const QByteArray written = rtf::write(doc);
    // The anchor is written back as hidden prefix, visible name and hidden number, which is the
    // form that was read.
    EXPECT_TRUE(written.contains("\\v file://Fiche_Film:\\v0 Le_Film\\v #12\\v0")) << written.constData();
}

TEST_F(RtfTest, HiddenTextThatIsNoLinkStaysHidden)
{
    // Each case lacks a piece the reader needs to make a record link.
    const QByteArray cases[] = {
        "a\\v file://Fiche_Film:\\v0 sans numero", // no "#" run after the name
        "a\\v file://Fiche_Film:\\v0\\v #1\\v0 b", // no visible name
        "a\\v http://x.org/\\v0 nom\\v #1\\v0 b",  // another prefix
        "a\\v #1\\v0 b",                           // a number alone
    };
    for (const QByteArray& body : cases) {
        SCOPED_TRACE(body.constData());
        QTextDocument doc;
        rtf::read("{\\rtf1 " + body + "}", doc);
        bool anyHidden = false;
        for (const Frag& f : fragments(doc.begin())) {
            EXPECT_FALSE(f.format.isAnchor());
            anyHidden = anyHidden || hidden(f.format);
        }
        // Such text is kept and marked hidden, not dropped.
        EXPECT_TRUE(anyHidden);
    }
}

TEST_F(RtfTest, EmptyDocuments)
{
    QTextDocument doc;
    QTextDocument back;
    // An empty document written and read back gives one empty block, the least a QTextDocument
    // holds.
    rtf::read(rtf::write(doc), back);
    EXPECT_EQ(back.blockCount(), 1);
    EXPECT_TRUE(back.toPlainText().isEmpty());
    // A group with no text also leaves the document empty.
    rtf::read("{\\rtf1}", back);
    EXPECT_TRUE(back.toPlainText().isEmpty());
}

TEST_F(RtfTest, NonRtfIsPlainWindows1252)
{
    QTextDocument doc;
    // Input that does not start with "{\rtf" is read as code page 1252 plain text, with CR LF
    // ending a block.
    rtf::read("C\x9cur \x80 \xe0 l'\xe9t\xe9\r\nline two", doc);
    EXPECT_EQ(doc.blockCount(), 2);
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Cœur € à l'été\nline two"));
    // "{rtf" lacks the backslash, so it is plain text too, braces kept. The read also replaces the
    // two blocks read before.
    rtf::read("{rtf not really}", doc);
    EXPECT_EQ(doc.toPlainText(), "{rtf not really}");
}

TEST_F(RtfTest, DamagedInputDoesNotCrash)
{
    const QByteArray cases[] = {
        "{\\rtf1 abc",
        "{\\rtf1 {\\b bold",
        "{\\rtf1 a}}}}b",
        "{\\rtf1 \\",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\u",
        "{\\rtf1 \\u99999999999999 x}",
        "{\\rtf1 \\bin999999 x}",
        "{\\rtf1{\\fonttbl{\\f0 Tahoma",
        "{\\rtf1{\\colortbl\\red300;}\\cf5 x\\cf-3 y\\f99 z}",
        "{\\rtf1{\\pict\\pngblip 89504e47zz}x}",
        "{\\rtf1{\\pict\\jpegblip 0",
        "{\\rtf1 \\fs-10 \\uc-5 \\u65 ab}",
        QByteArray("{\\rtf1 \0\xff\x01{{{{{", 14),
        QByteArray(5000, '{').prepend("{\\rtf1"),
    };
    for (const QByteArray& c : cases) {
        QTextDocument doc;
        rtf::read(c, doc);
        // Every case must leave at least one block and be writable.
        EXPECT_GE(doc.blockCount(), 1);
        rtf::write(doc);
    }
    QTextDocument doc;
    rtf::read("{\\rtf1 abc", doc);
    // An unclosed group keeps the text read so far.
    EXPECT_EQ(doc.toPlainText(), "abc");
    rtf::read("{\\rtf1 a}}}}b", doc);
    // Text after the outermost group closes is ignored.
    EXPECT_EQ(doc.toPlainText(), "a");
}

QByteArray jpegBytes(int width, int height)
{
    // A solid picture of the given size, encoded as JPEG into memory through a QBuffer over the
    // array.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return jpeg;
}

// Builds a picture group with its goal size in twips, a blank, then the bytes as hex digits.
QByteArray pictureGroup(const char* blip, const QByteArray& bytes, int goalw, int goalh)
{
    return "{\\pict\\" + QByteArray(blip) + "\\picwgoal" + QByteArray::number(goalw) + "\\pichgoal" +
           QByteArray::number(goalh) + " " + bytes.toHex() + "}";
}

// A note with every kind of content the editor makes: it must read back as it was written, and be written again
// byte for byte.
TEST_F(RtfTest, WriteReadWriteGivesTheSameBytes)
{
    // One note with fonts, a highlight with a text colour, a web anchor, a record anchor, a bullet
    // list, a centred block with a picture, and a right-aligned block with margin and indent.
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat plain;
    QTextCharFormat big;
    big.setFontFamilies({"Arial"});
    big.setFontPointSize(16);
    big.setFontWeight(QFont::Bold);
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 255, 0));
    marked.setForeground(QColor(200, 0, 0));
    QTextCharFormat web;
    web.setAnchor(true);
    web.setAnchorHref("https://www.example.org/films?id=7&x=1");
    QTextCharFormat record;
    record.setAnchor(true);
    record.setAnchorHref("file://Fiche_Film:Le_Film#12");
    cursor.insertText("Titre ", big);
    cursor.insertText("et un mot ", plain);
    cursor.insertText(QString::fromUtf8("surligné"), marked);
    cursor.insertText(" puis ", plain);
    cursor.insertText("le site", web);
    cursor.insertText(" et ", plain);
    cursor.insertText("Le_Film", record);
    cursor.insertText(" ", plain);
    // A plain bulleted list: no alignment nor indent after the bullet's groups.
    cursor.insertBlock(QTextBlockFormat());
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText("premier point", plain);
    cursor.insertBlock();
    cursor.insertText("second ", plain);
    cursor.insertText("point", big);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    cursor.insertText(QString::fromUtf8("centré "), plain);
    // The pixels are a resource named "made.png", and the image format refers to it by that name,
    // shown at 30 by 20 pixels.
    doc.addResource(QTextDocument::ImageResource, QUrl("made.png"), QImage::fromData(pngBytes()));
    QTextImageFormat made;
    made.setName("made.png");
    made.setWidth(30);
    made.setHeight(20);
    cursor.insertImage(made);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    right.setLeftMargin(24);
    right.setTextIndent(-12);
    cursor.insertBlock(right);
    cursor.insertText("fin", plain);

    struct Case {
        const char* name;
        QByteArray rtf;
    };
    // A 40 by 30 JPEG shown at 600 by 450 twips, that is 40 by 30 pixels.
    const QByteArray photo = pictureGroup("jpegblip", jpegBytes(40, 30), 600, 450);
    const Case cases[] = {
        {"made in the editor", rtf::write(doc)},
        {"read from the rich-edit control", richEditSample},
        {"stored pictures", "{\\rtf1 a" + photo + "b" + pictureGroup("pngblip", pngBytes(), 45, 30) + "\\par}"},
        {"bullets alone",
         "{\\rtf1{\\fonttbl{\\f0 Tahoma;}{\\f1 Symbol;}}\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1"
         "\\pnindent0{\\pntxtb\\'b7}}un\\par\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1"
         "\\pnindent0{\\pntxtb\\'b7}}deux\\par}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument first, second, third;
        rtf::read(c.rtf, first);
        const QByteArray written = rtf::write(first);
        rtf::read(written, second);
        // Comparing first with second shows that one write loses nothing, and the byte comparison
        // shows that the writer is stable.
        expectSameDocument(first, second);
        EXPECT_EQ(rtf::write(second), written);
        rtf::read(rtf::write(second), third);
        expectSameDocument(first, third);
    }

    // What the editor made reads back as it was.
    QTextDocument back;
    rtf::read(rtf::write(doc), back);
    expectSameDocument(doc, back);
    // The two bullet blocks, 1 and 2, still share one list.
    EXPECT_NE(blockAt(back, 1).textList(), nullptr);
    EXPECT_EQ(blockAt(back, 1).textList(), blockAt(back, 2).textList());
}

TEST_F(RtfTest, StoredPicturesAreWrittenBackAsTheyWere)
{
    // A 400 by 300 JPEG shown at 600 by 450 twips, that is 40 by 30 pixels.
    const QByteArray jpeg = jpegBytes(400, 300);
    QTextDocument doc;
    rtf::read("{\\rtf1 " + pictureGroup("jpegblip", jpeg, 600, 450) + "\\par}", doc);
    auto f = fragments(doc.begin());
    ASSERT_EQ(f.size(), 1u);
    ASSERT_TRUE(f[0].format.isImageFormat());
    EXPECT_DOUBLE_EQ(f[0].format.toImageFormat().width(), 40.0);
    // Shown at 40 x 30, decoded at no more than twice that.
    const QImage shown =
        doc.resource(QTextDocument::ImageResource, QUrl(f[0].format.toImageFormat().name())).value<QImage>();
    // The decoded resource is reduced for display, to at most twice the 40-pixel display width,
    // while the stored bytes stay whole.
    EXPECT_LE(shown.width(), 80);
    const QByteArray written = rtf::write(doc);
    // \picw and \pich are written as the stored picture's own pixel size, 400 by 300, not the
    // reduced one.
    EXPECT_TRUE(written.contains("\\jpegblip\\picw400\\pich300\\picwgoal600\\pichgoal450"));
    // The writer wraps the hex over CR LF lines; removing them finds the JPEG bytes unchanged.
    EXPECT_TRUE(QByteArray(written).replace("\r\n", "").contains(jpeg.toHex()));
}

// A picture the reader cannot show stands as a frame of its size where it was, and its group is written back there
// byte for byte, however the note around it is edited.
TEST_F(RtfTest, PicturesTheReaderCannotShowAreWrittenBackWhereTheyStood)
{
    struct Case {
        const char* name;
        QByteArray group;
        QSizeF shown;
    };
    // Shown sizes come from \picwgoal / 15 (1500 gives 100), halved by \picscalex50 (1440 / 15 =
    // 96 gives 48). Without a goal, the EMF \picw is in hundredths of a millimetre, so 5080 is two
    // inches, 192 pixels at 96 per inch. Bitmap \picw counts pixels. Goal 300 gives 20. \bin6
    // takes six raw bytes, braces included.
    const Case cases[] = {
        {"a metafile as the rich-edit control writes it",
         "{\\pict\\wmetafile8\\picw2646\\pich1323\\picwgoal1500\\pichgoal750 \r\n"
         "010009000003c40000000000a00000000000050000000b0200000000\r\n050000000c0214002800}",
         {100, 50}},
        {"a metafile with picture properties",
         "{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}}\\picscalex50\\picscaley50"
         "\\piccropl0\\wmetafile8\\picw2540\\pich2540\\picwgoal1440\\pichgoal1440 0100090000}",
         {48, 48}},
        {"an enhanced metafile", "{\\pict\\emfblip\\picw5080\\pich2540 0100000000}", {192, 96}},
        {"a device-independent bitmap", "{\\pict\\dibitmap0\\picw30\\pich20 2800000010000000}", {30, 20}},
        {"a bitmap", "{\\pict\\wbitmap0\\picw8\\pich4\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2 ff00ff00}", {8, 4}},
        {"an unknown kind", "{\\pict\\picwgoal300\\pichgoal150 0a0b0c}", {20, 10}},
        {"a PNG that does not decode", "{\\pict\\pngblip\\picwgoal300\\pichgoal300 89504e470d0a1a0a0000}", {20, 20}},
        {"a metafile in raw bytes, braces and all",
         "{\\pict\\wmetafile8\\picwgoal600\\pichgoal600\\bin6 " + QByteArray("\x01{\x00}\\\x02", 6) + "}",
         {40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray note = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
                                "\\viewkind4\\uc1\\pard Premier paragraphe.\\par\r\n" +
                                c.group + "\\par\r\nDernier paragraphe.\\par\r\n}\r\n";
        QTextDocument doc;
        // read returns the bounds it applied, and an empty Limits means none were.
        ASSERT_EQ(rtf::read(note, doc), rtf::Limits());
        // Three blocks: the first paragraph, the picture alone, and the last paragraph.
        ASSERT_EQ(doc.blockCount(), 3);
        EXPECT_EQ(blockAt(doc, 1).text(), QString(QChar(QChar::ObjectReplacementCharacter)));
        const auto f = fragments(blockAt(doc, 1));
        ASSERT_EQ(f.size(), 1u);
        ASSERT_TRUE(f[0].format.isImageFormat());
        const QTextImageFormat image = f[0].format.toImageFormat();
        EXPECT_NEAR(image.width(), c.shown.width(), 0.5);
        EXPECT_NEAR(image.height(), c.shown.height(), 0.5);
        EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>().isNull());

        // A word typed in the first paragraph: the group comes back between the two paragraphs, as it was.
        QTextCursor typing(&doc);
        // From position 0, EndOfWord moves past "Premier", so " ajout" lands inside the first
        // paragraph.
        typing.movePosition(QTextCursor::EndOfWord);
        typing.insertText(QStringLiteral(" ajout"));
        const QByteArray written = rtf::write(doc);
        // The group is searched verbatim, with its own CR LF and hex line layout.
        const qsizetype at = written.indexOf(c.group);
        ASSERT_GE(at, 0) << written.toStdString();
        EXPECT_GT(at, written.indexOf("Premier ajout paragraphe."));
        EXPECT_LT(at, written.indexOf("Dernier paragraphe."));
        // And again, written from what it reads back.
        QTextDocument back;
        ASSERT_EQ(rtf::read(written, back), rtf::Limits());
        EXPECT_EQ(rtf::visibleText(back), rtf::visibleText(doc));
        EXPECT_EQ(rtf::write(back), written);
        // The Compact layout also writes the group verbatim, exactly once.
        EXPECT_EQ(rtf::write(doc, rtf::Layout::Compact).count(c.group), 1);
    }

    // The same group twice is kept once in the document, and written at each place.
    const QByteArray wmf = cases[0].group;
    QTextDocument twice;
    ASSERT_EQ(rtf::read("{\\rtf1 a" + wmf + "b" + wmf + "c\\par}", twice), rtf::Limits());
    EXPECT_EQ(rtf::visibleText(twice).count(QChar(QChar::ObjectReplacementCharacter)), 2);
    // The group is written back at each of its two places.
    EXPECT_EQ(rtf::write(twice).count(wmf), 2);
}

// Values no page holds, and the pictures' pixels, are held within bounds; what is held stays written as held.
TEST_F(RtfTest, SpacingIndentsSizesAndPicturesAreHeldWithinAPage)
{
    // The page width in pixels, at 15 twips per pixel.
    const double page = rtf::PageTwips / 15.0;
    struct Case {
        QByteArray body;
        std::function<void(const QTextBlock&)> check;
    };
    // Spacing above and below is capped at the page, and negative spacing and left margin are
    // raised to 0. The first-line indent can go no further left than the margin, so with \li720 it
    // stops at -48. The size is capped at MaxHalfPoints / 2 points. A picture's goal or scale is
    // capped at the page with its aspect kept, about half as high here.
    const Case cases[] = {
        {"\\pard\\sb199999982 x\\par",
         [&](const QTextBlock& b) { EXPECT_DOUBLE_EQ(b.blockFormat().topMargin(), page); }},
        {"\\pard\\sa199999982 x\\par",
         [&](const QTextBlock& b) { EXPECT_DOUBLE_EQ(b.blockFormat().bottomMargin(), page); }},
        {"\\pard\\sb-500\\li-99999999\\ri99999999 x\\par",
         [&](const QTextBlock& b) {
             EXPECT_DOUBLE_EQ(b.blockFormat().topMargin(), 0);
             EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin(), 0);
             EXPECT_DOUBLE_EQ(b.blockFormat().rightMargin(), page);
         }},
        {"\\pard\\li720\\fi-99999999 x\\par",
         [&](const QTextBlock& b) { EXPECT_DOUBLE_EQ(b.blockFormat().textIndent(), -48.0); }},
        {"\\pard\\fs99999999 x\\par",
         [&](const QTextBlock& b) {
             EXPECT_DOUBLE_EQ(fragments(b)[0].format.fontPointSize(), rtf::MaxHalfPoints / 2.0);
         }},
        {"\\pard{\\pict\\pngblip\\picwgoal99999999\\pichgoal49999999 " + pngBytes().toHex() + "}\\par",
         [&](const QTextBlock& b) {
             const QTextImageFormat img = fragments(b)[0].format.toImageFormat();
             EXPECT_DOUBLE_EQ(img.width(), page);
             EXPECT_NEAR(img.height(), page / 2, 0.01);
         }},
        {"\\pard{\\pict\\pngblip\\picscalex99999999\\picscaley100 " + pngBytes().toHex() + "}\\par",
         [&](const QTextBlock& b) {
             const QTextImageFormat img = fragments(b)[0].format.toImageFormat();
             EXPECT_DOUBLE_EQ(img.width(), page);
             EXPECT_GT(img.height(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(60).constData());
        QTextDocument doc;
        rtf::read("{\\rtf1 " + c.body + "}", doc);
        // Each check looks at the first block.
        c.check(doc.begin());
        QTextDocument again;
        const QByteArray written = rtf::write(doc);
        rtf::read(written, again);
        expectSameDocument(doc, again);
        // Capped values survive a write and a read exactly.
        EXPECT_EQ(rtf::write(again), written);
    }

    // Past the note's share of pixels, pictures show as empty frames and keep their bytes.
    QImage large(4000, 4000, QImage::Format_Indexed8);
    large.setColorTable({qRgb(200, 220, 240)});
    QByteArray body;
    for (int i = 0; i < 3; ++i) {
        large.fill(0);
        large.setText("n", QString::number(i)); // three pictures, three stored files
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        large.save(&buffer, "PNG");
        body += pictureGroup("pngblip", png, 1500, 1500);
    }
    QTextDocument doc;
    rtf::read("{\\rtf1 " + body + "}", doc);
    std::vector<QSize> shown;
    for (const Frag& f : fragments(doc.begin()))
        shown.push_back(
            doc.resource(QTextDocument::ImageResource, QUrl(f.format.toImageFormat().name())).value<QImage>().size());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], QSize(4000, 4000));
    EXPECT_EQ(shown[1], QSize(4000, 4000));
    EXPECT_EQ(shown[2], QSize(1, 1));
    // All three are written with their own pixel size and goal.
    EXPECT_EQ(rtf::write(doc).count("\\picw4000\\pich4000\\picwgoal1500\\pichgoal1500"), 3);
}

// Notes past what Qt's layout holds: the reader bounds lines, changes of format and height, and shows long paragraphs
// in pieces that the writer joins again.
TEST_F(RtfTest, LongNotesAreHeldWithinWhatTheLayoutCanTake)
{
    // A long paragraph, with and without blanks, and with many changes of format.
    QByteArray words, word, groups;
    // words gives 4000 five-byte words, 20000 characters with blanks; word gives 20000 characters
    // with no blank. groups gives 2000 one-letter runs, italic at even i and bold at odd, so the
    // text is "ig" 1000 times.
    for (int i = 0; i < 4000; ++i)
        words += "mot" + QByteArray::number(i % 10) + " ";
    word = QByteArray(20000, 'x');
    for (int i = 0; i < 2000; ++i)
        groups += i % 2 ? "{\\b g}" : "{\\i i}";
    for (const QByteArray& paragraph : {words, word, groups}) {
        QTextDocument doc;
        rtf::read("{\\rtf1 \\pard\\fi-200\\li400\\sb100\\sa100 " + paragraph + "\\par suite\\par}", doc);
        // The paragraph is cut into several blocks, with "suite" after them.
        ASSERT_GT(doc.blockCount(), 3);
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            // length() counts the block's separator, hence the minus one.
            EXPECT_LE(b.length() - 1, rtf::MaxBlockLength);
            // continuesParagraph is false for the first piece and for "suite", which starts its
            // own paragraph, and true for every piece in between.
            EXPECT_EQ(rtf::continuesParagraph(b), b != doc.begin() && b.text() != "suite");
        }
        QString expected = QString::fromLatin1(paragraph);
        if (paragraph == groups)
            expected = QString("ig").repeated(1000);
        EXPECT_EQ(rtf::visibleText(doc), expected + "\nsuite");
        // The first piece keeps the first line's indent and the spacing above, the last the spacing below.
        EXPECT_DOUBLE_EQ(doc.begin().blockFormat().textIndent(), -200 / 15.0);
        EXPECT_DOUBLE_EQ(doc.begin().blockFormat().topMargin(), 100 / 15.0);
        EXPECT_DOUBLE_EQ(doc.begin().blockFormat().bottomMargin(), 0);
        // findBlock(size - 1) is the last piece of the long paragraph, the one that keeps \sa.
        EXPECT_DOUBLE_EQ(doc.findBlock(expected.size() - 1).blockFormat().bottomMargin(), 100 / 15.0);
        const QByteArray written = rtf::write(doc);
        // Exactly two \par are written, so the pieces are joined back into one paragraph, followed
        // by "suite".
        EXPECT_EQ(written.count("\\par\r\n"), 2);
        // The paragraph's formatting is written once, not once per piece.
        EXPECT_EQ(written.count("\\fi-200\\li400\\sb100\\sa100"), 1);
        QTextDocument again;
        rtf::read(written, again);
        EXPECT_EQ(rtf::visibleText(again), rtf::visibleText(doc));
        EXPECT_EQ(rtf::write(again), written);
    }

    // Breaks past the bound are read as blanks.
    QTextDocument lines;
    // MaxLines + 5 paragraphs: past the bound each \par becomes a blank, so the last block
    // collects the remaining a's.
    rtf::read("{\\rtf1 " + QByteArray("a\\par ").repeated(rtf::MaxLines + 5) + "}", lines);
    EXPECT_EQ(lines.blockCount(), rtf::MaxLines + 1);
    EXPECT_EQ(lines.lastBlock().text(), "a a a a a ");

    // Past the bound on changes of format, text keeps the format before it, never hidden.
    QTextDocument runs;
    // More than MaxRuns runs, followed by a hidden "cache".
    rtf::read("{\\rtf1 " + QByteArray("{\\b g}{\\i i}").repeated(rtf::MaxRuns / 2 + 10) + "\\v cache\\v0  vu}", runs);
    int formats = 0;
    for (QTextBlock b = runs.begin(); b.isValid(); b = b.next())
        formats += int(fragments(b).size());
    // The fragment count may pass MaxRuns only by one per block.
    EXPECT_LE(formats, rtf::MaxRuns + runs.blockCount());
    // Past the bound, "cache" is shown, since hiding is a change of format that is no longer
    // applied.
    EXPECT_EQ(rtf::visibleText(runs), QString("gi").repeated(rtf::MaxRuns / 2 + 10) + "cache vu");
    const auto last = fragments(runs.lastBlock());
    EXPECT_FALSE(hidden(last.back().format));

    // Spacing and tall characters past the height a note can take are dropped.
    QTextDocument tall;
    // Each of the 3000 paragraphs asks for 31680 twips above and below and 1638 points, far past
    // the height a note can take.
    rtf::read("{\\rtf1 " + QByteArray("\\pard\\sb31680\\sa31680\\fs3276 x\\par ").repeated(3000) + "}", tall);
    // The first paragraph's spacing is capped at the page.
    EXPECT_DOUBLE_EQ(tall.begin().blockFormat().topMargin(), rtf::PageTwips / 15.0);
    // Later paragraphs lose their spacing entirely.
    EXPECT_DOUBLE_EQ(tall.lastBlock().blockFormat().topMargin(), 0);
    // The characters of late paragraphs fall to at most 12 points.
    EXPECT_LE(fragments(tall.lastBlock().previous())[0].format.fontPointSize(), 12.0);

    // So do indents that leave a long paragraph a column a word wide.
    QTextDocument narrow;
    // 300000 words squeezed between margins that leave a column one word wide, so both margins are
    // dropped.
    rtf::read("{\\rtf1\\pard\\li31680\\ri31680 " + QByteArray("mot ").repeated(300000) + "\\par}", narrow);
    EXPECT_DOUBLE_EQ(narrow.begin().blockFormat().leftMargin(), 0);
    EXPECT_DOUBLE_EQ(narrow.begin().blockFormat().rightMargin(), 0);
    QTextDocument wide;
    rtf::read("{\\rtf1\\pard\\li31680\\ri31680 " + QByteArray("mot ").repeated(1000) + "\\par}", wide);
    // The same margins on 1000 words are kept, capped at the page.
    EXPECT_DOUBLE_EQ(wide.begin().blockFormat().leftMargin(), rtf::PageTwips / 15.0);
}

// A bound that changes what the document shows of a note is reported, each by its own flag; notes within them
// report none.
TEST_F(RtfTest, EachBoundThatChangesTheNoteIsReported)
{
    // Each note from testsupport::overBoundNotes must report exactly its own set of limits.
    for (const testsupport::OverBoundNote& c : testsupport::overBoundNotes()) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        EXPECT_EQ(rtf::read(c.rtf, doc), c.limits);
    }
    const QByteArray hex = pngBytes().toHex();
    // Large notes that stay within every bound: 1000 repeated headings, MaxLines - 1 lines,
    // maximal size, indent, spacing and picture goal, 1000 nested groups, and text that is not
    // RTF.
    const QByteArray within[] = {
        richEditSample,
        testsupport::noteOf(QByteArray("{\\fs72 Titre}\\par texte\\par\\fi-360\\li720 point\\par").repeated(1000)),
        testsupport::noteOf(QByteArray("ligne\\par ").repeated(rtf::MaxLines - 1)),
        testsupport::noteOf("\\fs3276\\li31680\\sb31680{\\pict\\pngblip\\picwgoal31680\\pichgoal100 " + hex + "}\\par"),
        testsupport::noteOf(QByteArray(1000, '{') + "x" + QByteArray(1000, '}')),
        "plain text, \\par not RTF",
    };
    for (const QByteArray& note : within) {
        SCOPED_TRACE(note.left(60).constData());
        QTextDocument doc;
        EXPECT_EQ(rtf::read(note, doc), rtf::Limits());
    }

    // A word longer than any the reader knows is skipped whole, as unknown words are.
    QTextDocument doc;
    // The 40-letter word is dropped with the blank that ends it, leaving "ab".
    EXPECT_EQ(rtf::read("{\\rtf1 a\\" + QByteArray(40, 'z') + " b\\par}", doc), rtf::Limits());
    EXPECT_EQ(rtf::visibleText(doc), "ab");
}

TEST_F(RtfTest, HyperlinkFieldsBecomeLinksAndAreWrittenBack)
{
    struct Case {
        const char* name;
        QByteArray body;
        const char* visible;
        std::vector<std::pair<const char*, const char*>> links; // text, target
    };
    // The cases are a LibreOffice field with extra and empty groups, and a Word field whose
    // instruction sits in a group with other words. Then \\o and \\l with an escaped quote: \\l is
    // added as "#suite". Also an unquoted target, two links in a row, and a PAGE field whose
    // result is plain text. A field without a result gives no text and no link; an unending
    // instruction leaves only a bounded target.
    const Case cases[] = {
        {"as LibreOffice writes it",
         "Voir {{\\field{\\*\\fldinst HYPERLINK \"https://www.example.org/films?id=7&x=1\" }{\\fldrslt "
         "{\\loch\\cf9\\ul "
         "le site}{}}}\\loch  fin}",
         "Voir le site fin",
         {{"le site", "https://www.example.org/films?id=7&x=1"}}},
        {"as Word writes it",
         "{\\field{\\*\\fldinst {\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0  HYPERLINK \"mailto:moi@exemple.fr\" }}"
         "{\\fldrslt {\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\cs15\\ul\\cf2 \\'e9crire}}}",
         "\xC3\xA9"
         "crire",
         {{"\xC3\xA9"
           "crire",
           "mailto:moi@exemple.fr"}}},
        {"bookmark, tooltip and escapes",
         "{\\field{\\*\\fldinst HYPERLINK \"http://x.org/a\\\\\"b\" \\\\o \"astuce\" \\\\l \"suite\"}{\\fldrslt lien}}",
         "lien",
         {{"lien", "http://x.org/a\"b#suite"}}},
        {"unquoted target",
         "{\\field{\\*\\fldinst HYPERLINK http://x.org/ }{\\fldrslt x}}",
         "x",
         {{"x", "http://x.org/"}}},
        {"two links in a row",
         "{\\field{\\*\\fldinst HYPERLINK \"http://a/\"}{\\fldrslt A}}{\\field{\\*\\fldinst HYPERLINK \"http://b/\"}"
         "{\\fldrslt B}}",
         "AB",
         {{"A", "http://a/"}, {"B", "http://b/"}}},
        {"another field's result is text", "p. {\\field{\\*\\fldinst PAGE }{\\fldrslt 3}}", "p. 3", {}},
        {"a field without a result", "a{\\field{\\*\\fldinst HYPERLINK \"http://a/\"}}b", "ab", {}},
        {"an instruction without end",
         "{\\field{\\*\\fldinst HYPERLINK \"http://a/" + QByteArray(100000, 'a') + "\"}{\\fldrslt long}}",
         "long",
         {{"long", nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        rtf::read("{\\rtf1\\ansi\\ansicpg1252 " + c.body + "\\par}", doc);
        EXPECT_EQ(rtf::visibleText(doc), QString::fromUtf8(c.visible));
        std::vector<std::pair<QString, QString>> links;
        for (const Frag& f : fragments(doc.begin()))
            if (f.format.isAnchor())
                links.emplace_back(f.text, f.format.anchorHref());
        ASSERT_EQ(links.size(), c.links.size());
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].first, QString::fromUtf8(c.links[i].first));
            // For the unending instruction, only the target's length is bounded here.
            if (c.links[i].second)
                EXPECT_EQ(links[i].second, QString::fromUtf8(c.links[i].second));
            else
                EXPECT_LE(links[i].second.size(), 4096);
        }

        const QByteArray written = rtf::write(doc);
        // One HYPERLINK field is written per link and none for other fields.
        EXPECT_EQ(written.count("{\\field{\\*\\fldinst HYPERLINK \""), qsizetype(c.links.size()));
        QTextDocument again;
        rtf::read(written, again);
        EXPECT_EQ(rtf::visibleText(again), rtf::visibleText(doc));
        std::size_t i = 0;
        for (const Frag& f : fragments(again.begin()))
            if (f.format.isAnchor() && i < links.size()) {
                QString target = links[i++].second;
                // The writer turns a double quote in a target into %22, so the target read back
                // carries %22 instead.
                target.replace(u'"', QStringLiteral("%22"));
                EXPECT_EQ(f.format.anchorHref(), target);
            }
        EXPECT_EQ(i, links.size());
        EXPECT_EQ(rtf::write(again), written);
    }
}

TEST_F(RtfTest, TheNotesDefaultFaceAndSizeBecomeTheDocumentsDefault)
{
    struct Case {
        const char* name;
        QByteArray header;
        const char* family; // nullptr: the document's default stays
        double points;      // 0: likewise
    };
    // \deff1 names Georgia. Normal style \s0 gives Georgia and 15 points from \fs30, and \cs15 and
    // \s1 change nothing. A Normal style without \s0 still gives 10 points but no face. \defchp
    // gives Verdana 11. \deff7 is missing from the table, so the defaults stay.
    const Case cases[] = {
        {"\\deff", "\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Georgia;}}", "Georgia", 0},
        {"Normal style",
         "\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Georgia;}}{\\stylesheet{\\s0\\f1\\fs30 Normal;}{\\*\\cs15\\fs60 Lien;}"
         "{\\s1\\fs40 Titre;}}",
         "Georgia", 15},
        {"Normal style without its number", "{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\ql\\fs20\\snext0 Normal;}}",
         nullptr, 10},
        {"\\defchp", "{\\fonttbl{\\f0 Arial;}{\\f2 Verdana;}}{\\*\\defchp \\f2\\fs22}", "Verdana", 11},
        {"a face missing from the table", "\\deff7{\\fonttbl{\\f0 Arial;}}", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        // The editor's default, Tahoma at 15 pixels. A size left in pixels shows that the note's
        // size was not applied.
        QFont editorFont(QStringLiteral("Tahoma"));
        editorFont.setPixelSize(15);
        doc.setDefaultFont(editorFont);
        rtf::read("{\\rtf1\\ansi" + c.header + "\\pard sans format\\par}", doc);
        EXPECT_EQ(doc.defaultFont().family(), c.family ? QString::fromUtf8(c.family) : QStringLiteral("Tahoma"));
        if (c.points > 0)
            EXPECT_DOUBLE_EQ(doc.defaultFont().pointSizeF(), c.points);
        else
            EXPECT_EQ(doc.defaultFont().pixelSize(), 15);
        const auto f = fragments(doc.begin());
        ASSERT_EQ(f.size(), 1u);
        // Text in the default face and size carries neither of its own, so later changes to the
        // defaults reach it.
        EXPECT_TRUE(family(f[0].format).isEmpty());
        EXPECT_FALSE(f[0].format.hasProperty(QTextFormat::FontPointSize));

        // Written back as the note's defaults.
        const QByteArray written = rtf::write(doc);
        QTextDocument again;
        again.setDefaultFont(editorFont);
        rtf::read(written, again);
        EXPECT_EQ(again.defaultFont().family(), doc.defaultFont().family());
        EXPECT_DOUBLE_EQ(again.defaultFont().pointSizeF(), doc.defaultFont().pointSizeF());
        EXPECT_EQ(rtf::write(again), written);
    }

    // A document that names no default face is written in the program's.
    QTextDocument doc;
    QTextCursor(&doc).insertText("texte");
    const QByteArray written = rtf::write(doc);
    // With no face named, the writer puts Tahoma as \f0 and never writes the platform's default
    // family name.
    EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}"))
        << written.constData();
    EXPECT_FALSE(written.contains("Sans Serif"));
}

TEST_F(RtfTest, HighlightIsReadAndWritten)
{
    // Four ways to mark a background: \highlight in a group, \highlight toggled off with
    // \highlight0, \chcbpat and \cb, each pointing to colour 1.
    const QByteArray cases[] = {"a{\\highlight1 b}c", "a\\highlight1 b\\highlight0 c", "a{\\chcbpat1 b}c",
                                "a{\\cb1 b}c"};
    for (const QByteArray& body : cases) {
        SCOPED_TRACE(body.constData());
        QTextDocument doc;
        rtf::read("{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}" + body + "}", doc);
        const auto f = fragments(doc.begin());
        ASSERT_EQ(f.size(), 3u);
        EXPECT_FALSE(f[0].format.hasProperty(QTextFormat::BackgroundBrush));
        EXPECT_EQ(f[1].format.background().color(), QColor(255, 255, 0));
        EXPECT_FALSE(f[2].format.hasProperty(QTextFormat::BackgroundBrush));
        const QByteArray written = rtf::write(doc);
        // The writer writes every form as \highlight toggles.
        EXPECT_TRUE(written.contains("\\highlight1 b\\highlight0 c")) << written.constData();
        QTextDocument again;
        rtf::read(written, again);
        expectSameDocument(doc, again);
    }
}

// Lists as Word and LibreOffice write them: a list table, each paragraph's \ls, and its number or bullet again
// as \listtext for older readers.
TEST_F(RtfTest, ListTableListsAreRead)
{
    // List 7 has \levelnfc23 at level 0 and \levelnfc0 at level 1; list 8 has \levelnfc4. The
    // overrides map \ls1 to list 7 and \ls2 to list 8.
    const QByteArray tables = "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\leveljc0{\\leveltext "
                              "\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}{\\listlevel\\levelnfc0{\\leveltext "
                              "\\'02\\'01.;}{\\levelnumbers\\'01;}}{\\listname ;}\\listid7}{\\list{\\listlevel"
                              "\\levelnfcn4\\levelnfc4{\\leveltext\\'02\\'00);}}\\listid8}}"
                              "{\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
                              "{\\listoverride\\listid8\\ls2}}";
    struct Case {
        const char* name;
        QByteArray paragraphs;
        std::vector<const char*> texts;
        std::vector<bool> bullets;
    };
    // \ls1 at \ilvl0 becomes a QTextList and its \listtext is dropped. At \ilvl1, and under \ls2,
    // the number stays as text before a tab. \ls9 has no override, so its \listtext stays as text.
    const Case cases[] = {
        {"LibreOffice bullets",
         "\\pard\\plain\\f0{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ilvl0\\ls1 \\li720\\fi-360 un\\par"
         "\\pard\\plain{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ilvl0\\ls1 \\li720\\fi-360 deux\\par\\pard "
         "fin\\par",
         {"un", "deux", "fin"},
         {true, true, false}},
        {"Word bullets",
         "{\\listtext\\pard\\plain\\f3 \\'b7\\tab}\\pard\\plain \\ls1\\ilvl0\\fi-360\\li720 un\\par",
         {"un"},
         {true}},
        {"numbers stay as text",
         "{\\listtext\\pard\\plain 1.\\tab}\\ilvl1\\ls1 un\\par{\\listtext 2.\\tab}\\ilvl1\\ls1 deux\\par"
         "{\\listtext a)\\tab}\\ls2 trois\\par",
         {"1.\tun", "2.\tdeux", "a)\ttrois"},
         {false, false, false}},
        {"a list missing from the tables", "{\\listtext \\'b7\\tab}\\ls9 un\\par", {"\xC2\xB7\tun"}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        rtf::read("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f3 Symbol;}}" + tables + c.paragraphs + "}",
                  doc);
        ASSERT_EQ(std::size_t(doc.blockCount()), c.texts.size());
        for (int i = 0; i < doc.blockCount(); ++i) {
            EXPECT_EQ(blockAt(doc, i).text(), QString::fromUtf8(c.texts[i])) << i;
            EXPECT_EQ(blockAt(doc, i).textList() != nullptr, c.bullets[i]) << i;
        }
        // In every case no bullet character remains in the text.
        EXPECT_FALSE(doc.toPlainText().contains(QChar(0x2022)));
    }
}

#ifdef KAD_TEST_FIXTURES
// Reads a fixture from the directory named by KAD_TEST_FIXTURES. It returns an empty array when
// the file cannot be opened, so the checks that follow fail instead of crashing.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(KAD_TEST_FIXTURES "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One expected fragment: its block index, its exact text and a check on its format.
struct Expected {
    int block;
    const char* text; // UTF-8, one fragment
    std::function<void(const QTextCharFormat&)> check;
};

// Finds the fragment of a block with exactly this text.
std::optional<QTextCharFormat> formatOf(const QTextDocument& doc, int block, const QString& text)
{
    // Only whole fragments match, so a text split over runs or sharing a run is not found; the
    // first match wins.
    for (const Frag& f : fragments(blockAt(doc, block)))
        if (f.text == text)
            return f.format;
    return std::nullopt;
}

void expectFragments(const QTextDocument& doc, const std::vector<Expected>& expected)
{
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        const auto format = formatOf(doc, e.block, QString::fromUtf8(e.text));
        // The ASSERT leaves only expectFragments, skipping the remaining entries, and prints the
        // visible text.
        ASSERT_TRUE(format.has_value()) << rtf::visibleText(doc).toStdString();
        e.check(*format);
    }
}

// Fixtures written by LibreOffice's RTF export from small documents (see fixtures/regenerate.sh).
TEST_F(RtfTest, ReadsWhatLibreOfficeWrites)
{
    // liberation(face, points) returns a checker of the fragment's own face and size; the outer
    // arguments are captured by copy.
    const auto liberation = [](const char* face, double points) {
        return [=](const QTextCharFormat& f) {
            EXPECT_EQ(family(f), face);
            EXPECT_DOUBLE_EQ(f.fontPointSize(), points);
        };
    };
    const auto bold = [](const QTextCharFormat& f) { EXPECT_EQ(f.fontWeight(), QFont::Bold); };
    const auto italic = [](const QTextCharFormat& f) { EXPECT_TRUE(f.fontItalic()); };
    const auto link = [](const char* target) {
        return [=](const QTextCharFormat& f) {
            EXPECT_TRUE(f.isAnchor());
            EXPECT_EQ(f.anchorHref(), target);
        };
    };
    const auto highlight = [](QColor color) {
        return [=](const QTextCharFormat& f) { EXPECT_EQ(f.background().color(), color); };
    };

    {
        SCOPED_TRACE("libreoffice-formatting.rtf");
        QTextDocument doc;
        rtf::read(fixture("libreoffice-formatting.rtf"), doc);
        EXPECT_EQ(rtf::visibleText(doc), QString::fromUtf8("Texte par défaut, gras et italique.\n"
                                                           "Voir le site ou un courriel.\n"
                                                           "premier point\nsecond point\n 1.\tun\n 2.\tdeux\n"
                                                           "Un mot surligné ici.\nCentré petit mono"));
        EXPECT_EQ(doc.defaultFont().family(), "Liberation Sans");
        EXPECT_DOUBLE_EQ(doc.defaultFont().pointSizeF(), 13);
        expectFragments(doc, {
                                 {0, "Texte par défaut, ", liberation("Liberation Sans", 13)},
                                 {0, "gras", bold},
                                 {0, "italique", italic},
                                 {1, "le site", link("https://www.example.org/films?id=7&x=1")},
                                 {1, "un courriel", link("mailto:contact@example.org")},
                                 {3, "point", bold},
                                 {6, "surligné", highlight(QColor(255, 255, 0))},
                                 {7, "petit mono", liberation("Liberation Mono", 9)},
                             });
        // "Voir " before the link is not part of the anchor. The optional is used without a check,
        // so the fragment must exist.
        EXPECT_FALSE(formatOf(doc, 1, "Voir ")->isAnchor());
        ASSERT_NE(blockAt(doc, 2).textList(), nullptr);
        EXPECT_EQ(blockAt(doc, 2).textList(), blockAt(doc, 3).textList());
        EXPECT_DOUBLE_EQ(blockAt(doc, 2).blockFormat().leftMargin(), 48);
        // The numbered paragraphs, blocks 4 and 5, stay plain text without a list.
        for (int numbered : {4, 5})
            EXPECT_EQ(blockAt(doc, numbered).textList(), nullptr);
        EXPECT_EQ(blockAt(doc, 7).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }
    {
        SCOPED_TRACE("libreoffice-highlight.rtf");
        QTextDocument doc;
        rtf::read(fixture("libreoffice-highlight.rtf"), doc);
        EXPECT_EQ(rtf::visibleText(doc), QString::fromUtf8("Un mot surligné et un autre."));
        expectFragments(doc, {
                                 {0, "surligné", highlight(QColor(255, 255, 0))},
                                 {0, "autre", highlight(QColor(0, 255, 0))},
                                 {0, "autre", bold},
                             });
        EXPECT_FALSE(formatOf(doc, 0, " et un ")->hasProperty(QTextFormat::BackgroundBrush));
    }
    {
        SCOPED_TRACE("libreoffice-web.rtf");
        QTextDocument doc;
        rtf::read(fixture("libreoffice-web.rtf"), doc);
        EXPECT_EQ(rtf::visibleText(doc), QString::fromUtf8("Texte gras et italique avec un lien vers le site.\n"
                                                           "premier point\nsecond point\nCentré"));
        EXPECT_EQ(doc.defaultFont().family(), "Liberation Serif");
        EXPECT_DOUBLE_EQ(doc.defaultFont().pointSizeF(), 14);
        expectFragments(doc, {
                                 {0, "gras", bold},
                                 {0, "italique", italic},
                                 {0, "lien vers le site", link("https://www.example.org/page?a=1&b=2")},
                             });
        EXPECT_NE(blockAt(doc, 1).textList(), nullptr);
        EXPECT_EQ(blockAt(doc, 1).textList(), blockAt(doc, 2).textList());
        EXPECT_EQ(blockAt(doc, 3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }
}
#endif

// What our writer makes, as LibreOffice reads it. Needs soffice (not in CI); each run has its own profile so that
// tests can run side by side.
TEST_F(RtfTest, LibreOfficeReadsWhatWeWrite)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // soffice is looked up on PATH; without it the test is skipped.
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    QTextDocument doc;
    rtf::read(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}{\\colortbl;\\red255\\green255"
        "\\blue0;}\\pard Voir {\\field{\\*\\fldinst HYPERLINK \"https://www.example.org/films?id=7\"}{\\fldrslt le "
        "site}} et un {\\highlight1 mot}.\\par\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0"
        "{\\pntxtb\\'b7}}premier point\\par{\\pntext\\f1\\'b7\\tab}second point\\par\\pard fin\\par}",
        doc);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile note(dir.filePath("note.rtf"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(rtf::write(doc));
    }
    auto convert = [&](const char* format) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and UserInstallation both point into the temporary directory, so each run gets its
        // own profile.
        env.insert("HOME", dir.path());
        process.setProcessEnvironment(env);
        process.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                                "--headless", "--convert-to", QString::fromLatin1(format), "--outdir",
                                dir.filePath("out"), dir.filePath("note.rtf")});
        // Waits up to 120000 ms, two minutes, for the conversion.
        EXPECT_TRUE(process.waitForFinished(120000));
        QFile out(dir.filePath(QStringLiteral("out/note.") + QString::fromLatin1(format)));
        // An empty string when no output file was made, so the checks fail with the output
        // printed.
        return out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QString();
    };
    const QString text = convert("txt");
    EXPECT_TRUE(text.contains(QString::fromUtf8("Voir le site et un mot."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("• premier point"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("• second point"))) << text.toStdString();
    // "fin" follows \pard, so it must not become a bullet item.
    EXPECT_FALSE(text.contains(QString::fromUtf8("• fin"))) << text.toStdString();
    const QString flat = convert("fodt");
    EXPECT_TRUE(flat.contains("xlink:href=\"https://www.example.org/films?id=7\"")) << flat.toStdString();
    // In the flat document format, exactly the two bullet paragraphs are list items.
    EXPECT_EQ(flat.count("<text:list-item>"), 2) << flat.toStdString();
    EXPECT_TRUE(flat.contains("fo:background-color=\"#ffff00\"")) << flat.toStdString();
}

} // namespace
