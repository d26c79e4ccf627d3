#pragma once

#include "app/records/PictureBlob.h"

#include <QByteArray>
#include <QString>

#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QEvent;
class QWidget;
class TMainForm;

// Files the record windows read for their pictures and media.
namespace mediafiles {

// The texts the picture commands show.
inline const QString NotValidFormat = QStringLiteral("Votre format de fichier\r\nn 'est pas valide !!!!");
inline const QString PosterQueryFailed = QStringLiteral("Erreur Sur L extraction de l affiche ???");
inline const QString UnreadableExtract = QStringLiteral("Impossible de lire l extrait");

// The bytes of a file; nullopt (and the message shown) when it cannot be read.
std::optional<QByteArray> readFile(const QString& path);
// A picture file from disk: by its first bytes, else by the kind its extension names.
TPictureBlob pictureFromFile(const QByteArray& bytes, const QString& path);
// The picture of a file, read and decoded; an empty blob when it cannot be read (the message shown) or decoded.
TPictureBlob loadPictureFile(const QString& path);
// The open dialog of the add and replace commands: one existing file, from the program's folder.
std::optional<QString> chooseFile(const QString& filter);
// An identity for a picture window of a row not stored yet.
int pendingItemNumber(const QString& path);

// Opens a row of a photo list (its title, and its NUMXTRA, "0" for a file not stored yet) in a picture window owned
// by `owner`, or brings forward the one already open for it. `stored` reads a stored item's bytes (nullopt when
// there is none; fb::Error when the read fails).
void openPhotoRow(TMainForm& mainForm, QWidget* owner, const QString& title, const QString& number,
                  const std::function<std::optional<QByteArray>(int)>& stored);

// The picture of a photo row for the preview: nullopt when the preview stays as it is (the message shown), an
// undecoded blob when it shows nothing (a known kind that does not decode reported).
std::optional<TPictureBlob> previewPhotoRow(const QString& title, const QString& number,
                                            const std::function<std::optional<QByteArray>(int)>& stored);

} // namespace mediafiles

// Follows the left button over a drag source: true once a move has gone the picture window's drag threshold since
// the press on that source.
struct DragTracker {
    QPointer<QWidget> pressed;
    QPoint at;
    bool track(QWidget* source, QEvent* e);
};
