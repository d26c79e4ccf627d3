// The notes' rich text: what the Windows rich-edit control writes, round trips, plain text and damaged input.
#include "app/records/Rtf.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include <vector>

namespace {

void ensureApp()
{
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

struct Frag {
    QString text;
    QTextCharFormat format;
};

std::vector<Frag> fragments(const QTextBlock& block)
{
    std::vector<Frag> out;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        out.push_back({it.fragment().text(), it.fragment().charFormat()});
    return out;
}

QString family(const QTextCharFormat& f)
{
    return f.property(QTextFormat::FontFamilies).toStringList().value(0);
}
bool hidden(const QTextCharFormat& f)
{
    return f.property(rtf::HiddenProperty).toBool();
}

QTextBlock blockAt(const QTextDocument& doc, int n)
{
    return doc.findBlockByNumber(n);
}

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
    ASSERT_EQ(f0.size(), 8u);
    EXPECT_EQ(f0[0].text, "Plain ");
    EXPECT_EQ(family(f0[0].format), "Tahoma");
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
    EXPECT_EQ(f1[0].format.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(family(f1[0].format), "Arial");
    EXPECT_DOUBLE_EQ(f1[0].format.fontPointSize(), 12.0);

    const QTextBlock b2 = blockAt(doc, 2);
    EXPECT_EQ(b2.text(), "right");
    EXPECT_EQ(b2.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_DOUBLE_EQ(b2.blockFormat().textIndent(), -24.0);
    EXPECT_DOUBLE_EQ(b2.blockFormat().leftMargin(), 48.0);
    EXPECT_DOUBLE_EQ(b2.blockFormat().rightMargin(), 20.0);
    EXPECT_EQ(fragments(b2)[0].format.foreground().color(), QColor(0, 0, 128));
    EXPECT_EQ(b2.textList(), nullptr);

    const QTextBlock b3 = blockAt(doc, 3), b4 = blockAt(doc, 4);
    EXPECT_EQ(b3.text(), "one");
    EXPECT_EQ(b4.text(), "two");
    ASSERT_NE(b3.textList(), nullptr);
    EXPECT_EQ(b3.textList(), b4.textList());
    EXPECT_DOUBLE_EQ(b3.blockFormat().leftMargin(), 24.0);

    // The record link: its name alone is shown, under an anchor holding the whole link.
    const QTextBlock b5 = blockAt(doc, 5);
    EXPECT_EQ(b5.text(), " Le_Film end");
    EXPECT_EQ(blockAt(doc, 5).textList(), nullptr);
    auto f5 = fragments(b5);
    ASSERT_EQ(f5.size(), 3u);
    EXPECT_FALSE(f5[0].format.isAnchor());
    EXPECT_EQ(f5[1].text, "Le_Film");
    EXPECT_TRUE(f5[1].format.isAnchor());
    EXPECT_EQ(f5[1].format.anchorHref(), "file://Fiche_Film:Le_Film#12");
    EXPECT_FALSE(f5[2].format.isAnchor());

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
        EXPECT_EQ(doc.toRawText(), QString::fromUtf8(c.expected)) << c.rtf;
    }
}

TEST_F(RtfTest, LineBreakStaysInTheParagraph)
{
    QTextDocument doc;
    rtf::read("{\\rtf1 a\\line b\\par c}", doc);
    EXPECT_EQ(doc.blockCount(), 2);
    EXPECT_EQ(rtf::visibleText(doc), "a\nb\nc");
}

TEST_F(RtfTest, GroupsRestoreCharacterFormatting)
{
    QTextDocument doc;
    rtf::read("{\\rtf1 a{\\b b{\\i c}d}e}", doc);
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

QByteArray pngBytes()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TEST_F(RtfTest, PngPicturesBecomeImages)
{
    const QByteArray rtfText = "{\\rtf1 a{\\pict\\pngblip\\picw3\\pich2\\picwgoal90\\pichgoal60 " + pngBytes().toHex() +
                               "}b{\\pict\\wmetafile8 0102}c}";
    QTextDocument doc;
    rtf::read(rtfText, doc);
    EXPECT_EQ(doc.toPlainText(), QString("a") + QChar(QChar::ObjectReplacementCharacter) + "bc");
    auto f = fragments(doc.begin());
    ASSERT_GE(f.size(), 2u);
    ASSERT_TRUE(f[1].format.isImageFormat());
    const QTextImageFormat img = f[1].format.toImageFormat();
    EXPECT_DOUBLE_EQ(img.width(), 6.0);
    const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(img.name()));
    EXPECT_EQ(res.value<QImage>().size(), QSize(3, 2));

    // And the picture survives a write and a read.
    QTextDocument again;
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
            EXPECT_EQ(p.fontWeight() >= QFont::DemiBold, q.fontWeight() >= QFont::DemiBold) << fx[j].text.toStdString();
            EXPECT_EQ(p.fontItalic(), q.fontItalic());
            EXPECT_EQ(p.fontUnderline(), q.fontUnderline());
            EXPECT_EQ(p.fontStrikeOut(), q.fontStrikeOut());
            EXPECT_EQ(hidden(p), hidden(q));
            EXPECT_EQ(p.isAnchor(), q.isAnchor());
            EXPECT_EQ(p.anchorHref(), q.anchorHref());
            EXPECT_EQ(family(p), family(q));
            EXPECT_DOUBLE_EQ(p.fontPointSize(), q.fontPointSize());
            EXPECT_EQ(p.hasProperty(QTextFormat::ForegroundBrush), q.hasProperty(QTextFormat::ForegroundBrush));
            if (p.hasProperty(QTextFormat::ForegroundBrush)) {
                EXPECT_EQ(p.foreground().color(), q.foreground().color());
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
    cursor.insertBlock(centred);
    cursor.insertText("second", bold);
    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    cursor.insertBlock(justified);
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText("bullet one", plain);
    cursor.insertBlock();
    cursor.insertText("bullet two", plain);
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText("after an empty line", plain);

    ASSERT_EQ(blockAt(doc, 4).textList(), nullptr);
    const QByteArray written = rtf::write(doc);
    EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));
    EXPECT_TRUE(written.contains("C\\'9cur \\'80 \\'e0 l'\\'e9t\\'e9"));
    EXPECT_TRUE(written.contains("\\u937?"));
    QTextDocument back;
    rtf::read(written, back);
    expectSameDocument(doc, back);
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
        EXPECT_EQ(rtf::write(again), written);
    }

    // What a Windows reader of the stored note finds: the hidden pieces as hidden runs.
    QTextDocument doc;
    rtf::read(QByteArray("{\\rtf1 \\v file://Fiche_Film:\\v0 Le_Film\\v #12\\v0  }"), doc);
    const QByteArray written = rtf::write(doc);
    EXPECT_TRUE(written.contains("\\v file://Fiche_Film:\\v0 Le_Film\\v #12\\v0")) << written.constData();
}

TEST_F(RtfTest, HiddenTextThatIsNoLinkStaysHidden)
{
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
        EXPECT_TRUE(anyHidden);
    }
}

TEST_F(RtfTest, EmptyDocuments)
{
    QTextDocument doc;
    QTextDocument back;
    rtf::read(rtf::write(doc), back);
    EXPECT_EQ(back.blockCount(), 1);
    EXPECT_TRUE(back.toPlainText().isEmpty());
    rtf::read("{\\rtf1}", back);
    EXPECT_TRUE(back.toPlainText().isEmpty());
}

TEST_F(RtfTest, NonRtfIsPlainWindows1252)
{
    QTextDocument doc;
    rtf::read("C\x9cur \x80 \xe0 l'\xe9t\xe9\r\nline two", doc);
    EXPECT_EQ(doc.blockCount(), 2);
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Cœur € à l'été\nline two"));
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
        EXPECT_GE(doc.blockCount(), 1);
        rtf::write(doc);
    }
    QTextDocument doc;
    rtf::read("{\\rtf1 abc", doc);
    EXPECT_EQ(doc.toPlainText(), "abc");
    rtf::read("{\\rtf1 a}}}}b", doc);
    EXPECT_EQ(doc.toPlainText(), "a");
}

} // namespace
