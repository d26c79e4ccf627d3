/*
 * Converts a QTextDocument into RTF bytes. Writer walks the document's blocks and fragments in
 * order, writing control words and text into a body buffer while it collects the fonts and colors
 * that the runs use. Only after the body is finished does run() build the header: font table,
 * color table and an optional Normal style. The body then follows the header. Character formatting
 * is tracked as a CharState, so only changes are written. Links open when a fragment's href
 * differs from the previous one and close at the next change or at the paragraph's end.
 */
#include "app/records/Rtf.h"
#include "app/records/RtfCommon.h"

#include "app/records/RecordLink.h"
#include "common/text/TextHelpers.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rtf {

namespace {

using namespace detail;

// Writes text into RTF. needSpace is shared with the caller: it is true after a control word, so
// the next plain character first gets a delimiting space. Printable ASCII passes through
// unchanged, control characters other than tab are dropped, and escapes that end on their own
// clear the flag.
void appendEscaped(QByteArray& out, QStringView text, bool& needSpace)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u >= 0x20 && u < 0x80 && u != '\\' && u != '{' && u != '}') {
            if (needSpace)
                out += ' ';
            needSpace = false;
            out += char(u);
            continue;
        }
        if (u < 0x20 && u != '\t')
            continue;
        needSpace = false;
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab";
            needSpace = true;
        } else if (u == QChar::LineSeparator) {
            out += "\\line";
            needSpace = true;
        } else if (u == 0x2011) {
            // U+2011, the non-breaking hyphen, has its own control symbol.
            out += "\\_";
        } else if (const QByteArray escape = text::richTextEscape(ch); !escape.isEmpty()) {
            out += escape;
        } else {
            out += "\\u" + QByteArray::number(u > 32767 ? int(u) - 65536 : int(u)) + '?';
        }
    }
}

// Prefers the first entry of the families list and falls back to the single family property.
QString familyOf(const QTextCharFormat& f)
{
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty())
        return families.first();
    return f.property(QTextFormat::FontFamily).toString();
}

// A link target as a field's quoted argument. Readers differ on escapes inside the quotes (LibreOffice keeps them
// as typed): quotes and backslashes, which no address holds as such, go in percent-encoded.
QString fieldArgument(const QString& target)
{
    QString out = target;
    out.replace(u'"', QStringLiteral("%22"));
    out.replace(u'\\', QStringLiteral("%5C"));
    return out;
}

// Single-use state for one conversion: run() fills the tables and the body, so calling it twice
// would grow them further.
class Writer {
public:
    Writer(const QTextDocument& doc, Layout layout) : doc_(doc), compact_(layout == Layout::Compact) {}
    QByteArray run();

private:
    CharState charsOf(const QTextCharFormat& f);
    int fontIndex(const QString& family);
    int colorIndex(const QColor& color);
    // Marks that a delimiter is owed before any literal text that follows.
    void word(const QByteArray& w)
    {
        body_ += w;
        needSpace_ = true;
    }
    void switchTo(const CharState& target);
    void startParagraph(const QTextBlock& block);
    void endParagraph();
    void fragment(const QTextFragment& fragment);
    void closeLink();
    void writeImage(const QTextImageFormat& f);

    const QTextDocument& doc_;
    const bool compact_;
    // The body is built before the header, because the font and color tables are only known once
    // every run has been seen.
    QByteArray body_;
    // A family's position in this list is its \f number. Entry 0 is added by run() as the document
    // default.
    QStringList fonts_;
    // Colors in order of first use. RTF's color 0 is the empty "auto" entry, so these are numbered
    // from 1.
    std::vector<QRgb> colors_;
    // The formatting the reader is currently in, as last written.
    CharState current_;
    bool needSpace_ = false;
    bool anyBullet_ = false;
    // The link being written: a record link (hidden pieces around its name) or a hyperlink field.
    QString link_;
    // True when link_ is an open HYPERLINK field rather than a record link.
    bool linkIsField_ = false;
    // Formatting of the latest fragment, used when the hidden tail of a record link is written.
    CharState linkChars_;
    // Formatting outside the field. The reader discards changes made inside the field's group when
    // it closes.
    CharState beforeField_;
};

// Linear lookup that appends unseen families, so the same face always gets the same index.
int Writer::fontIndex(const QString& family)
{
    qsizetype i = fonts_.indexOf(family);
    if (i < 0) {
        fonts_ << family;
        i = fonts_.size() - 1;
    }
    return int(i);
}

// Matches on RGB only, since alpha is dropped. The first color gets 1, a second distinct one gets
// 2, and the first again gets 1.
int Writer::colorIndex(const QColor& color)
{
    const QRgb rgb = color.rgb();
    for (std::size_t i = 0; i < colors_.size(); ++i)
        if (colors_[i] == rgb)
            return int(i) + 1;
    colors_.push_back(rgb);
    return int(colors_.size());
}

CharState Writer::charsOf(const QTextCharFormat& f)
{
    CharState c;
    // Demibold and heavier count as bold, since RTF has only on and off.
    c.bold = f.fontWeight() >= QFont::DemiBold;
    c.italic = f.fontItalic();
    c.underline = f.fontUnderline();
    c.strike = f.fontStrikeOut();
    c.hidden = f.property(HiddenProperty).toBool();
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        c.halfPoints = qMin(qRound(f.fontPointSize() * 2), MaxHalfPoints);
    // Runs that name no face stay in the document's default, the font table's first (\deff0).
    const QString family = familyOf(f);
    if (!family.isEmpty())
        c.font = fontIndex(family);
    // A brush with NoBrush sets no color even when the property is present.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        c.color = colorIndex(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        c.highlight = colorIndex(f.background().color());
    return c;
}

void Writer::switchTo(const CharState& t)
{
    // Dropping a font or size needs \plain, which resets everything. Every property of the target
    // is then written again. For example, going from bold in font 2 to bold with no font gives
    // \plain\b.
    if ((current_.font >= 0 && t.font < 0) || (current_.halfPoints > 0 && t.halfPoints <= 0)) {
        // There is no word for "back to the default" font or size.
        word("\\plain");
        current_ = CharState{};
    }
    auto flag = [&](bool was, bool now, const char* onWord, const char* offWord) {
        if (was != now)
            word(now ? onWord : offWord);
    };
    auto number = [&](int was, int now, const char* w) {
        if (was != now)
            word(w + QByteArray::number(now));
    };
    number(current_.font, t.font, "\\f");
    number(current_.halfPoints, t.halfPoints, "\\fs");
    number(current_.color, t.color, "\\cf");
    number(current_.highlight, t.highlight, "\\highlight");
    flag(current_.bold, t.bold, "\\b", "\\b0");
    flag(current_.italic, t.italic, "\\i", "\\i0");
    flag(current_.underline, t.underline, "\\ul", "\\ulnone");
    flag(current_.strike, t.strike, "\\strike", "\\strike0");
    flag(current_.hidden, t.hidden, "\\v", "\\v0");
    current_ = t;
}

// Image formats that can be embedded as is, judged from the stored bytes.
enum class StoredKind { Unknown, Png, Jpeg };

// Recognises the format from its leading signature bytes.
StoredKind storedKind(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG"))
        return StoredKind::Png;
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return StoredKind::Jpeg;
    return StoredKind::Unknown;
}

// Tries three sources in turn: a stored raw group, the original stored bytes, then the image
// resource re-encoded as PNG. If none of them works, nothing is written.
void Writer::writeImage(const QTextImageFormat& f)
{
    // A picture the reader could not show goes back as the group it was read from.
    QString group = f.property(GroupProperty).toString();
    if (group.isEmpty() && !f.name().isEmpty())
        group = groupResource(f.name());
    const QByteArray stored =
        group.isEmpty() ? QByteArray() : doc_.resource(QTextDocument::UserResource, QUrl(group)).toByteArray();
    // A stored brace-delimited group is copied verbatim, so the reader gets back exactly what it
    // could not show.
    if (stored.startsWith('{') && stored.endsWith('}')) {
        body_ += stored;
        needSpace_ = false;
        return;
    }
    QByteArray bytes;
    QSize size;
    const char* blip = "\\pngblip";
    // A picture read from a note is written back with its stored bytes.
    if (const QString source = f.property(SourceProperty).toString(); !source.isEmpty()) {
        bytes = doc_.resource(QTextDocument::UserResource, QUrl(source)).toByteArray();
        const StoredKind kind = storedKind(bytes);
        if (kind != StoredKind::Unknown) {
            size = headerSize(bytes, kind == StoredKind::Png ? "png" : "jpeg");
            if (kind == StoredKind::Jpeg)
                blip = "\\jpegblip";
        }
        // Bytes whose format or header size cannot be read are dropped so that the PNG path is
        // used instead.
        if (!size.isValid())
            bytes.clear();
    }
    if (bytes.isEmpty()) {
        const QVariant v = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage image;
        if (v.typeId() == QMetaType::QImage)
            image = v.value<QImage>();
        else if (v.typeId() == QMetaType::QPixmap)
            image = v.value<QPixmap>().toImage();
        else if (v.typeId() == QMetaType::QByteArray)
            image = QImage::fromData(v.toByteArray());
        // An undecodable or missing resource writes no picture at all.
        if (image.isNull())
            return;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;
        size = image.size();
    }
    // The displayed size comes from the format if it has one, otherwise from the picture. It is
    // scaled down, keeping the aspect ratio, so neither side exceeds PagePixels. A picture twice
    // PagePixels wide is halved on both sides.
    QSizeF shown(f.width() > 0 ? f.width() : size.width(), f.height() > 0 ? f.height() : size.height());
    shown *= std::min({1.0, PagePixels / std::max(shown.width(), 1.0), PagePixels / std::max(shown.height(), 1.0)});
    // Pixels become twips at 15 per pixel, which is 1440 twips per inch over 96 pixels.
    body_ += "{\\pict" + QByteArray(blip) + "\\picw" + QByteArray::number(size.width()) + "\\pich" +
             QByteArray::number(size.height()) + "\\picwgoal" + QByteArray::number(qRound(shown.width() * 15)) +
             "\\pichgoal" + QByteArray::number(qRound(shown.height() * 15)) + "\r\n";
    const QByteArray hex = bytes.toHex();
    // Hex is written in lines of 128 characters, which is 64 source bytes.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        body_ += QByteArrayView(hex).sliced(i, qMin<qsizetype>(128, hex.size() - i));
        body_ += "\r\n";
    }
    body_ += "}";
    needSpace_ = false;
}

void Writer::startParagraph(const QTextBlock& block)
{
    const QTextBlockFormat bf = block.blockFormat();
    // \pard clears the previous paragraph's properties, so each paragraph states all of its own.
    word("\\pard");
    if (block.textList()) {
        anyBullet_ = true;
        // @SYM@ is replaced in run() with the Symbol font's index, which is known only after every
        // other font is collected. \pntext gives the visible bullet to readers that ignore \*\pn.
        body_ += "{\\pntext\\f@SYM@\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf@SYM@\\pnindent0{\\pntxtb\\'b7}}";
        needSpace_ = false;
    }
    const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignHCenter)
        word("\\qc");
    else if (align & Qt::AlignRight)
        word("\\qr");
    else if (align & Qt::AlignJustify)
        word("\\qj");
    auto twips = [&](double px, const char* w, int low) {
        // Values are clamped to [low, PageTwips], and a result of zero is omitted.
        const int t = qBound(low, qRound(px * 15), PageTwips);
        if (t != 0)
            word(w + QByteArray::number(t));
    };
    const int left = qBound(0, qRound(bf.leftMargin() * 15), PageTwips);
    // The first-line indent may be negative but not beyond the left margin. A 20px margin allows
    // -300 twips, so a -30px indent (-450) is written as -300.
    twips(bf.textIndent(), "\\fi", -left);
    twips(bf.leftMargin(), "\\li", 0);
    twips(bf.rightMargin(), "\\ri", 0);
    twips(bf.topMargin(), "\\sb", 0);
    twips(bf.bottomMargin(), "\\sa", 0);
}

void Writer::closeLink()
{
    if (link_.isEmpty())
        return;
    if (linkIsField_) {
        // These braces close the result group and the field group, after which the reader is back
        // in the formatting from before the field.
        body_ += "}}";
        current_ = beforeField_;
        needSpace_ = false;
    } else if (const qsizetype hash = link_.lastIndexOf(u'#'); hash >= recordlink::PrefixLength) {
        CharState hidden = linkChars_;
        hidden.hidden = true;
        switchTo(hidden);
        appendEscaped(body_, QStringView(link_).mid(hash), needSpace_);
    }
    link_.clear();
}

void Writer::fragment(const QTextFragment& fragment)
{
    const QTextCharFormat cf = fragment.charFormat();
    const CharState chars = charsOf(cf);
    const QString href = cf.isAnchor() ? cf.anchorHref() : QString();
    // Fragments that share an href continue one link. Any change closes the previous link first.
    if (href != link_) {
        closeLink();
        if (recordlink::kindOf(href) != recordlink::Kind::None) {
            // A record link's hidden pieces are written around its visible name.
            CharState hidden = chars;
            hidden.hidden = true;
            switchTo(hidden);
            // The link's prefix goes before the name, hidden. The visible fragment text is the
            // name, and closeLink writes the hidden tail.
            appendEscaped(body_, QStringView(href).left(recordlink::PrefixLength), needSpace_);
            linkIsField_ = false;
        } else if (!href.isEmpty()) {
            body_ += "{\\field{\\*\\fldinst HYPERLINK \"";
            // The space flag is local because the argument follows a quote, not a control word.
            bool space = false;
            appendEscaped(body_, fieldArgument(href), space);
            body_ += "\"}{\\fldrslt";
            // The field result starts right after a control word, so the next text needs a
            // delimiter.
            needSpace_ = true;
            // Captured before switchTo changes current_, so closeLink can restore the outside
            // state.
            beforeField_ = current_;
            linkIsField_ = true;
        }
        link_ = href;
    }
    switchTo(chars);
    linkChars_ = chars;
    if (cf.isImageFormat()) {
        // Each character of an image fragment stands for one image with the same format.
        for (qsizetype i = 0; i < fragment.text().size(); ++i)
            writeImage(cf.toImageFormat());
        return;
    }
    appendEscaped(body_, fragment.text(), needSpace_);
}

void Writer::endParagraph()
{
    closeLink();
    // In compact layout \par is left as a word, so the next literal text or \pard is delimited by
    // a space rather than a line break.
    if (compact_) {
        word("\\par");
        return;
    }
    body_ += "\\par\r\n";
    needSpace_ = false;
}

QByteArray Writer::run()
{
    const QFont base = doc_.defaultFont();
    // The default font's family is written only if it was explicitly set. Otherwise DefaultFamily
    // is used as font 0.
    const bool baseNamed = base.resolveMask() & (QFont::FamilyResolved | QFont::FamiliesResolved);
    fonts_ << (baseNamed && !base.family().isEmpty() ? base.family() : DefaultFamily);
    for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
        // Blocks that continue the previous paragraph are appended to it without a new \pard.
        if (b == doc_.begin() || !continuesParagraph(b)) {
            if (b != doc_.begin())
                endParagraph();
            startParagraph(b);
        }
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid())
                fragment(it.fragment());
    }
    endParagraph();
    int symbol = -1;
    if (anyBullet_) {
        // The Symbol font takes the index right after the collected fonts, so it cannot clash with
        // one.
        symbol = int(fonts_.size());
        body_.replace("@SYM@", QByteArray::number(symbol));
    }
    const QByteArray lineEnd = compact_ ? QByteArray() : QByteArray("\r\n");
    // Compact layout leaves out the code page and the per-font family and charset words.
    QByteArray out = compact_ ? "{\\rtf1\\ansi\\deff0{\\fonttbl" : "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (qsizetype i = 0; i < fonts_.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + (compact_ ? " " : "\\fnil\\fcharset0 ");
        bool space = false;
        appendEscaped(out, fonts_[i], space);
        out += ";}";
    }
    if (symbol >= 0)
        out += "{\\f" + QByteArray::number(symbol) + "\\fnil\\fcharset2 Symbol;}";
    out += "}" + lineEnd;
    // The full layout always writes a color table, even an empty one. Compact writes it only when
    // colors were used.
    if (!compact_ || !colors_.empty()) {
        out += "{\\colortbl ;";
        for (QRgb rgb : colors_)
            out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) + "\\blue" +
                   QByteArray::number(qBlue(rgb)) + ";";
        out += "}" + lineEnd;
    }
    // A default size that the note brought with it is kept in its Normal style.
    if (base.pointSizeF() > 0 && (base.resolveMask() & QFont::SizeResolved))
        out += "{\\stylesheet{\\s0\\f0\\fs" +
               QByteArray::number(qBound(1, qRound(base.pointSizeF() * 2), MaxHalfPoints)) + " Normal;}}" + lineEnd;
    if (compact_)
        return out + body_ + "}";
    out += "\\viewkind4\\uc1\r\n" + body_ + "}\r\n";
    return out;
}

} // namespace

// Builds a new Writer for each call, so state is never shared between documents.
QByteArray write(const QTextDocument& document, Layout layout)
{
    Writer writer(document, layout);
    return writer.run();
}

} // namespace rtf
