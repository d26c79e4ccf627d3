#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace platform {

namespace {

class DesktopShell : public Shell {
public:
    bool open(const QString& fileOrUrl) override
    {
        const QUrl url = shellUrl(fileOrUrl);
        return url.isValid() && !url.isEmpty() && QDesktopServices::openUrl(url);
    }
};

Shell* installed = nullptr;

} // namespace

QUrl shellUrl(const QString& fileOrUrl)
{
    const QString trimmed = fileOrUrl.trimmed();
    if (trimmed.isEmpty())
        return {};
    // An existing path wins even when it looks like "name:rest"; a one-letter scheme is a drive.
    const QUrl asUrl(trimmed, QUrl::TolerantMode);
    if (QFileInfo::exists(trimmed) || asUrl.scheme().size() <= 1)
        return QUrl::fromLocalFile(QFileInfo(trimmed).absoluteFilePath());
    return asUrl;
}

Shell& shell()
{
    static DesktopShell desktopShell;
    return installed ? *installed : desktopShell;
}

void setShell(Shell* shell)
{
    installed = shell;
}

} // namespace platform
