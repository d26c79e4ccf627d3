#pragma once

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QString>

#include <optional>

// Small stateless text functions shared by the windows of the main program.
namespace text {

// Lower-cases A..Z only (plain ASCII rules), like the server's LOWER under character set NONE.
QString asciiLower(const QString& text);

// The folding of the accented letters to plain ones, case kept (through FoldTable.h, on the Windows-1252 byte of
// each character; characters outside Windows-1252 stay as they are), with every "'" doubled.
QString SansAccent(const QString& text);

// The folding alone, for values bound as statement parameters (no quote doubling).
QString foldAccents(const QString& text);

// The accent- and case-insensitive key of a text, as the server's LOWER(CVRASCII(...)) makes it: folded, then
// A..Z lowered ("À bout" -> "a bout", "Été" -> "ete"). Same length as the text.
QString foldKey(const QString& text);
QChar foldKeyChar(QChar c);
// foldKeyChar of every UTF-16 unit, indexed by the unit: a table made once, for loops over many texts.
const char16_t* foldKeyUnits();

// A condition true when `column` begins with a character other than `letter` in either case whose key is that
// letter (an accented capital or lower-case letter, Y with diaeresis): " OR SUBSTRING(column FROM 1 FOR 1) IN ('À',
// ...)", or empty when there is none. It completes a statement's "LOWER(column) LIKE 'a%'" without a function per row.
QString accentedInitialsCondition(const QString& column, QChar letter);

// How the notes' rich text writes a Windows-1252 character outside ASCII: "\~" for the no-break space, "\-" for the
// soft hyphen, else "\'" and its byte in two lower-case hex digits ("é" -> "\'e9"). Empty for any other character.
QByteArray richTextEscape(QChar c);
// The text with each such character so written: how a note stores it ("Hélène" -> "H\'e9l\'e8ne").
QString richTextForm(const QString& text);

// The user's short date: the order of day, month, year and the separator. A year typed with one or two digits
// falls in the 2000s when it is below twoDigitYearPivot, else in the 1900s (49 -> 2049, 50 -> 1950).
struct DateFormat {
    QString order = QStringLiteral("dmy");
    QChar separator = QLatin1Char('/');
    int twoDigitYearPivot = 50;
};

// "dd/MM/yyyy" -> dmy '/', "M/d/yy" -> mdy '/', "dd.MM.yy" -> dmy '.'. Quoted literals are skipped; a pattern
// lacking a day, month or year field keeps the default order, one without a separator the default separator.
DateFormat dateFormatFromPattern(const QString& qtShortDatePattern);

// Reads a date typed by the user: three numbers in the format's order, or two (day and month in the format's
// order, in today's year). The first of " -/:!\.;|+" found in the text is taken as the separator typed.
std::optional<QDate> ParseTypedDate(const QString& typed, const DateFormat& format,
                                    const QDate& today = QDate::currentDate());

// "" for a blank input, the date as "yyyy-mm-dd", or "Erreur Date" when it cannot be read.
QString DateVersIso(const QString& typed, const DateFormat& format, const QDate& today = QDate::currentDate());

// ISO 8601 week number (1 to 53); 0 for an invalid date.
quint16 NumSemaine(const QDate& date);

// A stored title made into one plain file name: \ / : * ? " < > | and control characters become "_", and a name
// that is empty or only dots once trimmed becomes "_", so it can never name a folder or climb out of one.
QString NomFichierSur(const QString& text);

} // namespace text
