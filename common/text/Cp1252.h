#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Windows-1252, the encoding of the database's text. Qt only offers it through ICU, and Latin-1
// differs from it in 0x80-0x9F, so we carry our own table.
namespace cp1252 {

// Every byte maps to one character; the five bytes Windows leaves undefined (0x81 0x8D 0x8F 0x90 0x9D)
// become U+0081 etc., so any byte string survives decode then encode.
QString decode(const char* data, qsizetype size);
QString decode(const QByteArray& bytes);

// nullopt when some character has no Windows-1252 byte; *firstBad then gets the index of the first
// such QChar (-1 on success).
std::optional<QByteArray> encode(const QString& text, qsizetype* firstBad = nullptr);

bool canEncode(const QString& text);

} // namespace cp1252
