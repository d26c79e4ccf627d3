#pragma once

// The main program as the window benchmarks drive it.
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "bench/support/BenchDatabase.h"
#include "common/fb/Environment.h"
#include "platform/FakeClock.h"
#include "platform/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace bench {

// A program folder of its own whose settings name the database to open.
struct ProgramFolder {
    QTemporaryDir dir;
    explicit ProgramFolder(const QString& database)
    {
        kad::setProgramFolder(dir.path());
        TSettingsFile::setInstancePath(dir.filePath(kad::SettingsFileName));
        TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"), database);
    }
};

// The main window and the data module started on `database`, with scripted boxes and a fake clock. The data
// module goes before the main window, as in the program.
class Program {
    ProgramFolder m_folder;

public:
    explicit Program(const QString& database) : m_folder(database)
    {
        mainForm.FormCreate(nullptr);
        dataKadr.DataModuleCreate(nullptr);
    }

    bool connected() const { return dataKadr.Database.isConnected(); }
    // What the boxes said, for a failed start.
    QString messages() const { return prompter.texts().join(QLatin1Char('\n')); }

    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter prompterGuard{prompter};
    platform::FakeClock clock;
    platform::ScopedClock clockGuard{clock};
    TMainForm mainForm;
    TDataKadr dataKadr{&mainForm};
};

} // namespace bench
