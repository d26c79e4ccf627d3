#pragma once

#include <QString>

// The French phonetic code of a word and the key of a title, stored in THE_SOUNDEX and compared by the
// phonetic title search. The main program and Phonarel must both call these, so that their keys agree.
//
// The work is done on the Windows-1252 bytes the database holds. Input is first put in Unicode
// normalisation form C (so a decomposed "c" + cedilla counts as "ç"; text decoded from Windows-1252 is
// never changed by it); a character that still has no Windows-1252 byte is then dropped, as step 4 of
// NettoieMot drops every byte that is not an ASCII letter or digit. It never splits a word.
//
// Pure functions without state: safe to call from any thread.
namespace phonetic {

// Replaces the leftmost occurrence of pattern, again and again, until none is left, occurrences created by
// a replacement included. Text is unchanged when pattern is empty or equals replacement. When replacement
// contains pattern the repetition could never end, so each occurrence of the original text is replaced once.
QString RemplaceTout(const QString& text, const QString& pattern, const QString& replacement);

// The word trimmed, upper-cased by the Windows-1252 table (not Unicode's: "ß" stays one unfolded byte),
// French accented capitals folded, and only ASCII letters and digits kept.
QString NettoieMot(const QString& word);

// The phonetic code of one word: empty, or upper-case ASCII letters and digits.
QString CodePhonetique(const QString& word);

// The codes of the title's words joined without separator; words are split at blanks after
// "-", ".", "/", "\" and "'" have become blanks.
QString TitlePhoneticKey(const QString& title);

} // namespace phonetic
