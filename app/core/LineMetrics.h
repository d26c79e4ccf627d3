#pragma once

class QFont;
class QLabel;
class QTextDocument;
class QWidget;

// Qt places a line's baseline at the font's ascent, which follows the font's typographic metrics: for Tahoma, and
// its embedded bitmaps at small sizes, that ascent leaves the accent of a capital (É, À, Ô) above the line. These
// give a line the room those accents need, as Windows gives it.
namespace lines {

// From a line's top to its baseline: the font's ascent or the top of its accented capitals, whichever is higher.
int fullAscent(const QFont& font);
// From the baseline to the bottom of the lowest letters: the font's descent or their bottom, whichever is lower.
int fullDescent(const QFont& font);
// The height of a line whose accented capitals and descenders both show.
int fullLineHeight(const QFont& font);
// The room a label needs above its text: set now and after every change of the label's font.
void keepAccentRoom(QLabel* label);
// keepAccentRoom for a label that may draw its text through a text document, as a box's selectable text does: the
// document's lines then get their full height, the margins being no room for a document's clipped lines.
void keepTextRoom(QLabel* label);
// keepAccentRoom for every label of text inside `root`, except those inside `except` (placed by hand).
void keepAccentRoomInside(QWidget* root, const QWidget* except = nullptr);
// Gives every block of `document` its characters' full line height as a minimum, the room going above each line, now
// and after every change of the text. The change is the layout's: no writer stores a block's line height; and it
// joins the edit that called for it, so that it adds no undo step.
void keepFullLineHeights(QTextDocument* document);

} // namespace lines
