/*
 * Turns picture and media files, read from disk or from stored rows, into picture blobs for the
 * record windows' picture windows and previews. readFile reports any path it cannot read.
 * pictureFromFile lets loadPictureBlob decide first and tries the file's extension only
 * afterwards. openPhotoRow and previewPhotoRow take their bytes from the caller's `stored`
 * function, or from the file the row's title names when the row's number is "0". DragTracker keeps
 * the press point and its source between mouse events, so that a later move can tell when a drag
 * has started.
 */
#include "app/records/MediaFiles.h"

#include "app/core/MainForm.h"
#include "app/core/SharedValues.h"
#include "app/records/TheImageForm.h"
#include "common/fb/Error.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMouseEvent>

namespace mediafiles {

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    // A directory is turned away before any read, with the same message as a file that does not
    // open.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        platform::prompter().error(
            platform::AppTitle,
            QStringLiteral("Impossible d'ouvrir le fichier %1.").arg(QDir::toNativeSeparators(path)));
        return std::nullopt;
    }
    return file.readAll();
}

TPictureBlob pictureFromFile(const QByteArray& bytes, const QString& path)
{
    TPictureBlob picture = loadPictureBlob(bytes);
    if (!picture.decoded()) {
        // The lowercased extension is only a hint for QImage, given only when loadPictureBlob
        // could not decode; an empty one passes nullptr so QImage goes by the data alone. For
        // "Poster.JPG" the hint is "jpg", and a blob with no format gets "JPG".
        const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
        const QImage image = QImage::fromData(bytes, suffix.isEmpty() ? nullptr : suffix.constData());
        if (!image.isNull()) {
            picture.image = image;
            if (picture.format.isEmpty())
                picture.format = QString::fromLatin1(suffix.toUpper());
        }
    }
    return picture;
}

TPictureBlob loadPictureFile(const QString& path)
{
    const std::optional<QByteArray> bytes = readFile(path);
    // An unreadable file gives a default blob; readFile has already shown its message.
    return bytes ? pictureFromFile(*bytes, path) : TPictureBlob{};
}

std::optional<QString> chooseFile(const QString& filter)
{
    platform::FileDialogOptions options;
    options.folder = kad::programFolder();
    options.filter = filter;
    return platform::prompter().openFile(options);
}

int pendingItemNumber(const QString& path)
{
    // Masked to 30 bits, the hash is 0..1073741823, so the result runs from -2 down to -1073741825
    // without overflowing an int. The same title gives the same number within a run, which is how
    // a second open of a pending row finds its window.
    return -2 - int(qHash(path) & 0x3fffffff);
}

void openPhotoRow(TMainForm& mainForm, QWidget* owner, const QString& title, const QString& number,
                  const std::function<std::optional<QByteArray>(int)>& stored)
{
    // Any text other than "0" is read as a stored number through toInt, so text that is not a
    // number reads as 0.
    const bool isStored = number != QLatin1String("0");
    PictureWindowOptions options;
    options.caption = title + QStringLiteral(" - ") + QStringLiteral("(TheImageForm)");
    options.entryCaption = title;
    options.pictureName = title;
    options.reuse = true;
    options.sizing = PictureWindowOptions::ScreenSize;
    options.unreadableMessage = UnreadableExtract;
    options.itemNumber = isStored ? number.toInt() : pendingItemNumber(title);
    // A window already open for this photo comes forward without reading anything.
    for (TChildForm* child : mainForm.childForms()) {
        auto* open = qobject_cast<TTheImageForm*>(child);
        // Owner and item number must both match, so the same photo opened from two owners gets two
        // windows.
        if (open && open->owner() == owner && open->itemNumber() == options.itemNumber) {
            open->bringForward(owner);
            return;
        }
    }
    TPictureBlob picture;
    if (isStored) {
        std::optional<QByteArray> bytes;
        // A database error ends like an absent item: the same message and no window.
        try {
            bytes = stored(number.toInt());
        } catch (const fb::Error&) {
            bytes.reset();
        }
        if (!bytes) {
            platform::prompter().error(platform::AppTitle, PosterQueryFailed);
            return;
        }
        picture = loadPictureBlob(*bytes);
    } else {
        // For a row not stored yet, the title is the file's path; readFile shows its own message
        // on failure, so none is added here.
        const auto file = readFile(title);
        if (!file)
            return;
        picture = pictureFromFile(*file, title);
    }
    // Empty bytes, or bytes of no known format, open nothing and show no message; a known format
    // that did not decode still goes to OpenPictureWindow, whose options carry UnreadableExtract.
    if (picture.bytes.isEmpty() || (!picture.decoded() && picture.format.isEmpty()))
        return; // nothing a picture window could show
    OpenPictureWindow(owner, picture, options);
}

std::optional<TPictureBlob> previewPhotoRow(const QString& title, const QString& number,
                                            const std::function<std::optional<QByteArray>(int)>& stored)
{
    const bool isStored = number != QLatin1String("0");
    QByteArray bytes;
    if (isStored) {
        std::optional<QByteArray> content;
        try {
            content = stored(number.toInt());
        } catch (const fb::Error&) {
            content.reset();
        }
        if (!content) {
            platform::prompter().error(platform::AppTitle, PosterQueryFailed);
            return std::nullopt;
        }
        bytes = *content;
    } else {
        const auto file = readFile(title);
        if (!file)
            return std::nullopt;
        bytes = *file;
    }
    // Empty content, stored or on disk, is not an error: the preview gets an undecoded blob and
    // shows nothing.
    if (bytes.isEmpty())
        return TPictureBlob{};
    // Stored bytes are decoded by loadPictureBlob alone; only a file also falls back on its
    // extension.
    const TPictureBlob picture = isStored ? loadPictureBlob(bytes) : pictureFromFile(bytes, title);
    if (!picture.decoded()) {
        // Bytes of no known kind show an empty picture; a known kind that does not decode is reported.
        if (!picture.format.isEmpty())
            platform::prompter().error(platform::AppTitle, UnreadableExtract);
        return TPictureBlob{};
    }
    return picture;
}

} // namespace mediafiles

bool DragTracker::track(QWidget* source, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // Only a left press starts tracking; a press of another button leaves an earlier start in
        // place.
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            at = static_cast<QMouseEvent*>(e)->position().toPoint();
            // `pressed` is a QPointer, so a source destroyed after the press leaves it null and no
            // drag is reported for it.
            pressed = source;
        }
        break;
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        // A drag needs the left button held, the same source as the press, and a Manhattan
        // distance of at least DragThreshold: from a press at (10,10), a move to (13,14) has gone
        // 7.
        if ((me->buttons() & Qt::LeftButton) && pressed == source &&
            (me->position().toPoint() - at).manhattanLength() >= TTheImageForm::DragThreshold) {
            // Cleared at once, so a press reports at most one drag; later moves return false until
            // the next press.
            pressed = nullptr;
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        pressed = nullptr;
        break;
    default:
        break;
    }
    return false;
}
