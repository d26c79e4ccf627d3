#pragma once

#include "platform/ScopedInstance.h"

#include <QString>
#include <QUrl>

namespace platform {

// Opens a file or an address with the desktop's default application.
class Shell {
public:
    virtual ~Shell() = default;
    // A local path or a URL (http, https, mailto, file). False when nothing could open it.
    virtual bool open(const QString& fileOrUrl) = 0;
};

Shell& shell();
void setShell(Shell* shell); // nullptr restores the desktop one

// What the desktop shell is given for `fileOrUrl`: a file URL for a path, an address as it is.
QUrl shellUrl(const QString& fileOrUrl);

using ScopedShell = ScopedInstance<Shell, &shell, &setShell>;

} // namespace platform
