// The main of every test program: widget tests run offscreen, and the build's folders are known
// even when a test program is started by hand.
#include "tests/support/TestDatabase.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("KADRELIO_BIN_DIR", testsupport::binDir().toLocal8Bit().constData(), 0);
    ::setenv("KADRELIO_SOURCE_DIR", testsupport::sourceDir().toLocal8Bit().constData(), 0);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const QByteArray runtime =
            (QDir::tempPath() + QStringLiteral("/kadrelio-runtime-%1").arg(getuid())).toLocal8Bit();
        ::mkdir(runtime.constData(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 0);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
