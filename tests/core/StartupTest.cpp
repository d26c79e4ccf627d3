// The database start of the data module, over real databases in a program folder of the test's own.
#include "app/core/DataKadr.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "common/fb/Service.h"
#include "common/fb/Statement.h"
#include "platform/FakeClock.h"
#include "platform/FakeCredentials.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/HeldDatabase.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/SmallDisk.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace platform;

namespace {

// A web site on 127.0.0.1 that answers /Version.php with a fixed body, or never answers.
class VersionSite : public QObject {
public:
    // Listens on a free local port and answers each request, once its header end arrives, with a
    // fixed HTTP 200 reply and then closes the connection; with no body it reads requests but
    // never replies.
    explicit VersionSite(std::optional<QByteArray> body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            m_sockets.push_back(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                m_request += socket->readAll();
                // The request may arrive in several pieces, so the bytes are accumulated until the
                // blank line ending the header is seen.
                if (!m_body || !m_request.contains("\r\n\r\n"))
                    return;
                // Content-Length and Connection: close let the client read the whole body and then
                // stop, without waiting for more.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(m_body->size()) + "\r\nConnection: close\r\n\r\n" + *m_body);
                socket->disconnectFromHost();
            });
        });
    }
    // Base address with the port chosen at listen time.
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // All request bytes received, across every connection.
    const QByteArray& request() const { return m_request; }

private:
    std::optional<QByteArray> m_body;
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_sockets;
    QByteArray m_request;
};

// Uses the program folder, prompter, clock, passwords, data module and main window of
// testsupport::ProgramTest.
class StartupTest : public testsupport::ProgramTest {
protected:
    // The fatal assertion returns from this helper only; the calling test goes on and fails at its
    // next check.
    void copyTemplate(const QString& to) { ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), to)); }

    // Runs one statement in its own transaction and commits, so the change is visible to the
    // program started afterwards; the statement, transaction and attachment are destroyed in
    // reverse order at the end.
    void runSql(const QString& database, const QString& sql)
    {
        fb::Attachment db({database, QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(sql);
        st.execute();
        tr.commit();
    }

    void start() { startProgram(); }
};

// A first start with nothing stored and the default database present connects to it silently.
TEST_F(StartupTest, FirstStartWithEmptySettingsConnectsToTheDefaultDatabase)
{
    // Only the default database exists in the program folder.
    copyTemplate(defaultDatabase());
    start();
    ASSERT_TRUE(dataKadr->Database.isConnected());
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(mainForm->DatabaseFileName, defaultDatabase());
    EXPECT_EQ(mainForm->windowTitle(), QStringLiteral("Kadrelio Version 4.2.1 - 0 Films référencés  sur: ") +
                                           defaultDatabase() + QStringLiteral(" - Mode Modification (MainForm)"));
    // The template database already has the version the program requires.
    EXPECT_EQ(kad::CurrentDbVersion, kad::RequiredDbVersion);
    EXPECT_TRUE(dataKadr->ListeFilm.isOpen());
    EXPECT_TRUE(dataKadr->TheNbTagTech.isOpen());
    EXPECT_FALSE(dataKadr->MListeFilm.isOpen()); // the lists load them on first use
    EXPECT_FALSE(mainForm->ScriptSQL->isEnabled());
    // The 500 ms and 1000 ms pauses of the start, not waited for.
    EXPECT_EQ(clock.pauses(), std::vector<int>({500, 1000}));
    // Nothing was stored: the default database is, for the next start, by its place in the program folder.
    ASSERT_TRUE(mainForm->FormCloseQuery());
    // The default is stored by its file name alone, so it is found again relative to the program
    // folder.
    EXPECT_EQ(TSettingsFile::instance().readString(QStringLiteral("MainForm\\DataBaseName")), kad::DefaultDatabaseFile);
}

TEST_F(StartupTest, ACopiedProgramFolderOpensItsOwnCopyOfTheDatabase)
{
    // A collection of the program folder, stored by its full name as an earlier version stored it.
    copyTemplate(defaultDatabase());
    // A collection inside the program folder, stored below by its full path.
    QDir().mkpath(folder.filePath(QStringLiteral("Bases")));
    const QString films = folder.filePath(QStringLiteral("Bases/Films.FDB"));
    copyTemplate(films);
    runSql(films, QStringLiteral("insert into FILM (NUMFILM, TITRE) values (5, 'Original')"));
    // The stored full name is still accepted at the start and is rewritten as a relative name at
    // the quit.
    TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"), films);
    start();
    ASSERT_EQ(mainForm->DatabaseFileName, films) << prompter.texts().join('\n').toStdString();
    ASSERT_TRUE(mainForm->FormCloseQuery());
    EXPECT_EQ(TSettingsFile::instance().readString(QStringLiteral("MainForm\\DataBaseName")),
              QStringLiteral("Bases/Films.FDB"));
    // The main window is released before the data module.
    mainForm.reset();
    dataKadr.reset();

    // The whole folder copied, settings included: the copy opens its own database.
    QTemporaryDir copy;
    // Copies the settings file and both databases, keeping the Bases subfolder, into another
    // folder.
    for (const QString& name : {kad::SettingsFileName, kad::DefaultDatabaseFile, QStringLiteral("Bases/Films.FDB")}) {
        QDir().mkpath(QFileInfo(copy.filePath(name)).path());
        ASSERT_TRUE(QFile::copy(folder.filePath(name), copy.filePath(name))) << name.toStdString();
    }
    runSql(copy.filePath(QStringLiteral("Bases/Films.FDB")), QStringLiteral("update FILM set TITRE = 'Copie'"));
    // With the program folder and settings file moved to the copy, the relative stored name now
    // resolves inside the copy.
    kad::setProgramFolder(copy.path());
    TSettingsFile::setInstancePath(copy.filePath(kad::SettingsFileName));
    prompter.clear();
    start();
    EXPECT_EQ(mainForm->DatabaseFileName, copy.filePath(QStringLiteral("Bases/Films.FDB")))
        << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(testsupport::captionCount(mainForm.get()), 1);
    mainForm.reset();
    dataKadr.reset();
    // Points the shared store back at the original folder so the cases below and later tests do
    // not use the copy.
    TSettingsFile::setInstancePath(folder.filePath(kad::SettingsFileName));

    // Names outside the program folder, and a server's, are stored as they are.
    kad::setProgramFolder(folder.path());
    // A name inside the program folder, even through "..", becomes relative; names elsewhere stay
    // as given, including a folder whose name only starts with the program folder's path, so the
    // prefix must end at a path separator.
    const std::pair<QString, QString> cases[] = {
        {folder.filePath(QStringLiteral("Bases/../KADREX21.FDB")), kad::DefaultDatabaseFile},
        {QStringLiteral("/films/KADREX21.FDB"), QStringLiteral("/films/KADREX21.FDB")},
        {folder.path() + QStringLiteral("-autre/KADREX21.FDB"), folder.path() + QStringLiteral("-autre/KADREX21.FDB")},
        {QStringLiteral("alias"), QStringLiteral("alias")},
    };
    for (const auto& [database, stored] : cases)
        EXPECT_EQ(kad::storedDatabaseName(database), stored) << database.toStdString();
    // With a server host set, names are passed through unchanged in both directions, even those
    // inside the local program folder.
    kad::ServerHost = QStringLiteral("serveur");
    EXPECT_EQ(kad::storedDatabaseName(folder.filePath(QStringLiteral("x.fdb"))),
              folder.filePath(QStringLiteral("x.fdb")));
    EXPECT_EQ(kad::databaseFromStored(QStringLiteral("x.fdb")), QStringLiteral("x.fdb"));
    // The host is a global, cleared so later tests start local.
    kad::ServerHost.clear();
}

// Only the film tag table has a row, so only its tab stays visible.
TEST_F(StartupTest, EmptyTagTablesHideTheirTableMenus)
{
    copyTemplate(defaultDatabase());
    // One film and one tag linked to it, through the database's own procedures.
    runSql(defaultDatabase(), QStringLiteral("execute block as declare f integer; declare t integer; begin "
                                             "select NUMFILM from I_FILM_NEW('Film', NULL) into :f; "
                                             "select NUMTAG from I_TAG_NEW('Noir') into :t; "
                                             "insert into TAG_FILM (NUMTAG, NUMFILM) values (:t, :f); end"));
    start();
    EXPECT_TRUE(mainForm->TabTagFilm->isVisible());
    EXPECT_FALSE(mainForm->TabTagGens->isVisible());
    EXPECT_FALSE(mainForm->TabTagTech->isVisible());
    EXPECT_TRUE(mainForm->windowTitle().contains(QStringLiteral(" - 1 Films référencés  sur: ")));
}

// Opening the shared datasets at the start must not read their rows; only the lists read them when
// they need them.
TEST_F(StartupTest, SharedDatasetsFetchNoRowBeforeTheListsReadThem)
{
    copyTemplate(defaultDatabase());
    const QString addFilm = QStringLiteral("execute block as declare f integer; begin "
                                           "select NUMFILM from I_FILM_NEW('Film', NULL) into :f; end");
    runSql(defaultDatabase(), QStringLiteral("execute block as declare f integer; declare t integer; begin "
                                             "select NUMFILM from I_FILM_NEW('Film', NULL) into :f; "
                                             "select NUMTAG from I_TAG_NEW('Noir') into :t; "
                                             "insert into TAG_FILM (NUMTAG, NUMFILM) values (:t, :f); "
                                             "select NUMFILM from I_FILM_NEW('Film 2', NULL) into :f; "
                                             "select NUMTAG from I_TAG_NEW('Blanc') into :t; "
                                             "insert into TAG_FILM (NUMTAG, NUMFILM) values (:t, :f); end"));
    start();
    ASSERT_TRUE(dataKadr->ListeFilm.isOpen());
    ASSERT_TRUE(dataKadr->ListeGens.isOpen());
    EXPECT_EQ(dataKadr->ListeFilm.fetchedCount(), 0);
    EXPECT_EQ(dataKadr->ListeGens.fetchedCount(), 0);
    // A single row is enough to decide that the tag tab stays visible.
    EXPECT_EQ(dataKadr->TheNbTagFilm.fetchedCount(), 1); // enough to know that the menu stays
    EXPECT_TRUE(mainForm->TabTagFilm->isVisible());

    // Record windows commit the shared transaction, and the quit every transaction: a cursor left open on one
    // of them is gone, and reading on starts again.
    dataKadr->TheTmpTransaction.commit();
    dataKadr->TheFilmTransaction.commit();
    runSql(defaultDatabase(), addFilm);
    // After the commits the count is read again from the start rather than from the closed cursor,
    // and it sees data committed by another connection.
    EXPECT_EQ(dataKadr->TheNbTagFilm.recordCount(), 2);

    // The film list reads its rows when it first loads them, then again at each load; the dataset keeps none.
    dataKadr->MListeFilm.open();
    // The two films from the setup plus the one just added.
    EXPECT_EQ(dataKadr->MListeFilm.totalRowCount(), 3);
    // Loading the list reads through its own dataset; the shared film dataset still holds no rows.
    EXPECT_EQ(dataKadr->ListeFilm.fetchedCount(), 0);
    runSql(defaultDatabase(), addFilm);
    dataKadr->MListeFilm.open();
    EXPECT_EQ(dataKadr->MListeFilm.totalRowCount(), 4);
    dataKadr->MListeGens.open();
    // The people list's first field is NumGens.
    EXPECT_EQ(dataKadr->MListeGens.fieldIndex(QStringLiteral("NumGens")), 0);
}

TEST_F(StartupTest, ACollectionInAFolderOthersCanChangeIsToldOnceAndTheStartGoesOn)
{
    copyTemplate(defaultDatabase());
    // Each case stores a collection under the program folder, optionally making its folder or an
    // ancestor writable by others, including with the sticky bit.
    const struct {
        const char* what;
        const char* folder; // the collection's, under the program folder
        const char* opened; // the folder made open to others, nullptr: none
        mode_t mode;
    } cases[] = {
        {"its folder open to all", "partage", "partage", 0777},
        {"a folder above it open to all", "ouvert/moi", "ouvert", 0777},
        {"its folder open to all with the sticky bit", "collant", "collant", 01777},
        {"a folder of the user's", "moi", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString collectionFolder = folder.filePath(QString::fromUtf8(c.folder));
        ASSERT_TRUE(QDir().mkpath(collectionFolder));
        const QString collection = collectionFolder + QStringLiteral("/Films.FDB");
        copyTemplate(collection);
        const QString opened = c.opened ? folder.filePath(QString::fromUtf8(c.opened)) : QString();
        // The mode is set after the copy, so only the folder's permissions differ between cases.
        if (c.opened) {
            ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), c.mode), 0);
        }
        TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"), collection);
        prompter.clear();
        start();
        EXPECT_TRUE(dataKadr->Database.isConnected());
        EXPECT_EQ(mainForm->DatabaseFileName, collection);
        // One warning names the collection and the folder found writable by others, and the start
        // still connects.
        if (c.opened) {
            ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
            EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Shown::Kind::Warning);
            EXPECT_EQ(prompter.shown()[0].text,
                      QStringLiteral("La base ") + collection +
                          QString::fromUtf8(" est dans un dossier que d'autres utilisateurs peuvent modifier (le "
                                            "dossier « ") +
                          opened +
                          QString::fromUtf8(" » : d'autres utilisateurs peuvent y écrire).\r\nIls peuvent y "
                                            "remplacer la base ou ses copies de sécurité par des fichiers à eux, que "
                                            "Kadrelio ouvrirait ensuite comme les vôtres.\r\nDéplacez la base dans "
                                            "un dossier à vous, que les autres utilisateurs ne peuvent pas modifier, "
                                            "puis ouvrez-la par « Ouvrir une autre Base »."));
        } else {
            EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
        }
        mainForm.reset();
        dataKadr.reset();
        // Restores the folder to the owner only, so it does not count as open to others in the
        // following cases.
        if (c.opened)
            ::chmod(QFile::encodeName(opened).constData(), 0700);
    }
}

// A stored full name inside the program folder opens that database.
TEST_F(StartupTest, StoredDatabaseOpensAndIsStoredAgainAtTheQuit)
{
    const QString stored = folder.filePath(QStringLiteral("Collection.FDB"));
    copyTemplate(stored);
    copyTemplate(defaultDatabase());
    TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"), stored);
    start();
    EXPECT_EQ(dataKadr->Database.params().database, stored);
    EXPECT_EQ(mainForm->DatabaseFileName, stored);
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    ASSERT_TRUE(mainForm->FormCloseQuery());
    // At the quit only the file name is stored, since the database sits directly in the program
    // folder.
    EXPECT_EQ(TSettingsFile::instance().readString(QStringLiteral("MainForm\\DataBaseName")),
              QFileInfo(stored).fileName());
}

// The end on a signal must not show any dialog, must roll back open work, save the settings and
// disconnect.
TEST_F(StartupTest, TheEndOnASignalAsksNothingRollsBackStoresTheSettingsAndDetaches)
{
    copyTemplate(defaultDatabase());
    start();
    ASSERT_TRUE(dataKadr->Database.isConnected());
    // A recent entry added during the run must be saved by the signal end.
    mainForm->AddRecent(QStringLiteral("Metropolis (12)"), 12);
    {
        // An uncommitted insert left pending in the shared transaction.
        fb::Statement pending(dataKadr->Database, dataKadr->TheTmpTransaction);
        pending.setSql(QStringLiteral("INSERT INTO CATEGORIE (NUMCTGIE, LIBELLE) VALUES (9001, 'En suspens')"));
        pending.execute();
    }
    ASSERT_TRUE(dataKadr->TheTmpTransaction.isActive());

    mainForm->EndOnSignal();
    EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    // The transaction is ended and, as the count below shows, rolled back.
    EXPECT_FALSE(dataKadr->TheTmpTransaction.isActive());
    EXPECT_FALSE(dataKadr->Database.isConnected());
    TSettingsFile& settings = TSettingsFile::instance();
    EXPECT_EQ(settings.readString(QStringLiteral("MainForm\\DataBaseName")), kad::DefaultDatabaseFile);
    EXPECT_EQ(settings.readInteger(QStringLiteral("MainForm\\LastOuvert0.Tag")), 12);
    // The signal end also leaves a settings backup in the program folder.
    EXPECT_TRUE(QFile::exists(folder.filePath(kad::SettingsBackupFileName)));

    // A separate connection sees no row 9001, so the pending insert was rolled back, not
    // committed.
    fb::Attachment db({defaultDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
    db.connect();
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(QStringLiteral("SELECT COUNT(*) FROM CATEGORIE WHERE NUMCTGIE = 9001"));
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toInt(), 0);
}

// Each case stores a database that cannot be opened: the default opens in its place and one
// warning names the stored one.
TEST_F(StartupTest, AStoredDatabaseThatCannotBeOpenedIsNamedAndKeptWhileTheDefaultStandsIn)
{
    copyTemplate(defaultDatabase());
    const QString junk = folder.filePath(QStringLiteral("Abîmée.FDB"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    // Credentials for the unreachable host, so the start gets as far as the connection attempt.
    passwords.set(QStringLiteral("KADREX21@127.0.0.1/1"), QStringLiteral("x"));
    passwords.set(QStringLiteral("SYSDBA@127.0.0.1/1"), QStringLiteral("x"));
    const struct {
        const char* name;
        QString host;
        QString path;
        const char* reason; // a piece of the engine's message
    } cases[] = {
        {"missing file", QString(), folder.filePath(QStringLiteral("Absente.FDB")), "No such file"},
        {"not a database", QString(), junk, "not a valid database"},
        {"unreachable server", QStringLiteral("127.0.0.1/1"), QStringLiteral("/films/B.FDB"), "network request"},
    };
    TSettingsFile& settings = TSettingsFile::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.writeString(QStringLiteral("MainForm\\HostName"), c.host);
        settings.writeString(QStringLiteral("MainForm\\DataBaseName"), c.path);
        // A server database is named as host:path, a local one by its path.
        const QString name = c.host.isEmpty() ? c.path : c.host + QLatin1Char(':') + c.path;
        prompter.clear();
        start();
        EXPECT_TRUE(dataKadr->Database.isConnected());
        EXPECT_EQ(dataKadr->Database.params().database, defaultDatabase());
        EXPECT_EQ(mainForm->DatabaseFileName, defaultDatabase());
        EXPECT_TRUE(mainForm->windowTitle().contains(QStringLiteral(" sur: ") + defaultDatabase()));
        // The failed server's host does not stay current after the fallback.
        EXPECT_TRUE(kad::ServerHost.isEmpty());
        ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
        const auto& shown = prompter.shown()[0];
        EXPECT_EQ(shown.kind, ScriptedPrompter::Shown::Kind::Warning);
        const QString head = QStringLiteral("Impossible d'ouvrir la base ") + name + QStringLiteral(" :\r\n");
        const QString tail =
            QStringLiteral("\r\nLa base par défaut ") + defaultDatabase() + QStringLiteral(" est ouverte à sa place.");
        EXPECT_TRUE(shown.text.startsWith(head)) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.endsWith(tail)) << shown.text.toStdString();
        // The engine's reason appears somewhere after the head of the message.
        EXPECT_TRUE(shown.text.mid(head.size()).contains(QString::fromUtf8(c.reason))) << shown.text.toStdString();

        // The quit stores the user's database again, and leaves the host as it was.
        ASSERT_TRUE(mainForm->FormCloseQuery());
        // The stored choice is kept at the quit, not replaced by the fallback: a local file name
        // is shortened to its file name, a server path stays whole.
        EXPECT_EQ(settings.readString(QStringLiteral("MainForm\\DataBaseName")),
                  c.host.isEmpty() ? QFileInfo(c.path).fileName() : c.path);
        EXPECT_EQ(settings.readString(QStringLiteral("MainForm\\HostName")), c.host);
        mainForm.reset();
        dataKadr.reset();
    }

    // Another database opened after the fall-back is the one stored.
    start();
    ASSERT_EQ(mainForm->DatabaseFileName, defaultDatabase());
    const QString other = folder.filePath(QStringLiteral("Autre.FDB"));
    // A database chosen after the fallback replaces the stored name at the quit.
    mainForm->DatabaseFileName = other;
    ASSERT_TRUE(mainForm->FormCloseQuery());
    EXPECT_EQ(settings.readString(QStringLiteral("MainForm\\DataBaseName")), QFileInfo(other).fileName());
}

// Only a multi-user shutdown is brought back online at the start; full and single-user shutdowns
// are left as they are and reported.
TEST_F(StartupTest, ADatabaseLeftShutDownByABackupIsBroughtBackOnlineOtherShutdownsAreNot)
{
    const struct {
        const char* what;
        // When false, an empty name is stored so the default is used.
        bool stored; // the database is the stored one (else the default, with nothing stored)
        fb::ShutdownMode mode;
        bool opens;
    } cases[] = {
        {"the default, as a backup stopped halfway leaves it", false, fb::ShutdownMode::Multi, true},
        {"the stored database, as a backup stopped halfway leaves it", true, fb::ShutdownMode::Multi, true},
        {"a full shutdown an administrator chose", false, fb::ShutdownMode::Full, false},
        {"a single-user shutdown an administrator chose", false, fb::ShutdownMode::Single, false},
    };
    TSettingsFile& settings = TSettingsFile::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString database = c.stored ? folder.filePath(QStringLiteral("Collection.FDB")) : defaultDatabase();
        // Both files are removed first so each case starts from fresh copies.
        QFile::remove(defaultDatabase());
        QFile::remove(database);
        copyTemplate(database);
        if (c.stored)
            copyTemplate(defaultDatabase());
        runSql(database, QStringLiteral("execute block as declare f integer; begin "
                                        "select NUMFILM from I_FILM_NEW('Metropolis', NULL) into :f; end"));
        settings.writeString(QStringLiteral("MainForm\\DataBaseName"), c.stored ? database : QString());
        fb::Service({QString(), QStringLiteral("SYSDBA"), QString()}).shutdown(database, c.mode, 0);
        prompter.clear();
        start();
        // The brought-back database opens silently with its film and reads back as online (mode
        // 0).
        if (c.opens) {
            EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
            ASSERT_TRUE(dataKadr->Database.isConnected());
            EXPECT_EQ(mainForm->DatabaseFileName, database);
            EXPECT_TRUE(mainForm->windowTitle().contains(QStringLiteral(" - 1 Films référencés  sur: ") + database))
                << mainForm->windowTitle().toStdString();
            dataKadr->MListeFilm.open();
            ASSERT_EQ(dataKadr->MListeFilm.totalRowCount(), 1);
            EXPECT_EQ(dataKadr->MListeFilm.fieldValue(QStringLiteral("Titre")).toString(),
                      QStringLiteral("Metropolis"));
            EXPECT_EQ(testsupport::runSql(database, QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE")), 0);
        } else {
            // A shutdown the start leaves alone gives one error box mentioning the shutdown and no
            // connection.
            EXPECT_FALSE(dataKadr->Database.isConnected());
            ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
            EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Shown::Kind::Error);
            EXPECT_TRUE(prompter.shown()[0].text.contains(QStringLiteral("shutdown")))
                << prompter.texts()[0].toStdString();
            dataKadr.reset();
            // Left as the administrator set it.
            fb::Attachment admin({database, QStringLiteral("SYSDBA"), QString(), QString()});
            // A fully shut down database refuses even the administrator; the single-user one still
            // accepts this one connection.
            if (c.mode == fb::ShutdownMode::Full) {
                EXPECT_THROW(admin.connect(), fb::Error);
            } else {
                admin.connect();
                fb::Transaction tr(admin);
                fb::Statement st(admin, tr);
                st.setSql(QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE"));
                st.execute();
                ASSERT_TRUE(st.fetch());
                EXPECT_EQ(st.value(0).toInt(), 2);
            }
        }
        mainForm.reset();
        dataKadr.reset();
        // Brings the database back online after the checks so the folder's cleanup and later cases
        // find it usable.
        if (!c.opens)
            fb::Service({QString(), QStringLiteral("SYSDBA"), QString()}).bringOnline(database);
    }
}

// A second Kadrelio on the collection a first one has open: the stored database is named as taken, the default
// stands in; with no default the start names it in its error.
TEST_F(StartupTest, ACollectionThatAnotherKadrelioHasOpenIsNamedAsSuch)
{
    // Another program process, started below, holds the database its folder names as the default.
    testsupport::ProgramProcess first(QStringLiteral("Kadrex21"));
    ASSERT_TRUE(first.ready());
    const QString collection = first.folder(kad::DefaultDatabaseFile);
    copyTemplate(collection);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForWindow(QStringLiteral("TMainForm"))) << first.output();

    // This start stores the collection that the other process has open.
    TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"), collection);
    const QString opened = QString::fromUtf8("Kadrelio a déjà cette base ouverte : ") + collection;
    // With the default present it stands in and connects; without it nothing connects, and in both
    // cases the message names the collection as already open.
    for (const bool withDefault : {true, false}) {
        SCOPED_TRACE(withDefault ? "the default stands in" : "no default");
        QFile::remove(defaultDatabase());
        if (withDefault)
            copyTemplate(defaultDatabase());
        prompter.clear();
        start();
        EXPECT_EQ(dataKadr->Database.isConnected(), withDefault);
        ASSERT_FALSE(prompter.shown().empty());
        const QString text = prompter.shown()[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Impossible d'ouvrir la base ") + collection +
                                    QStringLiteral(" :\r\n") + opened))
            << text.toStdString();
        mainForm.reset();
        dataKadr.reset();
    }
    // The other process must end cleanly on SIGTERM.
    EXPECT_TRUE(first.endWith(SIGTERM)) << first.output();
}

// A default database file that is not a database and nothing stored leaves the start with no
// connection.
TEST_F(StartupTest, NoDatabaseAtAllShowsTheEngineMessageAndAnEmptyWindow)
{
    QFile junk(defaultDatabase());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    start();
    EXPECT_FALSE(dataKadr->Database.isConnected());
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Shown::Kind::Error);
    // The error names the default database file.
    EXPECT_TRUE(prompter.shown()[0].text.contains(defaultDatabase())) << prompter.shown()[0].text.toStdString();
    EXPECT_FALSE(dataKadr->ListeFilm.isOpen());
    // Activating the window with no database must not fail.
    mainForm->FormActivate(); // the caption keeps its text without a database
}

// With no default database and nothing stored, the start creates the database, says so once and
// opens it.
TEST_F(StartupTest, AFirstStartWithoutTheDefaultDatabaseCreatesItSaysSoOnceAndOpensIt)
{
    start();
    ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
    ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Shown::Kind::Information);
    EXPECT_EQ(
        prompter.shown()[0].text,
        QString::fromUtf8("Aucune base de données n'existait encore : une base vide vient d'être créée sous :\r\n") +
            defaultDatabase());
    EXPECT_EQ(kad::CurrentDbVersion, kad::RequiredDbVersion);
    EXPECT_EQ(dataKadr->Database.params().database, defaultDatabase());
    EXPECT_EQ(mainForm->DatabaseFileName, defaultDatabase());
    // The new database starts empty.
    EXPECT_EQ(testsupport::captionCount(mainForm.get()), 0) << mainForm->windowTitle().toStdString();
    EXPECT_TRUE(dataKadr->ListeFilm.isOpen());
    // Built aside: the folder it was built in is gone.
    EXPECT_TRUE(QDir(folder.path())
                    .entryList({QStringLiteral(".kadrelio-build-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    // The created database is usable through its procedures.
    EXPECT_EQ(
        testsupport::runSql(defaultDatabase(), QStringLiteral("select NUMFILM from I_FILM_NEW('Premier', 'PRMR')"))
            .toInt(),
        2);

    // The next starts, with the database stored or again with none, open it and say nothing.
    ASSERT_TRUE(mainForm->FormCloseQuery());
    // At the quit the created database is stored by its file name.
    TSettingsFile& settings = TSettingsFile::instance();
    ASSERT_EQ(settings.readString(QStringLiteral("MainForm\\DataBaseName")), kad::DefaultDatabaseFile);
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "none stored");
        // The second round empties the stored name, so the default is found by its place.
        if (!stored)
            settings.writeString(QStringLiteral("MainForm\\DataBaseName"), QString());
        mainForm.reset();
        dataKadr.reset();
        prompter.clear();
        start();
        EXPECT_TRUE(dataKadr->Database.isConnected());
        EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(testsupport::captionCount(mainForm.get()), 1) << mainForm->windowTitle().toStdString();
    }
}

// The engine makes its files 0660 whatever the umask: the database a first start creates is the user's alone.
TEST_F(StartupTest, TheDatabaseAFirstStartCreatesIsTheUsersAloneWhateverTheUmask)
{
    // Both a common mask and one leaving group write must give a file only its owner can read and
    // write.
    for (const mode_t mask : {mode_t(022), mode_t(002)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        QFile::remove(defaultDatabase());
        prompter.clear();
        // The umask is process-wide, so it is restored right after the start and before any
        // assertion can end the test.
        const mode_t old = ::umask(mask);
        start();
        ::umask(old);
        ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(defaultDatabase()).constData(), &st), 0);
        // Only the permission bits are compared, owner read and write alone.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        mainForm.reset();
        dataKadr.reset();
    }
}

// A missing stored file, a stored server or a dangling symbolic link at the default's name must
// never lead to creating the default database.
TEST_F(StartupTest, OnlyAFirstStartCreatesTheDefaultDatabase)
{
    const QString missing = folder.filePath(QStringLiteral("Absente.FDB"));
    const QString nowhere = folder.filePath(QStringLiteral("nulle-part.FDB"));
    // Credentials for the unreachable server case, so the start reaches its connection attempt.
    passwords.set(QStringLiteral("KADREX21@127.0.0.1/1"), QStringLiteral("x"));
    passwords.set(QStringLiteral("SYSDBA@127.0.0.1/1"), QStringLiteral("x"));
    const struct {
        const char* what;
        QString host;
        QString stored;
        bool linkToNothing; // at the default database's name
        QString shown;      // the start of the one error box
    } cases[] = {
        {"a stored database whose file is missing", QString(), missing, false,
         QStringLiteral("Impossible d'ouvrir la base ") + missing + QStringLiteral(" :\r\n")},
        {"a stored server", QStringLiteral("127.0.0.1/1"), QString(), false, QString()},
        {"a link to nothing at the default's name", QString(), QString(), true,
         defaultDatabase() + QStringLiteral(" est un lien symbolique")},
    };
    TSettingsFile& settings = TSettingsFile::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(defaultDatabase());
        // The link's target does not exist; the start must neither follow nor replace the link.
        if (c.linkToNothing) {
            ASSERT_TRUE(QFile::link(nowhere, defaultDatabase()));
        }
        settings.writeString(QStringLiteral("MainForm\\HostName"), c.host);
        settings.writeString(QStringLiteral("MainForm\\DataBaseName"), c.stored);
        prompter.clear();
        start();
        EXPECT_FALSE(dataKadr->Database.isConnected());
        ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Shown::Kind::Error);
        EXPECT_TRUE(prompter.shown()[0].text.startsWith(c.shown)) << prompter.shown()[0].text.toStdString();
        // The link is still there, still dangling, and no file appeared at any of the three names.
        EXPECT_EQ(QFileInfo(defaultDatabase()).isSymLink(), c.linkToNothing);
        EXPECT_FALSE(QFileInfo::exists(defaultDatabase()));
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_FALSE(QFileInfo::exists(missing));
        mainForm.reset();
        dataKadr.reset();
    }
}

// Every version mismatch or version read failure ends the start with one message and no
// connection.
TEST_F(StartupTest, VersionMismatches)
{
    const struct {
        const char* name;
        const char* sql;
        // Errors for a database too old or unreadable; a warning only for one newer than the
        // program.
        bool error;          // an error box (older, or a failure) rather than a warning
        const char* message; // start of the message
        // Whether the SQL script action stays enabled: only for the older-database cases.
        bool scriptEnabled;
    } cases[] = {
        {"no VERSION_BASE", "drop table VERSION_BASE", true,
         "Votre Base de données n'est pas compatible avec cette version de kadrelio!!!\r\nVeuillez télécharger et "
         "installer l'ensemble des scripts de mise à jour\r\nDe la version: 1.0.0 à la version 2.0.6\r\n"
         "Ils sont livrés dans le dossier ",
         true},
        {"empty VERSION_BASE", "delete from VERSION_BASE", true, "Votre Base de données n'est pas compatible", true},
        {"newer", "insert into VERSION_BASE (NUM_VERSION) values ('2.1.0')", false,
         "Votre version de kadrelio n'est pas compatible!!!\r\nAvec cette base de données\r\nVous devez télécharger "
         "la dernière version à l'adresse suivante :\r\n/download.php",
         false},
        {"no right on VERSION_BASE", "revoke all on VERSION_BASE from ADMINKADR", true, "no permission", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(defaultDatabase());
        copyTemplate(defaultDatabase());
        runSql(defaultDatabase(), QString::fromUtf8(c.sql));
        prompter.clear();
        start();
        ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
        const auto& shown = prompter.shown()[0];
        EXPECT_EQ(shown.kind, c.error ? ScriptedPrompter::Shown::Kind::Error : ScriptedPrompter::Shown::Kind::Warning);
        EXPECT_TRUE(shown.text.startsWith(QString::fromUtf8(c.message))) << shown.text.toStdString();
        EXPECT_FALSE(dataKadr->Database.isConnected());
        // The connection parameters are cleared, not left pointing at the refused database.
        EXPECT_TRUE(dataKadr->Database.params().database.isEmpty());
        EXPECT_FALSE(dataKadr->ListeFilm.isOpen());
        EXPECT_EQ(mainForm->ScriptSQL->isEnabled(), c.scriptEnabled);
        mainForm.reset();
        dataKadr.reset();
    }
}

// The start fetches /Version.php from the site stored under Options\WebSite and warns when the
// reply differs from the program's own caption text.
TEST_F(StartupTest, ProgramVersionCheckAgainstTheSite)
{
    copyTemplate(defaultDatabase());
    const struct {
        std::optional<QByteArray> reply;
        bool warned;
    } cases[] = {{QByteArray("Kadrelio Version 4.2.1 - "), false},
                 {QByteArray("Kadrelio Version 4.2.1 - \r\n"), true},
                 {QByteArray("Kadrelio Version 4.3.0 - "), true},
                 {std::nullopt, false}}; // a site that never answers: the start still ends
    for (const auto& c : cases) {
        // A new local site per case, on its own port.
        VersionSite site(c.reply);
        TSettingsFile::instance().writeString(QStringLiteral("Options\\WebSite"), site.address());
        prompter.clear();
        start();
        // A request was made in every case, including the one that is never answered.
        EXPECT_TRUE(site.request().startsWith("GET /Version.php ")) << site.request().toStdString();
        if (c.warned) {
            ASSERT_EQ(prompter.shown().size(), 1u);
            EXPECT_EQ(prompter.shown()[0].text,
                      QStringLiteral("Une nouvelle version de Kadrelio.exe\r\nest disponible....\r\nVous pouvez la "
                                     "télécharger à l'adresse suivante :\r\n") +
                          site.address() + QStringLiteral("/download.php"));
        } else {
            EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
        }
        // The start finishes and opens the list whatever the site answers or even without an
        // answer.
        EXPECT_TRUE(dataKadr->ListeFilm.isOpen());
        mainForm.reset();
        dataKadr.reset();
    }
}

// A collection the engine refuses is told once, in French with the reason and what to do, the engine's own text
// once and after it: the stored database being the default one, its second try tells nothing more.
TEST_F(StartupTest, ARefusedCollectionIsToldOnceWithItsReasonThenTheEngineText)
{
    // A small file system mounted under the program folder; cases needing it are skipped when it
    // cannot be mounted.
    testsupport::SmallDisk readOnly(folder.filePath(QStringLiteral("Lecture seule")), 8 * 1024 * 1024);
    const struct {
        const char* what;
        std::function<QString()> prepare; // the stored database
        QString reason;
        QString engine;
    } cases[] = {
        {"a missing collection", [&] { return defaultDatabase(); },
         QString::fromUtf8("Le fichier de la base n'existe pas à cet endroit : remettez-le à sa place"),
         QStringLiteral("No such file or directory")},
        {"a truncated collection",
         [&] {
             QFile whole(testsupport::templateDatabase());
             EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
             QFile cut(defaultDatabase());
             EXPECT_TRUE(cut.open(QIODevice::WriteOnly));
             cut.write(whole.read(whole.size() / 3));
             return defaultDatabase();
         },
         QString::fromUtf8("Le fichier est incomplet ou n'est pas une base Kadrelio : remettez en place une copie "
                           "complète"),
         QStringLiteral("File size is less than expected")},
        {"a collection another Kadrelio has open",
         [&] {
             copyTemplate(defaultDatabase());
             return defaultDatabase();
         },
         QString::fromUtf8("Kadrelio a déjà cette base ouverte : ") + defaultDatabase() +
             QString::fromUtf8("\r\nFermez l'autre Kadrelio qui l'utilise, puis recommencez."),
         QStringLiteral("Database already opened with engine instance")},
        {"a read-only collection",
         [&]() -> QString {
             // An empty name from this lambda makes the loop skip the case.
             if (!readOnly.mounted())
                 return QString();
             const QString collection = folder.filePath(QStringLiteral("Lecture seule/Films.FDB"));
             copyTemplate(collection);
             const QByteArray mountPoint = QFile::encodeName(folder.filePath(QStringLiteral("Lecture seule")));
             // Remounts the small disk read-only after the copy, so the collection exists but
             // cannot be opened for writing.
             if (::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                 return QString();
             // The default is created only now, so it lies outside the read-only disk and stands
             // in for the refused collection.
             copyTemplate(defaultDatabase());
             return collection;
         },
         QString::fromUtf8("Kadrelio ne peut pas écrire dans ce fichier"),
         QStringLiteral("no permission for read-write access")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(defaultDatabase());
        // Each prepare function returns the database name to store after setting up the file.
        const QString stored = c.prepare();
        if (stored.isEmpty()) {
            std::cout << "[  SKIPPED ] " << c.what << ": " << readOnly.failure() << std::endl;
            continue;
        }
        TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"), stored);
        std::optional<testsupport::HeldDatabase> other;
        // Only this case holds the database open from another process for the duration of the
        // start.
        if (std::string(c.what) == "a collection another Kadrelio has open") {
            other.emplace(defaultDatabase());
            ASSERT_TRUE(other->held()) << other->output();
        }
        prompter.clear();
        start();
        // Releases the hold right after the start, before any assertion can end the test.
        other.reset();
        ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
        const QString text = prompter.shown()[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Impossible d'ouvrir la base ") + stored + QStringLiteral(" :\r\n") +
                                    c.reason))
            << text.toStdString();
        // The explanation and the engine's text appear exactly once each, so the fallback's second
        // attempt on the same default adds nothing.
        EXPECT_EQ(text.count(c.reason), 1) << text.toStdString();
        EXPECT_EQ(text.count(c.engine), 1) << text.toStdString();
        // The engine's text comes after the explanation.
        EXPECT_GT(text.indexOf(c.engine), text.indexOf(c.reason)) << text.toStdString();
        mainForm.reset();
        dataKadr.reset();
    }
}

} // namespace

namespace {

// The C locale gets the same dd/MM/yyyy format and '/' separator as French, while German keeps its
// own dd.MM.yy with '.'.
TEST(FormatsLocauxTest, LocalesWithoutANumericDateTakeTheFrenchOne)
{
    const struct {
        QLocale locale;
        const char* format;
        char separator;
    } cases[] = {{QLocale::c(), "dd/MM/yyyy", '/'},
                 {QLocale(QLocale::French, QLocale::France), "dd/MM/yyyy", '/'},
                 {QLocale(QLocale::German, QLocale::Germany), "dd.MM.yy", '.'}};
    for (const auto& c : cases) {
        const TFormatsLocaux formats = TFormatsLocaux::fromLocale(c.locale);
        EXPECT_EQ(formats.shortDateFormat, QString::fromLatin1(c.format)) << c.locale.name().toStdString();
        EXPECT_EQ(formats.dateSeparator, QLatin1Char(c.separator));
    }
}

} // namespace
