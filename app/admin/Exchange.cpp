#include "app/admin/Exchange.h"

#include "app/admin/AdminCommands.h"
#include "app/admin/VerboseForm.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/core/SharedValues.h"
#include "app/records/FilmData.h"
#include "app/records/FilmForm.h"
#include "app/records/FilmWrite.h"
#include "app/records/StringGrid.h"
#include "common/fb/Error.h"
#include "common/fb/Service.h"
#include "common/fb/Transaction.h"
#include "common/phonetic/Phonetic.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

void say(const QString& text)
{
    platform::prompter().error(platform::AppTitle, text);
}

void setCaption(TFilmForm& form, const QString& caption)
{
    if (QMdiSubWindow* sub = form.subWindow())
        sub->setWindowTitle(caption);
}

using filmdata::CrewTable;
using filmdata::GridWrite;

// A media row's content as the main connection stores it; nullopt (its message shown) when it cannot be had.
std::optional<QByteArray> mediaContent(int numXtra, const QString& readFailed, const QString& fetchFailed)
{
    std::optional<filmdata::MediaContent> content;
    try {
        content = TFilmForm::sharedQueries().MaxAffFilm(numXtra);
        DataKadr->TheTmpTransaction.commit();
    } catch (const fb::Error&) {
        say(readFailed);
        return std::nullopt;
    }
    if (!content) {
        say(fetchFailed);
        return std::nullopt;
    }
    return content->extrait;
}

} // namespace

TExchange::TExchange(TMainForm& mainForm, TAdminCommands& admin)
    : QObject(&mainForm), m_mainForm(mainForm), m_admin(admin)
{
    setObjectName(QStringLiteral("Exchange"));
}

TExchange::~TExchange() = default;

void TExchange::setExportState(bool open)
{
    m_mainForm.ExtractionFicheActeur1->setEnabled(open);
    m_mainForm.ExtactionFicheFilm1->setEnabled(open);
    m_mainForm.ExtractionFicheActeur1->setShortcut(open ? QKeySequence(QStringLiteral("Ctrl+A")) : QKeySequence());
    m_mainForm.ExtactionFicheFilm1->setShortcut(open ? QKeySequence(QStringLiteral("Ctrl+F")) : QKeySequence());
    m_mainForm.SauvegardeBaseExportation1->setEnabled(open);
    m_mainForm.N1OuvrirSauvegarde1->setEnabled(!open);
}

// ---- the extraction database

void TExchange::CrationBaseVide1Click()
{
    if (!DataKadr || m_admin.isRunning())
        return;
    // Copies not yet written out would be lost with the database they are in.
    if (!m_extraction.isEmpty() && m_exported > 0 &&
        !platform::prompter().confirmDeletion(
            QStringLiteral("Confirmation"),
            QString::fromUtf8("La base d'extraction ") + m_extraction +
                QString::fromUtf8(" contient des fiches qui ne sont pas encore dans un fichier d'extraction.\r\n"
                                  "Les abandonner ?")))
        return;
    const std::optional<QString> folder = platform::prompter().chooseFolder(
        QString::fromUtf8("Selectionner le répertoire de destination pour l'extraction"),
        kad::programFolder() + QStringLiteral("/Fiches"));
    if (!folder)
        return;
    ScreenCursorGuard busy(Qt::WaitCursor);
    const QString path = QDir(*folder).filePath(ExtractDatabaseFile);
    fb::Attachment& extract = DataKadr->ExtractDB;
    try {
        extract.disconnect();
    } catch (const fb::Error&) {
    }
    QFile::remove(path);
    if (!m_admin.BuildEmptyDatabase(path))
        return;
    try {
        extract.connect(DataKadr->appConnection(kad::hostPart() + path));
    } catch (const fb::Error& e) {
        say(e.message());
        return;
    }
    m_writer = std::make_unique<filmdata::FilmWriter>(extract, DataKadr->ExtractTran);
    m_writer->setFoldedDistributors(true);
    m_extraction = path;
    m_exported = 0;
    platform::prompter().information(
        platform::AppTitle, QString::fromUtf8("Une base d'extraction viens d'être créée sous :\r\n") +
                                QString(18, u' ') + path +
                                QString::fromUtf8("\r\n\r\nOuvrer les fiches que vous voulez exporter.\r\n"
                                                  "Ctrl + F sur une fiche Film pour l'exporter,\r\n"
                                                  "Ctrl + A sur une fiche Artiste pour l'exporter.\r\n\r\n"
                                                  "Puis créer le fichier extraction via le menu export correspondant"));
    setExportState(true);
}

// ---- the film copy

bool TExchange::ExtactionFicheFilm1Click()
{
    auto* form = qobject_cast<TFilmForm*>(m_mainForm.activeChild());
    if (!form || !DataKadr)
        return false;
    if (!form->ClosingAllowed || form->Dirty) {
        form->setFocus();
        platform::prompter().information(platform::AppTitle, QStringLiteral("Cette fiche n a pas ete enregistrée"));
        return false;
    }
    bool partial = false;
    const bool copied = copyFilm(*form, partial);
    if (!copied || partial) {
        setCaption(*form, QStringLiteral("Modification du Film N° : %1 (FilmForm)").arg(form->FilmNumber));
        if (copied)
            say(QString::fromUtf8("La fiche n'a été copiée qu'en partie dans la base d'extraction : voir les "
                                  "messages précédents."));
        return false;
    }
    ++m_exported;
    form->Observation->document()->setModified(false);
    form->ShowNotesModified(false);
    form->markClean();
    if (QMdiSubWindow* sub = form->subWindow())
        sub->close();
    return true;
}

bool TExchange::copyFilm(TFilmForm& form, bool& partial)
{
    ScreenCursorGuard busy(Qt::WaitCursor);
    form.ensureAllPages();
    const QString title = form.TitreFilm->text().trimmed();
    if (title.isEmpty()) {
        say(QStringLiteral("Eh Oh, il me faut au moins\r\nun titre pour le Film!!!"));
        form.TitreFilm->setFocus();
        return false;
    }
    if (!m_writer || !DataKadr->ExtractDB.isConnected() || !m_writer->startStep()) {
        say(QString::fromUtf8("Impossible de se connecter à la bas d'extraction\r\nVeuillez la recréer."));
        return false;
    }
    filmdata::FilmWriter& writer = *m_writer;
    int target = 0;
    try {
        // The copy is found by the phonetic search at once, as a film saved here is.
        target = writer.createFilm(title, phonetic::TitlePhoneticKey(title));
    } catch (const fb::Error&) {
        say(QStringLiteral("Ah peut pas créer le Film"));
        return false;
    }

    setCaption(form, QStringLiteral("Mise a jour données du Film N° : %1 (FilmForm)......").arg(target));
    filmdata::FilmRowValues values = form.rowValues();
    // The poster is linked once its copy exists, which sets CIN_TV from what was really copied.
    values.numAff = 0;
    const auto row = writer.writeFilmRow(target, values);
    if (row.failedAt == filmdata::FilmWriter::FilmRowWrite::Stage::Genre) {
        say(QStringLiteral("Creation de la categorie :\r\n") + values.genre + QStringLiteral(" impossible"));
        return false;
    }
    if (row.failedAt == filmdata::FilmWriter::FilmRowWrite::Stage::Update) {
        say(QStringLiteral("Ah peut pas modifier le Film"));
        return false;
    }

    setCaption(form, QStringLiteral("Mise a jour artistes du Film N° : %1 (FilmForm) .....").arg(target));
    const struct {
        TStringGrid* grid;
        CrewTable table;
        const char* name;
    } crews[] = {
        {form.RealisateurGrid, CrewTable::Realisateur, "REALISATEUR"},
        {form.CompositeurGrid, CrewTable::Musicien, "MUSICIEN"},
        {form.ScenaristeGrid, CrewTable::Scenariste, "SCENARISTE"},
        {form.DialogueGrid, CrewTable::Dialoguiste, "DIALOGUISTE"},
        {form.ProducteurGrid, CrewTable::Producteur, "PRODUCTEUR"},
        {form.DistributeurGrid, CrewTable::DistriFilm, "DISTRI_FILM"},
    };
    for (const auto& crew : crews) {
        const bool distributors = crew.table == CrewTable::DistriFilm;
        const GridWrite written = writer.writeCrew(crew.table, target, TFilmForm::creditRows(crew.grid, false, false));
        if (written.ok())
            continue;
        partial = true;
        if (written.failedAt == GridWrite::Stage::Delete) {
            say(distributors ? QStringLiteral("Erreurs Suppression Distributeur->Film!!!")
                             : QStringLiteral("Erreurs Suppression Artiste->Film!!!"));
            crew.grid->setFocus();
        } else if (written.failedAt == GridWrite::Stage::Create) {
            say((distributors ? QStringLiteral("Creation du distributeur :\r\n")
                              : QStringLiteral("Creation de L'artiste :\r\n")) +
                written.name + QStringLiteral(" impossible"));
        } else {
            say((distributors
                     ? QStringLiteral("Affectation du Distributeur :\r\n")
                     : QStringLiteral("Affectation du ") + QLatin1String(crew.name) + QStringLiteral(" :\r\n")) +
                written.name + QStringLiteral(" impossible"));
        }
    }

    const GridWrite actors = writer.writeActors(target, TFilmForm::creditRows(form.ListeActeurGrid, true, false));
    if (actors.failedAt == GridWrite::Stage::Delete) {
        say(QStringLiteral("A pas effacer les acteurs!!!\r\ncomprends pas y sont toujours la!!!"));
        form.ListeActeurGrid->setFocus();
        partial = true;
        return true;
    }
    if (!actors.ok()) {
        partial = true;
        say((actors.failedAt == GridWrite::Stage::Create ? QStringLiteral("Creation de L'artiste :\r\n")
                                                         : QStringLiteral("Affectation de L'acteur :\r\n")) +
            actors.name + QStringLiteral(" impossible"));
    }

    const GridWrite techs = writer.writeTechs(target, TFilmForm::creditRows(form.ListeTech, true, true));
    if (techs.failedAt == GridWrite::Stage::Delete) {
        say(QStringLiteral("A pas effacer les Technicien!!!\r\nde ce film!!!"));
        form.ListeActeurGrid->setFocus();
        partial = true;
        return true;
    }
    if (!techs.ok()) {
        partial = true;
        if (techs.failedAt == GridWrite::Stage::Create)
            say(QStringLiteral("Creation du Technicien :\r\n") + techs.name + QStringLiteral(" impossible"));
        else if (techs.failedAt == GridWrite::Stage::CreateTrade)
            say(QStringLiteral("Creation du Metier :\r\n") + techs.name + QStringLiteral(" impossible"));
        else
            say(QStringLiteral("Affectation du Metier->Film pour :\r\n") + techs.name + QStringLiteral(" impossible"));
    }

    setCaption(form, QString::fromUtf8("Mise à jour des Tags du Film N° : %1 (FilmForm) ......").arg(target));
    const GridWrite tags = writer.writeTags(target, TFilmForm::TagNames(form.LesTags->toPlainText()));
    if (!tags.ok()) {
        partial = true;
        switch (tags.failedAt) {
        case GridWrite::Stage::ReadTags:
            say(QStringLiteral("Erreur Lecture tag"));
            break;
        case GridWrite::Stage::Create:
            say(QStringLiteral("Erreur Insert Tag"));
            break;
        case GridWrite::Stage::Delete:
            say(QStringLiteral("Erreur suppression Film Tag"));
            break;
        default:
            say(QStringLiteral("Erreur association Tag->Film"));
            break;
        }
    }

    setCaption(form, QStringLiteral("Insertion des multimedia du Film N° : %1 (FilmForm) ......").arg(target));
    struct Kind {
        TStringGrid* list;
        QString readFailed, fetchFailed, insertFailed, linkFailed;
    };
    auto copyList = [&](const Kind& kind) {
        for (int r = 0; r < kind.list->rowCount(); ++r) {
            const QString number = kind.list->cells(1, r);
            if (number.isEmpty())
                continue;
            const auto bytes = mediaContent(number.toInt(), kind.readFailed + number, kind.fetchFailed);
            if (!bytes) {
                partial = true;
                continue;
            }
            const QString itemTitle = kind.list->cells(0, r);
            const auto written = writer.writeMedia(target, *bytes, itemTitle, kind.list->cells(2, r), false);
            if (written.failedAt == filmdata::FilmWriter::MediaWrite::Stage::Content) {
                // The item is skipped; the copy goes on.
                say(kind.insertFailed + itemTitle);
                partial = true;
            } else if (!written.ok()) {
                say(kind.linkFailed);
                partial = true;
                return false;
            }
        }
        return true;
    };
    if (!copyList({form.ListeMultimedia, QStringLiteral("Erreur Extraction Multimedia :\r\n"),
                   QStringLiteral("Erreur Sauvegarde Multimedia"), QStringLiteral("Erreur Insertion Image :\r\n"),
                   QStringLiteral("Erreur Affectation Photo :")}))
        return true;
    if (form.PosterNumber >= 1) {
        const auto bytes =
            mediaContent(form.PosterNumber, QStringLiteral("Erreur Extraction Multimedia :\r\nAffiche Film"),
                         QStringLiteral("Erreur Sauvegarde Multimedia"));
        if (!bytes) {
            partial = true;
        } else {
            const auto written =
                writer.writeMedia(target, *bytes, QStringLiteral("Affiche_Film_%1").arg(form.PosterNumber),
                                  QStringLiteral("Image"), true);
            using Stage = filmdata::FilmWriter::MediaWrite::Stage;
            if (written.failedAt == Stage::Content) {
                say(QStringLiteral("Erreur Insertion Affiche Film N) :%1").arg(form.PosterNumber));
                partial = true;
            } else if (written.failedAt == Stage::Link) {
                say(QStringLiteral("Erreur Affectation Photo :"));
                partial = true;
                return true;
            } else if (written.failedAt == Stage::Poster) {
                say(QStringLiteral("Erreur Insertion Affiche :"));
                partial = true;
                return true;
            }
        }
    }
    if (!copyList({form.ListeVideo, QStringLiteral("Erreur Extraction Video :\r\n"),
                   QStringLiteral("Erreur Sauvegarde Video"), QStringLiteral("Erreur Insertion Video :\r\n"),
                   QStringLiteral("Erreur Affectation Video :")}))
        return true;
    copyList({form.ListeFichierDiv, QStringLiteral("Erreur Extraction Fichier  :\r\n"),
              QStringLiteral("Erreur Sauvegarde Fichier"), QStringLiteral("Erreur Insertion Fichier :\r\n"),
              QStringLiteral("Erreur Affectation Fichier :")});
    return true;
}

// ---- the exchange file

void TExchange::SauvegardeBaseExportation1Click()
{
    if (m_extraction.isEmpty() || !DataKadr || m_admin.isRunning())
        return;
    ScreenCursorGuard busy(Qt::WaitCursor);
    const QString folder = QFileInfo(m_extraction).absolutePath();
    const QString file = folder + QLatin1Char('/') + ExtractBackupFile;
    const QString partialFile = file + QStringLiteral(".part");
    TVerboseForm& log = *m_admin.VerboseForm();
    log.begin(QString::fromUtf8("Sauvergarde de la base d'extraction (VerboseForm)"),
              QString::fromUtf8("Log de la sauvegarde de l'extraction Kadrelio :"));
    log.BackupBaseVerbose(QStringLiteral("La sauvegarde prendra plusieurs minutes... :"));
    log.flush();
    platform::clock().pause(2000);
    const bool local = QFileInfo(folder).isDir();
    try {
        QFile::remove(partialFile);
        fb::Service(DataKadr->serviceParams())
            .backup(m_extraction, local ? partialFile : file,
                    [&log](const QString& line) { log.BackupBaseVerbose(line); });
        log.flush();
        if (local) {
            QFile::remove(file);
            if (!QFile::rename(partialFile, file))
                throw fb::Error(QStringLiteral("Impossible de renommer ") + partialFile);
        }
    } catch (const fb::Error& e) {
        if (local)
            QFile::remove(partialFile);
        say(e.message());
        log.ClosingAllowed = true;
        log.hide();
        say(QStringLiteral("Une erreur est survenue\r\nReessayez la sauvegarde lors\r\nd'une prochaine connexion"));
        return;
    }
    log.ClosingAllowed = true;
    log.hide();
    platform::prompter().information(
        platform::AppTitle, QString::fromUtf8("Sauvegarde Teminée.\r\nLe Fichier d'extraction se trouve sous : "
                                              "\r\n") +
                                file);
    try {
        DataKadr->ExtractDB.disconnect();
    } catch (const fb::Error&) {
    }
    if (local)
        QFile::remove(m_extraction);
    m_extraction.clear();
    m_exported = 0;
    m_writer.reset();
    setExportState(false);
}

TExchange* registerExchange(TMainForm& mainForm, TAdminCommands& admin)
{
    auto* exchange = new TExchange(mainForm, admin);
    QObject::connect(mainForm.CrationBaseVide1, &QAction::triggered, exchange, &TExchange::CrationBaseVide1Click);
    QObject::connect(mainForm.ExtactionFicheFilm1, &QAction::triggered, exchange,
                     [exchange] { exchange->ExtactionFicheFilm1Click(); });
    QObject::connect(mainForm.SauvegardeBaseExportation1, &QAction::triggered, exchange,
                     &TExchange::SauvegardeBaseExportation1Click);
    return exchange;
}
