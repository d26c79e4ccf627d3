// bench_notes_open [SHAPE]: opening a 5 MB note (one of 50 MB) in the notes editor, for several shapes of note,
// from ordinary text to hostile input. Prints, for each shape, the read alone, the open (read, set into the memo,
// what the load posted, the first paint), the longest stall of the event loop while the memo then lays the note
// out in the background, and what laying out the whole note still takes after that. SHAPE: only the shapes whose
// name contains it.
#include "app/records/NotesEditor.h"
#include "app/records/Rtf.h"
#include "platform/ScriptedPrompter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qsizetype Size = 5 * 1024 * 1024;

// The font table declares three fonts, the third with the symbol charset that the bulleted shape
// selects with \f2; colour entry 1 (red) and entry 2 (yellow) are the ones \cf1 and \highlight2
// refer to.
const QByteArray header = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}"
                          "{\\f1\\fnil\\fcharset0 Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}"
                          "{\\colortbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}\\viewkind4\\uc1\r\n";

// Repeats `piece(i)` until the note reaches `size` (5 MB).
QByteArray repeated(const QByteArray& start, const std::function<QByteArray(int)>& piece, qsizetype size = Size)
{
    // The size is checked before each piece, so the note ends up to one piece past `size` before
    // "\par}" closes it; for example, the empty-paragraph piece "\par " overshoots by at most four
    // bytes.
    QByteArray rtf = header + start;
    rtf.reserve(size + 4096);
    for (int i = 0; rtf.size() < size; ++i)
        rtf += piece(i);
    return rtf + "\\par}";
}

QByteArray word(QRandomGenerator& random)
{
    // There are 21 entries, and "le" and "du" appear twice, so they are drawn twice as often as
    // the other words.
    static const char* const words[] = {"le", "film",     "est",    "une",   "adaptation", "du", "roman",
                                        "de", "Zola",     "avec",   "Gabin", "dans",       "le", "rôle",
                                        "du", "cheminot", "tourné", "au",    "Havre",      "en", "1938"};
    return QByteArray(words[random.bounded(int(std::size(words)))]);
}

// A quality of -1 leaves the format's default; if saving fails, the returned array is empty.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray picture(const QByteArray& bytes, const char* blip, int w, int h)
{
    // \picw and \pich are in pixels, while the goal sizes are in twips at 15 per pixel: a 64 x 48
    // picture asks for 960 x 720 twips.
    QByteArray out = "{\\pict\\" + QByteArray(blip) + "\\picw" + QByteArray::number(w) + "\\pich" +
                     QByteArray::number(h) + "\\picwgoal" + QByteArray::number(w * 15) + "\\pichgoal" +
                     QByteArray::number(h * 15) + "\r\n";
    // Hex doubles the byte count; it is written in lines of 128 characters (64 bytes), and the
    // last line may be shorter.
    const QByteArray hex = bytes.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + "\r\n";
    return out + "}";
}

quint32 crc32(const QByteArray& bytes)
{
    // This is the reflected CRC-32 with polynomial 0xEDB88320 that PNG chunks carry. `0u - (crc &
    // 1u)` is all ones when the low bit is set and zero otherwise, which applies the polynomial
    // without a branch.
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The same picture with a text chunk of its own after the header: as many pictures, as many stored files.
QByteArray withText(const QByteArray& png, const QByteArray& text)
{
    // The CRC covers the chunk type and its data, while the length field counts only the data,
    // hence the four bytes of "tEXt" taken off. The keyword and the text are separated by a NUL
    // byte.
    const QByteArray body = "tEXt" + QByteArray("Comment") + '\0' + text;
    QByteArray chunk;
    const quint32 length = quint32(body.size() - 4);
    for (int shift : {24, 16, 8, 0})
        chunk += char((length >> shift) & 0xff);
    chunk += body;
    const quint32 crc = crc32(body);
    for (int shift : {24, 16, 8, 0})
        chunk += char((crc >> shift) & 0xff);
    // The 8-byte signature plus the IHDR chunk (4 length + 4 type + 13 data + 4 CRC = 25) come
    // first, so the new chunk goes right after IHDR.
    const qsizetype afterHeader = 8 + 25; // signature, IHDR
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

// `make` builds the note only when the shape's name passes the filter, so shapes that are left out
// cost nothing.
struct Shape {
    const char* name;
    std::function<QByteArray()> make;
};

std::vector<Shape> shapes()
{
    // Each generator seeds its own QRandomGenerator with a fixed number, so every run measures the
    // same bytes.
    return {
        {"text in paragraphs of 100 words",
         [] {
             QRandomGenerator random(1);
             return repeated("\\pard ", [&](int i) {
                 QByteArray p;
                 for (int w = 0; w < 100; ++w)
                     p += word(random) + ' ';
                 // Every paragraph of 100 words ends with \par, but only every tenth one also
                 // breaks the source line, which leaves the RTF with long lines.
                 return p + (i % 10 == 9 ? "\\par\r\n" : "\\par ");
             });
         }},
        {"text in one paragraph",
         [] {
             QRandomGenerator random(2);
             // No \par is written until the one that repeated() appends, so the whole note is a
             // single block.
             return repeated("\\pard ", [&](int) { return word(random) + ' '; });
         }},
        {"text in one paragraph, 50 MB",
         [] {
             QRandomGenerator random(2);
             // The same text as above, but ten times the size: 50 MB.
             return repeated(
                 "\\pard ", [&](int) { return word(random) + ' '; }, 10 * Size);
         }},
        {"groups {\\b x}", [] { return repeated("\\pard ", [](int) { return QByteArray("{\\b x}"); }); }},
        {"groups of mixed formats",
         [] {
             static const char* const groups[] = {"{\\b gras} ",         "{\\i italique} ",  "{\\cf1 rouge} ",
                                                  "{\\f1\\fs28 grand} ", "{\\ul souligne} ", "{\\highlight2 vu} "};
             return repeated("\\pard ", [](int i) { return QByteArray(groups[i % 6]); });
         }},
        {"hidden and visible text in turn",
         [] { return repeated("\\pard ", [](int) { return QByteArray("\\v cache\\v0  vu "); }); }},
        {"short paragraphs", [] { return repeated("\\pard ", [](int) { return QByteArray("une ligne\\par\r\n"); }); }},
        {"empty paragraphs", [] { return repeated("\\pard ", [](int) { return QByteArray("\\par "); }); }},
        {"bulleted and linked paragraphs",
         [] {
             // The start is empty because each piece opens with its own \pard. Odd pieces are a
             // bulleted paragraph with a HYPERLINK field, and even pieces are a film link held in
             // hidden text.
             return repeated("", [](int i) {
                 if (i % 2)
                     return QByteArray(
                         "\\pard{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'b7}}"
                         " point {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}"
                         "{\\fldrslt lien}} suite\\par\r\n");
                 return QByteArray("\\pard voir \\v file://Fiche_Film:\\v0 Le_Film\\v #12\\v0  fin\\par\r\n");
             });
         }},
        {"small PNG pictures",
         [] {
             // 16 distinct hues, 20 degrees apart, from 0 to 300.
             std::vector<QByteArray> pictures;
             for (int i = 0; i < 16; ++i) {
                 QImage image(64, 48, QImage::Format_RGB32);
                 image.fill(QColor::fromHsv(i * 20, 200, 200));
                 pictures.push_back(picture(encoded(image, "PNG"), "pngblip", 64, 48));
             }
             // Eight pictures share a paragraph before a \par closes it.
             return repeated("\\pard ", [&](int i) { return pictures[i % 16] + (i % 8 == 7 ? "\\par\r\n" : " "); });
         }},
        {"one 2.5 MB JPEG photo",
         [] {
             // Random noise in every pixel defeats JPEG compression, so the encoded photo stays
             // large.
             QImage image(2400, 1600, QImage::Format_RGB32);
             QRandomGenerator random(3);
             for (int y = 0; y < image.height(); ++y) {
                 auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                 for (int x = 0; x < image.width(); ++x)
                     line[x] = random.generate() | 0xff000000u;
             }
             QByteArray jpeg = encoded(image, "JPEG", 60);
             // The one picture comes first, and plain words fill the rest up to Size.
             QByteArray rtf = header + "\\pard " + picture(jpeg, "jpegblip", 2400, 1600) + "\\par ";
             QRandomGenerator words(4);
             while (rtf.size() < Size)
                 rtf += word(words) + ' ';
             return rtf + "\\par}";
         }},
        {"large PNG pictures (4000 x 4000, each its own)",
         [] {
             // A one-colour indexed image encodes to a small PNG, but each copy still decodes to
             // 4000 x 4000 pixels.
             QImage image(4000, 4000, QImage::Format_Indexed8);
             image.setColorTable({qRgb(200, 220, 240)});
             image.fill(0);
             const QByteArray png = encoded(image, "PNG");
             return repeated("\\pard ", [&](int i) {
                 return picture(withText(png, QByteArray::number(i)), "pngblip", 4000, 4000) + "\\par\r\n";
             });
         }},
        {"hostile sizes (\\sb, \\li, \\picwgoal 99999999)",
         [] {
             QImage image(4, 4, QImage::Format_RGB32);
             image.fill(Qt::blue);
             const QByteArray hex = encoded(image, "PNG").toHex();
             // Odd pieces are a 4 x 4 picture with huge goal sizes. Even pieces whose index is a
             // multiple of 1000 (0, 2000, ...) are a 2000-word paragraph with huge margins, and
             // the other even pieces carry huge spacing and indents.
             return repeated("", [&](int i) {
                 if (i % 2)
                     return "\\pard{\\pict\\pngblip\\picw4\\pich4\\picwgoal99999999\\pichgoal99999999 " + hex +
                            "}\\par ";
                 if (i % 1000 == 0)
                     return "\\pard\\li99999999\\ri99999999 " + QByteArray("mot ").repeated(2000) + "\\par ";
                 return QByteArray("\\pard\\sb199999982\\sa199999982\\li99999999\\fi-99999999 x\\par ");
             });
         }},
    };
}

double milliseconds(const QElapsedTimer& t)
{
    // Converts nanoseconds to fractional milliseconds.
    return t.nsecsElapsed() / 1e6;
}

// The longest the event loop stays away while the memo lays the note out in the background, until its scroll
// range has not changed for half a second.
double longestStall(QTextEdit* memo)
{
    // The scroll range's maximum grows as the layout advances, so it serves as the measure of
    // progress.
    QScrollBar* bar = memo->verticalScrollBar();
    QElapsedTimer clock, still, pass;
    clock.start();
    still.start();
    int range = bar->maximum();
    double worst = 0;
    // The loop ends once the range has held still for 500 ms, or after 120 s in any case. Each
    // processEvents pass is timed, and the longest pass is the stall.
    while (still.elapsed() < 500 && clock.elapsed() < 120000) {
        pass.start();
        QCoreApplication::processEvents();
        worst = std::max(worst, milliseconds(pass));
        if (bar->maximum() != range) {
            range = bar->maximum();
            still.restart();
        }
    }
    return worst;
}

int rounds()
{
    // Unlike the film bench, a value of 1 is accepted here. An unset or non-numeric variable reads
    // as 0 and gives 3 rounds.
    return qEnvironmentVariableIntValue("KADRELIO_BENCH_ROUNDS") > 0
               ? qEnvironmentVariableIntValue("KADRELIO_BENCH_ROUNDS")
               : 3;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's font, when the wine package is there (its bold face left out, as the program does).
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf"})
        if (QFileInfo::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    // The scripted prompter is installed through the guard for the whole of main, before the
    // editor is created.
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter prompterGuard{prompter};

    NotesEditor editor(NotesEditor::Window::Film, QStringLiteral("Observation"));
    editor.resize(900, 700);
    editor.show();
    QCoreApplication::processEvents();

    std::printf("%-46s %9s %9s %9s %9s %11s\n", "5 MB note", "read", "open", "stall", "laid out", "blocks");
    double worst = 0, slowestOpen = 0;
    // With no argument the filter is empty, and every name contains the empty string, so every
    // shape runs.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const Shape& shape : shapes()) {
        if (!QString::fromLatin1(shape.name).contains(only))
            continue;
        const QByteArray note = shape.make();
        // The 1e99 start values let the first round's figures replace them through std::min.
        double read = 1e99, open = 1e99, stall = 1e99, laidOut = 1e99;
        int blocks = 0;
        for (int round = 0; round < rounds(); ++round) {
            {
                // Parsing into a throwaway document measures the RTF reader alone, without the
                // memo.
                QTextDocument doc;
                QElapsedTimer t;
                t.start();
                rtf::read(note, doc);
                read = std::min(read, milliseconds(t));
            }
            // Loading a tiny note first and processing its events means each timed open starts
            // from the same state, and tearing down the previous large document is not counted.
            editor.loadNote("{\\rtf1 }");
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            editor.loadNote(note);
            // What the load posted (the link display's pass over the note) runs before the first paint.
            QCoreApplication::processEvents();
            // repaint() paints at once rather than scheduling a paint, so the first paint falls
            // inside the timing.
            editor.Memo->viewport()->repaint();
            open = std::min(open, milliseconds(t));
            stall = std::min(stall, longestStall(editor.Memo));
            t.restart();
            QTextDocument* doc = editor.Memo->document();
            // Asking for the last block's rectangle makes the layout reach every block up to it,
            // so this times the layout that was still left to do.
            doc->documentLayout()->blockBoundingRect(doc->lastBlock());
            laidOut = std::min(laidOut, milliseconds(t));
            // Every round loads the same note, so the count taken from the last round stands for
            // all of them.
            blocks = doc->blockCount();
        }
        // Across shapes, the largest of the per-shape best figures is kept for the summary line.
        worst = std::max(worst, laidOut);
        slowestOpen = std::max(slowestOpen, open);
        std::printf("%-46s %6.0f ms %6.0f ms %6.0f ms %6.0f ms %11d   (%lld bytes)\n", shape.name, read, open, stall,
                    laidOut, blocks, qint64(note.size()));
        std::fflush(stdout);
    }
    std::printf("slowest open: %.0f ms (target < 1000 ms); slowest layout of a whole note: %.0f ms\n", slowestOpen,
                worst);
    return 0;
}
