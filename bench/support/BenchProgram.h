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

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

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

// A stored photo of `size` bytes: a small PNG followed by padding, as a camera file with its metadata would be.
inline QByteArray paddedPhoto(int index, qsizetype size)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 17) % 360, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

inline double milliseconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The rounds each figure is the median of: KADRELIO_BENCH_ROUNDS, else `fallback`.
inline int rounds(int fallback)
{
    const int asked = qEnvironmentVariableIntValue("KADRELIO_BENCH_ROUNDS");
    return asked > 0 ? asked : fallback;
}

} // namespace bench
