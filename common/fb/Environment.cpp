#include "common/fb/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fb {

QString engineLockFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isWritable())
        base = QDir::tempPath();
    const QString folder = base + QStringLiteral("/kadrelio-firebird-%1").arg(getuid());
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

void setupEngineEnvironment(const QString& programDir)
{
    const QString root = QDir(programDir).absoluteFilePath(QStringLiteral("firebird"));
    if (QFileInfo::exists(root + QStringLiteral("/firebird.conf")))
        ::setenv("FIREBIRD", QFile::encodeName(root).constData(), 1);
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(engineLockFolder()).constData(), 1);
    // The client library converts file names from the process's character set: under the plain
    // C locale a name with "é" cannot be converted at all. File names here are UTF-8.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace fb
