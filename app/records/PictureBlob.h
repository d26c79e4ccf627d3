#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The kind of a stored picture from its first bytes: "BMP", "ICO", "WMF", "EMF", "JPEG", "PNG", "GIF",
// "PCX", or empty when no row matches.
QString pictureBlobFormat(const QByteArray& bytes);

// A stored picture: the bytes as stored, their kind and the decoded image. Saves write the bytes, since
// Qt cannot write every kind back (GIF, PCX, metafiles).
struct TPictureBlob {
    QByteArray bytes;
    QString format;
    QImage image;

    bool decoded() const { return !image.isNull(); }
};

// Recognises and decodes; metafiles are recognised but not drawn, and undecodable bytes give a null image.
TPictureBlob loadPictureBlob(const QByteArray& bytes);

// A run-length encoded PCX picture; a null image when the data is malformed, truncated or too large.
QImage decodePcx(const QByteArray& bytes);
