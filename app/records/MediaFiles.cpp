#include "app/records/MediaFiles.h"

#include "app/core/SharedValues.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>

namespace mediafiles {

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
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
    return -2 - int(qHash(path) & 0x3fffffff);
}

} // namespace mediafiles
