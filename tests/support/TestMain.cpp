// The main of every test program: widget tests run offscreen, and the build's folders are known
// even when a test program is started by hand.
#include "common/fb/Environment.h"
#include "common/fb/Error.h"
#include "tests/support/TestDatabase.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("KADRELIO_BIN_DIR", testsupport::binDir().toLocal8Bit().constData(), 0);
    ::setenv("KADRELIO_SOURCE_DIR", testsupport::sourceDir().toLocal8Bit().constData(), 0);
    // The build's own runtime folder, whatever the session has: Qt wants one, and the engine's lock folder
    // goes in it, the same for every test program and for the template database's build.
    const QString runtime = QStringLiteral(KAD_TEST_RUNTIME);
    try {
        fb::ensurePrivateFolder(runtime);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
