#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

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

// A stored picture decoded for a box: blob.image is the picture at the size shownSize gives for its own size,
// scaled smoothly, and size is its own size. JPEG is decoded at about that size by the decoder's own scaling,
// far cheaper than a full decode and a scale; other kinds are decoded whole, then scaled. Bytes that
// loadPictureBlob does not decode give a null image and an empty size.
struct TShownPicture {
    TPictureBlob blob;
    QSize size;
};
TShownPicture loadPictureShown(const QByteArray& bytes, const std::function<QSize(const QSize&)>& shownSize);

// A run-length encoded PCX picture; a null image when the data is malformed, truncated or too large.
QImage decodePcx(const QByteArray& bytes);
