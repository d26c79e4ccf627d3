/*
 * Parses RTF bytes into a QTextDocument in two passes. parse walks the input once, keeping a stack
 * of GroupState for brace nesting and sending each control word through controlWord to the handler
 * for its group's destination. Text gathers into Runs of the current Paragraph, and endParagraph
 * closes each paragraph and holds it within the height budget. Fonts, colours, styles, lists,
 * fields and pictures are collected into Reader members on the way, and build then turns the
 * paragraphs into blocks, formats and image resources in one edit. Each bound that changes what is
 * shown sets a Limit flag, which is returned.
 */
#include "app/records/Rtf.h"
#include "app/records/RtfCommon.h"

#include "app/records/RecordLink.h"
#include "common/text/Cp1252.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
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

// The levels kept for each list and the highest \ilvl accepted (0 to 8); anything more sets
// Limit::Tables.
constexpr int MaxListLevels = 9;
// The height the notes may take, in pixels, as estimated at a nominal width: Qt's document layout loops forever
// on documents some millions of pixels tall. Past it, spacing and indents go, characters are held at 12 pt and
// pictures at a line's height.
constexpr double HeightBudget = 3'000'000;
// Paragraph heights are estimated at this width, because the reader has no view width to go by.
constexpr double NominalWidth = 600;
constexpr int BudgetHalfPoints = 24;
constexpr double BudgetPictureHeight = 20;
// Frames drawn for the pictures kept unshown, each kind and size once; past them, kept pictures show as empty frames.
constexpr int MaxFrames = 1000;

// The control words the reader knows, looked up once per word.
// clang-format off
#define KAD_RTF_WORDS(X) \
    X(b) X(bin) X(blue) X(bullet) X(cb) X(cell) X(cf) X(chcbpat) X(colorschememapping) X(colortbl) X(cs) \
    X(datastore) X(defchp) X(deff) X(dibitmap) X(ds) X(emdash) X(emfblip) X(emspace) X(endash) X(enspace) X(f) X(fi) \
    X(field) X(fldinst) X(fldrslt) X(fonttbl) X(footer) X(footerf) X(footerl) X(footerr) X(footnote) X(fs) X(green) \
    X(header) X(headerf) X(headerl) X(headerr) X(highlight) X(i) X(ilvl) X(info) X(jpegblip) X(latentstyles) \
    X(ldblquote) X(levelnfc) X(levelnfcn) X(li) X(line) X(list) X(listid) X(listlevel) X(listoverride) \
    X(listoverridetable) X(listtable) X(listtext) X(lquote) X(ls) X(macpict) X(nonshppict) X(object) X(page) X(par) \
    X(pard) X(pgdsctbl) X(pich) X(pichgoal) X(picscalex) X(picscaley) X(pict) X(picw) X(picwgoal) X(plain) \
    X(pmmetafile) X(pn) X(pngblip) X(pntext) X(qc) X(qj) X(ql) X(qmspace) X(qr) X(rdblquote) X(red) X(revtbl) X(ri) \
    X(row) X(rquote) X(rsidtbl) X(s) X(sa) X(sb) X(sect) X(shppict) X(strike) X(stylesheet) X(tab) X(tc) \
    X(themedata) X(ts) X(tsrowd) X(u) X(uc) X(ul) X(uld) X(uldash) X(uldb) X(ulnone) X(ulth) X(ulw) X(ulwave) \
    X(userprops) X(v) X(wbitmap) X(wmetafile) X(xe) X(xmlnstbl)
// clang-format on

enum class Word {
    // Words missing from the list map here. Every handler ignores them, except that a starred
    // unknown word turns its group into Skip.
    Unknown,
// Each name in KAD_RTF_WORDS becomes an enumerator of the same spelling, so Word::b stands for \b.
#define KAD_RTF_WORD(name) name,
    KAD_RTF_WORDS(KAD_RTF_WORD)
#undef KAD_RTF_WORD
};

// The table is built from the same list on the first call. Its keys are string literals, so the
// views stay valid.
Word wordOf(std::string_view text)
{
    static const std::unordered_map<std::string_view, Word> words = {
#define KAD_RTF_WORD(name) {#name, Word::name},
        KAD_RTF_WORDS(KAD_RTF_WORD)
#undef KAD_RTF_WORD
    };
    const auto known = words.find(text);
    return known == words.end() ? Word::Unknown : known->second;
}

// Where a group's text and words go. openGroup copies the parent's state, so a destination set by
// a word holds for the rest of its group and for the groups nested in it.
enum class Dest {
    Text,
    Skip,
    FontTable,
    ColorTable,
    Pn,
    Pict,
    StyleSheet,
    Style,
    DefChp,
    ListTable,
    List,
    ListLevel,
    ListOverrideTable,
    ListOverride,
    FieldInst,
    ListText,
};

struct GroupState {
    CharState chars;
    qsizetype start = 0; // where its "{" is in the input
    Dest dest = Dest::Text;
    int uc = 1;
    int field = -1; // the innermost field the group is in, in Reader::fields_
    // Set only on the group whose \field pushed an entry in fields_; closing that group pops the
    // entry.
    bool opensField = false;
};

// Paragraph properties are not scoped by groups. They live in Reader::para_ until \pard resets
// them, and each paragraph takes a copy when it ends.
struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int firstIndent = 0; // twips
    int leftIndent = 0;
    int rightIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    bool bullet = false; // the \pn form
    int list = 0;        // \ls, 0: none
    int level = 0;       // \ilvl
};

// A stretch of text with one character state, or a single picture when picture is set; width and
// height are used only for pictures.
struct Run {
    QString text;
    CharState chars;
    int picture = -1; // in Reader::pictures_; the run is a picture
    double width = 0; // pixels
    double height = 0;
    QString href; // a record link's whole text when the run is its visible name
    bool isImage() const { return picture >= 0; }
};

struct Paragraph {
    ParaState props;
    std::vector<Run> runs;
};

// The kinds the \pict words name. Only Png and Jpeg are decoded; the other kinds are kept as their
// groups.
enum class PictKind { Other, Png, Jpeg, Wmf, Emf, Dib, Bitmap, MacPict, Os2Metafile };

// The picture being read. Its bytes come from hex digits or \bin, and hexHigh holds the first
// digit of a byte whose second digit has not come yet.
struct Pict {
    PictKind kind = PictKind::Other;
    QByteArray data;
    int hexHigh = -1;
    int w = 0, h = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    // Where the group that \pict opens starts in the input; -1 when the group held something before \pict, so that
    // its bytes are not the picture's alone.
    qsizetype start = -1;
};

// One entry for each distinct picture. Identical bytes or groups share an index, so a picture
// repeated in a note is decoded once.
struct Picture {
    QByteArray bytes; // as stored
    QImage image;     // null: not decoded, shown as an empty frame
    QByteArray group; // a picture the reader cannot show: its whole group as stored, shown as a frame
};

struct Field {
    QString instruction;
};

// Returns -1 for anything but a hex digit, which the hex reader takes as the end of its run.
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

// ASCII letters only: a control word's name ends at the first byte that is not one.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The target of a HYPERLINK field instruction: its first argument, with the "\l" bookmark as a fragment. Empty for
// any other field.
QString hyperlinkTarget(const QString& instruction)
{
    const QString text = instruction.trimmed();
    if (!text.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return QString();
    QString target, bookmark;
    bool nextIsBookmark = false, skipNext = false;
    // 9 is the length of "HYPERLINK"; the arguments start after it.
    qsizetype i = 9;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (i >= text.size())
            break;
        QString argument;
        bool isSwitch = false;
        // A quoted argument runs to the next quote. A backslash takes the next character as it is,
        // so "C:\\x" gives C:\x and \" is a quote inside the argument.
        if (text[i] == u'"') {
            for (++i; i < text.size() && text[i] != u'"'; ++i) {
                if (text[i] == u'\\' && i + 1 < text.size())
                    ++i;
                argument += text[i];
            }
            // Steps past the closing quote. When the text ends inside the quote, i goes past the
            // size and the loop ends.
            ++i;
        } else {
            // An unquoted word that starts with a backslash is a switch; any other word is a plain
            // argument.
            isSwitch = text[i] == u'\\';
            for (; i < text.size() && !text[i].isSpace(); ++i)
                argument += text[i];
        }
        if (isSwitch) {
            nextIsBookmark = argument.compare(QLatin1String("\\l"), Qt::CaseInsensitive) == 0;
            // \o (tooltip) and \t (frame) take an argument; \m and \n none.
            skipNext = !nextIsBookmark && (argument.compare(QLatin1String("\\o"), Qt::CaseInsensitive) == 0 ||
                                           argument.compare(QLatin1String("\\t"), Qt::CaseInsensitive) == 0);
            continue;
        }
        // The first plain argument is the target, and later ones are dropped unless a switch
        // claims them. Example: HYPERLINK "x.html" \l "top" gives x.html#top.
        if (skipNext)
            skipNext = false;
        else if (nextIsBookmark)
            bookmark = argument;
        else if (target.isEmpty())
            target = argument;
        // A bookmark switch applies only to the argument right after it.
        nextIsBookmark = false;
    }
    if (!bookmark.isEmpty())
        target += u'#' + bookmark;
    return target;
}

// Holds all parsing state. One instance reads one input and fills one document through parse.
class Reader {
public:
    explicit Reader(const QByteArray& in) : data_(in) {}

    Limits parse(QTextDocument& doc);

private:
    void openGroup();
    void controlWord(Word word, bool hasParam, int param);
    void starredWord(Word word);
    void pictWord(Word word, int param);
    void textWord(Word word, bool hasParam, int param);
    void text(const QString& s);
    void addText(const QString& s, const CharState& chars);
    void textByte(char c);
    void lineBreak(bool paragraph);
    void endParagraph();
    void resolveListText();
    bool isBullet(const ParaState& p) const;
    double estimatedHeight(const Paragraph& p) const;
    void holdWithinBudget(Paragraph& p);
    void endGroup();
    void finishPict(qsizetype end);
    int pictureFor(const Pict& p, const QSizeF& display);
    int keptPicture(const Pict& p, QByteArray group, const QSizeF& display);
    QString fontName(int number) const;
    void build(QTextDocument& doc);
    int twipsWithin(int value, int low, int high);
    int halfPointsWithin(int value);
    // Whether a table of `size` entries takes one more (or `known`, one it has already).
    bool tableRoom(std::size_t size, bool known);

    // The stack is never empty while parsing: parse pushes the root state first, and endGroup
    // never pops it.
    GroupState& top() { return stack_.back(); }

    // A reference to the caller's bytes, so the input must outlive the reader.
    const QByteArray& data_;
    Limits limits_;
    qsizetype pos_ = 0;
    std::vector<GroupState> stack_;
    // Braces opened past MaxDepth. They are counted but not pushed, so their closing braces are
    // matched without popping the stack.
    int overflowDepth_ = 0;
    // Set by "\*". The next word or brace decides whether the group is a known destination or one
    // to skip.
    bool starPending_ = false;
    int skipChars_ = 0;
    ParaState para_;
    Paragraph current_;
    std::vector<Paragraph> paragraphs_;
    int lines_ = 0;
    // Runs started in the whole note, counted against MaxRuns.
    int runs_ = 0;
    qsizetype characters_ = 0;
    bool full_ = false; // MaxCharacters reached: nothing more is read
    // The estimated height, in pixels, of the paragraphs ended so far, counted against
    // HeightBudget. overBudget_ stays set once the budget is passed.
    double height_ = 0;
    bool overBudget_ = false;
    std::map<int, QString> fonts_;
    // The font table entry being read: its \f number, and the name gathered until its ';'.
    int fontNumber_ = 0;
    QString fontName_;
    std::vector<QColor> colors_;
    // Components of the colour table entry being read. When all three are -1 the entry named none
    // and is the automatic colour.
    int red_ = -1, green_ = -1, blue_ = -1;
    Pict pict_;
    std::vector<Picture> pictures_;
    // Decoded pictures keyed by their stored bytes, and kept pictures keyed by their whole group,
    // so duplicates share one entry.
    QHash<QByteArray, int> pictureIndex_;
    QHash<QByteArray, int> groupIndex_;
    QHash<QString, QImage> frames_; // the frames of kept pictures, by kind and size
    // Pixels decoded or drawn so far, counted against MaxPicturePixels.
    qint64 pixels_ = 0;
    qsizetype wordStart_ = 0; // the backslash of the control word being read
    bool atEnd_ = false;      // the input ended with groups still open
    // Document defaults: \deff, the Normal style, \defchp.
    int deff_ = -1;
    // The stylesheet entry being read. The paragraph style with number 0 gives the Normal face and
    // size.
    int styleNumber_ = 0;
    bool paragraphStyle_ = true;
    int styleFont_ = -1, styleHalfPoints_ = 0;
    int normalFont_ = -1, normalHalfPoints_ = 0;
    int defchpFont_ = -1, defchpHalfPoints_ = 0;
    // Lists: the level formats of each \listid, the \listid of each \ls.
    std::map<int, std::vector<int>> lists_;
    // Maps each \ls number to its \listid.
    std::map<int, int> overrides_;
    std::vector<int> listLevels_;
    int listId_ = 0;
    // The list override entry being read; it is stored when its group closes.
    int overrideList_ = 0, overrideNumber_ = 0;
    std::vector<Run> listText_; // the \listtext of the current paragraph, until its kind is known
    // Fields being read, innermost last; hyperlink targets.
    std::vector<Field> fields_;
    // Hyperlink targets in the order first seen. CharState::link indexes this, and linkIndex_
    // keeps one index per distinct target.
    std::vector<QString> links_;
    QHash<QString, int> linkIndex_;
};

// Extends the last run when its state matches. It is used for \listtext, which is collected with
// no run bound.
void appendRun(std::vector<Run>& runs, const QString& s, const CharState& chars)
{
    if (!runs.empty() && !runs.back().isImage() && runs.back().chars == chars) {
        runs.back().text += s;
    } else {
        Run run;
        run.text = s;
        run.chars = chars;
        runs.push_back(std::move(run));
    }
}

// Counts characters against MaxCharacters, then either extends the last text run or starts a new
// one, counted in runs_.
void Reader::addText(const QString& text, const CharState& chars)
{
    QString s = text;
    if (characters_ + s.size() > MaxCharacters) {
        // The rest of the note is not read.
        limits_ |= Limit::Length;
        full_ = true;
        qsizetype room = MaxCharacters - characters_;
        // Example: with 3 characters of room and a surrogate pair at positions 2 and 3, room drops
        // to 2, so no lone high surrogate is kept.
        if (room > 0 && s[room - 1].isHighSurrogate())
            --room;
        s.truncate(qMax<qsizetype>(0, room));
        if (s.isEmpty())
            return;
    }
    characters_ += s.size();
    if (!current_.runs.empty() && !current_.runs.back().isImage()) {
        Run& last = current_.runs.back();
        // Past the bound, text keeps the format before it; visible text never goes into a hidden run.
        const bool bounded = runs_ >= MaxRuns && (!last.chars.hidden || chars.hidden);
        if (last.chars == chars || bounded) {
            if (last.chars != chars)
                limits_ |= Limit::Runs;
            last.text += s;
            return;
        }
    }
    ++runs_;
    Run run;
    run.text = s;
    run.chars = chars;
    current_.runs.push_back(std::move(run));
}

// Pushes a copy of the parent's state, so character format and destination are inherited and are
// undone at '}'.
void Reader::openGroup()
{
    if (stack_.size() >= MaxDepth) {
        limits_ |= Limit::Depth;
        ++overflowDepth_;
        return;
    }
    GroupState g = top();
    g.opensField = false;
    // pos_ has already stepped past '{', so start points at the brace itself; finishPict copies a
    // picture's group from here.
    g.start = pos_ - 1;
    // Each group directly inside the stylesheet is one style entry, so the fields of that entry
    // are reset before its words are read.
    if (g.dest == Dest::StyleSheet) {
        g.dest = Dest::Style;
        styleNumber_ = 0;
        paragraphStyle_ = true;
        styleFont_ = -1;
        styleHalfPoints_ = 0;
    }
    stack_.push_back(g);
}

// Reads the input byte by byte: braces open and close groups, backslashes start control words or
// symbols, and other bytes are text or picture hex. It stops at the end of the input, when
// MaxCharacters is reached, or when the outermost group closes.
Limits Reader::parse(QTextDocument& doc)
{
    stack_.push_back(GroupState{});
    bool started = false;
    const qsizetype n = data_.size();
    while (pos_ < n && !full_) {
        const char c = data_[pos_];
        if (c == '{') {
            ++pos_;
            // The first '{' opens the note's own group, which the root entry pushed above already
            // stands for.
            if (!started) {
                started = true;
                continue;
            }
            if (starPending_) // "\*" not followed by a word: an unknown destination
                top().dest = Dest::Skip;
            starPending_ = false;
            skipChars_ = 0;
            openGroup();
        } else if (c == '}') {
            ++pos_;
            starPending_ = false;
            skipChars_ = 0;
            // The closing brace of a group past MaxDepth, for which nothing was pushed.
            if (overflowDepth_ > 0) {
                --overflowDepth_;
                continue;
            }
            if (stack_.size() <= 1) {
                // The document's own group has closed: anything but blanks after it is not read.
                for (qsizetype at = pos_; at < n; ++at)
                    if (const char e = data_[at]; e != ' ' && e != '\r' && e != '\n' && e != '\t' && e != '\0') {
                        limits_ |= Limit::Damaged;
                        break;
                    }
                break;
            }
            endGroup();
        } else if (c == '\\') {
            ++pos_;
            if (pos_ >= n)
                break;
            const char d = data_[pos_];
            if (isLetter(d)) {
                const qsizetype start = pos_;
                while (pos_ < n && isLetter(data_[pos_]))
                    ++pos_;
                // A word longer than any known one is an unknown word, skipped whole.
                const qsizetype length = pos_ - start;
                const Word word =
                    length <= 32 ? wordOf(std::string_view(data_.constData() + start, length)) : Word::Unknown;
                bool negative = false;
                if (pos_ < n && data_[pos_] == '-') {
                    negative = true;
                    ++pos_;
                }
                bool hasParam = false;
                long long value = 0;
                while (pos_ < n && isDigit(data_[pos_])) {
                    hasParam = true;
                    // Digits past 100000000 are read but not added, so the value stays within int.
                    // Example: \f123456789012 gives the parameter 123456789.
                    if (value < 100000000)
                        value = value * 10 + (data_[pos_] - '0');
                    ++pos_;
                }
                // One space after a word is its delimiter and is not text.
                if (pos_ < n && data_[pos_] == ' ')
                    ++pos_;
                if (word == Word::bin && hasParam) {
                    // Raw bytes follow: they must not be parsed. A count past the end leaves the rest unread.
                    if (value > n - pos_)
                        limits_ |= Limit::Damaged;
                    const qsizetype count = qMin<qsizetype>(value, n - pos_);
                    // Raw bytes count as picture data only inside \pict; anywhere else they are
                    // stepped over.
                    if (top().dest == Dest::Pict)
                        pict_.data.append(data_.mid(pos_, count));
                    pos_ += count;
                    continue;
                }
                // The word's backslash. The \pict handler uses it to tell whether anything came
                // before \pict in its group.
                wordStart_ = start - 1;
                controlWord(word, hasParam, int(negative ? -value : value));
            } else {
                ++pos_;
                // \'hh is one Windows-1252 byte. A malformed escape is dropped, and the characters
                // after the quote are read as ordinary input.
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
                    // Escaped braces and backslashes are literal text.
                    textByte(d);
                } else if (d == '~') {
                    text(QString(QChar(0x00A0)));
                } else if (d == '-') {
                    text(QString(QChar(0x00AD)));
                } else if (d == '_') {
                    text(QString(QChar(0x2011)));
                } else if (d == '\r' || d == '\n') {
                    // A backslash before a line end is a paragraph break, read like \par.
                    controlWord(Word::par, false, 0);
                } else if (d == '\t') {
                    text(QStringLiteral("\t"));
                }
            }
        } else {
            ++pos_;
            // Raw line ends and NULs carry no text in RTF.
            if (c == '\r' || c == '\n' || c == '\0')
                continue;
            if (top().dest == Dest::Pict) {
                // Hex digits, read in one go.
                qsizetype at = pos_ - 1;
                for (; at < n; ++at) {
                    const int h = hexValue(data_[at]);
                    if (h < 0) {
                        const char e = data_[at];
                        if (e == ' ' || e == '\r' || e == '\n' || e == '\t')
                            continue;
                        break;
                    }
                    // A byte is complete after two digits. hexHigh carries an odd digit across
                    // blanks and across calls.
                    if (pict_.hexHigh < 0) {
                        pict_.hexHigh = h;
                    } else {
                        pict_.data.append(char(pict_.hexHigh * 16 + h));
                        pict_.hexHigh = -1;
                    }
                }
                // at starts at the byte already consumed, so pos_ only moves forward.
                pos_ = qMax(pos_, at);
                continue;
            }
            if (skipChars_ == 0 && (top().dest == Dest::Text || top().dest == Dest::FieldInst)) {
                // A run of plain text goes in at once, no further than the characters still read.
                const qsizetype most = pos_ + (MaxCharacters - characters_);
                qsizetype end = pos_;
                while (end < n && end < most) {
                    const char d = data_[end];
                    if (d == '\\' || d == '{' || d == '}' || d == '\r' || d == '\n' || d == '\0')
                        break;
                    ++end;
                }
                // pos_ - 1 is the byte c already consumed, so the slice runs from it through end -
                // 1.
                text(cp1252::decode(data_.constData() + pos_ - 1, end - pos_ + 1));
                pos_ = end;
                continue;
            }
            // Other destinations, and pending fallbacks, take the byte alone through text().
            textByte(c);
        }
    }
    // Truncated input: close what is still open.
    atEnd_ = true;
    // Groups past MaxDepth have no stack entries to close.
    overflowDepth_ = 0;
    // Closing the open groups in order finishes the tables and pictures still being read. With
    // atEnd_ set, a picture that cannot be shown is marked Damaged instead of being kept.
    while (stack_.size() > 1)
        endGroup();
    // The last paragraph may have no \par. An empty note still gets one paragraph, so build always
    // has a first block.
    if (!current_.runs.empty() || !listText_.empty() || paragraphs_.empty())
        endParagraph();
    build(doc);
    return limits_;
}

// Clamps a twips value to [low, high], and any clamping sets Limit::Page. Example: \li40000
// becomes 31680.
int Reader::twipsWithin(int value, int low, int high)
{
    if (value < low || value > high)
        limits_ |= Limit::Page;
    return qBound(low, value, high);
}

// Replacing an existing key always has room; a new key has room while the table holds fewer than
// MaxTableEntries entries.
bool Reader::tableRoom(std::size_t size, bool known)
{
    if (known || size < std::size_t(MaxTableEntries))
        return true;
    limits_ |= Limit::Tables;
    return false;
}

// Caps sizes at MaxHalfPoints; every caller passes only positive values.
int Reader::halfPointsWithin(int value)
{
    if (value > MaxHalfPoints)
        limits_ |= Limit::Sizes;
    return qMin(value, MaxHalfPoints);
}

// Pops the group, then finishes what its destination gathered. The check is made against the
// parent's destination, so nested groups of the same destination do not finish it twice.
void Reader::endGroup()
{
    const GroupState closing = top();
    stack_.pop_back();
    const Dest parent = top().dest;
    // Only the group that opened the field pops it, so inner groups that copied its field index
    // leave the entry in place.
    if (closing.opensField && !fields_.empty())
        fields_.pop_back();
    switch (closing.dest) {
    // Only the outermost \pict group finishes the picture.
    case Dest::Pict:
        if (parent != Dest::Pict)
            finishPict(pos_);
        break;
    case Dest::FontTable:
        if (parent != Dest::FontTable && !fontName_.trimmed().isEmpty()) {
            // An entry without its closing ";".
            if (tableRoom(fonts_.size(), fonts_.count(fontNumber_) > 0))
                fonts_.emplace(fontNumber_, fontName_.trimmed());
            fontName_.clear();
        }
        break;
    case Dest::Style:
        // The paragraph style numbered 0 is Normal, and build makes its face and size the
        // document's defaults.
        if (parent == Dest::StyleSheet && paragraphStyle_ && styleNumber_ == 0) {
            normalFont_ = styleFont_;
            normalHalfPoints_ = styleHalfPoints_;
        }
        break;
    case Dest::List:
        if (parent == Dest::ListTable && tableRoom(lists_.size(), lists_.count(listId_) > 0))
            lists_[listId_] = listLevels_;
        break;
    case Dest::ListOverride:
        if (parent == Dest::ListOverrideTable && tableRoom(overrides_.size(), overrides_.count(overrideNumber_) > 0))
            overrides_[overrideNumber_] = overrideList_;
        break;
    default:
        break;
    }
}

// ASCII bytes map straight to characters; bytes of 0x80 and above decode as Windows-1252.
void Reader::textByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80)
        text(QString(QChar(u)));
    else
        text(cp1252::decode(&c, 1));
}

// Routes decoded text by destination. Font names, colours, field instructions and list text are
// collected, and only Text reaches the paragraph.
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
            // A ';' ends a font entry. The name is stored trimmed and replaces any earlier entry
            // with the same number.
            if (ch == u';') {
                if (tableRoom(fonts_.size(), fonts_.count(fontNumber_) > 0))
                    fonts_[fontNumber_] = fontName_.trimmed();
                fontName_.clear();
            } else if (fontName_.size() < MaxFontName) {
                fontName_ += ch;
            } else {
                limits_ |= Limit::Tables;
            }
        }
        return;
    case Dest::ColorTable:
        // Each piece of text holding a ';' ends one colour entry, with components clamped to 0 to
        // 255. An entry with no \red, \green or \blue is stored as an invalid colour, which means
        // automatic.
        if (s.contains(u';') && tableRoom(colors_.size(), false)) {
            if (red_ < 0 && green_ < 0 && blue_ < 0)
                colors_.push_back(QColor());
            else
                colors_.push_back(QColor(qBound(0, red_, 255), qBound(0, green_, 255), qBound(0, blue_, 255)));
            red_ = green_ = blue_ = -1;
        }
        return;
    case Dest::FieldInst:
        if (top().field >= 0) {
            QString& instruction = fields_[top().field].instruction;
            if (instruction.size() + s.size() > MaxInstruction)
                limits_ |= Limit::Instruction;
            // Keeps at most MaxInstruction characters of the instruction; the rest is dropped.
            instruction += s.left(MaxInstruction - instruction.size());
        }
        return;
    case Dest::ListText:
        appendRun(listText_, s, top().chars);
        return;
    default:
        return;
    }
    // A pending \listtext is resolved at the paragraph's first text, once para_ holds its list.
    if (!listText_.empty())
        resolveListText();
    addText(s, top().chars);
}

// Returns the index of a decoded PNG or JPEG, reusing an entry with the same bytes. It returns -1
// when the header gives no size or the image fails to decode, and the caller then keeps the
// picture as a frame.
int Reader::pictureFor(const Pict& p, const QSizeF& display)
{
    if (auto known = pictureIndex_.constFind(p.data); known != pictureIndex_.constEnd())
        return *known;
    QByteArray bytes = p.data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, p.kind == PictKind::Png ? "png" : "jpeg");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return -1;
    QSize decoded = size;
    // A photo far larger than shown is decoded at twice its shown size: JPEG decoders scale as they go.
    const QSize shown = (display * 2).toSize().expandedTo(QSize(1, 1));
    if (p.kind == PictKind::Jpeg && (size.width() > shown.width() || size.height() > shown.height())) {
        decoded = size.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(decoded);
    }
    Picture picture;
    picture.bytes = p.data;
    const qint64 pixels = qint64(decoded.width()) * decoded.height();
    // Past MaxPicturePixels the picture gets an index but a null image. build shows it as an empty
    // frame, and its bytes still go into the resources.
    if (pixels_ + pixels <= MaxPicturePixels) {
        picture.image = reader.read();
        if (picture.image.isNull())
            return -1;
        pixels_ += pixels;
    }
    pictures_.push_back(std::move(picture));
    const int index = int(pictures_.size()) - 1;
    pictureIndex_.insert(p.data, index);
    return index;
}

// The name a frame shows for a picture of this kind.
QString kindName(PictKind kind)
{
    switch (kind) {
    case PictKind::Png:
        return QStringLiteral("PNG");
    case PictKind::Jpeg:
        return QStringLiteral("JPEG");
    case PictKind::Wmf:
        return QStringLiteral("WMF");
    case PictKind::Emf:
        return QStringLiteral("EMF");
    case PictKind::Dib:
        return QStringLiteral("DIB");
    case PictKind::Bitmap:
        return QStringLiteral("BMP");
    case PictKind::MacPict:
        return QStringLiteral("PICT");
    case PictKind::Os2Metafile:
        return QStringLiteral("OS/2");
    case PictKind::Other:
        break;
    }
    // Other has no kind name, so its frame reads "Image" alone.
    return QString();
}

// A kept picture's frame: grey, outlined, its kind written inside when there is room.
QImage frameImage(const QSize& size, const QString& kind)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(230, 230, 230));
    QPainter painter(&image);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    const QString label = kind.isEmpty() ? QStringLiteral("Image") : QStringLiteral("Image ") + kind;
    QFont font = painter.font();
    // The label is a quarter of the frame's height, between 6 and 14 pixels, and is drawn only
    // when it fits with 2 pixels on each side. Example: a 96x96 frame gets 14-pixel text.
    font.setPixelSize(qBound(6, size.height() / 4, 14));
    painter.setFont(font);
    if (QFontMetrics(font).horizontalAdvance(label) + 4 <= size.width() && font.pixelSize() + 4 <= size.height())
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, label);
    return image;
}

// Indexes a picture kept as its whole group, reusing an entry with the same group bytes. Its image
// is a frame shared by every picture of the same kind and size. Past MaxFrames or the pixel budget
// the image is null and shows as an empty frame.
int Reader::keptPicture(const Pict& p, QByteArray group, const QSizeF& display)
{
    if (auto known = groupIndex_.constFind(group); known != groupIndex_.constEnd())
        return *known;
    Picture picture;
    const QString kind = kindName(p.kind);
    const QSize size = display.toSize().expandedTo(QSize(1, 1));
    // Example: a WMF shown at 200x100 has the key "WMF:200x100".
    const QString key = kind + u':' + QString::number(size.width()) + u'x' + QString::number(size.height());
    if (auto frame = frames_.constFind(key); frame != frames_.constEnd()) {
        picture.image = *frame;
    } else if (const qint64 pixels = qint64(size.width()) * size.height();
               frames_.size() < MaxFrames && pixels_ + pixels <= MaxPicturePixels) {
        picture.image = frameImage(size, kind);
        pixels_ += pixels;
        frames_.insert(key, picture.image);
    }
    picture.group = group;
    pictures_.push_back(std::move(picture));
    const int index = int(pictures_.size()) - 1;
    groupIndex_.insert(std::move(group), index);
    return index;
}

// Runs when the outermost \pict group closes. It works out the shown size, decodes a PNG or JPEG
// or else keeps the group, and then adds a picture run.
void Reader::finishPict(qsizetype end)
{
    Pict p = std::move(pict_);
    pict_ = Pict{};
    // A picture is added only when its parent group is body text and the note is not yet full.
    if (top().dest != Dest::Text || full_)
        return;
    QSizeF display;
    const bool decodable = p.kind == PictKind::Png || p.kind == PictKind::Jpeg;
    // The goal size is in twips, 15 to a pixel. Example: \picwgoal1500\pichgoal750 shows at
    // 100x50.
    if (p.goalw > 0 && p.goalh > 0)
        display = QSizeF(p.goalw / 15.0, p.goalh / 15.0);
    else if (decodable)
        display = headerSize(p.data, p.kind == PictKind::Png ? "png" : "jpeg");
    if (display.isEmpty() && p.w > 0 && p.h > 0) {
        // Metafiles give their extent in hundredths of a millimetre, bitmaps in pixels.
        const bool metafile = p.kind == PictKind::Wmf || p.kind == PictKind::Emf || p.kind == PictKind::Os2Metafile;
        // Example: a metafile with \picw2540 shows 96 pixels wide; a bitmap with \picw2540 shows
        // 2540 pixels wide.
        display = metafile ? QSizeF(p.w * 96 / 2540.0, p.h * 96 / 2540.0) : QSizeF(p.w, p.h);
    }
    // Scales are percentages, so \picscalex50 halves the width.
    display = QSizeF(display.width() * p.scalex / 100.0, display.height() * p.scaley / 100.0);
    int index = -1;
    if (decodable && !display.isEmpty()) {
        // Held within a page, in proportion.
        const double fit = std::min({1.0, PagePixels / display.width(), PagePixels / display.height()});
        if (fit < 1.0)
            limits_ |= Limit::Page;
        display = (display * fit).expandedTo(QSizeF(1, 1));
        index = pictureFor(p, display);
    }
    if (index < 0) {
        // A picture the reader cannot show is kept whole, as it was stored, and written back where it stood.
        // One whose group cannot be taken alone (something before \pict, the note ending inside it) cannot.
        if (p.start < 0 || atEnd_) {
            limits_ |= Limit::Damaged;
            return;
        }
        // A kept picture with no size at all shows as a 96x96 frame.
        if (display.isEmpty())
            display = QSizeF(96, 96);
        // Its shown size is not written back: held within a page, it changes nothing in the note.
        const double fit = std::min({1.0, PagePixels / display.width(), PagePixels / display.height()});
        display = (display * fit).expandedTo(QSizeF(1, 1));
        // The group runs from its '{' to pos_, which is just past its '}', so the bytes written
        // back include both braces.
        index = keptPicture(p, data_.mid(p.start, end - p.start), display);
    }
    if (!listText_.empty())
        resolveListText();
    // A picture counts as one character towards MaxCharacters.
    ++characters_;
    Run run;
    run.picture = index;
    run.chars = top().chars;
    run.width = display.width();
    run.height = display.height();
    current_.runs.push_back(std::move(run));
}

// A paragraph is a bullet when it has a \pn, or when its \ls leads through the override table to a
// list whose level has format 23. An unknown override or list is not a bullet.
bool Reader::isBullet(const ParaState& p) const
{
    if (p.bullet)
        return true;
    if (p.list <= 0)
        return false;
    const auto override = overrides_.find(p.list);
    if (override == overrides_.end())
        return false;
    const auto list = lists_.find(override->second);
    if (list == lists_.end() || list->second.empty())
        return false;
    const std::vector<int>& levels = list->second;
    // A level past those the list defines uses the last one it defines.
    const int level = qBound(0, p.level, int(levels.size()) - 1);
    return levels[level] == 23; // \levelnfc23: a bullet
}

void Reader::resolveListText()
{
    // A bullet list's \listtext is the bullet the editor draws; any other (a number) stays as text.
    if (!isBullet(para_))
        for (Run& r : listText_)
            addText(r.text, r.chars);
    listText_.clear();
}

double Reader::estimatedHeight(const Paragraph& p) const
{
    // 22 half points are used when the Normal style sets no size.
    const int defaultHalfPoints = normalHalfPoints_ > 0 ? normalHalfPoints_ : 22;
    double lineHeight = 0, width = 0, pictures = 0;
    qsizetype breaks = 0;
    for (const Run& r : p.runs) {
        if (r.isImage()) {
            pictures += r.height;
            continue;
        }
        const double px = (r.chars.halfPoints > 0 ? r.chars.halfPoints : defaultHalfPoints) / 1.5;
        lineHeight = std::max(lineHeight, px * 1.25);
        width += r.text.size() * px * 0.6;
        breaks += r.text.count(QChar(QChar::LineSeparator));
    }
    if (lineHeight == 0)
        lineHeight = defaultHalfPoints / 1.5 * 1.25;
    const ParaState& a = p.props;
    // The room is at least 16 pixels, so deep indents cannot drive the line count towards
    // infinity.
    const double room =
        std::max(16.0, NominalWidth - (a.leftIndent + a.rightIndent + std::max(a.firstIndent, 0)) / 15.0);
    const double lines = 1 + double(breaks) + width / room;
    return (p.props.spaceBefore + p.props.spaceAfter) / 15.0 + pictures + lines * lineHeight;
}

// Once the running height passes HeightBudget, this paragraph and every later one lose spacing and
// indents, characters are capped at BudgetHalfPoints and pictures are scaled in proportion to
// BudgetPictureHeight. Limit::Height is set only if something changed.
void Reader::holdWithinBudget(Paragraph& p)
{
    // Past the budget the height is reckoned only after holding, so the estimate before it is
    // skipped.
    double height = overBudget_ ? 0 : estimatedHeight(p);
    if (!overBudget_ && height_ + height > HeightBudget)
        overBudget_ = true;
    if (overBudget_) {
        ParaState& a = p.props;
        bool held = a.spaceBefore || a.spaceAfter || a.leftIndent || a.rightIndent || a.firstIndent;
        a.spaceBefore = a.spaceAfter = 0;
        a.leftIndent = a.rightIndent = a.firstIndent = 0;
        for (Run& r : p.runs) {
            if (r.isImage() && r.height > BudgetPictureHeight) {
                // Example: a 400x100 picture becomes 80x20.
                r.width *= BudgetPictureHeight / r.height;
                r.height = BudgetPictureHeight;
                held = true;
            }
            if (r.chars.halfPoints > BudgetHalfPoints) {
                r.chars.halfPoints = BudgetHalfPoints;
                held = true;
            }
        }
        if (held)
            limits_ |= Limit::Height;
        height = estimatedHeight(p);
    }
    height_ += height;
}

// Counts each paragraph and line break against MaxLines. Past that bound either kind becomes a
// blank in the current paragraph, so the count stops growing.
void Reader::lineBreak(bool paragraph)
{
    const bool room = lines_ < MaxLines;
    if (room)
        ++lines_;
    else
        limits_ |= Limit::Lines;
    if (!paragraph) {
        // A line break is a LineSeparator inside the paragraph, which visibleText turns into "\n".
        text(room ? QString(QChar(QChar::LineSeparator)) : QStringLiteral(" "));
    } else if (room) {
        endParagraph();
    } else {
        if (!listText_.empty())
            resolveListText();
        addText(QStringLiteral(" "), top().chars);
    }
}

// Resolves pending list text and copies para_ into the paragraph. para_ itself carries over to the
// next paragraph until \pard. It then checks the first line and the budget and starts an empty
// paragraph.
void Reader::endParagraph()
{
    if (!listText_.empty())
        resolveListText();
    current_.props = para_;
    current_.props.bullet = isBullet(para_);
    // The first line starts within the page.
    if (current_.props.firstIndent < -current_.props.leftIndent) {
        limits_ |= Limit::Page;
        // Example: \li360\fi-720 becomes a first indent of -360.
        current_.props.firstIndent = -current_.props.leftIndent;
    }
    holdWithinBudget(current_);
    paragraphs_.push_back(std::move(current_));
    current_ = Paragraph{};
}

// Decides a "\*" destination. The few it knows get their destination, \shppict leaves the group as
// text so its \pict is read, and all others are skipped.
void Reader::starredWord(Word word)
{
    GroupState& g = top();
    if (word == Word::pn) {
        g.dest = Dest::Pn;
        para_.bullet = true;
    } else if (word == Word::shppict) {
        // its picture is read
    } else if (word == Word::fldinst) {
        // An instruction outside any field has nowhere to go and is skipped.
        g.dest = g.field >= 0 ? Dest::FieldInst : Dest::Skip;
    } else if (word == Word::listtable) {
        g.dest = Dest::ListTable;
    } else if (word == Word::listoverridetable) {
        g.dest = Dest::ListOverrideTable;
    } else if (word == Word::defchp) {
        g.dest = Dest::DefChp;
    } else {
        g.dest = Dest::Skip;
    }
}

// Words in a \pict group set the picture's kind and sizes. The last kind word wins, and a scale of
// zero or less keeps 100.
void Reader::pictWord(Word word, int param)
{
    if (word == Word::pngblip)
        pict_.kind = PictKind::Png;
    else if (word == Word::jpegblip)
        pict_.kind = PictKind::Jpeg;
    else if (word == Word::wmetafile)
        pict_.kind = PictKind::Wmf;
    else if (word == Word::emfblip)
        pict_.kind = PictKind::Emf;
    else if (word == Word::dibitmap)
        pict_.kind = PictKind::Dib;
    else if (word == Word::wbitmap)
        pict_.kind = PictKind::Bitmap;
    else if (word == Word::macpict)
        pict_.kind = PictKind::MacPict;
    else if (word == Word::pmmetafile)
        pict_.kind = PictKind::Os2Metafile;
    else if (word == Word::picw)
        pict_.w = param;
    else if (word == Word::pich)
        pict_.h = param;
    else if (word == Word::picwgoal)
        pict_.goalw = param;
    else if (word == Word::pichgoal)
        pict_.goalh = param;
    else if (word == Word::picscalex && param > 0)
        pict_.scalex = param;
    else if (word == Word::picscaley && param > 0)
        pict_.scaley = param;
}

// Dispatches one word. Nothing happens in a skipped group, a starred word decides the group's
// destination, table and picture destinations take their own words, and the rest go to textWord.
void Reader::controlWord(Word word, bool hasParam, int param)
{
    GroupState& g = top();
    if (g.dest == Dest::Skip) {
        starPending_ = false;
        return;
    }
    if (starPending_) {
        starPending_ = false;
        // In any other destination a starred word skips its group, except \shppict inside a
        // picture, which is ignored.
        if (g.dest == Dest::Text || g.dest == Dest::ListTable || g.dest == Dest::ListOverrideTable)
            starredWord(word);
        else if (g.dest != Dest::Pict || word != Word::shppict)
            g.dest = Dest::Skip;
        return;
    }
    switch (g.dest) {
    // Words inside a \pn group, and words between stylesheet entries, are ignored.
    case Dest::Pn:
    case Dest::StyleSheet:
        return;
    case Dest::Pict:
        pictWord(word, param);
        return;
    case Dest::FontTable:
        if (word == Word::f) {
            fontNumber_ = param;
            fontName_.clear();
        }
        return;
    case Dest::ColorTable:
        if (word == Word::red)
            red_ = param;
        else if (word == Word::green)
            green_ = param;
        else if (word == Word::blue)
            blue_ = param;
        return;
    case Dest::Style:
        // Character, section and table styles (\cs, \ds, \ts, \tsrowd) are not paragraph styles,
        // so none of them can be Normal.
        if (word == Word::s)
            styleNumber_ = param;
        else if (word == Word::cs || word == Word::ds || word == Word::ts || word == Word::tsrowd)
            paragraphStyle_ = false;
        else if (word == Word::f)
            styleFont_ = param;
        else if (word == Word::fs && param > 0)
            styleHalfPoints_ = halfPointsWithin(param);
        return;
    case Dest::DefChp:
        if (word == Word::f)
            defchpFont_ = param;
        else if (word == Word::fs && param > 0)
            defchpHalfPoints_ = halfPointsWithin(param);
        return;
    case Dest::ListTable:
        // \list turns this group into a list entry. Each \listlevel group inside it adds a level,
        // up to MaxListLevels.
        if (word == Word::list) {
            g.dest = Dest::List;
            listLevels_.clear();
            listId_ = 0;
        }
        return;
    case Dest::List:
        if (word == Word::listlevel) {
            g.dest = Dest::ListLevel;
            if (listLevels_.size() < MaxListLevels)
                listLevels_.push_back(0);
            else
                limits_ |= Limit::Tables;
        } else if (word == Word::listid) {
            listId_ = param;
        }
        return;
    case Dest::ListLevel:
        // \levelnfc sets the format of the most recently added level.
        if ((word == Word::levelnfc || word == Word::levelnfcn) && !listLevels_.empty())
            listLevels_.back() = param;
        return;
    case Dest::ListOverrideTable:
        if (word == Word::listoverride) {
            g.dest = Dest::ListOverride;
            overrideList_ = overrideNumber_ = 0;
        }
        return;
    case Dest::ListOverride:
        if (word == Word::listid)
            overrideList_ = param;
        else if (word == Word::ls)
            overrideNumber_ = param;
        return;
    case Dest::Text:
    case Dest::ListText:
    case Dest::FieldInst:
    case Dest::Skip:
        break;
    }
    textWord(word, hasParam, param);
}

// Handles words in body text, list text and field instructions. Destination words set the group's
// destination, character words set its CharState, special characters go through text(), and
// paragraph words change para_ only in body text.
void Reader::textWord(Word word, bool hasParam, int param)
{
    GroupState& g = top();
    // A word with no parameter or a nonzero one turns a property on: \b and \b1 are bold, \b0 is
    // not.
    const bool on = !hasParam || param != 0;
    const bool inText = g.dest == Dest::Text;
    CharState& c = g.chars;
    if (word == Word::fonttbl) {
        g.dest = Dest::FontTable;
    } else if (word == Word::colortbl) {
        g.dest = Dest::ColorTable;
        red_ = green_ = blue_ = -1;
    } else if (word == Word::stylesheet) {
        g.dest = Dest::StyleSheet;
    } else if (word == Word::listtable) {
        g.dest = Dest::ListTable;
    } else if (word == Word::listoverridetable) {
        g.dest = Dest::ListOverrideTable;
    } else if (word == Word::pict) {
        g.dest = Dest::Pict;
        pict_ = Pict{};
        if (stack_.size() <= 1) {
            limits_ |= Limit::Damaged; // the rest of the note would be read as the picture
        } else {
            // The group can be kept alone only if nothing but blanks lies between its '{' and
            // \pict. Example: in {\*\shppict{\pict ...}} the inner group qualifies.
            qsizetype at = g.start + 1;
            while (at < wordStart_ && (data_[at] == ' ' || data_[at] == '\r' || data_[at] == '\n' || data_[at] == '\t'))
                ++at;
            if (at == wordStart_)
                pict_.start = g.start;
        }
    } else if (word == Word::pn) {
        g.dest = Dest::Pn;
        para_.bullet = true;
    } else if (word == Word::listtext) {
        g.dest = inText ? Dest::ListText : Dest::Skip;
    } else if (word == Word::field) {
        // A second \field in the same group restarts its entry instead of nesting a new one.
        if (g.opensField) {
            fields_.back() = Field{};
        } else {
            g.opensField = true;
            // Nested groups copy g.field, so the field's instruction and result groups find this
            // entry.
            fields_.push_back(Field{});
            g.field = int(fields_.size()) - 1;
        }
    } else if (word == Word::fldinst) {
        g.dest = g.field >= 0 ? Dest::FieldInst : Dest::Skip;
    } else if (word == Word::fldrslt) {
        if (g.field >= 0) {
            // Uses whatever instruction was read before \fldrslt. A hyperlink's target goes into
            // this group's character state, so the result text becomes a link.
            const QString target = hyperlinkTarget(fields_[g.field].instruction);
            if (!target.isEmpty()) {
                auto known = linkIndex_.constFind(target);
                if (known == linkIndex_.constEnd()) {
                    links_.push_back(target);
                    known = linkIndex_.insert(target, int(links_.size()) - 1);
                }
                c.link = *known;
            }
        }
    } else if (word == Word::pntext || word == Word::info || word == Word::header || word == Word::footer ||
               word == Word::headerl || word == Word::headerr || word == Word::headerf || word == Word::footerl ||
               word == Word::footerr || word == Word::footerf || word == Word::object || word == Word::nonshppict ||
               word == Word::footnote || word == Word::xe || word == Word::tc || word == Word::themedata ||
               word == Word::colorschememapping || word == Word::rsidtbl || word == Word::latentstyles ||
               word == Word::datastore || word == Word::xmlnstbl || word == Word::pgdsctbl || word == Word::revtbl ||
               word == Word::userprops) {
        // These destinations hold nothing shown as the note's text, so they are skipped whole.
        g.dest = Dest::Skip;
    } else if (word == Word::deff) {
        deff_ = param;
    } else if (word == Word::plain) {
        const int link = c.link;
        c = CharState{};
        c.link = link; // the field's, not a character property
    } else if (word == Word::b) {
        c.bold = on;
    } else if (word == Word::i) {
        c.italic = on;
    } else if (word == Word::ul || word == Word::uld || word == Word::uldb || word == Word::ulw ||
               word == Word::uldash || word == Word::ulwave || word == Word::ulth) {
        c.underline = on;
    } else if (word == Word::ulnone) {
        c.underline = false;
    } else if (word == Word::strike) {
        c.strike = on;
    } else if (word == Word::v) {
        c.hidden = on;
    } else if (word == Word::fs) {
        c.halfPoints = param > 0 ? halfPointsWithin(param) : 0;
    } else if (word == Word::f) {
        c.font = param;
    } else if (word == Word::cf) {
        c.color = param;
    } else if (word == Word::highlight || word == Word::chcbpat || word == Word::cb) {
        // A negative highlight index counts as none.
        c.highlight = qMax(0, param);
    } else if (word == Word::uc) {
        g.uc = qMax(0, param);
    } else if (word == Word::u) {
        const int code = param < 0 ? param + 65536 : param;
        skipChars_ = 0;
        text(QString(QChar(char16_t(code & 0xFFFF))));
        skipChars_ = g.uc;
    } else if (word == Word::tab || word == Word::cell) {
        text(QStringLiteral("\t"));
    } else if (word == Word::emdash) {
        text(QString(QChar(0x2014)));
    } else if (word == Word::endash) {
        text(QString(QChar(0x2013)));
    } else if (word == Word::lquote) {
        text(QString(QChar(0x2018)));
    } else if (word == Word::rquote) {
        text(QString(QChar(0x2019)));
    } else if (word == Word::ldblquote) {
        text(QString(QChar(0x201C)));
    } else if (word == Word::rdblquote) {
        text(QString(QChar(0x201D)));
    } else if (word == Word::bullet) {
        text(QString(QChar(0x2022)));
    } else if (word == Word::emspace || word == Word::enspace || word == Word::qmspace) {
        // The typographic spaces read as plain blanks.
        text(QStringLiteral(" "));
    } else if (!inText) {
        // Paragraph words inside a list's number or a field instruction belong to no paragraph.
    } else if (word == Word::par || word == Word::row || word == Word::page || word == Word::sect) {
        // Rows, pages and sections also end paragraphs; cells read as tabs above.
        lineBreak(true);
    } else if (word == Word::line) {
        lineBreak(false);
    } else if (word == Word::pard) {
        para_ = ParaState{};
    } else if (word == Word::ql) {
        para_.align = Qt::AlignLeft;
    } else if (word == Word::qc) {
        para_.align = Qt::AlignHCenter;
    } else if (word == Word::qr) {
        para_.align = Qt::AlignRight;
    } else if (word == Word::qj) {
        para_.align = Qt::AlignJustify;
    } else if (word == Word::fi) {
        // A first-line indent may be negative, down to minus a page; endParagraph keeps it from
        // starting left of the page.
        para_.firstIndent = twipsWithin(param, -PageTwips, PageTwips);
    } else if (word == Word::li) {
        para_.leftIndent = twipsWithin(param, 0, PageTwips);
    } else if (word == Word::ri) {
        para_.rightIndent = twipsWithin(param, 0, PageTwips);
    } else if (word == Word::sb) {
        para_.spaceBefore = twipsWithin(param, 0, PageTwips);
    } else if (word == Word::sa) {
        para_.spaceAfter = twipsWithin(param, 0, PageTwips);
    } else if (word == Word::ls) {
        para_.list = param;
    } else if (word == Word::ilvl) {
        if (param >= MaxListLevels)
            limits_ |= Limit::Tables;
        // Levels past the ninth read as the ninth.
        para_.level = qBound(0, param, MaxListLevels - 1);
    }
}

// A record link is stored as a hidden prefix, the visible name and a hidden "#number". The hidden pieces go into
// the visible runs' anchor, so the editor shows the name alone and a click reports the whole link.
void joinRecordLinks(std::vector<Run>& runs)
{
    constexpr int maxName = 1000;
    if (std::none_of(runs.begin(), runs.end(), [](const Run& r) { return r.chars.hidden; }))
        return;
    std::vector<Run> out;
    out.reserve(runs.size());
    // A hidden run whose last PrefixLength characters are a record link prefix starts a link. The
    // visible runs after it, up to maxName characters, are the name, and the run after them must
    // be hidden and start with '#'.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        if (!r.chars.hidden || r.isImage()) {
            out.push_back(std::move(r));
            continue;
        }
        const qsizetype at = r.text.size() - recordlink::PrefixLength;
        if (at < 0 || recordlink::kindOf(r.text.mid(at)) == recordlink::Kind::None) {
            out.push_back(std::move(r));
            continue;
        }
        std::size_t j = i + 1;
        qsizetype nameLength = 0;
        while (j < runs.size() && !runs[j].chars.hidden && !runs[j].isImage() && nameLength <= maxName)
            nameLength += runs[j++].text.size();
        if (nameLength == 0 || nameLength > maxName || j >= runs.size() || runs[j].isImage() ||
            !runs[j].text.startsWith(u'#')) {
            out.push_back(std::move(r));
            continue;
        }
        const QString prefix = r.text.mid(at);
        // Hidden text before the prefix stays as its own run.
        if (at > 0) {
            r.text.truncate(at);
            out.push_back(r);
        }
        // A following link's hidden prefix may share the number's run.
        QString suffix = runs[j].text;
        // This literal marks where a following link's prefix starts inside the number's run. The
        // run is cut there, and its rest is revisited as a new hidden run.
        const qsizetype next = suffix.indexOf(QStringLiteral("file://Fiche_"));
        QString rest;
        if (next > 0) {
            rest = suffix.mid(next);
            suffix.truncate(next);
        }
        QString href = prefix;
        // The anchor is the prefix, name and number together. Each visible run of the name carries
        // it, and the hidden prefix and number are dropped.
        for (std::size_t k = i + 1; k < j; ++k)
            href += runs[k].text;
        href += suffix;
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

// Returns empty for a negative number or one the table lacks, so callers fall back to another
// face.
QString Reader::fontName(int number) const
{
    const auto f = fonts_.find(number);
    return number >= 0 && f != fonts_.end() ? f->second : QString();
}

// Where a paragraph's text is cut into blocks: after the last blank or line break of the piece, else (a word longer
// than the piece) at half the length, never inside a surrogate pair.
qsizetype cutPoint(QStringView text, qsizetype from, qsizetype limit)
{
    // Looks back from the piece's end for a blank only down to the piece's middle, so no piece is
    // shorter than half the limit. from is negative when the piece began in an earlier run.
    // Example: from 0 and limit 8192 with a blank at 6000 cuts at 6001; with no blank past 4096 it
    // cuts at 4096.
    const qsizetype end = qMin(text.size(), from + limit);
    for (qsizetype i = end - 1; i > from + limit / 2 && i < text.size(); --i) {
        const QChar ch = text[i];
        if (ch == u' ' || ch == u'\t' || ch == QChar::LineSeparator)
            return i + 1;
    }
    qsizetype cut = qMin(text.size(), from + limit / 2);
    // A cut between a high and a low surrogate moves one place on, keeping the pair in the first
    // piece.
    if (cut < text.size() && text[cut].isLowSurrogate())
        ++cut;
    return cut;
}

// Turns the paragraphs into the document. It joins record links, sets the default font, registers
// two resources for each picture, then inserts blocks, lists and runs in one edit block with undo
// off.
void Reader::build(QTextDocument& doc)
{
    for (Paragraph& p : paragraphs_)
        joinRecordLinks(p.runs);
    // With undo off, building leaves no undo history; the caller's setting is restored at the end.
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    doc.clear();

    // The note's defaults become the document's: runs that name no face or size show in them.
    QString family = fontName(normalFont_);
    // The face is taken from the Normal style first, then \defchp, then \deff.
    if (family.isEmpty())
        family = fontName(defchpFont_);
    if (family.isEmpty())
        family = fontName(deff_);
    const int halfPoints = normalHalfPoints_ > 0 ? normalHalfPoints_ : defchpHalfPoints_;
    if (!family.isEmpty() || halfPoints > 0) {
        QFont base = doc.defaultFont();
        if (!family.isEmpty())
            base.setFamily(family);
        if (halfPoints > 0)
            base.setPointSizeF(halfPoints / 2.0);
        doc.setDefaultFont(base);
    }

    // One QTextCharFormat per distinct CharState, built on first use.
    QHash<CharState, QTextCharFormat> formats;
    auto formatOf = [&](const CharState& c) -> const QTextCharFormat& {
        auto known = formats.constFind(c);
        if (known != formats.constEnd())
            return *known;
        QTextCharFormat cf;
        if (c.bold)
            cf.setFontWeight(QFont::Bold);
        if (c.italic)
            cf.setFontItalic(true);
        if (c.underline)
            cf.setFontUnderline(true);
        if (c.strike)
            cf.setFontStrikeOut(true);
        if (c.hidden)
            cf.setProperty(HiddenProperty, true);
        if (c.halfPoints > 0)
            cf.setFontPointSize(c.halfPoints / 2.0);
        if (const QString name = fontName(c.font); !name.isEmpty())
            cf.setFontFamilies(QStringList{name});
        // Colour 0, indices past the table and automatic entries leave the document's own colour.
        if (c.color > 0 && std::size_t(c.color) < colors_.size() && colors_[c.color].isValid())
            cf.setForeground(colors_[c.color]);
        if (c.highlight > 0 && std::size_t(c.highlight) < colors_.size() && colors_[c.highlight].isValid())
            cf.setBackground(colors_[c.highlight]);
        if (c.link >= 0) {
            cf.setAnchor(true);
            cf.setAnchorHref(links_[c.link]);
        }
        return *formats.insert(c, cf);
    };

    // Picture i is the image resource rtf-image-(i+1).png. Its stored bytes are a user resource
    // named rtf-source:(i+1), or, for a kept group, groupResource of the image name, so the writer
    // can find it from a pasted frame's name alone.
    std::vector<QString> imageNames(pictures_.size()), sourceNames(pictures_.size());
    QImage emptyFrame(1, 1, QImage::Format_RGB32);
    emptyFrame.fill(QColor(230, 230, 230));
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        imageNames[i] = QStringLiteral("rtf-image-%1.png").arg(i + 1);
        sourceNames[i] = QStringLiteral("rtf-source:%1").arg(i + 1);
        const Picture& p = pictures_[i];
        // A picture with no decoded image or frame uses a 1x1 grey image, drawn at the run's size.
        doc.addResource(QTextDocument::ImageResource, QUrl(imageNames[i]), p.image.isNull() ? emptyFrame : p.image);
        if (!p.group.isEmpty())
            sourceNames[i] = groupResource(imageNames[i]);
        doc.addResource(QTextDocument::UserResource, QUrl(sourceNames[i]), p.group.isEmpty() ? p.bytes : p.group);
    }

    QTextCursor cursor(&doc);
    // One edit for the whole document: the document then lays itself out once, not after every insertion.
    cursor.beginEditBlock();
    QTextList* list = nullptr;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        const Paragraph& p = paragraphs_[i];
        QTextBlockFormat bf;
        bf.setAlignment(p.props.align);
        if (p.props.firstIndent)
            bf.setTextIndent(p.props.firstIndent / 15.0);
        if (p.props.leftIndent)
            bf.setLeftMargin(p.props.leftIndent / 15.0);
        if (p.props.rightIndent)
            bf.setRightMargin(p.props.rightIndent / 15.0);
        if (p.props.spaceBefore)
            bf.setTopMargin(p.props.spaceBefore / 15.0);
        // The pieces of a long paragraph: the first keeps its first line and spacing above, the last its spacing
        // below; the others line up with the first's text.
        qsizetype total = 0;
        for (const Run& run : p.runs)
            total += run.isImage() ? 1 : run.text.size();
        // A paragraph is cut when it holds more than MaxBlockLength characters (a picture counts
        // one) or more than MaxBlockRuns runs.
        const bool inPieces = total > MaxBlockLength || p.runs.size() > std::size_t(MaxBlockRuns);
        QTextBlockFormat piece = bf;
        // Pieces of a bullet paragraph are indented to line up with the list text, without a
        // bullet of their own.
        if (p.props.bullet)
            piece.setIndent(1);
        if (p.props.spaceAfter && !inPieces)
            bf.setBottomMargin(p.props.spaceAfter / 15.0);
        // The document starts with one empty block, which the first paragraph takes over.
        if (i == 0)
            cursor.setBlockFormat(bf);
        else
            cursor.insertBlock(bf, QTextCharFormat());
        // Consecutive bullet paragraphs share one disc list, and any other paragraph ends it.
        if (p.props.bullet) {
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(QTextListFormat::ListDisc);
        } else {
            list = nullptr;
        }
        // Continuation pieces drop the first-line indent and the space above. The space below was
        // set only on bf, so pieces carry none.
        piece.clearProperty(QTextFormat::TextIndent);
        piece.clearProperty(QTextFormat::BlockTopMargin);
        qsizetype length = 0;
        int runs = 0;
        auto newPiece = [&] {
            cursor.insertBlock(piece, QTextCharFormat());
            // This mark lets continuesParagraph and the writer join the piece back to its
            // paragraph.
            cursor.block().setUserData(new Continuation);
            length = 0;
            runs = 0;
        };
        for (const Run& run : p.runs) {
            // Runs are counted per piece: the run past MaxBlockRuns opens a new piece, unless the
            // piece is still empty.
            if (++runs > MaxBlockRuns && length > 0)
                newPiece();
            QTextCharFormat linked;
            // A joined record link's anchor replaces any field link on the same run.
            if (!run.href.isEmpty()) {
                linked = formatOf(run.chars);
                linked.setAnchor(true);
                linked.setAnchorHref(run.href);
            }
            const QTextCharFormat& cf = run.href.isEmpty() ? formatOf(run.chars) : linked;
            if (run.isImage()) {
                if (length >= MaxBlockLength)
                    newPiece();
                QTextImageFormat img;
                img.merge(cf);
                img.setName(imageNames[run.picture]);
                // Decoded pictures point to their bytes through SourceProperty, and kept groups
                // through GroupProperty.
                img.setProperty(pictures_[run.picture].group.isEmpty() ? SourceProperty : GroupProperty,
                                sourceNames[run.picture]);
                img.setWidth(run.width);
                img.setHeight(run.height);
                cursor.insertImage(img);
                ++length;
                continue;
            }
            qsizetype from = 0;
            while (from < run.text.size()) {
                if (length >= MaxBlockLength)
                    newPiece();
                qsizetype to = run.text.size();
                // cutPoint gets from - length, the text position where the current piece began, so
                // its limit counts what earlier runs put in the piece. Example: with 8000
                // characters already there and a 500-character run, it cuts after the last blank
                // before 192; with none it returns a negative cut, and the run starts a new piece.
                if (length + (to - from) > MaxBlockLength)
                    to = cutPoint(run.text, from - length, MaxBlockLength);
                if (to <= from) { // the piece's break is in an earlier run
                    newPiece();
                    continue;
                }
                cursor.insertText(from == 0 && to == run.text.size() ? run.text : run.text.mid(from, to - from), cf);
                length += to - from;
                from = to;
                if (from < run.text.size())
                    newPiece();
            }
        }
        // The space below goes only on the last piece.
        if (inPieces && p.props.spaceAfter) {
            QTextBlockFormat last = cursor.blockFormat();
            last.setBottomMargin(p.props.spaceAfter / 15.0);
            cursor.setBlockFormat(last);
        }
    }
    cursor.endEditBlock();
    doc.setUndoRedoEnabled(undo);
}

} // namespace

// Skips leading blanks, then reads RTF from the '{' of "{\rtf" with a Reader. Otherwise it decodes
// the bytes as Windows-1252 plain text, turns CR and CRLF into LF, and reports no limits.
Limits read(const QByteArray& rtf, QTextDocument& into)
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
        return {};
    }
    // The reader holds a reference to this copy, which starts at the '{' and lives until parse
    // returns; picture group offsets are positions in it.
    const QByteArray body = rtf.mid(start);
    Reader reader(body);
    return reader.parse(into);
}

} // namespace rtf
