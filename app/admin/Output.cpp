/*
 * Turns what the active window shows into a spreadsheet file, and saves a medium, poster or photo
 * dropped on the cassette TheK7 into a file of the user's choice. sheetOf chooses a sheet builder
 * by the window's class name: a memory table or item model for the list windows, the reference
 * table's model, the SQL editor's result grid, or a person's filmography. A drop takes its bytes
 * either from the database, read through DataKadr's temporary transaction and committed after each
 * read, or from the drag data itself. saveBytes then asks for a file name and writes the bytes,
 * starting TheK7 only once the write has succeeded. registerOutputCommands connects the menu
 * action and installs the drop target.
 */
#include "app/admin/Output.h"

#include "app/admin/DropTarget.h"
#include "app/admin/ResultGrid.h"
#include "app/admin/SqlEditor.h"
#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/Images.h"
#include "app/core/MainForm.h"
#include "app/core/MemoryTable.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/core/SharedValues.h"
#include "app/lists/ListFrameForm.h"
#include "app/lists/TabRefForm.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/PictureBlob.h"
#include "app/records/StringGrid.h"
#include "app/records/TheImageForm.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/text/TextHelpers.h"
#include "platform/Prompter.h"
#include "platform/SafeFile.h"

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTimer>

namespace {

// Every failure message of this file goes through the prompter's error box, under the application
// title.
void say(const QString& text)
{
    platform::prompter().error(platform::AppTitle, text);
}

// A data grid's dataset: every field, by name, then every record.
xls::Sheet tableSheet(const TMemoryTable& table)
{
    xls::Sheet sheet;
    // The first row holds the field names and each following row one record, each value as its
    // text; an empty table gives a one-row sheet.
    sheet.rows.push_back(table.fieldNames());
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList row;
        for (int f = 0; f < table.fieldCount(); ++f)
            row << table.value(r, f).toString();
        sheet.rows.push_back(row);
    }
    return sheet;
}

// Used for lists whose model is not a memory table holding a table: the header row comes from the
// horizontal header data, then each model row's display text, so 3 columns by 2 rows give 3 rows
// of 3 cells.
xls::Sheet modelSheet(const QAbstractItemModel& model)
{
    xls::Sheet sheet;
    QStringList header;
    for (int c = 0; c < model.columnCount(); ++c)
        header << model.headerData(c, Qt::Horizontal).toString();
    sheet.rows.push_back(header);
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model.columnCount(); ++c)
            row << model.index(r, c).data().toString();
        sheet.rows.push_back(row);
    }
    return sheet;
}

// The SQL editor's result grid as it stands, written column by column.
xls::Sheet gridSheet(const TResultGrid& grid)
{
    xls::Sheet sheet;
    sheet.byColumn = true;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.columnCount(); ++c)
            row << grid.cells(c, r);
        sheet.rows.push_back(row);
    }
    return sheet;
}

xls::Sheet filmographySheet(TGensForm& form)
{
    xls::Sheet sheet;
    sheet.byColumn = true;
    sheet.rows.push_back({QStringLiteral("Filmographie de : ") + form.NomGens->text()});
    const char* const roles[] = {"Acteur", "Realisateur", "Compositeur", "Scenariste", "Dialoguiste", "Producteur"};
    // Pages 1 to 6 match roles[page - 1], so each role's heading sits above that page's films
    // after a blank row.
    for (int page = 1; page <= 6; ++page) {
        TStringGrid* list = form.filmography(page);
        sheet.rows.push_back({});
        sheet.rows.push_back({QString::fromLatin1(roles[page - 1])});
        for (int r = 0; r < list->rowCount(); ++r) {
            // A grid row whose column 2 is empty is left out of the sheet.
            if (list->cells(2, r).isEmpty())
                continue;
            // The title and the year; the character or job and the film number stay out.
            sheet.rows.push_back({list->cells(0, r), QString(), QString(), list->cells(3, r), QString()});
        }
    }
    // Every row, including the title, the headings and the blank separators, is padded to five
    // cells; the one-cell title row, for example, gets four empty ones.
    for (QStringList& row : sheet.rows)
        while (row.size() < 5)
            row << QString();
    return sheet;
}

} // namespace

// Parented to the main window, which therefore owns and deletes it.
TOutputCommands::TOutputCommands(TMainForm& mainForm) : QObject(&mainForm), m_mainForm(mainForm)
{
    setObjectName(QStringLiteral("OutputCommands"));
}

// The window is matched by its class name rather than its type, so a cast that fails on a listed
// class still ends in nullopt.
std::optional<xls::Sheet> TOutputCommands::sheetOf(TChildForm* child)
{
    if (!child)
        return std::nullopt;
    const QString name = child->className();
    static const QStringList lists{QStringLiteral("TListeExtractFilmForm"), QStringLiteral("TListeExtractGensForm"),
                                   QStringLiteral("TListeExtractTechForm"), QStringLiteral("TListeGensForm"),
                                   QStringLiteral("TListeFilmForm")};
    if (lists.contains(name)) {
        auto* list = qobject_cast<TListFrameForm*>(child);
        if (!list || !list->grid() || !list->grid()->model())
            return std::nullopt;
        // A memory table, when there is one, gives the field names as the header rather than the
        // model's header text.
        if (auto* model = qobject_cast<TMemoryTableModel*>(list->grid()->model()); model && model->table())
            return tableSheet(*model->table());
        return modelSheet(*list->grid()->model());
    }
    if (name == QLatin1String("TTabRefForm")) {
        auto* form = qobject_cast<TTabRefForm*>(child);
        return form && form->TabRef->model() ? std::optional<xls::Sheet>(modelSheet(*form->TabRef->model()))
                                             : std::nullopt;
    }
    if (name == QLatin1String("TUIBSQLEditForm"))
        return gridSheet(*qobject_cast<TUIBSQLEditForm*>(child)->ResultGrid);
    if (name == QLatin1String("TGensForm"))
        return filmographySheet(*qobject_cast<TGensForm*>(child));
    // Any other window has nothing to export, and the command then does nothing.
    return std::nullopt;
}

void TOutputCommands::ransfertExcel1Click()
{
    const std::optional<xls::Sheet> sheet = sheetOf(m_mainForm.activeChild());
    // With no sheet, the command ends before any dialog is shown.
    if (!sheet)
        return;
    platform::FileDialogOptions options;
    options.title = QStringLiteral("Selection du fichier Extraction");
    options.folder = kad::programFolder() + QStringLiteral("/XLS");
    options.filter = QStringLiteral("Fichiers .xls (*.xls)");
    options.defaultSuffix = QStringLiteral("xls");
    options.fileTypeLabel = QStringLiteral("Type du Fichier :");
    options.mustExist = false;
    // The dialog does not ask about overwriting, because the prompt below does it once, in the
    // program's own words.
    options.confirmOverwrite = false;
    const std::optional<QString> chosen = platform::prompter().saveFile(options);
    // A cancelled dialog, or a name that refuseLink rejects, ends the command.
    if (!chosen || platform::refuseLink(*chosen))
        return;
    if (QFileInfo::exists(*chosen) &&
        !platform::prompter().confirmDeletion(QStringLiteral("Confirmation"),
                                              QString::fromUtf8("Voulez Vous écrasez le fichier : \r\n") + *chosen))
        return;
    ScreenCursorGuard busy(Qt::WaitCursor);
    // writeSheet returns an error text on failure, or nothing on success.
    if (const std::optional<QString> failure = xls::writeSheet(*sheet, *chosen))
        say(*failure);
}

// ---- the cassette

bool TOutputCommands::TheK7DragOver(const QObject* source)
{
    // Only drags from a string grid or a label are accepted; anything else is refused before it
    // can be dropped.
    return qobject_cast<const TStringGrid*>(source) || qobject_cast<const QLabel*>(source);
}

QString TOutputCommands::pictureExtension(const QByteArray& bytes)
{
    // For example "JPEG" gives ".JPG", "EMF" gives ".EMF" and "GIF" gives ".GIF"; an unrecognised
    // signature gives an empty format, and so an empty extension, which the drop handler reports
    // as unreadable.
    const QString format = pictureBlobFormat(bytes);
    if (format == QLatin1String("JPEG"))
        return QStringLiteral(".JPG");
    if (format == QLatin1String("EMF") || format == QLatin1String("WMF"))
        return QStringLiteral(".") + format;
    return format.isEmpty() ? QString() : QStringLiteral(".") + format;
}

void TOutputCommands::saveBytes(const QByteArray& bytes, const QString& name, const QString& folder,
                                const QString& failure)
{
    platform::FileDialogOptions options;
    options.title = QString::fromUtf8("Enregistrement d'un multimédia");
    options.folder = folder;
    // The proposed name is passed through NomFichierSur before it reaches the dialog.
    options.proposedName = text::NomFichierSur(name);
    options.filter = QStringLiteral("Tous Fichiers (*);;Images (*.jpg *.bmp *.ico *.emf *.wmf);;"
                                    "Son et MP3 (*.mp3 *.cda *.wma *.rmi *.mid);;Films (*.avi)");
    options.mustExist = false;
    const std::optional<QString> chosen = platform::prompter().saveFile(options);
    if (!chosen || platform::refuseLink(*chosen))
        return;
    // The stored bytes, unchanged, under a temporary name until complete.
    if (const std::optional<QString> error = platform::writeFileReplacing(*chosen, bytes)) {
        // A link planted meanwhile is refused in the words of one found before.
        say(*error == platform::linkRefusal(*chosen) ? *error : failure);
        return;
    }
    // TheK7 is started only after the file has been written in full.
    m_mainForm.TheK7->start();
}

void TOutputCommands::TheK7DragDrop(QObject* source, const QMimeData* data)
{
    // Without DataKadr there is no database to read from, so the drop is ignored.
    if (!data || !DataKadr)
        return;
    const QString images = kad::programFolder() + QStringLiteral("/Images");
    if (data->hasFormat(MediaRowMimeType)) {
        // A media row carries its number as text; text that is not a number reads as 0.
        const int number = data->data(MediaRowMimeType).toInt();
        std::optional<filmdata::MediaContent> content;
        {
            ScreenCursorGuard busy(Qt::WaitCursor);
            try {
                content = TFilmForm::sharedQueries().MaxAffFilm(number);
                DataKadr->TheTmpTransaction.commit();
            } catch (const fb::Error&) {
                say(QStringLiteral("Erreur Extraction Multimedia"));
                return;
            }
        }
        if (!content) {
            say(QStringLiteral("Erreur Extraction Multimedia"));
            return;
        }
        // A medium is offered under the drag text, with no extension, in the program folder.
        saveBytes(content->extrait, data->text(), kad::programFolder(), QStringLiteral("Erreur Sauvegarde Multimedia"));
        return;
    }
    const auto* image = qobject_cast<const QLabel*>(source);
    // The proposed name comes from the label's tooltip when the drag started from a label, and
    // otherwise from the drag text.
    const QString hint = image ? image->toolTip() : data->text();
    QByteArray bytes;
    if (data->hasFormat(HeadPhotoMimeType)) {
        // The photo payload is two lines: "tech" or another word for a person, then the record
        // number.
        const QStringList lines = QString::fromUtf8(data->data(HeadPhotoMimeType)).split(u'\n');
        const bool tech = lines.value(0) == QLatin1String("tech");
        ScreenCursorGuard busy(Qt::WaitCursor);
        // A technician's photo is the technician's own.
        fb::Statement st(DataKadr->Database, DataKadr->TheTmpTransaction);
        try {
            st.setSql(tech ? QStringLiteral("select PHOTO from TECHNICIEN where NUMTECH = :N")
                           : QStringLiteral("select PHOTO from GENS where NUMGENS = :N"));
            st.setParam(QStringLiteral("N"), lines.value(1).toInt());
            st.execute();
        } catch (const fb::Error&) {
            say(QStringLiteral("Erreur Extraction Photo Artiste"));
            return;
        }
        // A photo that cannot be fetched leaves nothing to save.
        try {
            // When nothing is fetched the bytes stay empty, and the message below reports that
            // there is no photo.
            if (st.fetch())
                bytes = st.value(0).toByteArray();
            st.close();
            DataKadr->TheTmpTransaction.commit();
        } catch (const fb::Error&) {
            say(QStringLiteral("Erreur Extraction Photo Multimedia"));
            bytes.clear();
        }
    } else if (data->hasFormat(PosterMimeType)) {
        ScreenCursorGuard busy(Qt::WaitCursor);
        try {
            const auto content = TFilmForm::sharedQueries().MaxAffFilm(data->data(PosterMimeType).toInt());
            DataKadr->TheTmpTransaction.commit();
            // A poster number with no stored content leaves the bytes empty, which is reported
            // below.
            if (content)
                bytes = content->extrait;
        } catch (const fb::Error&) {
            say(QStringLiteral("Erreur Extraction Affiche Film"));
            return;
        }
    } else if (const std::optional<DraggedPicture> picture = draggedPicture(data)) {
        bytes = picture->bytes;
    } else {
        // Data in none of the known formats is dropped without a message.
        return;
    }
    if (bytes.isEmpty()) {
        say(QStringLiteral("Y a pas de photo la!!!"));
        return;
    }
    const QString extension = pictureExtension(bytes);
    if (extension.isEmpty()) {
        say(QStringLiteral("Photo non lisible!!!"));
        return;
    }
    // Pictures are offered in the Images folder, under the hint followed by the extension found
    // from the bytes.
    saveBytes(bytes, hint + extension, images, QStringLiteral("Impossible de sauvegarder image.\r\nTans pis!!!"));
}

TOutputCommands* registerOutputCommands(TMainForm& mainForm)
{
    auto* commands = new TOutputCommands(mainForm);
    QObject::connect(mainForm.ransfertExcel1, &QAction::triggered, commands, &TOutputCommands::ransfertExcel1Click);
    // The drop target hands the data over by reference, and the lambda passes its address on to
    // TheK7DragDrop.
    TDropTarget::install(
        mainForm.TheK7, commands, &TOutputCommands::TheK7DragOver,
        [commands](QObject* source, const QMimeData& data) { commands->TheK7DragDrop(source, &data); });
    return commands;
}
