#pragma once

#include <QString>

class QTextCursor;
class QTextDocument;

// Links inside the notes. A link to a film or a person is a blank, the hidden prefix, the visible name (blanks
// as "_"), the hidden "#" and record number, and a blank. In a QTextDocument the hidden pieces live in the
// anchor of the visible name, whose href is the link's whole text.
namespace recordlink {

enum class Kind { None, Film, Gens };

constexpr int PrefixLength = 18;
inline const QString FilmPrefix = QStringLiteral("file://Fiche_Film:");
inline const QString GensPrefix = QStringLiteral("file://Fiche_Gens:");

// The kind of a link from its first 18 characters.
Kind kindOf(const QString& linkText);
// The record number: the text after the last "#".
QString numberOf(const QString& linkText);
// The whole text of a link to `name` (its blanks become "_") and the number as typed.
QString linkText(Kind kind, const QString& name, const QString& number);
// Inserts a link at the cursor, with its two surrounding blanks.
void insert(QTextCursor& cursor, Kind kind, const QString& name, const QString& number);

// The link under a document position: a record link's whole text, an anchor's href, or an address typed in the
// text (http:, https:, mailto:, ftp:, file:, www.). Empty when there is none.
QString linkAt(const QTextDocument& document, int position);

// Opens a link that is not a record link: http, https and mailto go to the desktop's browser or mail program,
// "www." addresses as http; anything else is refused with a message. True when it was handed to the shell.
bool openOutsideLink(const QString& linkText);

} // namespace recordlink
