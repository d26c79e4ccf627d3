// kad-test-fixtures older VERSION: builds, in place of what an earlier run left, the older database of VERSION that
// the test programs copy (testsupport::olderTemplate), with the test programs' runtime folder and lock folder.
#include "common/fb/Environment.h"
#include "common/fb/Error.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "older") != 0) {
        std::fprintf(stderr, "usage: kad-test-fixtures older VERSION\n");
        return 2;
    }
    try {
        fb::ensurePrivateFolder(QStringLiteral(KAD_TEST_RUNTIME));
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(QStringLiteral(KAD_TEST_RUNTIME)).constData(), 1);
        const QString version = QString::fromLocal8Bit(argv[2]);
        const QString path = QStringLiteral(KAD_TEST_OLDER_DIR "/ancienne-%1.fdb").arg(version);
        QFile::remove(path);
        testsupport::olderTemplate(version);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "kad-test-fixtures: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kad-test-fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
