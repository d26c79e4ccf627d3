#pragma once

#include <QByteArray>
#include <QString>

// The picture layer recognises a stream by its first bytes. The program start registers the
// signatures of PNG ("PNG" at offset 1), GIF ("GIF" at 0) and PCX (0x0A at 0).
void registerPictureSignatures();

struct PictureSignature {
    int offset;
    QByteArray bytes;
    QString format; // "PNG", "GIF", "PCX"
};

// The format of the first registered signature the data starts with, else empty.
QString pictureFormatBySignature(const QByteArray& data);
