/*
 * Builds an extraction database on the second connection, copies the active film or person window
 * into it, and writes it out as an exchange file through the service manager's backup. The writers
 * that targetChanged builds always write through that second connection, whatever database it
 * holds. Opening an exchange file restores it, checks its schema version, and swaps the
 * connections: the main one opens the imported database and the second one opens the user's.
 * setExportState and setImportState keep the menus in step with this. m_copied refuses a record
 * already copied to the current target, and m_exported counts the whole copies made since the
 * extraction database was created.
 */
#include "app/admin/Exchange.h"

#include "app/admin/AdminCommands.h"
#include "app/admin/VerboseForm.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/SafetyCopies.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/core/SharedValues.h"
#include "app/records/FilmData.h"
#include "app/records/FilmForm.h"
#include "app/records/FilmWrite.h"
#include "app/records/GensForm.h"
#include "app/records/NotesEditor.h"
#include "app/records/PersonData.h"
#include "app/records/StringGrid.h"
#include "common/fb/Error.h"
#include "common/fb/Service.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/phonetic/Phonetic.h"
#include "common/schema/Schema.h"
#include "platform/Clock.h"
#include "platform/NoConsoleInput.h"
#include "platform/Prompter.h"
#include "platform/SafeFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <optional>
#include <set>

#include <stdio.h>

namespace {

// Every message of this file goes out as an error box under the application title, including the
// ones that are only informative.
void say(const QString& text)
{
    platform::prompter().error(platform::AppTitle, text);
}

// Only a form shown in an MDI subwindow gets the caption; a form with no subwindow is left
// unchanged.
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
        // The temporary transaction is committed as soon as the row is read, so it is not left
        // open between items of a list.
        DataKadr->TheTmpTransaction.commit();
    } catch (const fb::Error&) {
        say(readFailed);
        return std::nullopt;
    }
    // MaxAffFilm found no content for this number: the item is reported with fetchFailed instead
    // of readFailed.
    if (!content) {
        say(fetchFailed);
        return std::nullopt;
    }
    return content->extrait;
}

// What an extraction database would take with it when replaced.
enum class Held { Nothing, Records, Unreadable };

// Sums the FILM and GENS rows of the database at `path`, connecting as the administrator. Example:
// 3 films and 2 people give 5, so the result is Records. A local path with no file holds Nothing
// without any connection. `error` is written only when the probe fails.
Held heldBy(const QString& path, QString& error)
{
    const bool local = fileVisibleHere(kad::ServerHost, path);
    if (local && platform::pathKind(path) == platform::PathKind::Absent)
        return Held::Nothing;
    try {
        fb::Attachment probe(
            schema::untrustedConnection(kad::hostPart() + path, kad::AdminUserName, kad::AdminPassword()));
        probe.connect();
        fb::Transaction tr(probe);
        fb::Statement records(probe, tr);
        records.setSql(
            QStringLiteral("select (select count(*) from FILM) + (select count(*) from GENS) from RDB$DATABASE"));
        const int count = records.open().value(0, 0).toInt();
        tr.commit();
        probe.disconnect();
        // The probe is committed and disconnected before returning, so no attachment to the file
        // stays open.
        return count > 0 ? Held::Records : Held::Nothing;
    } catch (const fb::Error& e) {
        error = e.message();
        // A server's file out of reach here: nothing here deletes it, and its engine builds no database over it.
        return local ? Held::Unreadable : Held::Nothing;
    }
}

// Whether the extraction database at `path` may go: it holds no record, or the user lets them go. The records
// may come from an earlier run; `copiedHere` says that some were copied into it in this one.
bool mayGiveUp(const QString& path, bool copiedHere)
{
    // Example: an empty database with nothing copied in this run goes without a question. The same
    // empty count after copies in this run (copiedHere) still asks, since the count says nothing
    // of them then.
    QString error;
    const Held held = heldBy(path, error);
    if (held == Held::Nothing && !copiedHere)
        return true;
    const QString question =
        held == Held::Unreadable
            ? QStringLiteral("Le fichier ") + path +
                  QString::fromUtf8(" n'a pas pu être lu comme une base d'extraction :\r\n") + error +
                  QString::fromUtf8("\r\nIl contient peut-être des fiches qui ne sont pas encore dans un fichier "
                                    "d'extraction.\r\nLe remplacer ?")
            : QString::fromUtf8("La base d'extraction ") + path +
                  QString::fromUtf8(" contient des fiches qui ne sont pas encore dans un fichier d'extraction.\r\n"
                                    "Les abandonner ?");
    // Returns true only when the user accepts the loss.
    return platform::prompter().confirmDeletion(QStringLiteral("Confirmation"), question);
}

} // namespace

// Parented to the main window, which owns it and deletes it.
TExchange::TExchange(TMainForm& mainForm, TAdminCommands& admin)
    : QObject(&mainForm), m_mainForm(mainForm), m_admin(admin)
{
    setObjectName(QStringLiteral("Exchange"));
}

TExchange::~TExchange() = default;

// The copy commands get Ctrl+A and Ctrl+F only while an extraction database is open, because
// setImportState hands the same keys to the import commands. Opening an exchange file stays off
// meanwhile.
void TExchange::setExportState(bool open)
{
    m_mainForm.ExtractionFicheActeur1->setEnabled(open);
    m_mainForm.ExtactionFicheFilm1->setEnabled(open);
    m_mainForm.ExtractionFicheActeur1->setShortcut(open ? QKeySequence(QStringLiteral("Ctrl+A")) : QKeySequence());
    m_mainForm.ExtactionFicheFilm1->setShortcut(open ? QKeySequence(QStringLiteral("Ctrl+F")) : QKeySequence());
    m_mainForm.SauvegardeBaseExportation1->setEnabled(open);
    m_mainForm.N1OuvrirSauvegarde1->setEnabled(!open);
}

// Must run after every new connection of ExtractDB and before any copy: the writers are rebuilt on
// that connection and its transaction. m_copied is cleared because records copied into the
// previous target do not count for the new one.
void TExchange::targetChanged()
{
    m_writer = std::make_unique<filmdata::FilmWriter>(DataKadr->ExtractDB, DataKadr->ExtractTran);
    m_writer->setFoldedDistributors(true);
    m_people = std::make_unique<persondata::PersonStatements>(persondata::Kind::Gens, DataKadr->ExtractDB,
                                                              DataKadr->ExtractTran);
    m_copied.clear();
}

// ---- the extraction database

void TExchange::CrationBaseVide1Click()
{
    // Nothing starts while an administration command is running.
    if (!DataKadr || m_admin.isRunning())
        return;
    // Copies not yet written out would be lost with the database they are in.
    if (!m_extraction.isEmpty() && !mayGiveUp(m_extraction, m_exported > 0))
        return;
    // Starts in the Fiches folder under the program folder. Cancelling leaves the current
    // extraction database as it was.
    const std::optional<QString> folder = platform::prompter().chooseFolder(
        QString::fromUtf8("Selectionner le répertoire de destination pour l'extraction"),
        kad::programFolder() + QStringLiteral("/Fiches"));
    if (!folder)
        return;
    ScreenCursorGuard busy(Qt::WaitCursor);
    // The extraction database always has the same file name, inside the chosen folder.
    const QString path = QDir(*folder).filePath(ExtractDatabaseFile);
    // A path that refuseLink rejects stops the command before the open extraction database is
    // given up.
    if (platform::refuseLink(path))
        return;
    // Refused before the extraction database open now is given up.
    if (const QString refusal = folderOthersCanChangeRefusal(QString::fromUtf8("La création de la base"),
                                                             QFileInfo(path).absolutePath(), ChooseYourOwnFolder);
        !refusal.isEmpty()) {
        say(refusal);
        return;
    }
    // One left there by an earlier run is known only by its content.
    if (path != m_extraction && !mayGiveUp(path, false))
        return;
    // Failures to disconnect are ignored: the build below replaces the file whether or not the
    // connection was open.
    fb::Attachment& extract = DataKadr->ExtractDB;
    try {
        extract.disconnect();
    } catch (const fb::Error&) {
    }
    // The embedded engine's build takes the name over whatever is there; a server's builds in place.
    if (!kad::ServerHost.isEmpty() && fileVisibleHere(kad::ServerHost, path))
        QFile::remove(path);
    // replace = true lets the new database take the name of one the user agreed to give up. On
    // failure the reason has already been shown.
    if (!m_admin.BuildEmptyDatabase(path, true))
        return;
    try {
        // The second connection opens the new file with the application's parameters, through the
        // server's host part when there is one.
        extract.connect(DataKadr->appConnection(kad::hostPart() + path));
    } catch (const fb::Error& e) {
        say(e.message());
        return;
    }
    targetChanged();
    m_extraction = path;
    // The new database holds nothing yet, so mayGiveUp will not ask about it until something is
    // copied in.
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

bool TExchange::runCopy(TRecordForm& form, const std::function<bool(bool&)>& copy,
                        const std::function<void(bool copied)>& stopped)
{
    // Shared frame of a film or person copy. A window that is unsaved or not allowed to close is
    // refused, and so is a record already copied to this target. `copy` returns whether anything
    // was written and sets its flag when some part failed. Only a whole copy counts, marks the
    // window clean and closes it. `stopped` receives the result of every copy that is not whole.
    if (!DataKadr)
        return false;
    if (!form.ClosingAllowed || form.Dirty) {
        form.setFocus();
        platform::prompter().information(platform::AppTitle, QStringLiteral("Cette fiche n a pas ete enregistrée"));
        return false;
    }
    // The window of a whole copy closes with no word: one opened again and copied again would arrive twice.
    const CopiedRecord record{form.className(), DataKadr->Database.params().database, form.recordNumber()};
    // A record not yet saved (number 0 or less) is never tracked, so it is never refused here.
    if (record.number > 0 && m_copied.count(record)) {
        form.setFocus();
        const QString told = m_importOpen
                                 ? QString::fromUtf8("Cette fiche est déjà importée dans votre base.\r\n"
                                                     "Elle n'est pas importée une seconde fois.")
                                 : QString::fromUtf8("Cette fiche est déjà copiée dans la base d'extraction.\r\n"
                                                     "Elle n'y est pas copiée une seconde fois.");
        platform::prompter().information(platform::AppTitle, told);
        return false;
    }
    bool partial = false;
    const bool copied = copy(partial);
    if (!copied || partial) {
        if (stopped)
            stopped(copied);
        // A partial copy leaves the window as it was, to be copied again.
        if (copied)
            say(QString::fromUtf8("La fiche n'a été copiée qu'en partie : voir les messages précédents."));
        return false;
    }
    // Only whole copies are counted; mayGiveUp reads this count to know that the extraction
    // database holds work from this run.
    ++m_exported;
    if (record.number > 0)
        m_copied.insert(record);
    form.markClean();
    if (QMdiSubWindow* sub = form.subWindow())
        sub->close();
    return true;
}

bool TExchange::ExtactionFicheFilm1Click()
{
    // Only a film window may be the active child; any other window does nothing.
    auto* form = qobject_cast<TFilmForm*>(m_mainForm.activeChild());
    if (!form)
        return false;
    // Every page is loaded so that the grids and lists copyFilm reads are filled.
    form->ensureAllPages();
    form->Observation->document()->setModified(false);
    return runCopy(
        *form, [this, form](bool& partial) { return copyFilm(*form, partial); },
        [form](bool) {
            // copyFilm changes the caption at each step; a stopped copy puts back the caption of
            // the source film.
            setCaption(*form, QStringLiteral("Modification du Film N° : %1 (FilmForm)").arg(form->FilmNumber));
        });
}

// Returns false when nothing usable was written: no title, no writer or connection, or a failed
// film creation or film row. Otherwise it returns true, with `partial` set when any later step
// failed. The order is the film row, the crew grids, the actors with their people's job counts,
// the technicians, the tags, the multimedia, the poster, the videos and the files.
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
    // startStep is asked before anything is written; a refusal is treated like a missing
    // connection.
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
    // A failure of the film row itself counts as no copy, so the window keeps its unsaved-looking
    // state for a new try.
    if (row.failedAt == filmdata::FilmWriter::FilmRowWrite::Stage::Genre) {
        say(QStringLiteral("Creation de la categorie :\r\n") + values.genre + QStringLiteral(" impossible"));
        return false;
    }
    if (row.failedAt == filmdata::FilmWriter::FilmRowWrite::Stage::Update) {
        say(QStringLiteral("Ah peut pas modifier le Film"));
        return false;
    }

    setCaption(form, QStringLiteral("Mise a jour artistes du Film N° : %1 (FilmForm) .....").arg(target));
    // Each crew grid is paired with its target table and with the name the assignment message
    // uses.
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
    // The people credited, whose film counts follow the copy as they follow a save.
    std::set<int> credited;
    // A failed grid marks the copy partial but does not stop the following grids.
    for (const auto& crew : crews) {
        // Distributors are not people, so their numbers never enter `credited`.
        const bool distributors = crew.table == CrewTable::DistriFilm;
        const GridWrite written = writer.writeCrew(crew.table, target, TFilmForm::creditRows(crew.grid, false, false));
        if (!distributors)
            for (const auto& [row, person] : written.numbers)
                credited.insert(person);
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
    for (const auto& [row, person] : actors.numbers)
        credited.insert(person);
    // The set gives each person a single job update even when credited in several grids. Example:
    // a director who also acts is updated once.
    for (const int person : credited) {
        try {
            writer.updatePersonJobs(person, false);
        } catch (const fb::Error& e) {
            say(e.message());
            partial = true;
        }
    }
    // A failure to clear the target's actors ends the copy here, counting it as partial rather
    // than as no copy.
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
    // The technician grid follows the same rule: a failed delete ends the copy as partial.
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
    // Tag names come from the tag memo's text, through TagNames.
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
    // One multimedia list with its four messages: reading, missing content, inserting the content,
    // and linking.
    struct Kind {
        TStringGrid* list;
        QString readFailed, fetchFailed, insertFailed, linkFailed;
    };
    // Column 1 holds the media number, column 0 the title and column 2 the type; rows with no
    // number are skipped. A failed read or content insert skips only that item. A failed link
    // stops the list, and the false result ends the whole copy as partial.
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
    // A poster number of 1 or more means the film has a poster. It is written with the poster
    // flag, after the multimedia list, and its own failures are reported with the poster number.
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
    // The files list is last, so its early stop has nothing left to skip and its result is not
    // needed.
    copyList({form.ListeFichierDiv, QStringLiteral("Erreur Extraction Fichier  :\r\n"),
              QStringLiteral("Erreur Sauvegarde Fichier"), QStringLiteral("Erreur Insertion Fichier :\r\n"),
              QStringLiteral("Erreur Affectation Fichier :")});
    return true;
}

// ---- the exchange file

void TExchange::SauvegardeBaseExportation1Click()
{
    // Only an open extraction database can be written out, and not while an administration command
    // runs.
    if (m_extraction.isEmpty() || !DataKadr || m_admin.isRunning())
        return;
    ScreenCursorGuard busy(Qt::WaitCursor);
    const QString folder = QFileInfo(m_extraction).absolutePath();
    // The exchange file always has the same name, beside the extraction database.
    const QString file = folder + QLatin1Char('/') + ExtractBackupFile;
    const bool local = fileVisibleHere(kad::ServerHost, file);
    // When the file is reachable here, the engine writes a partial file first and only a complete
    // backup takes the final name.
    platform::EngineWrittenFile partial(file, ExtractBackupFile + PartialSuffix, BackupFolderPurpose,
                                        kad::ServerHost.isEmpty());
    // Link checks apply only to a file reachable here; a remote server's file is out of reach of
    // local file calls.
    if (local) {
        if (const QString refusal = partial.linkProblem(); !refusal.isEmpty()) {
            say(refusal);
            return;
        }
    }
    if (const QString refusal = folderOthersCanChangeRefusal(QString::fromUtf8("La sauvegarde de l'extraction"), folder,
                                                             ChooseYourOwnFolder);
        !refusal.isEmpty()) {
        say(refusal);
        return;
    }
    TVerboseForm& log = *m_admin.VerboseForm();
    log.begin(QString::fromUtf8("Sauvergarde de la base d'extraction (VerboseForm)"),
              QString::fromUtf8("Log de la sauvegarde de l'extraction Kadrelio :"));
    log.BackupBaseVerbose(QStringLiteral("La sauvegarde prendra plusieurs minutes... :"));
    log.flush();
    platform::clock().pause(2000);
    try {
        if (local) {
            if (const std::optional<QString> problem = partial.prepare())
                throw fb::Error(*problem);
        }
        // A local backup goes into the partial file; a remote one goes straight to the exchange
        // file's name, which only the server's engine reaches.
        fb::Service(DataKadr->serviceParams())
            .backup(m_extraction, local ? partial.partial() : file,
                    [&log](const QString& line) { log.BackupBaseVerbose(line); });
        log.flush();
        if (local) {
            if (const std::optional<QString> problem = partial.putInPlace(platform::privateModeLike(m_extraction)))
                throw fb::Error(*problem);
        }
    } catch (const fb::Error& e) {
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
    // After success the extraction database is given up: disconnected, deleted when it is
    // reachable here, and every copy state cleared. The exchange file is what remains.
    try {
        DataKadr->ExtractDB.disconnect();
    } catch (const fb::Error&) {
    }
    if (local)
        QFile::remove(m_extraction);
    m_extraction.clear();
    m_exported = 0;
    m_copied.clear();
    m_writer.reset();
    m_people.reset();
    setExportState(false);
}

// ---- the person copy

bool TExchange::ExtractionFicheActeur1Click()
{
    // Only a person window may be the active child.
    auto* form = qobject_cast<TGensForm*>(m_mainForm.activeChild());
    if (!form)
        return false;
    return runCopy(*form, [this, form](bool& partial) { return copyPerson(*form, partial); }, {});
}

// Returns false when nothing was written: no name, no statements or connection, a failed creation,
// or a failed update of the person row. Later failures of tags, pseudonyms or pictures set
// `partial` and still return true.
bool TExchange::copyPerson(TGensForm& form, bool& partial)
{
    ScreenCursorGuard busy(Qt::WaitCursor);
    const QString name = form.NomGens->text().trimmed();
    if (name.isEmpty()) {
        say(QStringLiteral("Eh Oh, il me faut au moins\r\nun nom pour cet artiste!!!"));
        form.NomGens->setFocus();
        return false;
    }
    if (!m_people || !DataKadr->ExtractDB.isConnected()) {
        say(QStringLiteral("Erreur Start transaction sur TmpQuery"));
        return false;
    }
    persondata::PersonStatements& target = *m_people;
    int number = 0;
    try {
        number = target.gensNumber(form.NomGens->text());
    } catch (const fb::Error&) {
        // A failed search leaves the number at 0, so a new person is created in the target.
        say(QStringLiteral("Erreur recherche artiste"));
    }
    if (number == 0) {
        try {
            number = target.createGens(name);
        } catch (const fb::Error&) {
            say(QStringLiteral("Creation de L'artiste :\r\n") + name + QStringLiteral(" impossible"));
            return false;
        }
    }

    persondata::PersonValues values;
    values.alias = name;
    values.dateN = form.DateNGens->text().trimmed();
    values.dateM = form.DateMGens->text().trimmed();
    values.observation = form.ObsGens->toPlainText().trimmed();
    form.Biographie->ensureLoaded();
    values.biographie = form.Biographie->note();
    bool hasBiography = !form.Biographie->Memo->toPlainText().isEmpty();
    bool hasPhoto = !form.Photo.bytes.isEmpty();
    // What the source lacks does not blank what the target holds.
    try {
        // Example: with no photo in the source and one in the target, hasPhoto becomes true and no
        // photo is sent, so the target keeps its own. keepBiography does the same for an empty
        // biography.
        const auto [targetPhoto, targetBiography] = target.photoAndBiography(number);
        if (!hasPhoto)
            hasPhoto = targetPhoto;
        else
            values.photo = form.Photo.bytes;
        if (!hasBiography) {
            values.keepBiography = true;
            hasBiography = targetBiography;
        }
    } catch (const fb::Error&) {
        // When the target's state cannot be read, the flags come from the source alone, and a
        // source photo is still written.
        if (hasPhoto)
            values.photo = form.Photo.bytes;
    }
    values.data = persondata::DataCode(persondata::Kind::Gens, hasBiography, hasPhoto, 0);
    try {
        target.update(number, values);
    } catch (const fb::Error&) {
        say(QStringLiteral("Ah peut pas modifier Cet Artiste ???"));
        return false;
    }

    // Tags, always, against the target's labels.
    std::vector<std::pair<int, QString>> labels;
    bool tagsRead = true;
    try {
        labels = target.tags();
    } catch (const fb::Error&) {
        say(QStringLiteral("Erreur Lecture tag"));
        tagsRead = false;
        partial = true;
    }
    std::set<int> tagNumbers;
    QStringList seen;
    bool tagsComplete = tagsRead;
    // When the labels could not be read, the loop runs over nothing and tagsComplete stays false,
    // so the target's tag links are left untouched.
    for (const QString& tag : tagsRead ? persondata::MemoNames(form.LesTags->toPlainText()) : QStringList()) {
        // Tags are compared without regard to case: a second "Drame" after "drame" is reported and
        // skipped.
        if (seen.contains(tag, Qt::CaseInsensitive)) {
            say(QStringLiteral("Erreur Add Tag"));
            continue;
        }
        seen << tag;
        int found = 0;
        for (const auto& [n, label] : labels)
            if (label.compare(tag, Qt::CaseInsensitive) == 0) {
                found = n;
                break;
            }
        if (found == 0) {
            try {
                found = target.createTag(tag);
            } catch (const fb::Error&) {
                say(QStringLiteral("Erreur Insert Tag"));
                tagsComplete = false;
                partial = true;
                // A failed tag creation stops the tags and skips the link write. The target keeps
                // its old links instead of getting a partial set.
                break;
            }
            labels.emplace_back(found, tag);
        }
        tagNumbers.insert(found);
    }
    if (tagsComplete) {
        // The links are written as one set for the person; DeleteFailed reports that removing the
        // old links failed.
        const auto links = target.writeTagLinks(number, {tagNumbers.begin(), tagNumbers.end()});
        if (links != persondata::LinkWrite::Ok) {
            say(links == persondata::LinkWrite::DeleteFailed ? QStringLiteral("Erreur suppression Gens Tag")
                                                             : QStringLiteral("Erreur association Tag->Gens"));
            partial = true;
        }
    }

    // Pseudonyms: only people the target knows, the other people's pairs left as they are.
    if (!form.LesPseudos->toPlainText().trimmed().isEmpty()) {
        std::set<int> pseudonyms;
        for (const QString& pseudonym : persondata::MemoNames(form.LesPseudos->toPlainText())) {
            try {
                // A pseudonym the target does not know (number 0), or one whose search fails, is
                // left out of the pairs.
                if (const int p = target.gensNumber(pseudonym))
                    pseudonyms.insert(p);
            } catch (const fb::Error&) {
                say(QStringLiteral("Erreur Execution Requete"));
            }
        }
        const auto pairs = target.writePseudonyms(number, {pseudonyms.begin(), pseudonyms.end()}, true);
        if (pairs != persondata::LinkWrite::Ok) {
            say(pairs == persondata::LinkWrite::DeleteFailed ? QStringLiteral("Erreur suppression Gens Pseudos")
                                                             : QStringLiteral("Erreur association Pseudos->Gens"));
            partial = true;
        }
    }

    // The photo library, each item once however often the person is copied.
    for (int r = 0; r < form.ListeMultiMedia->rowCount(); ++r) {
        // Column 1 holds the media number, column 0 the title and column 2 the type, as in the
        // film lists.
        const QString numXtra = form.ListeMultiMedia->cells(1, r);
        if (numXtra.isEmpty())
            continue;
        const QString title = form.ListeMultiMedia->cells(0, r);
        const auto bytes = mediaContent(numXtra.toInt(), QStringLiteral("Erreur Extraction Photo  :\r\n") + numXtra,
                                        QStringLiteral("Erreur Sauvegarde Fichier"));
        if (!bytes) {
            partial = true;
            continue;
        }
        try {
            // A check that fails counts as absent, so the picture is added.
            if (target.hasPicture(number, title, *bytes))
                continue;
        } catch (const fb::Error&) {
        }
        const auto written = target.addPicture(number, *bytes, title, form.ListeMultiMedia->cells(2, r));
        if (written.failedAt == persondata::PersonStatements::PictureWrite::Stage::Content) {
            say(QStringLiteral("Erreur Insertion Image :\r\n") + title);
            partial = true;
        } else if (!written.ok()) {
            say(written.message);
            say(QStringLiteral("Erreur Affectation Photo :\r\n") + title);
            partial = true;
            return true;
        }
    }
    return true;
}

// ---- the import

void TExchange::setImportState(bool open)
{
    // While an import is open, Ctrl+F and Ctrl+A go to the import copies and creating an
    // extraction database is off. Closing re-enables every administration command except
    // ScriptSQL, which this method only switches off.
    m_importOpen = open;
    m_mainForm.N2FicheFilm1->setEnabled(open);
    m_mainForm.N3FicheActeur1->setEnabled(open);
    m_mainForm.N2FicheFilm1->setShortcut(open ? QKeySequence(QStringLiteral("Ctrl+F")) : QKeySequence());
    m_mainForm.N3FicheActeur1->setShortcut(open ? QKeySequence(QStringLiteral("Ctrl+A")) : QKeySequence());
    m_mainForm.N3FermerlaBasedeSauvegarde1->setEnabled(open);
    m_mainForm.CrationBaseVide1->setEnabled(!open);
    // Nothing may act on the swapped connections while the import is open.
    for (QAction* action : {m_mainForm.SaveBase, m_mainForm.RestorBase, m_mainForm.EpurageBase1, m_mainForm.SaveQuitte1,
                            m_mainForm.CrationBasevide2, m_mainForm.LocalBase, m_mainForm.N1OuvrirSauvegarde1})
        action->setEnabled(!open);
    if (open)
        m_mainForm.ScriptSQL->setEnabled(false);
}

void TExchange::N1OuvrirSauvegarde1Click()
{
    // Only one import at a time, and none while an administration command runs.
    if (!DataKadr || m_importOpen || m_admin.isRunning())
        return;
    platform::FileDialogOptions options;
    options.title = QStringLiteral("Localisation Extraction Kadrelio");
    options.folder = kad::programFolder() + QStringLiteral("/Fiches");
    options.filter = QStringLiteral("Sauvegarde Kadrelio (*.fkb *.FKB)");
    options.defaultSuffix = QStringLiteral("FKB");
    options.mustExist = true;
    const std::optional<QString> chosen = platform::prompter().openFile(options);
    if (!chosen)
        return;
    // Every child window must close first, since the main connection changes below; a refusal
    // cancels the import before anything else happens.
    if (!m_mainForm.CloseAllChildWindows(false))
        return;
    ScreenCursorGuard busy(Qt::WaitCursor);
    fb::Attachment& second = DataKadr->ExtractDB;
    try {
        second.disconnect();
    } catch (const fb::Error&) {
    }
    // Any open extraction database is abandoned without a question: its connection is closed and
    // its export commands switched off.
    m_extraction.clear();
    setExportState(false);
    const QString working = kad::programFolder() + QLatin1Char('/') + ExtractDatabaseFile;
    // Restored beside the working file first: a file that is no exchange file, or of another version, changes
    // nothing. The embedded engine restores in a folder of ours there.
    std::optional<platform::EngineWrittenFile> restoring;
    // Default place of the trial restore, beside the working file. With the embedded engine it is
    // replaced by the EngineWrittenFile's partial path.
    QString fresh = kad::programFolder() + QLatin1Char('/') + ImportRestoreFile;
    // A server elsewhere holds these files: only its engine reaches them.
    const bool local = fileVisibleHere(kad::ServerHost, working);
    // Three cases: the embedded engine restores into a private folder; a server on this computer
    // restores to `fresh` after any leftover is deleted; a remote server restores to `fresh` where
    // only its engine reaches.
    if (kad::ServerHost.isEmpty()) {
        restoring.emplace(working, ImportRestoreFile, ImportFolderPurpose, true);
        if (const std::optional<QString> problem = restoring->prepare()) {
            say(*problem);
            return;
        }
        fresh = restoring->partial();
    } else if (local) {
        QFile::remove(fresh);
    }
    TVerboseForm& log = *m_admin.VerboseForm();
    log.begin(QString::fromUtf8("Restauration de la base d'extraction (VerboseForm)"),
              QString::fromUtf8("Log de la restauration de l'extraction Kadrelio :"));
    log.BackupBaseVerbose(QStringLiteral("La restauration prendra plusieurs minutes... :"));
    log.flush();
    platform::clock().pause(2000);
    // Undoes the trial restore in the way that matches its case. The EngineWrittenFile is let go,
    // a local file is deleted, and a remote one is dropped through the engine. Then the log is
    // closed and the reason is shown before the general message.
    auto fail = [&](const QString& reason) {
        if (restoring)
            restoring.reset();
        else if (local)
            QFile::remove(fresh);
        else
            dropDatabaseQuietly(kad::hostPart() + fresh);
        log.ClosingAllowed = true;
        log.hide();
        if (!reason.isEmpty())
            say(reason);
        say(QStringLiteral("Une erreur est survenue\r\nReessayez la restauration lors\r\nd'une prochaine connexion"));
    };
    QStringList engineErrors;
    // Lines holding "ERROR" are collected, and any such line fails the restore even when the
    // service call itself returns normally.
    const auto verbose = [&log, &engineErrors](const QString& line) {
        if (line.contains(QStringLiteral("ERROR")))
            engineErrors << line.trimmed();
        log.BackupBaseVerbose(line);
    };
    // The engine tells of an unreadable file in its lines as much as in its status.
    const auto restoreTo = [&](const QString& target) {
        try {
            const platform::NoConsoleInput noAnswer;
            fb::Service(DataKadr->serviceParams()).restore(*chosen, target, fb::Service::RestoreOptions{}, verbose);
            log.flush();
        } catch (const fb::Error& e) {
            fail(e.message());
            return false;
        }
        if (!engineErrors.isEmpty()) {
            fail(engineErrors.join(QStringLiteral("\r\n")));
            return false;
        }
        return true;
    };
    if (!restoreTo(fresh))
        return;
    QString probeError;
    // Example: a file from a base that records "1.0.0", against a newer required version, is
    // refused and the working file stays untouched. A file that is not one of ours fails the
    // probe.
    const std::optional<QString> version = TAdminCommands::restoredVersion(kad::hostPart() + fresh, probeError);
    if (!version) {
        fail(QStringLiteral("Ce fichier n'est pas un fichier d'extraction de Kadrelio :\r\n") + probeError);
        return;
    }
    if (*version != kad::RequiredDbVersion) {
        fail(QStringLiteral("Ce fichier d'extraction vient d'une base en version ") + *version +
             QStringLiteral(" ; votre base est en version ") + kad::RequiredDbVersion + QStringLiteral("."));
        return;
    }
    if (restoring) {
        // Over the working file at once, whatever stands at its name.
        if (const std::optional<QString> problem = restoring->putInPlace(std::nullopt)) {
            fail(QStringLiteral("Impossible de remplacer ") + working + QStringLiteral(" :\r\n") + *problem);
            return;
        }
        restoring.reset();
    } else if (local) {
        // A file reachable here is moved onto the working file's name with the C library rename,
        // which returns nonzero on failure.
        if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(working).constData()) != 0) {
            fail(QStringLiteral("Impossible de remplacer ") + working);
            return;
        }
    } else {
        // Out of reach of a rename: the file, proved good, is restored again at its place.
        if (!restoreTo(working))
            return;
        // The proven trial copy is dropped once the restore at the working file's name has
        // succeeded.
        dropDatabaseQuietly(kad::hostPart() + fresh);
    }
    log.ClosingAllowed = true;
    log.hide();

    // The connections trade places.
    const QString userDatabase = DataKadr->Database.params().database;
    m_admin.disconnectMain();
    DataKadr->Database.params().database = kad::hostPart() + working;
    // The version was already checked, so the reconnection to the imported database does not check
    // it again.
    if (!m_admin.ReconnectDatabase(false, false, {}, QString::fromUtf8("Connexion à la base d'importation..."))) {
        // Back to the user's database.
        DataKadr->Database.params().database = userDatabase;
        m_admin.ReconnectDatabase(false);
        return;
    }
    m_mainForm.FormActivate();
    try {
        // The second connection opens the user's database with the application's parameters. If
        // that fails, the swap is undone and the main connection returns to the user's database.
        second.connect(DataKadr->appConnection(userDatabase));
    } catch (const fb::Error& e) {
        say(e.message());
        DataKadr->Database.params().database = userDatabase;
        m_admin.disconnectMain();
        m_admin.ReconnectDatabase(false);
        return;
    }
    // From here on the writers target the user's database through the second connection.
    targetChanged();
    setImportState(true);
    m_mainForm.BtnOpenClick();
}

void TExchange::N3FermerlaBasedeSauvegarde1Click()
{
    // Closing only applies while an import is open, and all child windows must close first.
    if (!DataKadr || !m_importOpen)
        return;
    if (!m_mainForm.CloseAllChildWindows(false))
        return;
    ScreenCursorGuard busy(Qt::WaitCursor);
    m_admin.disconnectMain();
    // The main connection returns to the program's database file, with the server's host part when
    // there is one.
    DataKadr->Database.params().database = kad::hostPart() + m_mainForm.DatabaseFileName;
    // A failed reconnection returns with the import state unchanged and ExtractDB still connected
    // to the user's database.
    if (!m_admin.ReconnectDatabase(false))
        return;
    m_mainForm.FormActivate();
    try {
        DataKadr->ExtractDB.disconnect();
    } catch (const fb::Error&) {
    }
    m_writer.reset();
    m_people.reset();
    setImportState(false);
}

TExchange* registerExchange(TMainForm& mainForm, TAdminCommands& admin)
{
    // The exchange is parented to the main window and shares the administration commands' running
    // state.
    auto* exchange = new TExchange(mainForm, admin);
    QObject::connect(mainForm.CrationBaseVide1, &QAction::triggered, exchange, &TExchange::CrationBaseVide1Click);
    QObject::connect(mainForm.ExtactionFicheFilm1, &QAction::triggered, exchange,
                     [exchange] { exchange->ExtactionFicheFilm1Click(); });
    QObject::connect(mainForm.SauvegardeBaseExportation1, &QAction::triggered, exchange,
                     &TExchange::SauvegardeBaseExportation1Click);
    QObject::connect(mainForm.ExtractionFicheActeur1, &QAction::triggered, exchange,
                     [exchange] { exchange->ExtractionFicheActeur1Click(); });
    QObject::connect(mainForm.N1OuvrirSauvegarde1, &QAction::triggered, exchange, &TExchange::N1OuvrirSauvegarde1Click);
    QObject::connect(mainForm.N2FicheFilm1, &QAction::triggered, exchange,
                     [exchange] { exchange->N2FicheFilm1Click(); });
    QObject::connect(mainForm.N3FicheActeur1, &QAction::triggered, exchange,
                     [exchange] { exchange->N3FicheActeur1Click(); });
    QObject::connect(mainForm.N3FermerlaBasedeSauvegarde1, &QAction::triggered, exchange,
                     &TExchange::N3FermerlaBasedeSauvegarde1Click);
    return exchange;
}
