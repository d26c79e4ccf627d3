#pragma once

#include <QByteArray>
#include <QString>
#include <QTextFormat>

class QTextDocument;

// Rich text of the notes, as the Windows rich-edit control reads and writes it, over QTextDocument.
namespace rtf {

// Qt has no hidden text: hidden runs stay in the document, marked with this boolean character property, so that
// they are written back unchanged.
constexpr int HiddenProperty = QTextFormat::UserProperty + 1;

// Replaces the document's content. Input that does not start with "{\rtf" is plain Windows-1252 text. Malformed
// input gives whatever could be read.
void read(const QByteArray& rtf, QTextDocument& into);

// 7-bit RTF, code page 1252.
QByteArray write(const QTextDocument& document);

// The document's text without its hidden runs; paragraphs and line breaks become "\n".
QString visibleText(const QTextDocument& document);

} // namespace rtf
