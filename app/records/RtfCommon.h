#pragma once

// What the notes' rich-text reader and writer share: the character state of a run, the mark of a block that
// continues a paragraph, the page they hold pictures within.
#include "app/records/Rtf.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QSize>
#include <QTextBlockUserData>

namespace rtf::detail {

constexpr double PagePixels = PageTwips / 15.0;

// A picture's size from its header, without decoding it.
QSize headerSize(const QByteArray& bytes, const char* format);

// Marks a block that continues the paragraph of the block before it. Qt keeps a block's user data with the first
// half when a block is split, so a paragraph break typed inside such a block starts a real paragraph.
class Continuation : public QTextBlockUserData {};

struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int font = -1;      // -1: the document's default
    int halfPoints = 0; // 0: the document's default
    int color = 0;      // 0: automatic
    int highlight = 0;  // 0: none
    int link = -1;      // a hyperlink field's target, in Reader::links_
    bool operator==(const CharState&) const = default;
};

inline size_t qHash(const CharState& c, size_t seed = 0)
{
    return qHashMulti(seed, c.bold, c.italic, c.underline, c.strike, c.hidden, c.font, c.halfPoints, c.color,
                      c.highlight, c.link);
}

} // namespace rtf::detail
