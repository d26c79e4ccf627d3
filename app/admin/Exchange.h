#pragma once

#include <QObject>
#include <QString>

#include <memory>

class TAdminCommands;
class TFilmForm;
class TMainForm;

namespace filmdata {
class FilmWriter;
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
    // "3 Sauvegarde Base Exportation": the exchange file written beside the extraction database, which goes.
    void SauvegardeBaseExportation1Click();

    // The extraction database's path while one is open, else empty.
    const QString& extractionDatabase() const { return m_extraction; }
    // Records copied into it since it was created.
    int exportedRecords() const { return m_exported; }

private:
    void setExportState(bool open);
    bool copyFilm(TFilmForm& form, bool& partial);

    TMainForm& m_mainForm;
    TAdminCommands& m_admin;
    std::unique_ptr<filmdata::FilmWriter> m_writer;
    QString m_extraction;
    int m_exported = 0;
};

// Plugs the exchange commands into "Import / Export Fiches".
TExchange* registerExchange(TMainForm& mainForm, TAdminCommands& admin);
