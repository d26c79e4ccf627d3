/*
 * Builds RTF notes that are each meant to cross one bound of the RTF reader. Each note is paired
 * with the bound it should trip and with a fragment of the read-only notice expected for it.
 * noteOf wraps a body in a fixed prologue with one font and closes the outer group. manyLinesNote
 * and manyHeadingsNote repeat paragraphs past a count, and overBoundNotes gathers every case. The
 * font-table case and the damaged cases build their RTF without noteOf, or append to its output,
 * so their structure differs from the usual wrapper.
 */
#pragma once

// Notes that the RTF reader can show only within one of its bounds, one note per bound, with the words the
// editor's read-only notice names it by.
#include "app/records/Rtf.h"

#include <QByteArray>

#include <vector>

namespace testsupport {

struct OverBoundNote {
    const char* name;
    QByteArray rtf;
    rtf::Limits limits;
    const char* notice; // part of the read-only notice
};

// The body follows \pard directly and a single brace closes the outer group, so anything appended
// to the result falls after the note's end; the closing-brace case relies on this.
inline QByteArray noteOf(const QByteArray& body)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\\viewkind4\\uc1\\pard " + body +
           "}";
}

// 150,000 numbered lines, one paragraph each.
inline QByteArray manyLinesNote()
{
    QByteArray body;
    for (int i = 0; i < 150000; ++i)
        body += "ligne " + QByteArray::number(i) + "\\par\r\n";
    return noteOf(body);
}

// 40,000 sections, each a 36-point heading over two lines of text.
inline QByteArray manyHeadingsNote()
{
    // Each section opens a \fs72 group (RTF sizes are in half-points, so 36 points), which keeps
    // the large size from reaching the line of repeated words after it.
    const QByteArray text = QByteArray("texte ").repeated(12);
    QByteArray body;
    for (int i = 0; i < 40000; ++i)
        body += "{\\fs72 Titre " + QByteArray::number(i) + "}\\par\r\n" + text + "\\par\r\n";
    return noteOf(body);
}

inline std::vector<OverBoundNote> overBoundNotes()
{
    using rtf::Limit;
    // Fonts \f0 to \f4999 are written here because this note does not use noteOf, whose prologue
    // carries a font table of its own. The text then selects the last font.
    QByteArray fonts = "{\\fonttbl";
    for (int i = 0; i < 5000; ++i)
        fonts += "{\\f" + QByteArray::number(i) + " Police " + QByteArray::number(i) + ";}";
    fonts += "}";
    // Each "{\b g}{\i i}" repeat holds two formatted groups, so MaxRuns / 2 + 10 repeats give at
    // least MaxRuns + 19 format changes. Likewise, "mot " repeated 1,000,001 times makes the
    // 4,000,004 characters of a single paragraph.
    return {
        {"150,000 lines", manyLinesNote(), Limit::Lines, "plus de 100 000 lignes"},
        {"4,000,004 characters in one paragraph", noteOf(QByteArray("mot ").repeated(1'000'001) + "\\par"),
         Limit::Length, "plus de 4 000 000 caractères"},
        {"40,000 headings at 36 pt", manyHeadingsNote(), Limit::Height, "trop haute"},
        {"changes of format past the bound", noteOf(QByteArray("{\\b g}{\\i i}").repeated(rtf::MaxRuns / 2 + 10)),
         Limit::Runs, "plus de 250 000 changements de mise en forme"},
        {"groups nested 1,100 deep", noteOf(QByteArray(1100, '{') + "x" + QByteArray(1100, '}') + " y"), Limit::Depth,
         "plus de 1 024 groupes"},
        {"5,000 fonts", "{\\rtf1" + fonts + "\\pard\\f4999 x\\par}", Limit::Tables, "polices"},
        {"a 5,000-character link",
         noteOf("{\\field{\\*\\fldinst HYPERLINK \"https://example.org/" + QByteArray(5000, 'a') +
                "\"}{\\fldrslt lien}}\\par"),
         Limit::Instruction, "un lien de plus de 4 096"},
        {"characters of 2,000 points", noteOf("\\fs4000 x\\par"), Limit::Sizes, "plus de 1 638 points"},
        {"an indent wider than a page", noteOf("\\li40000 x\\par"), Limit::Page, "plus grands qu'une page"},
        {"raw bytes counted past the note's end",
         "{\\rtf1\\ansi Premier paragraphe.\\par Deuxieme\\bin99999 paragraphe important que l'on garde.\\par "
         "Troisieme paragraphe.\\par}",
         Limit::Damaged, "endommagée"},
        {"text after the note's closing brace", noteOf("Premier.\\par") + " Second.\\par}", Limit::Damaged,
         "endommagée"},
        {"a metafile whose group holds text before it",
         noteOf("Premier.\\par{\\b gras \\pict\\wmetafile8 0100090000}\\par"), Limit::Damaged, "endommagée"},
        {"a metafile the note ends inside", "{\\rtf1 Premier.\\par{\\pict\\wmetafile8 0100090000", Limit::Damaged,
         "endommagée"},
    };
}

} // namespace testsupport
