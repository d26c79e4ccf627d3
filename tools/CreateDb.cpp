// kadrelio-createdb PATH: creates a new database at the current schema version.
#include "common/fb/Environment.h"
#include "common/schema/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the message from errno as it stands at the call, so it must be called before any other
// call can change errno.
QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (const QString refusal = fb::programFolderRefusal(QCoreApplication::applicationDirPath()); !refusal.isEmpty()) {
        err << "kadrelio-createdb: " << refusal << "\n";
        return 1;
    }
    const QStringList args = app.arguments();
    // Usage errors exit with 2. Every other failure exits with 1.
    if (args.size() != 2) {
        err << "usage: kadrelio-createdb PATH\n";
        return 2;
    }
    // The absolute form is the path that is checked, created and printed.
    const QString path = QFileInfo(args[1]).absoluteFilePath();
    // lstat: a link at the name, even one to nothing, takes the name.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        err << "kadrelio-createdb: " << path << " existe déjà\n";
        return 1;
    }
    // Any lstat failure other than a missing entry, such as a denied directory, stops the program.
    if (errno != ENOENT) {
        err << "kadrelio-createdb: " << path << " : " << lastError() << "\n";
        return 1;
    }
    try {
        // The engine environment is set up before createDatabaseFile, which needs it.
        fb::setupEngineEnvironment(QCoreApplication::applicationDirPath());
    } catch (const fb::Error& e) {
        err << "kadrelio-createdb: " << e.message() << "\n";
        return 1;
    }
    // The default is used only when the variable is not set at all. A set but empty value is
    // passed on as it is.
    const QString password = qEnvironmentVariable("KADRELIO_ADMIN_PASSWORD", QStringLiteral("masterke"));
    QString version;
    try {
        version = schema::createDatabaseFile(path, password);
    } catch (const fb::Error& e) {
        err << "kadrelio-createdb: " << e.message();
        // The line is appended only when the error reports a positive one.
        if (e.line() > 0)
            err << " (ligne " << e.line() << ")";
        err << "\n";
        return 1;
    }
    out << "Base créée : " << path << " (version " << version << ")\n";
    return 0;
}
