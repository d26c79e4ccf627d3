/*
 * Holds the program's database layer: the main connection with its three transactions, datasets,
 * statements, scripts and memory tables, a second connection for extracts, and the start-up
 * sequence that runs behind the splash. DataModuleCreate reads the stored host and database,
 * offers leftovers and safety copies, attaches through connectMain, and falls back to or creates
 * the default database. It then checks the program and schema versions before opening the datasets
 * and showing the main window. A version mismatch or an unreadable version table detaches
 * everything through DetachDatabase. The m_members table drives both the opening loop and the
 * closing one.
 */
#include "app/core/DataKadr.h"

#include "app/core/FormatsLocaux.h"
#include "app/core/Images.h"
#include "app/core/MainForm.h"
#include "app/core/SafetyCopies.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "app/core/SplashForm.h"
#include "common/fb/Environment.h"
#include "common/fb/ScriptRunner.h"
#include "common/schema/Schema.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SafeFile.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cerrno>

// Set by the constructor; cleared by the destructor only while it still points at that instance.
TDataKadr* DataKadr = nullptr;

namespace {

// The NUM_VERSION of the row with the highest ID_MODIF, that is, the latest change recorded.
const QString kVersionSql =
    QStringLiteral("select NUM_VERSION from VERSION_BASE where ID_MODIF = (select max(ID_MODIF) from VERSION_BASE)");

// The purge: artists, tags, genres and trades that nothing uses.
const QStringList kPurgeScript = {
    QStringLiteral("-- Artistes sans aucune participation"),
    QStringLiteral("DELETE FROM GENS G WHERE NOT EXISTS (SELECT 1 FROM ACTEUR A WHERE A.NUMGENS = G.NUMGENS)"),
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM REALISATEUR R WHERE R.NUMGENS = G.NUMGENS)"),
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM SCENARISTE S WHERE S.NUMGENS = G.NUMGENS)"),
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM MUSICIEN M WHERE M.NUMGENS = G.NUMGENS)"),
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM DIALOGUISTE D WHERE D.NUMGENS = G.NUMGENS)"),
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM PRODUCTEUR P WHERE P.NUMGENS = G.NUMGENS)"),
    // A pseudonym or a photo library keeps its artist: deleting him would take them with him.
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM PSEUDOS S WHERE S.NUMGENS1 = G.NUMGENS OR S.NUMGENS2 = G.NUMGENS)"),
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM XTRA_GENS X WHERE X.NUMGENS = G.NUMGENS);"),
    QStringLiteral("-- Tags sans lien"),
    QStringLiteral("DELETE FROM TAG T WHERE NOT EXISTS (SELECT 1 FROM TAG_FILM F WHERE F.NUMTAG = T.NUMTAG)"),
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TAG_GENS G WHERE G.NUMTAG = T.NUMTAG)"),
    QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TAG_TECH H WHERE H.NUMTAG = T.NUMTAG);"),
    QStringLiteral("-- Genres sans film (sauf les libellés vides)"),
    QStringLiteral("DELETE FROM CATEGORIE C WHERE NOT EXISTS (SELECT 1 FROM FILM F WHERE F.NUMCTGIE = C.NUMCTGIE)"),
    QStringLiteral("AND C.LIBELLE IS NOT NULL AND C.LIBELLE <> '';"),
    QStringLiteral("-- Métiers techniques sans technicien"),
    QStringLiteral("DELETE FROM METIERS_TECH M WHERE NOT EXISTS (SELECT 1 FROM TECH_METIER_FILM T "
                   "WHERE T.NUMMETIER = M.NUMMETIER);"),
};

// A local collection in a folder that others can change is told, before anything found beside it is offered: the
// start goes on.
void warnOfFolderOthersCanChange(const QString& database)
{
    // With no database name there is no folder to check.
    if (database.isEmpty())
        return;
    // An empty refusal means the folder raised nothing to tell; otherwise its text is put into the
    // warning.
    const QString refusal = fb::folderRefusal(QFileInfo(database).absolutePath());
    if (refusal.isEmpty())
        return;
    platform::prompter().warning(
        platform::AppTitle,
        QStringLiteral("La base ") + database +
            QStringLiteral(" est dans un dossier que d'autres utilisateurs peuvent modifier (") + refusal +
            QStringLiteral(").\r\nIls peuvent y remplacer la base ou ses copies de sécurité par des fichiers à eux, "
                           "que Kadrelio ouvrirait ensuite comme les vôtres.\r\nDéplacez la base dans un dossier à "
                           "vous, que les autres utilisateurs ne peuvent pas modifier, puis ouvrez-la par « Ouvrir "
                           "une autre Base »."));
}

bool isMissingTable(const fb::Error& e)
{
    // Both the code -204 and the table's name in the message are required, so the same code raised
    // about another object is not read as a missing version table.
    return e.sqlCode() == -204 && e.message().contains(QStringLiteral("VERSION_BASE"), Qt::CaseInsensitive);
}

} // namespace

void TScript::run()
{
    // Runs the lines collected in `lines` with the connection and transaction the script was built
    // with.
    fb::ScriptRunner runner(m_db, m_tr);
    runner.run(lines);
}

// Each dataset, statement and script is bound to one of two connections. Database carries three
// transactions: film list, person list, and TheTmpTransaction for everything else. ExtractDB
// carries ExtractTran. The two loaders share the lists' connection and transactions.
TDataKadr::TDataKadr(TMainForm* mainForm, QObject* parent)
    : QObject(parent), TheFilmTransaction(Database), TheGensTransaction(Database), TheTmpTransaction(Database),
      // The films of the list; MListeFilm's loader reads them with their credits (see FilmList.h).
      ListeFilm(QStringLiteral("ListeFilm"), Database, TheFilmTransaction, QString::fromLatin1(filmlist::FilmsSql)),
      // The view's rows; MListeGens's loader reads them from the table (see PersonList.h).
      ListeGens(QStringLiteral("ListeGens"), Database, TheGensTransaction,
                QStringLiteral("select * from TEMPLISTEGENS")),
      TmpQuery(Database, TheTmpTransaction), TheNbFilm(QStringLiteral("TheNbFilm"), Database, TheTmpTransaction,
                                                       QStringLiteral("select count(*) NbRec from Film")),
      MListeGens(QStringLiteral("MListeGens")), TheNbGens(QStringLiteral("TheNbGens"), Database, TheTmpTransaction,
                                                          QStringLiteral("select count(*) NbRec from Gens")),
      MListeFilm(QStringLiteral("MListeFilm")), ExtractTran(ExtractDB), SuiteQuery(ExtractDB, ExtractTran),
      CatQuery(ExtractDB, ExtractTran), ListeCtgie(Database, TheTmpTransaction),
      VersionBase(Database, TheTmpTransaction), ScriptMajBV(Database, TheTmpTransaction),
      TheNbTagFilm(QStringLiteral("TheNbTagFilm"), Database, TheTmpTransaction,
                   QStringLiteral("select * from TAG_FILM")),
      TheNbTagGens(QStringLiteral("TheNbTagGens"), Database, TheTmpTransaction,
                   QStringLiteral("select * from TAG_GENS")),
      TheNbTagTech(QStringLiteral("TheNbTagTech"), Database, TheTmpTransaction,
                   QStringLiteral("select * from TAG_TECH")),
      ExtractFiche(QStringLiteral("ExtractFiche"), ExtractDB, ExtractTran),
      CreatExtract(QStringLiteral("CreatExtract"), ExtractDB, ExtractTran),
      Kadrex21Script(QStringLiteral("Kadrex21Script"), Database, TheTmpTransaction),
      InsertVersion(QStringLiteral("InsertVersion"), ExtractDB, ExtractTran),
      Kadrex21LoadMaJ(QStringLiteral("Kadrex21LoadMaJ"), ExtractDB, ExtractTran),
      Kadrex21Epure(QStringLiteral("Kadrex21Epure"), Database, TheTmpTransaction), m_mainForm(mainForm),
      m_filmListLoader(Database, TheFilmTransaction, MListeFilm),
      m_personListLoader(Database, TheGensTransaction, MListeGens)
{
    setObjectName(QStringLiteral("DataKadr"));
    DataKadr = this;
    VersionBase.setSql(kVersionSql);
    ScriptMajBV.setSql(QStringLiteral("select NUM_VERSION, SCRIPT_MODIF from VERSION_BASE"));
    // ExtractFiche holds the schema's creation script, one entry per line.
    ExtractFiche.lines = schema::baseScript().split(QLatin1Char('\n'));
    Kadrex21Epure.lines = kPurgeScript;
    // The memory tables take the rows over: each load reads afresh and no second copy stays.
    m_mainClosing = Database.watchClosing([this] {
        // Registered on the main connection's closing, so a list load in progress stops before the
        // connection goes.
        m_filmListLoader.cancelLoad();
        m_personListLoader.cancelLoad();
    });
    // The lists' sorts order their texts as the server orders the film list's titles.
    MListeFilm.setServerTextOrder(true);
    MListeGens.setServerTextOrder(true);
    fillImageLists(*this);
    // Last, after every member exists, because the table stores their addresses.
    registerMembers();
}

TDataKadr::~TDataKadr()
{
    if (DataKadr == this)
        DataKadr = nullptr;
}

void TDataKadr::registerMembers()
{
    using K = Member::Kind;
    // The order here is the splash order. The opening loop visits the Dataset and MemoryTable
    // entries in it, and DetachDatabase closes only entries that carry a dataset or memory-table
    // pointer. Every Dataset entry must carry its pointer, because the opening loop calls it
    // without checking.
    m_members = {
        {QStringLiteral("ListBouton"), K::Images},
        {QStringLiteral("ListeFond"), K::Images},
        {QStringLiteral("ListeAnimee"), K::Images},
        {QStringLiteral("ListeGensSource"), K::DataSource},
        {QStringLiteral("ListeFilmSource"), K::DataSource},
        {QStringLiteral("Database"), K::Connection},
        {QStringLiteral("ListeFilm"), K::Dataset, &ListeFilm},
        {QStringLiteral("ListeGens"), K::Dataset, &ListeGens},
        {QStringLiteral("TheFilmTransaction"), K::Transaction},
        {QStringLiteral("TheGensTransaction"), K::Transaction},
        {QStringLiteral("TheTmpTransaction"), K::Transaction},
        {QStringLiteral("ThePCInfo"), K::Other},
        {QStringLiteral("TmpQuery"), K::Statement},
        {QStringLiteral("TheNbFilm"), K::Dataset, &TheNbFilm},
        {QStringLiteral("MListeGens"), K::MemoryTable, nullptr, &MListeGens},
        {QStringLiteral("TheNbGens"), K::Dataset, &TheNbGens},
        {QStringLiteral("MListeFilm"), K::MemoryTable, nullptr, &MListeFilm},
        {QStringLiteral("ToolbarImages"), K::Images},
        {QStringLiteral("BackupBase"), K::Service},
        {QStringLiteral("RestoreBase"), K::Service},
        {QStringLiteral("ExtractFiche"), K::Script},
        {QStringLiteral("ExtractDB"), K::Connection},
        {QStringLiteral("ExtractTran"), K::Transaction},
        {QStringLiteral("SuiteQuery"), K::Statement},
        {QStringLiteral("CatQuery"), K::Statement},
        {QStringLiteral("ListeCtgie"), K::Statement},
        {QStringLiteral("CreatExtract"), K::Script},
        {QStringLiteral("CfDB"), K::Service},
        {QStringLiteral("Kadrex21Script"), K::Script},
        {QStringLiteral("InsertVersion"), K::Script},
        {QStringLiteral("VersionBase"), K::Statement},
        {QStringLiteral("Kadrex21LoadMaJ"), K::Script},
        {QStringLiteral("ScriptMajBV"), K::Statement},
        {QStringLiteral("TheNbTagFilm"), K::Dataset, &TheNbTagFilm},
        {QStringLiteral("TheNbTagGens"), K::Dataset, &TheNbTagGens},
        {QStringLiteral("TheNbTagTech"), K::Dataset, &TheNbTagTech},
        {QStringLiteral("VerPhp"), K::Http},
        {QStringLiteral("Kadrex21Epure"), K::Script},
    };
}

fb::ServiceParams TDataKadr::serviceParams() const
{
    // Service calls (bringing a database online) use the administrator's account, unlike the
    // application's own connection.
    return {kad::ServerHost, kad::AdminUserName, kad::AdminPassword()};
}

fb::ConnectionParams TDataKadr::appConnection(const QString& databaseName) const
{
    fb::ConnectionParams params;
    params.database = databaseName;
    params.user = kad::AppUserName;
    params.password = kad::AppUserPassword();
    params.role = kad::ConnectionRole;
    params.dialect = 3;
    params.charset = QStringLiteral("NONE");
    return params;
}

QString TDataKadr::openedElsewhereMessage(const QString& name)
{
    return QString::fromUtf8("Kadrelio a déjà cette base ouverte : ") + name +
           QString::fromUtf8("\r\nFermez l'autre Kadrelio qui l'utilise, puis recommencez.");
}

QString TDataKadr::attachFailureText(const QString& name, const fb::Error& e)
{
    // The engine's text ends every message, after any reason.
    const QString engine = e.message().trimmed();
    // A database held by another instance gets its own message before any file check.
    if (e.openedElsewhere())
        return openedElsewhereMessage(name) + QStringLiteral("\r\n\r\n") + engine;
    QString reason;
    // The first matching cause wins; an unrecognised one leaves the reason empty.
    if (e.fileMissing())
        reason = QString::fromUtf8("Le fichier de la base n'existe pas à cet endroit : remettez-le à sa place, ou "
                                   "ouvrez une autre base par « Ouvrir une autre Base » (Administration).");
    else if (e.fileReadOnly())
        reason = QString::fromUtf8("Kadrelio ne peut pas écrire dans ce fichier (fichier, dossier ou disque en "
                                   "lecture seule) : donnez-vous le droit d'y écrire, ou copiez la base dans un "
                                   "dossier à vous, puis recommencez.");
    else if (e.fileCutShort())
        reason = QString::fromUtf8("Le fichier est incomplet ou n'est pas une base Kadrelio : remettez en place une "
                                   "copie complète, ou restaurez une sauvegarde par « Restauration » "
                                   "(Administration).");
    else if (e.diskFull())
        reason = QString::fromUtf8("Le disque de la base est plein : libérez de la place sur ce disque, puis "
                                   "recommencez.");
    const QString head = QStringLiteral("Impossible d'ouvrir la base ") + name + QStringLiteral(" :\r\n");
    // Example: a missing /data/k.fdb gives "Impossible d'ouvrir la base /data/k.fdb :", the
    // missing-file reason, a blank line, then the engine's text.
    return reason.isEmpty() ? head + engine : head + reason + QStringLiteral("\r\n\r\n") + engine;
}

void TDataKadr::attachMain(const QString& name)
{
    try {
        Database.connect(appConnection(name));
    } catch (const fb::Error& e) {
        // Callers catching fb::Error get the composed text as the message.
        throw e.withMessage(attachFailureText(name, e));
    }
}

void TDataKadr::step(TSplashForm* splash, int& position, const QString& label)
{
    // Integer division, and the position grows even without a splash. With a count of 38, each
    // step adds 2.
    position += 100 / memberCount();
    if (!splash)
        return;
    splash->setProgress(position);
    if (!label.isEmpty())
        splash->setLabel(label);
}

void TDataKadr::DataModuleCreate(TSplashForm* splash)
{
    int position = 0;
    if (splash) {
        splash->setLabel(QStringLiteral("Connexion à la base de données..."));
        splash->setMaximum(memberCount());
        splash->setProgress(0);
    }
    step(splash, position, QString());

    try {
        // Errors are ignored, so a start from an already attached state begins detached.
        Database.disconnect();
    } catch (const fb::Error&) {
    }
    TSettingsFile& settings = TSettingsFile::instance();
    // An empty host means a local database; the stored name is converted by
    // kad::databaseFromStored.
    kad::ServerHost = settings.readString(QStringLiteral("MainForm\\HostName"));
    m_mainForm->DatabaseFileName =
        kad::databaseFromStored(settings.readString(QStringLiteral("MainForm\\DataBaseName")));

    const QString stored = m_mainForm->DatabaseFileName;
    const QString storedName = kad::hostPart() + stored;
    // Cleared here and set only when the default database opens in place of the stored one.
    m_mainForm->DatabaseFallback = {};
    // What a script, a restore, an import or a backup stopped halfway left is told while nothing is attached.
    offerLeftovers(kad::programFolder());
    // The folder check and the safety copies concern the stored file only when no server host is
    // set.
    if (kad::ServerHost.isEmpty()) {
        warnOfFolderOthersCanChange(stored);
        offerSafetyCopies(stored);
    }
    try {
        connectMain(stored);
    } catch (const fb::Error& failure) {
        const QString fallback = kad::programFolder() + QLatin1Char('/') + kad::DefaultDatabaseFile;
        // Skipped only when no host is set and the fallback is the stored file, whose copies were
        // just offered.
        if (!kad::ServerHost.isEmpty() || fallback != stored)
            offerSafetyCopies(fallback);
        // Nothing stored and no host: the only case in which the default file may be created.
        const bool firstStart = stored.isEmpty() && kad::ServerHost.isEmpty();
        // The fallback is always opened locally.
        kad::ServerHost.clear();
        // On a failed creation the fallback name is recorded and the start ends without the main
        // window.
        if (firstStart && !createDefaultDatabase(fallback, splash)) {
            Database.params().database = fallback;
            return;
        }
        // The user is told which of their databases is not the one open, and why; a first start names none.
        const auto told = [](const QString& name, const fb::Error& e) {
            // Each failure names its file once, with the engine's text once after the reason.
            return e.openedElsewhere() ? QStringLiteral("Impossible d'ouvrir la base ") + name +
                                             QStringLiteral(" :\r\n") + e.message().trimmed()
                                       : e.message().trimmed();
        };
        // With nothing stored there is no first failure to name.
        const QString notOpened = stored.isEmpty() ? QString() : told(storedName, failure) + QStringLiteral("\r\n");
        try {
            connectMain(fallback);
        } catch (const fb::Error& e) {
            Database.params().database = fallback;
            // The stored database was the default one: its refusal is told once.
            const bool same = !stored.isEmpty() && storedName == fallback;
            platform::prompter().error(platform::AppTitle, same ? told(storedName, e) : notOpened + told(fallback, e));
            return;
        }
        m_mainForm->DatabaseFileName = fallback;
        if (!stored.isEmpty()) {
            // Keeps which database was asked for and which one is open in its place.
            m_mainForm->DatabaseFallback = {stored, fallback};
            platform::prompter().warning(platform::AppTitle, notOpened + QStringLiteral("La base par défaut ") +
                                                                 fallback + QStringLiteral(" est ouverte à sa place."));
        }
    }

    // Reached only after an attach succeeded.
    if (Database.isConnected())
        QApplication::beep();
    platform::clock().pause(500);
    FormatsLocaux = TFormatsLocaux::fromLocale(QLocale::system());

    if (splash) {
        splash->setLabel(QStringLiteral("Activation des requètes SQL..."));
        splash->setLabel(QStringLiteral("Vérification version exe Kadrelio"));
    }
    // The result is not used; an unreachable site only costs the request's timeout.
    CheckProgramVersion();

    if (splash)
        splash->setLabel(QStringLiteral("Vérification version base Kadrelio"));
    schema::VersionOrder order;
    try {
        // Throws only for errors other than a missing version table on a live connection.
        order = CheckDatabaseVersion();
    } catch (const fb::Error& e) {
        // Not a missing version table: the database cannot be trusted with update scripts.
        platform::prompter().error(platform::AppTitle, e.message());
        DetachDatabase();
        return;
    }
    if (order == schema::VersionOrder::Older) {
        platform::prompter().error(platform::AppTitle, kad::olderDatabaseMessage());
        DetachDatabase();
        // ScriptSQL stays enabled after the detach.
        m_mainForm->ScriptSQL->setEnabled(true);
        return;
    }
    if (order == schema::VersionOrder::Newer) {
        platform::prompter().warning(
            platform::AppTitle,
            QStringLiteral("Votre version de kadrelio n'est pas compatible!!!\r\nAvec cette base de données\r\n"
                           "Vous devez télécharger la dernière version à l'adresse suivante :\r\n") +
                kad::WebSite() + QStringLiteral("/download.php"));
        DetachDatabase();
        return;
    }

    VersionBase.close();
    // Dataset members are opened; memory tables only advance the splash, since their loaders fill
    // them.
    for (const Member& member : m_members) {
        if (member.kind == Member::Kind::Dataset) {
            step(splash, position, QStringLiteral("Ouverture requete: ") + member.name);
            try {
                member.dataset->open();
            } catch (const fb::Error&) {
                // A dataset that cannot be opened is left closed; the start goes on.
            }
        } else if (member.kind == Member::Kind::MemoryTable) {
            step(splash, position, QStringLiteral("Mise en mémoire table: ") + member.name);
        }
    }

    // Each tag-count dataset is paired with its menu entry; the entry is hidden only when the
    // dataset opened and holds no row.
    const struct {
        TQueryDataset& tags;
        QAction* menu;
    } tagMenus[] = {{TheNbTagFilm, m_mainForm->TabTagFilm},
                    {TheNbTagGens, m_mainForm->TabTagGens},
                    {TheNbTagTech, m_mainForm->TabTagTech}};
    for (const auto& t : tagMenus) {
        try {
            if (t.tags.isOpen() && t.tags.isEmpty())
                t.menu->setVisible(false);
        } catch (const fb::Error&) {
            // Read like a dataset that could not be opened: the menu stays.
        }
    }

    if (splash) {
        splash->setLabel(QStringLiteral("Ouverture de la fiche principale..."));
        splash->setProgress(100);
    }
    platform::clock().pause(1000);
    m_mainForm->show();
    m_mainForm->FormActivate();
}

bool TDataKadr::createDefaultDatabase(const QString& path, TSplashForm* splash)
{
    // Returns true when a file is there or was made, false once a failure has been told.
    switch (platform::pathKind(path)) {
    case platform::PathKind::Present:
        return true;
    case platform::PathKind::Link:
        // A link to a file opens what it leads to; one to nothing is not followed to create a file there.
        return QFileInfo::exists(path) || !platform::refuseLink(path);
    case platform::PathKind::Absent:
        break;
    }
    if (splash)
        splash->setLabel(QString::fromUtf8("Création de la base de données..."));
    try {
        schema::createDatabaseFile(path, kad::AdminPassword());
    } catch (const fb::Error& e) {
        const auto* placing = dynamic_cast<const schema::PlacingError*>(&e);
        // EEXIST means the file appeared between the path check and the creation.
        if (placing && placing->error() == EEXIST)
            return true; // made meanwhile by another start: it is opened
        platform::prompter().error(platform::AppTitle, QString::fromUtf8("La base de données ") + path +
                                                           QString::fromUtf8(" n'a pas pu être créée :\r\n") +
                                                           e.message());
        return false;
    }
    platform::prompter().information(platform::AppTitle, DefaultDatabaseCreated + path);
    return true;
}

void TDataKadr::connectMain(const QString& path)
{
    // The attach needs the host-prefixed name; the service call below takes the bare path.
    const QString name = kad::hostPart() + path;
    try {
        attachMain(name);
        return;
    } catch (const fb::Error& failure) {
        // The engine's "database ... shutdown" first: an unreachable server is not asked a second time.
        if (!failure.shutDown() || !shutDownByABackup(name))
            throw;
        bool online = false;
        try {
            fb::Service(serviceParams()).bringOnline(path);
            online = true;
        } catch (const fb::Error&) {
        }
        // A failed bringOnline rethrows the first attach error, not the service's.
        if (!online)
            throw;
    }
    // The one retry; its failure reaches the caller with the composed text.
    attachMain(name);
}

bool TDataKadr::shutDownByABackup(const QString& name) const
{
    // Only the administrator gets into a database in multi-user shutdown; a full shutdown lets no one in.
    try {
        // Empty role: the administrator connects without the application's role.
        fb::Attachment admin({name, kad::AdminUserName, kad::AdminPassword(), QString()});
        admin.connect();
        fb::Transaction tr(admin);
        fb::Statement mode(admin, tr);
        mode.setSql(QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE"));
        mode.execute();
        // True only when a row comes back with the mode MultiUserShutdown; any error gives false,
        // so the caller rethrows.
        const bool multiUser = mode.fetch() && mode.value(0).toInt() == MultiUserShutdown;
        mode.close();
        tr.commit();
        return multiUser;
    } catch (const fb::Error&) {
        return false;
    }
}

schema::VersionOrder TDataKadr::CheckDatabaseVersion()
{
    VersionBase.close();
    // Reset first, so a table with no row, or a missing one, compares as no recorded version.
    kad::CurrentDbVersion = schema::NoRecordedVersion;
    try {
        VersionBase.setSql(kVersionSql);
        VersionBase.execute();
        if (VersionBase.fetch())
            kad::CurrentDbVersion = VersionBase.value(0).toString();
        VersionBase.close();
    } catch (const fb::Error& e) {
        VersionBase.close();
        // A lost connection or another error propagates; a missing table on a live connection
        // leaves NoRecordedVersion.
        if (!Database.isConnected() || !isMissingTable(e))
            throw;
    }
    return schema::compareVersions(kad::CurrentDbVersion, kad::RequiredDbVersion);
}

void TDataKadr::DetachDatabase()
{
    // Entries without a pointer are names only and are skipped.
    for (const Member& member : m_members) {
        if (member.dataset)
            member.dataset->close();
        if (member.memoryTable)
            member.memoryTable->close();
    }
    VersionBase.close();
    try {
        Database.disconnect();
    } catch (const fb::Error&) {
    }
    // The name is cleared, so the parameters name no database until the next attach.
    Database.params().database.clear();
}

bool TDataKadr::CheckProgramVersion()
{
    const QString site = kad::WebSite();
    // With no site, there is no request and no warning.
    if (site.isEmpty())
        return false;
    QNetworkRequest request(QUrl(site + QStringLiteral("/Version.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/html"));
    request.setRawHeader("Accept", "text/html, */*");
    // The transfer timeout and the single-shot timer share one limit; the timer aborts the reply,
    // which then ends with an error.
    request.setTransferTimeout(VersionRequestTimeoutMs);
    QNetworkReply* reply = VerPhp.get(request);
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    guard.start(VersionRequestTimeoutMs);
    // User input is excluded while waiting, so the splash takes no clicks during the request.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QByteArray body = failed ? QByteArray() : reply->readAll();
    reply->deleteLater();
    if (failed)
        return false;
    // Compared byte for byte with the caption in Latin-1; any other body, an empty one included,
    // shows the warning.
    if (body == kad::VersionCaption.toLatin1())
        return false;
    platform::prompter().warning(platform::AppTitle,
                                 QStringLiteral("Une nouvelle version de Kadrelio.exe\r\nest disponible....\r\n"
                                                "Vous pouvez la télécharger à l'adresse suivante :\r\n") +
                                     site + QStringLiteral("/download.php"));
    // True only when the newer-version warning has been shown.
    return true;
}

void TDataKadr::MListeFilmAfterScroll()
{
    // Read from the row now current; toInt gives 0 when the value is not a number.
    NumFilmCourant = MListeFilm.fieldValue(QStringLiteral("NumFilm")).toInt();
}

void TDataKadr::MListeGensAfterScroll()
{
    // As for films: the current row's NumGens, 0 when not a number.
    NumGensCourant = MListeGens.fieldValue(QStringLiteral("NumGens")).toInt();
}
