// The real program, started as a process over its own program folder.
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString bin = testsupport::binDir();
        // The program finds its engine root, database and settings beside itself.
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/Kadrex21"), folder(QStringLiteral("Kadrex21"))));
        QFile::setPermissions(folder(QStringLiteral("Kadrex21")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(testsupport::copyEngineRoot(bin, dir.path()));
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), folder(QStringLiteral("KADREX21.FDB"))));
    }

    QString folder(const QString& name) const { return dir.filePath(name); }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(folder(QStringLiteral("Kadrex21")), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    QString settings() const
    {
        QFile file(folder(QStringLiteral("TheXml.xml")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    QProcess program;
};

TEST_F(ProgramProcessTest, TermAndIntEndTheProgramCleanly)
{
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        QFile::remove(folder(QStringLiteral("TheXml.xml")));
        start();
        // Caught during the start as well as afterwards: the program ends once its loop runs.
        QThread::msleep(300);
        ::kill(pid_t(program.processId()), number);
        const bool ended = program.waitForFinished(90000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        ASSERT_TRUE(ended) << program.readAll().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
        EXPECT_EQ(program.exitCode(), 0);
        // The quit stored the window's settings.
        EXPECT_TRUE(settings().contains(QStringLiteral("<DataBaseName>"))) << settings().toStdString();
    }
}

} // namespace
