// Kadrex21: for now it opens the default database and shows its film count.
#include "common/fb/Attachment.h"
#include "common/fb/Environment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kadrelio"));
    const QString programDir = QCoreApplication::applicationDirPath();
    // The engine's environment is set from the program folder before the first attachment below.
    fb::setupEngineEnvironment(programDir);

    QString text;
    const QString path = QDir(programDir).absoluteFilePath(QStringLiteral("KADREX21.FDB"));
    try {
        // Logs in as KADREX21 with an empty password and the ADMINKADR role, which suits the
        // embedded engine.
        fb::Attachment db({path, QStringLiteral("KADREX21"), QString(), QStringLiteral("ADMINKADR")});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement count(db, tr);
        count.setSql(QStringLiteral("select count(*) NbRec from Film"));
        const fb::Dataset rows = count.open();
        // The count is the single value at row 0, column 0; the path and the recorded schema
        // version fill %2 and %3.
        text = QStringLiteral("%1 Films — Base : %2 (version %3)")
                   .arg(rows.value(0, 0).toLongLong())
                   .arg(path, schema::recordedVersion(db, tr));
    } catch (const fb::Error& e) {
        // Any engine error becomes the text shown, so the window opens either way.
        text = e.message();
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kadrelio Version 4.2.1 - ") + text + QStringLiteral(" (MainForm)"));
    auto* label = new QLabel(text, &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(690, 270);
    window.show();
    return app.exec();
}
