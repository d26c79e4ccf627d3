#pragma once

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QTextFormat>

class QTextBlock;
class QTextDocument;

// Rich text of the notes, as the Windows rich-edit control reads and writes it, over QTextDocument.
namespace rtf {

// Qt has no hidden text: hidden runs stay in the document, marked with this boolean character property, so that
// they are written back unchanged.
constexpr int HiddenProperty = QTextFormat::UserProperty + 1;
// On a picture: the name of the resource holding the picture's stored bytes (PNG or JPEG), written back as they
// were read. Pictures without it are written as PNG.
constexpr int SourceProperty = QTextFormat::UserProperty + 2;
// On a picture the reader cannot show (a metafile, a device-independent bitmap, an unknown kind, a PNG or JPEG that
// does not decode): the name of the resource holding its whole {\pict} group as stored. The document shows a frame
// of its size naming its kind; the group is written back byte for byte where the picture stands.
constexpr int GroupProperty = QTextFormat::UserProperty + 3;
// The name of that resource, from the name of the frame's image: a frame pasted within the note, which keeps its
// image's name but not its properties, is written back as its group too.
inline QString groupResource(const QString& imageName)
{
    return QStringLiteral("rtf-group:") + imageName;
}

// The face written for runs that name none, by the program's convention.
inline const QString DefaultFamily = QStringLiteral("Tahoma");

// What a page holds (22 inches, in twips): paragraph spacing, indents and picture sizes are held within it.
constexpr int PageTwips = 31680;
// The largest character size, in half points (1638 pt, as the editor's size box).
constexpr int MaxHalfPoints = 3276;
// Characters read of one note (a picture counts one): Qt lays a document out in about 0.2 microseconds a
// character, and all of it before the end can be shown.
constexpr int MaxCharacters = 4'000'000;
// Paragraph and line breaks beyond this count are read as blanks: Qt's text layout cannot hold a taller document.
constexpr int MaxLines = 100000;
// Paragraphs longer than this are shown as several blocks (see continuesParagraph), cut at a blank when there is
// one: Qt lays out a block as a whole, in a time that grows faster than its length.
constexpr int MaxBlockLength = 8192;
// Likewise for the changes of format within a block: each is shaped apart.
constexpr int MaxBlockRuns = 512;
// Changes of format kept in one note: Qt's document takes about a microsecond to take in each. Past them, text
// keeps the format before it, except that visible text is never hidden.
constexpr int MaxRuns = 250000;
// Bounds of what a reader of outside bytes keeps: nested groups (deeper ones are read as part of the enclosing one),
// entries of the font, colour and list tables, characters of a field instruction and of a font name.
constexpr int MaxDepth = 1024;
constexpr int MaxTableEntries = 4096;
constexpr int MaxInstruction = 4096;
constexpr int MaxFontName = 256;
// Pixels decoded for all the pictures of one note; the pictures beyond show as empty frames, their bytes kept.
constexpr qint64 MaxPicturePixels = 32'000'000;

// The bounds a read held the note within, where holding it changed what it shows: such a document is not the
// note, and writing it back would change the note.
enum class Limit : unsigned {
    Lines = 1 << 0,       // breaks past MaxLines read as blanks
    Height = 1 << 1,      // spacing, indents, sizes and pictures reduced to keep the document's height
    Runs = 1 << 2,        // changes of format past MaxRuns
    Depth = 1 << 3,       // groups nested too deep
    Tables = 1 << 4,      // fonts, colours or lists past their table's bound, font names cut
    Instruction = 1 << 5, // a field instruction cut
    Sizes = 1 << 6,       // characters above MaxHalfPoints
    Page = 1 << 7,        // indents, spacing or pictures larger than a page, a first line left of the page
    Length = 1 << 8,      // the text past MaxCharacters not read
    Damaged = 1 << 9,     // input the reader stops short of: a \bin count past the end, text after the note's
                          // closing brace, a picture group that cannot be kept alone or that the note ends inside
};
Q_DECLARE_FLAGS(Limits, Limit)
Q_DECLARE_OPERATORS_FOR_FLAGS(Limits)

// Replaces the document's content. Input that does not start with "{\rtf" is plain Windows-1252 text. Malformed
// input gives whatever could be read. The note's default face and size (\deff, the Normal style) become the
// document's default font. Returns the bounds that changed what the document shows (none: it is the note).
Limits read(const QByteArray& rtf, QTextDocument& into);

// Full: as the rich-edit control writes it. Compact: the fewest bytes that read back the same runs, links and
// pictures (no line breaks, no colour table without colours, no view words), for short columns.
enum class Layout { Full, Compact };

// 7-bit RTF, code page 1252; the picture groups kept by the reader (GroupProperty) go back as they were stored.
QByteArray write(const QTextDocument& document, Layout layout = Layout::Full);

// The document's text without its hidden runs; paragraphs and line breaks become "\n".
QString visibleText(const QTextDocument& document);

// True for a block that the reader cut from the paragraph before it: the writer joins them again.
bool continuesParagraph(const QTextBlock& block);

} // namespace rtf
