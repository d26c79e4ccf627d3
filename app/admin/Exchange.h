#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <tuple>

class TAdminCommands;
class TFilmForm;
class TMainForm;

class TGensForm;
class TRecordForm;

namespace filmdata {
class FilmWriter;
}
namespace persondata {
class PersonStatements;
}

// The record exchange: an extraction database that film and person records are copied into from their windows,
// written out as the exchange file that travels to another installation. The copies read the active record window
// and the main connection's media, and write into the second connection.
class TExchange : public QObject {
    Q_OBJECT
public:
    static inline const QString ExtractDatabaseFile = QStringLiteral("ExtractKADREX21.FDB");
    static inline const QString ExtractBackupFile = QStringLiteral("ExtractKADREX21.FKB");

    TExchange(TMainForm& mainForm, TAdminCommands& admin);
    ~TExchange() override;

    // "1 Création Base Extraction".
    void CrationBaseVide1Click();
    // "2 Exporter Fiche Film" (Ctrl+F): the active film window copied into the second connection. True when the
    // film was copied whole (the window is then closed).
    bool ExtactionFicheFilm1Click();
    // "2 Exporter Fiche Acteur" (Ctrl+A): the active person window copied into the second connection. True when it
    // was copied whole (the window is then closed).
    bool ExtractionFicheActeur1Click();
    // "3 Sauvegarde Base Exportation": the exchange file written beside the extraction database, which goes.
    void SauvegardeBaseExportation1Click();

    // "1 Ouvrir une Sauvegarde": the exchange file restored as the import database, which the main connection then
    // shows while the second one holds the user's database.
    void N1OuvrirSauvegarde1Click();
    // "2 Importer Fiche Film" and "2 Importer Fiche Acteur": the same copies, into the user's database.
    bool N2FicheFilm1Click() { return ExtactionFicheFilm1Click(); }
    bool N3FicheActeur1Click() { return ExtractionFicheActeur1Click(); }
    // "3 Fermer la Base d'importation".
    void N3FermerlaBasedeSauvegarde1Click();
    bool importOpen() const { return m_importOpen; }

    // The extraction database's path while one is open, else empty.
    const QString& extractionDatabase() const { return m_extraction; }
    // Records copied into it since it was created.
    int exportedRecords() const { return m_exported; }

private:
    void setExportState(bool open);
    void setImportState(bool open);
    // The copy routines' statements on the second connection, made again for each database it holds.
    void targetChanged();
    // A copy of the active record window: refused while it holds unsaved changes, the window closed when the copy
    // was whole; `stopped` runs when it was not.
    bool runCopy(TRecordForm& form, const std::function<bool(bool& partial)>& copy,
                 const std::function<void(bool copied)>& stopped);
    bool copyFilm(TFilmForm& form, bool& partial);
    bool copyPerson(TGensForm& form, bool& partial);

    // A record copied whole into the second connection's database: its window class, the database it came from and
    // its number there.
    struct CopiedRecord {
        QString windowClass;
        QString source;
        int number = 0;
        bool operator<(const CopiedRecord& other) const
        {
            return std::tie(windowClass, source, number) < std::tie(other.windowClass, other.source, other.number);
        }
    };

    TMainForm& m_mainForm;
    TAdminCommands& m_admin;
    std::unique_ptr<filmdata::FilmWriter> m_writer;
    std::unique_ptr<persondata::PersonStatements> m_people;
    bool m_importOpen = false;
    QString m_extraction;
    int m_exported = 0;
    std::set<CopiedRecord> m_copied;
};

// Plugs the exchange commands into "Import / Export Fiches".
TExchange* registerExchange(TMainForm& mainForm, TAdminCommands& admin);
