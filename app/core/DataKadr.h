#pragma once

#include "app/core/FilmList.h"
#include "app/core/MemoryTable.h"
#include "app/core/PersonList.h"
#include "app/core/QueryDataset.h"
#include "common/fb/Attachment.h"
#include "common/fb/Service.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Version.h"

#include <QIcon>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPixmap>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TMainForm;
class TSplashForm;

// A script of the data module: its lines, run on a connection in a transaction.
class TScript {
public:
    TScript(const QString& name, fb::Attachment& db, fb::Transaction& tr) : m_name(name), m_db(db), m_tr(tr) {}
    const QString& name() const { return m_name; }
    QStringList lines;
    void run(); // throws fb::Error (with the line of the failing statement)
    fb::Attachment& attachment() { return m_db; }
    fb::Transaction& transaction() { return m_tr; }

private:
    QString m_name;
    fb::Attachment& m_db;
    fb::Transaction& m_tr;
};

// Told once, at the first start that creates the default database, followed by its path.
inline const QString DefaultDatabaseCreated =
    QString::fromUtf8("Aucune base de données n'existait encore : une base vide vient d'être créée sous :\r\n");

// The data module: every database object the windows share. One instance, DataKadr.
class TDataKadr : public QObject {
    Q_OBJECT
public:
    explicit TDataKadr(TMainForm* mainForm, QObject* parent = nullptr);
    ~TDataKadr() override;

    // The members in creation order: the start-up and reconnect walks go through them.
    struct Member {
        enum class Kind {
            Images,
            DataSource,
            Connection,
            Dataset,
            Transaction,
            Statement,
            MemoryTable,
            Service,
            Script,
            Http,
            Other
        };
        QString name;
        Kind kind;
        TQueryDataset* dataset = nullptr;    // Kind::Dataset
        TMemoryTable* memoryTable = nullptr; // Kind::MemoryTable
    };
    const std::vector<Member>& members() const { return m_members; }
    int memberCount() const { return static_cast<int>(m_members.size()); }

    // Image lists (glyphs by index, animations by index).
    std::vector<QPixmap> ListBouton;
    std::vector<QPixmap> ListeFond;
    std::vector<std::vector<QPixmap>> ListeAnimee; // frames of each animation
    std::vector<QIcon> ToolbarImages;

    fb::Attachment Database;
    fb::Transaction TheFilmTransaction;
    fb::Transaction TheGensTransaction;
    fb::Transaction TheTmpTransaction;
    TQueryDataset ListeFilm;
    TQueryDataset ListeGens;
    fb::Statement TmpQuery;
    TQueryDataset TheNbFilm;
    TMemoryTable MListeGens;
    TQueryDataset TheNbGens;
    TMemoryTable MListeFilm;
    fb::Attachment ExtractDB;
    fb::Transaction ExtractTran;
    fb::Statement SuiteQuery;
    fb::Statement CatQuery;
    fb::Statement ListeCtgie;
    fb::Statement VersionBase;
    fb::Statement ScriptMajBV;
    TQueryDataset TheNbTagFilm;
    TQueryDataset TheNbTagGens;
    TQueryDataset TheNbTagTech;
    TScript ExtractFiche;
    TScript CreatExtract;
    TScript Kadrex21Script;
    TScript InsertVersion;
    TScript Kadrex21LoadMaJ;
    TScript Kadrex21Epure;
    QNetworkAccessManager VerPhp;

    // Service manager of the current connection's server (embedded when ServerHost is empty).
    fb::ServiceParams serviceParams() const;

    // Shared values set by the lists and record windows.
    QString FiltreFilm;
    QString FiltreGens;
    int NumFilmCourant = 0;
    int NumGensCourant = 0;

    // The database start, with progress on the start-up splash (nullptr: none).
    void DataModuleCreate(TSplashForm* splash);
    // Reads the schema version into kad::CurrentDbVersion and compares it with the required one.
    // Only a missing VERSION_BASE, or one without a row, counts as "1.0.0"; any other failure is
    // raised (fb::Error) for the caller to show.
    schema::VersionOrder CheckDatabaseVersion();
    void DetachDatabase();
    // The web check: true when a newer program is announced (the warning was shown).
    bool CheckProgramVersion();

    void MListeFilmAfterScroll();
    void MListeGensAfterScroll();

    // Connection parameters of the application's connections for a database name.
    fb::ConnectionParams appConnection(const QString& databaseName) const;
    // Connects the main connection to `name` (host part included) as the application user. A refusal the
    // engine's codes explain (another Kadrelio on the same collection, a missing, read-only or cut-short file, a
    // full disk) is told in French with what to do, the engine's text once after it.
    void attachMain(const QString& name);
    // The refusal of a database that another Kadrelio has open.
    static QString openedElsewhereMessage(const QString& name);
    // What the user is told of a failed attachment to `name`: the French reason and what to do, when the engine's
    // codes give one, then the engine's text.
    static QString attachFailureText(const QString& name, const fb::Error& e);

    // The version request's time-out.
    static constexpr int VersionRequestTimeoutMs = 5000;

    // Statements the record windows prepare once for all their windows, by window class. Declared after the
    // connections, so they go before them.
    std::map<QString, std::shared_ptr<void>> WindowStatements;

private:
    // At a first start (no database stored, no server), the default database `path` missing: creates it at the
    // required version and says so. True when the start goes on to open it; false after a message (a link to
    // nothing there, a failed build).
    bool createDefaultDatabase(const QString& path, TSplashForm* splash);
    // Connects the main connection to `path` on ServerHost. A backup stopped halfway (program killed, power cut)
    // leaves its database in the multi-user shutdown it puts it in: that one is brought back online and
    // connected again. Any other refusal, another shutdown included, is raised as it came.
    void connectMain(const QString& path);
    // True when the database `name` (host part included) is in multi-user shutdown, the state a backup leaves.
    bool shutDownByABackup(const QString& name) const;
    static constexpr int MultiUserShutdown = 1; // MON$SHUTDOWN_MODE

    void registerMembers();
    void step(TSplashForm* splash, int& position, const QString& label);

    TMainForm* m_mainForm;
    std::vector<Member> m_members;
    // Fill MListeFilm and MListeGens; a load under way stops before the main connection closes.
    TFilmListLoader m_filmListLoader;
    TPersonListLoader m_personListLoader;
    std::shared_ptr<void> m_mainClosing;
};

extern TDataKadr* DataKadr;
