// kadrelio-createdb PATH: creates a new database at the current schema version.
#include "common/fb/Attachment.h"
#include "common/fb/Environment.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: kadrelio-createdb PATH\n";
        return 2;
    }
    const QString path = QFileInfo(args[1]).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        err << "kadrelio-createdb: " << path << " existe déjà\n";
        return 1;
    }
    fb::setupEngineEnvironment(QCoreApplication::applicationDirPath());
    const QString password = qEnvironmentVariable("KADRELIO_ADMIN_PASSWORD", QStringLiteral("masterke"));
    try {
        fb::Attachment db;
        schema::buildNewDatabase(db, {path, password});
        fb::Transaction tr(db);
        out << "Base créée : " << path << " (version " << schema::recordedVersion(db, tr) << ")\n";
    } catch (const fb::Error& e) {
        err << "kadrelio-createdb: " << e.message();
        if (e.line() > 0)
            err << " (ligne " << e.line() << ")";
        err << "\n";
        return 1;
    }
    return 0;
}
