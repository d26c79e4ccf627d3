/*
 * Converts between RTF bytes and a QTextDocument, in both directions. Reader scans the bytes with
 * a stack of group states, each holding character formatting and a destination. It gathers
 * paragraphs of formatted runs, the font and color tables and PNG or JPEG pictures, then build
 * folds record-link pieces into anchors and fills the document in one edit. Writer walks the
 * document's blocks and fragments and writes only the formatting changes. It collects fonts and
 * colors while writing the body, so the RTF header is put together last. read treats input that
 * does not start with "{\rtf" as plain cp1252 text.
 */
#include "app/records/Rtf.h"

#include "app/records/RecordLink.h"
#include "common/text/Cp1252.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <map>
#include <vector>

namespace rtf {

namespace {

// Character formatting of one group; equality lets text() merge neighbouring text with the same
// formatting into one run.
struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int font = -1;      // -1: the document's default
    int halfPoints = 0; // 0: the document's default
    int color = 0;      // 0: automatic
    bool operator==(const CharState&) const = default;
};

// Where a group's text goes: Skip and Pn drop it, FontTable and ColorTable parse it, and Pict
// collects hex digits as picture bytes.
enum class Dest { Text, Skip, FontTable, ColorTable, Pn, Pict };

struct GroupState {
    CharState chars;
    Dest dest = Dest::Text;
    int uc = 1;
};

// Not group-scoped: it survives "}" and is reset only by \pard. Sizes are in twips, and build
// divides them by 15 to get pixels.
struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int firstIndent = 0; // twips
    int leftIndent = 0;
    int rightIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    bool bullet = false;
};

// Either text with one formatting or a single image.
struct Run {
    QString text;
    CharState chars;
    bool isImage = false;
    QImage image;
    double width = 0; // pixels, 0 when unknown
    double height = 0;
    QString href; // a record link's whole text when the run is its visible name
};

struct Paragraph {
    ParaState props;
    std::vector<Run> runs;
};

enum class PictKind { Other, Png, Jpeg };

// hexHigh holds a pending high nibble, or -1 when none; scalex and scaley are percentages.
struct Pict {
    PictKind kind = PictKind::Other;
    QByteArray data;
    int hexHigh = -1;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
};

// -1 marks a non-hex character, which callers skip.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Used once per document: parse reads all of data_ and then fills the target document.
class Reader {
public:
    explicit Reader(const QByteArray& in) : data_(in) {}

    void parse(QTextDocument& doc);

private:
    void controlWord(const QByteArray& word, bool hasParam, int param);
    void text(const QString& s);
    void textByte(char c);
    void endParagraph();
    void endGroup();
    void finishPict();
    void build(QTextDocument& doc);

    GroupState& top() { return stack_.back(); }

    // Only a reference, so the array passed in must outlive the Reader.
    const QByteArray& data_;
    qsizetype pos_ = 0;
    std::vector<GroupState> stack_;
    // Set by "\*" and cleared by the next control word or group brace.
    bool starPending_ = false;
    int skipChars_ = 0;
    // The paragraph properties in force; each paragraph takes a copy when it ends.
    ParaState para_;
    Paragraph current_;
    std::vector<Paragraph> paragraphs_;
    std::map<int, QString> fonts_;
    // The font-table entry being read: its number from \fN, and its name gathered until ";".
    int fontNumber_ = 0;
    QString fontName_;
    std::vector<QColor> colors_;
    // -1 means the component was not given; a ";" with all three unset adds an invalid color, the
    // table's automatic entry.
    int red_ = -1, green_ = -1, blue_ = -1;
    Pict pict_;
};

void Reader::parse(QTextDocument& doc)
{
    // The base group; the document's own "{" is not pushed again, so a stack of size 1 means the
    // outermost group.
    stack_.push_back(GroupState{});
    bool started = false;
    const qsizetype n = data_.size();
    while (pos_ < n) {
        const char c = data_[pos_];
        if (c == '{') {
            ++pos_;
            if (!started) {
                started = true;
                continue;
            }
            if (starPending_) // "\*" not followed by a word: an unknown destination
                top().dest = Dest::Skip;
            starPending_ = false;
            skipChars_ = 0;
            // The new group starts as a copy of the enclosing one.
            stack_.push_back(top());
        } else if (c == '}') {
            ++pos_;
            starPending_ = false;
            skipChars_ = 0;
            if (stack_.size() <= 1)
                break; // the document's own group has closed
            endGroup();
        } else if (c == '\\') {
            ++pos_;
            if (pos_ >= n)
                break;
            const char d = data_[pos_];
            if (isLetter(d)) {
                const qsizetype start = pos_;
                // A word is capped at 32 letters; any letters after that are read on the next pass
                // as plain text.
                while (pos_ < n && isLetter(data_[pos_]) && pos_ - start < 32)
                    ++pos_;
                const QByteArray word = data_.mid(start, pos_ - start);
                bool negative = false;
                if (pos_ < n && data_[pos_] == '-') {
                    negative = true;
                    ++pos_;
                }
                bool hasParam = false;
                long long value = 0;
                while (pos_ < n && isDigit(data_[pos_])) {
                    hasParam = true;
                    // Further digits are consumed but ignored, which keeps the value in int range:
                    // "\fs123456789012" gives 123456789.
                    if (value < 100000000)
                        value = value * 10 + (data_[pos_] - '0');
                    ++pos_;
                }
                // One blank after a control word is its delimiter, not text.
                if (pos_ < n && data_[pos_] == ' ')
                    ++pos_;
                if (word == "bin" && hasParam) {
                    // Raw bytes follow: they must not be parsed.
                    const qsizetype count = qMin<qsizetype>(value, n - pos_);
                    if (top().dest == Dest::Pict)
                        pict_.data.append(data_.mid(pos_, count));
                    pos_ += count;
                    continue;
                }
                controlWord(word, hasParam, int(negative ? -value : value));
            } else {
                ++pos_;
                // \'hh is one cp1252 byte; if either digit is not hex, nothing is emitted and the
                // digits are read as ordinary text.
                if (d == '\'') {
                    int hi = pos_ < n ? hexValue(data_[pos_]) : -1;
                    int lo = pos_ + 1 < n ? hexValue(data_[pos_ + 1]) : -1;
                    if (hi >= 0 && lo >= 0) {
                        pos_ += 2;
                        textByte(char(hi * 16 + lo));
                    }
                } else if (d == '*') {
                    starPending_ = true;
                } else if (d == '\\' || d == '{' || d == '}') {
                    textByte(d);
                } else if (d == '~') {
                    text(QString(QChar(0x00A0)));
                } else if (d == '-') {
                    text(QString(QChar(0x00AD)));
                } else if (d == '_') {
                    text(QString(QChar(0x2011)));
                } else if (d == '\r' || d == '\n') {
                    controlWord("par", false, 0);
                } else if (d == '\t') {
                    text(QStringLiteral("\t"));
                }
            }
        } else {
            ++pos_;
            // Bare line breaks and NULs in RTF are never text.
            if (c == '\r' || c == '\n' || c == '\0')
                continue;
            // Hex digits pair up into bytes, and a nibble left over before a line break waits for
            // the next digit; other characters are ignored.
            if (top().dest == Dest::Pict) {
                const int h = hexValue(c);
                if (h >= 0) {
                    if (pict_.hexHigh < 0) {
                        pict_.hexHigh = h;
                    } else {
                        pict_.data.append(char(pict_.hexHigh * 16 + h));
                        pict_.hexHigh = -1;
                    }
                }
                continue;
            }
            if (skipChars_ == 0 && top().dest == Dest::Text) {
                // A run of plain text goes in at once.
                qsizetype end = pos_;
                while (end < n) {
                    const char d = data_[end];
                    if (d == '\\' || d == '{' || d == '}' || d == '\r' || d == '\n' || d == '\0')
                        break;
                    ++end;
                }
                // Decoding starts at pos_ - 1 because c was already consumed. Only done in Text
                // with no pending fallback; elsewhere bytes go one by one, so tables and skip
                // counting see every character.
                text(cp1252::decode(data_.constData() + pos_ - 1, end - pos_ + 1));
                pos_ = end;
                continue;
            }
            textByte(c);
        }
    }
    // Truncated input: close what is still open.
    while (stack_.size() > 1)
        endGroup();
    // A last paragraph without \par is kept, and empty input still yields one paragraph so build
    // sets the first block's format.
    if (!current_.runs.empty() || paragraphs_.empty()) {
        current_.props = para_;
        paragraphs_.push_back(std::move(current_));
    }
    build(doc);
}

// Nested groups inside a picture inherit Dest::Pict, so the picture is finished only when the
// outermost picture group closes.
void Reader::endGroup()
{
    const Dest closing = top().dest;
    stack_.pop_back();
    if (closing == Dest::Pict && top().dest != Dest::Pict)
        finishPict();
    if (closing == Dest::FontTable && top().dest != Dest::FontTable && !fontName_.trimmed().isEmpty()) {
        // An entry without its closing ";".
        fonts_.emplace(fontNumber_, fontName_.trimmed());
        fontName_.clear();
    }
}

// ASCII maps directly; bytes from 0x80 up are decoded as cp1252.
void Reader::textByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80)
        text(QString(QChar(u)));
    else
        text(cp1252::decode(&c, 1));
}

// Text is routed by the current group's destination; only Text destinations add runs.
void Reader::text(const QString& s)
{
    if (skipChars_ > 0) { // the fallback of a \uN
        --skipChars_;
        return;
    }
    switch (top().dest) {
    case Dest::Text:
        break;
    case Dest::FontTable:
        for (QChar ch : s) {
            if (ch == u';') {
                // A later entry with the same number replaces the earlier name.
                fonts_[fontNumber_] = fontName_.trimmed();
                fontName_.clear();
            } else {
                fontName_ += ch;
            }
        }
        return;
    case Dest::ColorTable:
        // Characters arrive here one at a time, so each ";" adds exactly one entry and the entry's
        // position matches its \cfN number.
        if (s.contains(u';')) {
            if (red_ < 0 && green_ < 0 && blue_ < 0)
                colors_.push_back(QColor());
            else
                colors_.push_back(QColor(qBound(0, red_, 255), qBound(0, green_, 255), qBound(0, blue_, 255)));
            red_ = green_ = blue_ = -1;
        }
        return;
    default:
        return;
    }
    // Merging keeps one run per formatting span; an image run is never extended.
    if (!current_.runs.empty() && !current_.runs.back().isImage && current_.runs.back().chars == top().chars) {
        current_.runs.back().text += s;
    } else {
        Run run;
        run.text = s;
        run.chars = top().chars;
        current_.runs.push_back(std::move(run));
    }
}

// Properties are read when the paragraph ends, so a \qc anywhere in it applies to the whole
// paragraph.
void Reader::endParagraph()
{
    current_.props = para_;
    paragraphs_.push_back(std::move(current_));
    current_ = Paragraph{};
}

// pict_ is reset first so a later \pict starts empty, even when this one is dropped.
void Reader::finishPict()
{
    Pict p = std::move(pict_);
    pict_ = Pict{};
    // Only PNG and JPEG are kept, and a picture inside a non-text destination is dropped.
    if (p.kind == PictKind::Other || top().dest != Dest::Text)
        return;
    QImage image = QImage::fromData(p.data, p.kind == PictKind::Png ? "PNG" : "JPEG");
    if (image.isNull())
        return;
    Run run;
    run.isImage = true;
    run.image = image;
    run.chars = top().chars;
    // Goal sizes are twips, scaled by the percentages: \picwgoal1500 with \picscalex50 gives 1500
    // / 15 * 50 / 100 = 50 pixels. Without both goals the width stays 0 and the image keeps its
    // natural size.
    if (p.goalw > 0 && p.goalh > 0) {
        run.width = p.goalw / 15.0 * p.scalex / 100.0;
        run.height = p.goalh / 15.0 * p.scaley / 100.0;
    }
    current_.runs.push_back(std::move(run));
}

void Reader::controlWord(const QByteArray& word, bool hasParam, int param)
{
    GroupState& g = top();
    // After "\*", \pn turns bullets on and \shppict leaves the group as it is so its \pict is
    // read; any other starred word skips the group.
    if (starPending_) {
        starPending_ = false;
        if (word == "pn") {
            g.dest = Dest::Pn;
            para_.bullet = true;
        } else if (word != "shppict") {
            g.dest = Dest::Skip;
        }
        return;
    }
    // Skipped and bullet-definition groups ignore every word; their nested groups inherit the
    // destination.
    if (g.dest == Dest::Skip || g.dest == Dest::Pn)
        return;
    if (g.dest == Dest::Pict) {
        if (word == "pngblip")
            pict_.kind = PictKind::Png;
        else if (word == "jpegblip")
            pict_.kind = PictKind::Jpeg;
        else if (word == "picw")
            pict_.picw = param;
        else if (word == "pich")
            pict_.pich = param;
        else if (word == "picwgoal")
            pict_.goalw = param;
        else if (word == "pichgoal")
            pict_.goalh = param;
        else if (word == "picscalex" && param > 0)
            pict_.scalex = param;
        else if (word == "picscaley" && param > 0)
            pict_.scaley = param;
        return;
    }
    if (g.dest == Dest::FontTable) {
        if (word == "f") {
            fontNumber_ = param;
            fontName_.clear();
        }
        return;
    }
    if (g.dest == Dest::ColorTable) {
        if (word == "red")
            red_ = param;
        else if (word == "green")
            green_ = param;
        else if (word == "blue")
            blue_ = param;
        return;
    }
    // A bare word or a nonzero parameter turns a flag on, so "\b" sets bold and "\b0" clears it.
    const bool on = !hasParam || param != 0;
    CharState& c = g.chars;
    // Destination words change only the current group's state, so the closing "}" restores the
    // enclosing destination.
    if (word == "fonttbl") {
        g.dest = Dest::FontTable;
    } else if (word == "colortbl") {
        g.dest = Dest::ColorTable;
        red_ = green_ = blue_ = -1;
    } else if (word == "pict") {
        g.dest = Dest::Pict;
        pict_ = Pict{};
    } else if (word == "pn") {
        g.dest = Dest::Pn;
        para_.bullet = true;
    } else if (word == "pntext" || word == "stylesheet" || word == "info" || word == "header" || word == "footer" ||
               word == "headerl" || word == "headerr" || word == "headerf" || word == "footerl" || word == "footerr" ||
               word == "footerf" || word == "object" || word == "nonshppict" || word == "listtable" ||
               word == "listoverridetable" || word == "footnote" || word == "xe" || word == "tc" || word == "fldinst" ||
               word == "themedata" || word == "colorschememapping" || word == "rsidtbl" || word == "latentstyles" ||
               word == "datastore" || word == "xmlnstbl") {
        g.dest = Dest::Skip;
    } else if (word == "plain") {
        // Resets character formatting only; paragraph properties stay.
        c = CharState{};
    } else if (word == "b") {
        c.bold = on;
    } else if (word == "i") {
        c.italic = on;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "uldash" ||
               word == "ulwave" || word == "ulth") {
        c.underline = on;
    } else if (word == "ulnone") {
        c.underline = false;
    } else if (word == "strike") {
        c.strike = on;
    } else if (word == "v") {
        c.hidden = on;
    } else if (word == "fs") {
        c.halfPoints = param > 0 ? param : 0;
    } else if (word == "f") {
        c.font = param;
    } else if (word == "cf") {
        c.color = param;
    } else if (word == "uc") {
        g.uc = qMax(0, param);
    } else if (word == "u") {
        const int code = param < 0 ? param + 65536 : param;
        // Cleared so this character is not taken as a previous fallback; afterwards uc fallback
        // characters are dropped.
        skipChars_ = 0;
        text(QString(QChar(char16_t(code & 0xFFFF))));
        skipChars_ = g.uc;
    } else if (word == "par" || word == "row" || word == "page" || word == "sect") {
        endParagraph();
    } else if (word == "line") {
        text(QString(QChar(QChar::LineSeparator)));
    } else if (word == "tab" || word == "cell") {
        text(QStringLiteral("\t"));
    } else if (word == "emdash") {
        text(QString(QChar(0x2014)));
    } else if (word == "endash") {
        text(QString(QChar(0x2013)));
    } else if (word == "lquote") {
        text(QString(QChar(0x2018)));
    } else if (word == "rquote") {
        text(QString(QChar(0x2019)));
    } else if (word == "ldblquote") {
        text(QString(QChar(0x201C)));
    } else if (word == "rdblquote") {
        text(QString(QChar(0x201D)));
    } else if (word == "bullet") {
        text(QString(QChar(0x2022)));
    } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
        text(QStringLiteral(" "));
    } else if (word == "pard") {
        // Also clears bullet, so bullets last from \pn to the next \pard.
        para_ = ParaState{};
    } else if (word == "ql") {
        para_.align = Qt::AlignLeft;
    } else if (word == "qc") {
        para_.align = Qt::AlignHCenter;
    } else if (word == "qr") {
        para_.align = Qt::AlignRight;
    } else if (word == "qj") {
        para_.align = Qt::AlignJustify;
    } else if (word == "fi") {
        para_.firstIndent = param;
    } else if (word == "li") {
        para_.leftIndent = param;
    } else if (word == "ri") {
        para_.rightIndent = param;
    } else if (word == "sb") {
        para_.spaceBefore = param;
    } else if (word == "sa") {
        para_.spaceAfter = param;
    }
}

// A record link is stored as a hidden prefix, the visible name and a hidden "#number". The hidden pieces go into
// the visible runs' anchor, so the editor shows the name alone and a click reports the whole link.
void joinRecordLinks(std::vector<Run>& runs)
{
    // Names longer than this stay as plain text.
    constexpr int maxName = 1000;
    std::vector<Run> out;
    out.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        if (!r.chars.hidden || r.isImage) {
            out.push_back(std::move(r));
            continue;
        }
        // The prefix must be the last 18 characters of a hidden run; text before it stays as an
        // ordinary hidden run.
        const qsizetype at = r.text.size() - recordlink::PrefixLength;
        if (at < 0 || recordlink::kindOf(r.text.mid(at)) == recordlink::Kind::None) {
            out.push_back(std::move(r));
            continue;
        }
        std::size_t j = i + 1;
        qsizetype nameLength = 0;
        // The name is the run of visible text runs that follows, possibly with mixed formatting.
        while (j < runs.size() && !runs[j].chars.hidden && !runs[j].isImage && nameLength <= maxName)
            nameLength += runs[j++].text.size();
        // The link is kept only when the name is non-empty and short enough and the next run is
        // hidden text starting with "#".
        if (nameLength == 0 || nameLength > maxName || j >= runs.size() || runs[j].isImage ||
            !runs[j].text.startsWith(u'#')) {
            out.push_back(std::move(r));
            continue;
        }
        const QString prefix = r.text.mid(at);
        if (at > 0) {
            r.text.truncate(at);
            out.push_back(r);
        }
        // A following link's hidden prefix may share the number's run.
        QString suffix = runs[j].text;
        const qsizetype next = suffix.indexOf(QStringLiteral("file://Fiche_"));
        QString rest;
        if (next > 0) {
            rest = suffix.mid(next);
            suffix.truncate(next);
        }
        QString href = prefix;
        for (std::size_t k = i + 1; k < j; ++k)
            href += runs[k].text;
        href += suffix;
        // Every name run carries the whole href; the hidden prefix and number runs are left out,
        // so the editor holds only the name.
        for (std::size_t k = i + 1; k < j; ++k) {
            runs[k].href = href;
            out.push_back(std::move(runs[k]));
        }
        if (rest.isEmpty()) {
            i = j;
        } else {
            runs[j].text = rest;
            i = j - 1;
        }
    }
    runs = std::move(out);
}

void Reader::build(QTextDocument& doc)
{
    for (Paragraph& p : paragraphs_)
        joinRecordLinks(p.runs);
    // Any earlier content is removed before building.
    doc.clear();
    QTextCursor cursor(&doc);
    // One edit for the whole document: the document then lays itself out once, not after every insertion.
    cursor.beginEditBlock();
    QTextList* list = nullptr;
    int imageCount = 0;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        const Paragraph& p = paragraphs_[i];
        QTextBlockFormat bf;
        bf.setAlignment(p.props.align);
        // Twips become pixels by dividing by 15: \li720 gives a 48-pixel margin.
        if (p.props.firstIndent)
            bf.setTextIndent(p.props.firstIndent / 15.0);
        if (p.props.leftIndent)
            bf.setLeftMargin(p.props.leftIndent / 15.0);
        if (p.props.rightIndent)
            bf.setRightMargin(p.props.rightIndent / 15.0);
        if (p.props.spaceBefore)
            bf.setTopMargin(p.props.spaceBefore / 15.0);
        if (p.props.spaceAfter)
            bf.setBottomMargin(p.props.spaceAfter / 15.0);
        // The first paragraph reuses the empty block a cleared document already has; the rest
        // insert new blocks.
        if (i == 0)
            cursor.setBlockFormat(bf);
        else
            cursor.insertBlock(bf, QTextCharFormat());
        // Consecutive bullet paragraphs share one list; a plain paragraph ends it, so a later
        // bullet starts a new list.
        if (p.props.bullet) {
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(QTextListFormat::ListDisc);
        } else {
            list = nullptr;
        }
        for (const Run& run : p.runs) {
            QTextCharFormat cf;
            const CharState& c = run.chars;
            if (c.bold)
                cf.setFontWeight(QFont::Bold);
            if (c.italic)
                cf.setFontItalic(true);
            if (c.underline)
                cf.setFontUnderline(true);
            if (c.strike)
                cf.setFontStrikeOut(true);
            // Hidden text that was not joined into a link keeps the mark, so visibleText and the
            // writer still treat it as hidden.
            if (c.hidden)
                cf.setProperty(HiddenProperty, true);
            if (!run.href.isEmpty()) {
                cf.setAnchor(true);
                cf.setAnchorHref(run.href);
            }
            if (c.halfPoints > 0)
                cf.setFontPointSize(c.halfPoints / 2.0);
            // A font number applies only when the table gives it a non-empty name.
            if (auto f = fonts_.find(c.font); c.font >= 0 && f != fonts_.end() && !f->second.isEmpty())
                cf.setFontFamilies(QStringList{f->second});
            // Index 0, numbers beyond the table and the invalid automatic entry leave the color
            // unset.
            if (c.color > 0 && std::size_t(c.color) < colors_.size() && colors_[c.color].isValid())
                cf.setForeground(colors_[c.color]);
            if (run.isImage) {
                // Each image is registered under its own numbered resource name, which the image
                // format then refers to.
                const QString name = QStringLiteral("rtf-image-%1.png").arg(++imageCount);
                doc.addResource(QTextDocument::ImageResource, QUrl(name), run.image);
                QTextImageFormat img;
                img.merge(cf);
                img.setName(name);
                if (run.width > 0 && run.height > 0) {
                    img.setWidth(run.width);
                    img.setHeight(run.height);
                }
                cursor.insertImage(img);
            } else {
                cursor.insertText(run.text, cf);
            }
        }
    }
    cursor.endEditBlock();
}

// ---- writer

void appendEscaped(QByteArray& out, const QString& text, bool& needSpace)
{
    // needSpace says the output ends with a control word, so the next printable ASCII character
    // must be preceded by a blank delimiter.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        QByteArray piece;
        bool word = false; // piece ends with a control word that needs a delimiter
        if (u == '\\' || u == '{' || u == '}') {
            piece = QByteArray("\\") + char(u);
        } else if (u == '\t') {
            piece = "\\tab";
            word = true;
        } else if (u == QChar::LineSeparator) {
            piece = "\\line";
            word = true;
        } else if (u == 0x00A0) {
            piece = "\\~";
        } else if (u == 0x00AD) {
            piece = "\\-";
        } else if (u == 0x2011) {
            piece = "\\_";
        } else if (u >= 0x20 && u < 0x80) {
            if (needSpace)
                out += ' ';
            needSpace = false;
            out += char(u);
            continue;
        } else if (u < 0x20) {
            // Other control characters are dropped.
            continue;
        } else if (auto bytes = cp1252::encode(QString(ch)); bytes && bytes->size() == 1) {
            piece = QByteArray("\\'") + QByteArray::number(static_cast<unsigned char>(bytes->at(0)), 16);
        } else {
            const int code = u > 32767 ? int(u) - 65536 : int(u);
            piece = "\\u" + QByteArray::number(code) + "?";
        }
        out += piece;
        needSpace = word;
    }
}

// current_ is the formatting last written, so switchTo emits only differences. fonts_ and colors_
// grow as the body is written, and run builds the tables after it.
class Writer {
public:
    explicit Writer(const QTextDocument& doc) : doc_(doc) {}
    QByteArray run();

private:
    CharState charsOf(const QTextCharFormat& f);
    int fontIndex(const QString& family);
    int colorIndex(const QColor& color);
    void switchTo(QByteArray& out, const CharState& target);
    void writeImage(QByteArray& out, const QTextImageFormat& f);

    const QTextDocument& doc_;
    QStringList fonts_;
    std::vector<QRgb> colors_;
    CharState current_;
    bool needSpace_ = false;
};

// Prefers the first entry of the families list and falls back to the single family property.
QString familyOf(const QTextCharFormat& f)
{
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty())
        return families.first();
    return f.property(QTextFormat::FontFamily).toString();
}

// The list position is the RTF font number; position 0 is the document's default font, added by
// run.
int Writer::fontIndex(const QString& family)
{
    qsizetype i = fonts_.indexOf(family);
    if (i < 0) {
        fonts_ << family;
        i = fonts_.size() - 1;
    }
    return int(i);
}

// Numbers start at 1 because the written table begins with an empty automatic entry. QColor::rgb
// ignores alpha, so colors differing only in alpha share an entry.
int Writer::colorIndex(const QColor& color)
{
    const QRgb rgb = color.rgb();
    for (std::size_t i = 0; i < colors_.size(); ++i)
        if (colors_[i] == rgb)
            return int(i) + 1;
    colors_.push_back(rgb);
    return int(colors_.size());
}

// DemiBold and heavier count as bold; sizes round to half-points, so 10.5 pt gives 21.
CharState Writer::charsOf(const QTextCharFormat& f)
{
    CharState c;
    c.bold = f.fontWeight() >= QFont::DemiBold;
    c.italic = f.fontItalic();
    c.underline = f.fontUnderline();
    c.strike = f.fontStrikeOut();
    c.hidden = f.property(HiddenProperty).toBool();
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        c.halfPoints = qRound(f.fontPointSize() * 2);
    const QString family = familyOf(f);
    if (!family.isEmpty())
        c.font = fontIndex(family);
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        c.color = colorIndex(f.foreground().color());
    return c;
}

// After \plain, current_ is the default, so the calls below write everything the target sets.
void Writer::switchTo(QByteArray& out, const CharState& t)
{
    if ((current_.font >= 0 && t.font < 0) || (current_.halfPoints > 0 && t.halfPoints <= 0)) {
        // There is no word for "back to the default" font or size.
        out += "\\plain";
        needSpace_ = true;
        current_ = CharState{};
    }
    auto flag = [&](bool was, bool now, const char* onWord, const char* offWord) {
        if (was != now) {
            out += now ? onWord : offWord;
            needSpace_ = true;
        }
    };
    auto number = [&](int was, int now, const char* w) {
        if (was != now) {
            out += w + QByteArray::number(now);
            needSpace_ = true;
        }
    };
    number(current_.font, t.font, "\\f");
    number(current_.halfPoints, t.halfPoints, "\\fs");
    number(current_.color, t.color, "\\cf");
    flag(current_.bold, t.bold, "\\b", "\\b0");
    flag(current_.italic, t.italic, "\\i", "\\i0");
    flag(current_.underline, t.underline, "\\ul", "\\ulnone");
    flag(current_.strike, t.strike, "\\strike", "\\strike0");
    flag(current_.hidden, t.hidden, "\\v", "\\v0");
    current_ = t;
}

// The resource may be stored as an image, pixmap or encoded bytes; whatever the source format, it
// is written as PNG.
void Writer::writeImage(QByteArray& out, const QTextImageFormat& f)
{
    const QVariant v = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
    QImage image;
    if (v.typeId() == QMetaType::QImage)
        image = v.value<QImage>();
    else if (v.typeId() == QMetaType::QPixmap)
        image = v.value<QPixmap>().toImage();
    else if (v.typeId() == QMetaType::QByteArray)
        image = QImage::fromData(v.toByteArray());
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return;
    // Display size in pixels falls back to the image's own size and is written as goal twips
    // (pixels × 15); the hex follows in 128-character lines.
    const double w = f.width() > 0 ? f.width() : image.width();
    const double h = f.height() > 0 ? f.height() : image.height();
    out += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
           QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(qRound(w * 15)) + "\\pichgoal" +
           QByteArray::number(qRound(h * 15)) + "\r\n";
    const QByteArray hex = png.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + "\r\n";
    out += "}";
    // The closing brace delimits anything that follows.
    needSpace_ = false;
}

QByteArray Writer::run()
{
    // Font 0 is the document default, matching \deff0.
    fonts_ << doc_.defaultFont().family();
    QByteArray body;
    bool anyBullet = false;
    for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        // Every block starts with \pard, so paragraph properties never carry over from the block
        // before.
        body += "\\pard";
        needSpace_ = true;
        if (b.textList()) {
            anyBullet = true;
            // The reader takes the starred \pn as a bullet. @SYM@ stands in for the symbol font's
            // number, known only after the whole body is written.
            body += "{\\pntext\\f@SYM@\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf@SYM@\\pnindent0{\\pntxtb\\'b7}}";
        }
        // Left alignment writes nothing because \pard already sets it.
        const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            body += "\\qc";
        else if (align & Qt::AlignRight)
            body += "\\qr";
        else if (align & Qt::AlignJustify)
            body += "\\qj";
        // Pixels become twips (× 15); values that round to zero are omitted.
        auto twips = [&](double px, const char* w) {
            const int t = qRound(px * 15);
            if (t != 0)
                body += w + QByteArray::number(t);
        };
        twips(bf.textIndent(), "\\fi");
        twips(bf.leftMargin(), "\\li");
        twips(bf.rightMargin(), "\\ri");
        twips(bf.topMargin(), "\\sb");
        twips(bf.bottomMargin(), "\\sa");
        // A record link's hidden pieces are written around its visible name.
        QString link;
        CharState linkChars;
        // Writes the hidden "#number" after the name, in the name's last formatting; an href with
        // no "#" after the prefix gets nothing here.
        auto closeLink = [&] {
            if (link.isEmpty())
                return;
            const qsizetype hash = link.lastIndexOf(u'#');
            if (hash >= recordlink::PrefixLength) {
                CharState hidden = linkChars;
                hidden.hidden = true;
                switchTo(body, hidden);
                appendEscaped(body, link.mid(hash), needSpace_);
            }
            link.clear();
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat cf = fragment.charFormat();
            const CharState chars = charsOf(cf);
            // Only anchors whose href is a record link count; other anchors are written as plain
            // text and lose their href.
            const QString href = cf.isAnchor() && recordlink::kindOf(cf.anchorHref()) != recordlink::Kind::None
                                     ? cf.anchorHref()
                                     : QString();
            if (href != link) {
                closeLink();
                if (!href.isEmpty()) {
                    CharState hidden = chars;
                    hidden.hidden = true;
                    switchTo(body, hidden);
                    appendEscaped(body, href.left(recordlink::PrefixLength), needSpace_);
                    link = href;
                }
            }
            switchTo(body, chars);
            linkChars = chars;
            // An image fragment holds one replacement character per image, and each one is
            // written.
            if (cf.isImageFormat()) {
                for (qsizetype i = 0; i < fragment.text().size(); ++i)
                    writeImage(body, cf.toImageFormat());
                continue;
            }
            appendEscaped(body, fragment.text(), needSpace_);
        }
        // Closed at each block's end, so a link never spans paragraphs.
        closeLink();
        body += "\\par\r\n";
        needSpace_ = false;
    }
    int symbol = -1;
    if (anyBullet) {
        // The symbol font comes after every font the body used.
        symbol = int(fonts_.size());
        body.replace("@SYM@", QByteArray::number(symbol));
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (qsizetype i = 0; i < fonts_.size(); ++i) {
        // Names are escaped with their own delimiter flag, separate from the body's.
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        bool space = false;
        appendEscaped(out, fonts_[i], space);
        out += ";}";
    }
    if (symbol >= 0)
        out += "{\\f" + QByteArray::number(symbol) + "\\fnil\\fcharset2 Symbol;}";
    // The empty first entry is the automatic color that colorIndex numbering skips.
    out += "}\r\n{\\colortbl ;";
    for (QRgb rgb : colors_)
        out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) + "\\blue" +
               QByteArray::number(qBlue(rgb)) + ";";
    out += "}\r\n\\viewkind4\\uc1\r\n" + body + "}\r\n";
    return out;
}

} // namespace

// Leading blanks and line breaks are skipped before the "{\rtf" check; anything else is read as
// cp1252 plain text with CR LF and lone CR turned into LF.
void read(const QByteArray& rtf, QTextDocument& into)
{
    qsizetype start = 0;
    while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\r' || rtf[start] == '\n' || rtf[start] == '\t'))
        ++start;
    if (!QByteArrayView(rtf).sliced(start).startsWith("{\\rtf")) {
        QString text = cp1252::decode(rtf);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        into.clear();
        into.setPlainText(text);
        return;
    }
    // The parser gets the bytes from the opening brace on, so its first "{" is the document group.
    const QByteArray body = rtf.mid(start);
    Reader reader(body);
    reader.parse(into);
}

QByteArray write(const QTextDocument& document)
{
    Writer writer(document);
    return writer.run();
}

// Blocks are joined with "\n", hidden fragments are left out and line separators become "\n", so a
// joined link shows only its name.
QString visibleText(const QTextDocument& document)
{
    QString out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (b != document.begin())
            out += u'\n';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && !fragment.charFormat().property(HiddenProperty).toBool())
                out += fragment.text();
        }
    }
    out.replace(QChar(QChar::LineSeparator), u'\n');
    return out;
}

} // namespace rtf
