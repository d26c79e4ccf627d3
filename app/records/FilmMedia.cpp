// The film window's media and poster: the four poster images, the photo preview and the three media lists.
#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/MainForm.h"
#include "app/core/SharedValues.h"
#include "app/records/FilmForm.h"
#include "app/records/MediaFiles.h"
#include "app/records/MediaTempFile.h"
#include "app/records/NotesEditor.h"
#include "app/records/StringGrid.h"
#include "app/records/TheImageForm.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTabWidget>
#include <QUrl>

namespace {

const QString XtraFilter = QStringLiteral("Tous Fichiers (*);;Images (*.jpg *.bmp *.ico *.emf *.wmf);;"
                                          "Son et MP3 (*.mp3 *.cda *.wma *.rmi *.mid);;Films (*.avi)");

using mediafiles::NotValidFormat;
using mediafiles::pendingItemNumber;
using mediafiles::pictureFromFile;
using mediafiles::PosterQueryFailed;
using mediafiles::readFile;
using mediafiles::UnreadableExtract;

std::optional<QString> chooseXtraFile()
{
    return mediafiles::chooseFile(XtraFilter);
}

// A photo row dragged from the window's own list; a list not built yet is no source.
bool fromPhotoList(const QDropEvent* e, const TStringGrid* list)
{
    // A list that is still null (page four not built) never matches, and the source must be this
    // very grid, so rows dragged from another film window's photo list are refused.
    return list && e->source() == list && e->mimeData()->hasFormat(MediaRowMimeType);
}

} // namespace

// ---- the poster

void TFilmForm::showPoster(const TPictureBlob& picture)
{
    // The shown copy starts as the whole picture; an undecoded blob keeps an invalid size, so the
    // images are cleared rather than fitted.
    TShownPicture shown{picture, QSize()};
    if (picture.decoded()) {
        shown.size = picture.image.size();
        // The smooth scale the poster images would make when painted, made once.
        shown.blob.image =
            picture.image.scaled(posterShownSize(shown.size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The whole image is kept after this call because the overload below resets m_wholePoster;
    // swapping these two lines would lose it, and storedPoster would then hand drags and the
    // picture window no whole picture.
    showPoster(shown);
    m_wholePoster = picture.image;
}

// Used for database posters, which arrive already decoded at the shown size: no whole picture is
// held, so whoever needs one decodes Poster.bytes again.
void TFilmForm::showPoster(const TShownPicture& picture)
{
    Poster = picture.blob;
    PosterSize = picture.size;
    m_wholePoster = QImage();
    applyPoster();
}

TShownPicture TFilmForm::loadShownPoster(const QByteArray& bytes) const
{
    // The decoder asks for the target size once it knows the picture's own size, so a stored
    // poster is decoded straight at the device-pixel size the images paint.
    return loadPictureShown(bytes, [this](const QSize& picture) { return posterShownSize(picture); });
}

QSize TFilmForm::posterShownSize(const QSize& picture) const
{
    // A poster image paints at its size times the screen's pixel ratio.
    return filmdata::FitPoster(picture, PosterBox) * devicePixelRatio();
}

void TFilmForm::clearPoster()
{
    showPoster(TPictureBlob{});
}

void TFilmForm::applyPoster()
{
    // Converted once and shared by the four images; an undecoded poster gives a null pixmap that
    // clears them.
    const QPixmap pixmap = Poster.decoded() ? QPixmap::fromImage(Poster.image) : QPixmap();
    for (QLabel* image : {AffFilm, AffFilm2, AffFilm3, AffFilm4}) {
        if (!image)
            continue; // a page not built yet takes the poster when it is
        if (pixmap.isNull())
            image->clear();
        else
            image->setPixmap(pixmap);
        // The label is sized from PosterSize, the picture's own size, not from the pixmap, which
        // may already be scaled by the pixel ratio.
        FitPoster(image, PosterSize);
    }
}

void TFilmForm::AjoutAffClick()
{
    if (const auto path = chooseXtraFile())
        PosterFromFile(*path);
}

// On any failure the shown poster is cleared. The format message appears only when the bytes were
// read but could not be decoded; a read failure shows nothing here. On success the file is not
// stored yet: it becomes a pending poster and a new photo row.
bool TFilmForm::PosterFromFile(const QString& fileName)
{
    const std::optional<QByteArray> bytes = readFile(fileName);
    const TPictureBlob picture = bytes ? pictureFromFile(*bytes, fileName) : TPictureBlob{};
    if (!picture.decoded()) {
        clearPoster();
        if (bytes)
            platform::prompter().error(platform::AppTitle, NotValidFormat);
        return false;
    }
    showPoster(picture);
    // A decoded image without width is shown but adds no row and returns false.
    if (Poster.image.width() <= 0)
        return false;
    // The poster file joins the photo list, which a drop on the first page may not have built yet.
    ensurePage(4);
    // Row 0 gets the file path as title, number "0" (not stored yet) and type "Image", the same
    // layout AddPhotoFile uses.
    ListeMultimedia->insertRowAt(0);
    ListeMultimedia->setCells(0, 0, fileName);
    ListeMultimedia->setCells(1, 0, QStringLiteral("0"));
    ListeMultimedia->setCells(2, 0, QStringLiteral("Image"));
    // The row remembers that it is the poster: the save links it, whatever the activation did to PosterFileName.
    ListeMultimedia->clearRowMarks();
    ListeMultimedia->setRowMarked(0, true);
    PosterPending = true;
    PosterFileName = fileName;
    // While pending, 1 only keeps checks such as SupAffClick's PosterNumber > 0 seeing a poster;
    // VisuAffClick uses the file name instead.
    PosterNumber = 1;
    TestChange();
    // A tag of -1 marks the list as changed since its last load; NewNameClick refuses to rename
    // while it is -1.
    ListeMultimedia->tag = -1;
    return true;
}

// Takes the current row of the photo list, which startDrag sets to the pressed row before a drag,
// so a row dropped on a poster arrives here.
void TFilmForm::PosterFromPhotoRow()
{
    const int row = ListeMultimedia->currentRowIndex();
    const QString title = ListeMultimedia->cells(0, row);
    const QString number = ListeMultimedia->cells(1, row);
    if (title.trimmed().isEmpty())
        return;
    // Number "0" is a file not stored yet, read from its path; any other number is read from the
    // database.
    const bool fromFile = number == QLatin1String("0");
    if (!fromFile) {
        std::optional<filmdata::MediaContent> content;
        // A query error and an item not found both end with the same message and leave the poster
        // unchanged.
        try {
            content = queries().MaxAffFilm(number.toInt());
        } catch (const fb::Error&) {
            platform::prompter().error(platform::AppTitle, PosterQueryFailed);
            return;
        }
        if (!content) {
            platform::prompter().error(platform::AppTitle, PosterQueryFailed);
            return;
        }
        const TShownPicture shown = loadShownPoster(content->extrait);
        if (!shown.blob.decoded()) {
            platform::prompter().error(platform::AppTitle, UnreadableExtract);
            return;
        }
        showPoster(shown);
    } else {
        // A file that cannot be read ends silently here, with the poster unchanged.
        const std::optional<QByteArray> bytes = readFile(title);
        if (!bytes)
            return;
        const TPictureBlob picture = pictureFromFile(*bytes, title);
        if (!picture.decoded()) {
            platform::prompter().error(platform::AppTitle, UnreadableExtract);
            return;
        }
        showPoster(picture);
    }
    PosterNumber = fromFile ? 1 : number.toInt();
    // A stored photo replaces a poster file chosen before.
    PosterFileName = fromFile ? title : QString();
    // Only a file row is marked as the poster; the save links it once stored.
    ListeMultimedia->clearRowMarks();
    if (fromFile)
        ListeMultimedia->setRowMarked(row, true);
    PosterPending = fromFile;
    TestChange();
}

void TFilmForm::VisuAffClick()
{
    if (!Poster.decoded())
        return;
    const QString title = TitreFilm->text();
    PictureWindowOptions options;
    options.caption = QStringLiteral("Affiche de ") + title;
    options.entryCaption = title + QStringLiteral(" (%1)").arg(FilmNumber);
    options.pictureName = title;
    options.reuse = true;
    options.sizing = PictureWindowOptions::PictureSize;
    options.unreadableMessage = UnreadableExtract;
    // A pending file gets its item number from its path; a stored poster passes its own number.
    options.itemNumber = PosterFileName.isEmpty() ? PosterNumber : pendingItemNumber(PosterFileName);
    // Without a whole picture the picture window decodes the bytes itself.
    OpenPictureWindow(this, storedPoster(), options);
}

void TFilmForm::SupAffClick()
{
    // Nothing happens when there is neither a decoded poster nor a linked number.
    if (!Poster.decoded() && PosterNumber <= 0)
        return;
    if (!platform::prompter().confirmDeletion(
            QStringLiteral("Confirmation"), QStringLiteral("Confirmez vous la suppression de l'affiche du film N° :") +
                                                numberAndName(FilmNumber, recordName())))
        return;
    // The poster is unlinked and cleared, but its photo row stays in the list; only the poster
    // mark goes.
    clearPoster();
    PosterNumber = 0;
    PosterFileName.clear();
    PosterPending = false;
    // The photo list is null until page four is built.
    if (ListeMultimedia)
        ListeMultimedia->clearRowMarks();
    TestChange();
    m_mainForm.TrashBin->start();
}

// ---- the photo preview and the picture windows

void TFilmForm::showPreview(const TPictureBlob& picture)
{
    // Preview is replaced even by an empty blob; an empty one resets the frame to the whole
    // preview box at the origin.
    Preview = picture;
    if (!picture.decoded()) {
        PrvAff->clear();
        PrvAff->setGeometry(QRect(QPoint(0, 0), PreviewBox));
        return;
    }
    PrvAff->setPixmap(QPixmap::fromImage(picture.image));
    FitPoster(PrvAff, picture.image.size(), PreviewBox);
}

void TFilmForm::ListeMultimediaClick()
{
    const int row = ListeMultimedia->currentRowIndex();
    if (ListeMultimedia->cells(2, row) != QLatin1String("Image"))
        return;
    // The title and number cells choose between a file and a stored item; the callback supplies a
    // stored item's bytes by number, or nullopt when none is found. Nothing changes when no
    // picture comes back.
    const auto picture =
        mediafiles::previewPhotoRow(ListeMultimedia->cells(0, row), ListeMultimedia->cells(1, row),
                                    [this](int numXtra) -> std::optional<QByteArray> {
                                        DataKadr->TheTmpTransaction.commit();
                                        const auto content = queries().MaxAffGens(numXtra);
                                        return content ? std::optional<QByteArray>(content->extrait) : std::nullopt;
                                    });
    if (picture)
        showPreview(*picture);
}

void TFilmForm::ListeMultimediaDblClick()
{
    const int row = ListeMultimedia->currentRowIndex();
    if (ListeMultimedia->cells(2, row) != QLatin1String("Image"))
        return;
    // The double-click opens the photo row in a picture window; stored items are read through the
    // film queries.
    mediafiles::openPhotoRow(m_mainForm, this, ListeMultimedia->cells(0, row), ListeMultimedia->cells(1, row),
                             [this](int numXtra) -> std::optional<QByteArray> {
                                 const auto content = queries().MaxAffFilm(numXtra);
                                 return content ? std::optional<QByteArray>(content->extrait) : std::nullopt;
                             });
}

// ---- videos and other files

void TFilmForm::openMedia(TStringGrid* list, const QString& type)
{
    // The row's type cell must match ("Film" or "Autre"). An empty number cell is a blank row and
    // does nothing; "0" is a file not stored, opened by its path.
    const int row = list->currentRowIndex();
    if (list->cells(2, row) != type)
        return;
    const QString number = list->cells(1, row);
    if (number.isEmpty())
        return;
    if (number == QLatin1String("0")) {
        platform::shell().open(list->cells(0, row));
        return;
    }
    std::optional<filmdata::MediaContent> content;
    try {
        // A query error is treated like an item not found: one message, nothing opened.
        content = queries().MaxAffFilm(number.toInt());
    } catch (const fb::Error&) {
        content.reset();
    }
    if (!content) {
        platform::prompter().error(platform::AppTitle, QStringLiteral("Erreur Sur L extraction du multimedia ???"));
        return;
    }
    // The stored bytes go to a temporary file named from the item's title so the shell can open
    // it; an empty path means the write failed.
    const QString path = mediatemp::write(content->extrait, content->titre);
    if (path.isEmpty()) {
        platform::prompter().error(platform::AppTitle, QStringLiteral("Impossible de lire ce fichier !!!"));
        return;
    }
    platform::shell().open(path);
}

void TFilmForm::ListeVideoDblClick()
{
    openMedia(ListeVideo, QStringLiteral("Film"));
}

void TFilmForm::ListeFichierDivDblClick()
{
    openMedia(ListeFichierDiv, QStringLiteral("Autre"));
}

// ---- adding, removing, renaming

void TFilmForm::AddMediaFile(TStringGrid* list, const QString& type, const QString& fileName)
{
    // The file is not read or checked: it goes on top of the list with number "0", so the save
    // stores it later.
    list->insertRowAt(0);
    list->setCells(0, 0, fileName);
    list->setCells(1, 0, QStringLiteral("0"));
    list->setCells(2, 0, type);
    list->tag = -1;
    TestChange();
}

// An undecodable or unreadable file clears the preview, adds no row and shows no message. A
// decoded image adds its row even at zero width, but then leaves the change state alone.
bool TFilmForm::AddPhotoFile(const QString& fileName)
{
    const std::optional<QByteArray> bytes = readFile(fileName);
    const TPictureBlob picture = bytes ? pictureFromFile(*bytes, fileName) : TPictureBlob{};
    if (!picture.decoded()) {
        showPreview(TPictureBlob{});
        return false;
    }
    ListeMultimedia->insertRowAt(0);
    ListeMultimedia->setCells(0, 0, fileName);
    ListeMultimedia->setCells(1, 0, QStringLiteral("0"));
    ListeMultimedia->setCells(2, 0, QStringLiteral("Image"));
    showPreview(picture);
    if (Preview.image.width() > 0) {
        TestChange();
        ListeMultimedia->tag = -1;
    }
    return true;
}

void TFilmForm::AjouterPhoto1Click()
{
    if (const auto path = chooseXtraFile())
        AddPhotoFile(*path);
}

void TFilmForm::AjouterVideoClick()
{
    if (const auto path = chooseXtraFile())
        AddMediaFile(ListeVideo, QStringLiteral("Film"), *path);
}

void TFilmForm::MenuItem5Click()
{
    if (const auto path = chooseXtraFile())
        AddMediaFile(ListeFichierDiv, QStringLiteral("Autre"), *path);
}

void TFilmForm::removeMedia(TStringGrid* list, const QString& question, bool photos, int row)
{
    // A row past the end or a row with a blank title does nothing.
    if (row < 0)
        row = list->currentRowIndex();
    if (row >= list->rowCount() || list->cells(0, row).trimmed().isEmpty())
        return;
    if (!platform::prompter().confirmDeletion(QStringLiteral("Confirmation"),
                                              question + numberAndName(FilmNumber, recordName())))
        return;
    const QString number = list->cells(1, row);
    // Empty and "0" numbers are rows never stored, so they only leave the list; a failed database
    // delete keeps the row.
    const bool stored = !number.isEmpty() && number != QLatin1String("0");
    if (stored) {
        try {
            queries().deleteMedia(number.toInt());
        } catch (const fb::Error&) {
            platform::prompter().error(platform::AppTitle, QStringLiteral("Ah peut pas effacer le Multimedia!!!"));
            return;
        }
        // Deleting the stored photo that was the poster also clears the poster.
        if (photos && number.toInt() == PosterNumber) {
            PosterNumber = 0;
            clearPoster();
        }
    }
    m_mainForm.TrashBin->start();
    list->removeRowAt(row);
    // After a stored photo goes, the first row is selected and previewed again; a blank first row
    // (no number) clears the preview first.
    if (photos && stored) {
        list->setCurrentCell(0, 2);
        if (list->cells(1, 0).isEmpty())
            showPreview(TPictureBlob{});
        ListeMultimediaClick();
    }
}

void TFilmForm::SuppPhoto()
{
    removeMedia(ListeMultimedia, QStringLiteral("Confirmez vous la suppression du Multimedia du Film N° :"), true);
}

void TFilmForm::SuppMedia()
{
    removeMedia(ListeVideo, QString::fromUtf8("Confirmez vous la suppression de cette vidéo du Film N° :"), false);
}

void TFilmForm::SuppFicDiv()
{
    removeMedia(ListeFichierDiv, QStringLiteral("Confirmez vous la suppression de cet fichier du Film N° :"), false);
}

void TFilmForm::NewNameClick(int popupTag)
{
    // Tag 1 is the photo list, 2 the video list, any other value the other files.
    TStringGrid* list = popupTag == 1 ? ListeMultimedia : popupTag == 2 ? ListeVideo : ListeFichierDiv;
    if (list->tag == -1)
        return;
    const int row = list->currentRowIndex();
    const QString title = list->cells(0, row).trimmed();
    // The title is split at its last dot: "affiche.jpg" gives the name "affiche" and the extension
    // ".jpg". A title without a dot, or one starting with its only dot, gives an empty name, and
    // nothing is renamed.
    const qsizetype dot = title.lastIndexOf(u'.');
    const QString name = dot < 0 ? QString() : title.left(dot);
    const QString extension = dot < 0 ? QString() : title.mid(dot);
    bool ok = false;
    const int number = list->cells(1, row).toInt(&ok);
    // Only stored items (positive numbers) can be renamed.
    if (name.isEmpty() || !ok || number <= 0)
        return;
    const auto answer =
        platform::prompter().input(QStringLiteral("Changement Titre Media"), QStringLiteral("Nouveau Nom :"), name);
    // A cancelled, empty or unchanged answer renames nothing.
    if (!answer || answer->isEmpty() || *answer == name)
        return;
    try {
        // The extension is kept: answering "jaquette" stores "jaquette.jpg". The cell changes only
        // once the database accepted it.
        queries().renameMedia(number, *answer + extension);
    } catch (const fb::Error&) {
        platform::prompter().error(platform::AppTitle, QStringLiteral("Ah peut pas renommer le Multimedia!!!"));
        return;
    }
    list->setCells(0, row, *answer + extension);
}

// ---- drag and drop

QString TFilmForm::zoneAt(const QPoint& windowPoint) const
{
    struct Zone {
        const QWidget* widget;
        const char* name;
    };
    // A poster's zone is the image's parent widget, which keeps its area while the image is fitted
    // to the picture or cleared.
    auto box = [](const QLabel* poster) { return poster ? poster->parentWidget() : nullptr; };
    const Zone zones[] = {
        {box(AffFilm), "AffFilm"},   {box(AffFilm2), "AffFilm"},    {box(AffFilm3), "AffFilm"},
        {box(AffFilm4), "AffFilm"},  {ListeMultimedia, "ThePhoto"}, {ListeVideo, "TheVideo"},
        {ListeFichierDiv, "TheFic"},
    };
    for (const Zone& z : zones) {
        // Hidden widgets are skipped, so only controls on the current page count; the first zone
        // containing the point wins.
        if (!z.widget || !z.widget->isVisible())
            continue;
        const QRect area(z.widget->mapTo(this, QPoint(0, 0)), z.widget->size());
        if (area.contains(windowPoint))
            return QString::fromLatin1(z.name);
    }
    return QStringLiteral("Ailleurs");
}

void TFilmForm::FilesDropped(const QStringList& files, const QPoint& windowPoint)
{
    if (files.isEmpty())
        return;
    // Only the first dropped file is used.
    const QString file = files.first();
    const QFileInfo info(file);
    if (info.isDir()) {
        platform::prompter().warning(platform::AppTitle,
                                     QStringLiteral("%1 est un dossier : seuls les fichiers peuvent être déposés.")
                                         .arg(QDir::toNativeSeparators(file)));
    } else if (JvPage1->currentIndex() == 1) {
        Notes->LoadFile(file);
    } else {
        // Outside drags bring no enter events: the zone is where the drop falls.
        DropZone = zoneAt(windowPoint);
        // A drop in the "Ailleurs" zone adds nothing, but the window is still brought forward.
        if (DropZone == QLatin1String("AffFilm"))
            PosterFromFile(file);
        else if (DropZone == QLatin1String("ThePhoto"))
            AddPhotoFile(file);
        else if (DropZone == QLatin1String("TheVideo"))
            AddMediaFile(ListeVideo, QStringLiteral("Film"), file);
        else if (DropZone == QLatin1String("TheFic"))
            AddMediaFile(ListeFichierDiv, QStringLiteral("Autre"), file);
    }
    bringForward(&m_mainForm);
}

void TFilmForm::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls() || fromPhotoList(e, ListeMultimedia))
        e->acceptProposedAction();
}

void TFilmForm::dragMoveEvent(QDragMoveEvent* e)
{
    // A media row is accepted only from this window's photo list and only over a poster; it is
    // refused everywhere else, even where files are accepted.
    if (e->mimeData()->hasFormat(MediaRowMimeType)) {
        // Only the window's own photo list, over a poster.
        if (fromPhotoList(e, ListeMultimedia) && zoneAt(e->position().toPoint()) == QLatin1String("AffFilm"))
            e->acceptProposedAction();
        else
            e->ignore();
        return;
    }
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TFilmForm::dropEvent(QDropEvent* e)
{
    const QPoint at = e->position().toPoint();
    // A photo row dropped on a poster makes it the poster. A drop of this kind anywhere else is
    // ignored.
    if (e->mimeData()->hasFormat(MediaRowMimeType)) {
        if (fromPhotoList(e, ListeMultimedia) && zoneAt(at) == QLatin1String("AffFilm")) {
            e->acceptProposedAction();
            PosterFromPhotoRow();
        }
        return;
    }
    QStringList files;
    // Only local files are taken; a drop with none is left unaccepted.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    FilesDropped(files, at);
}

void TFilmForm::startDrag(QWidget* source)
{
    // The drag is parented to the source widget, and exec blocks until the drop ends; a source
    // that is neither a poster image nor a media list builds no data and the drag is deleted
    // unused.
    auto* drag = new QDrag(source);
    QMimeData* data = nullptr;
    if (source == AffFilm || source == AffFilm2 || source == AffFilm3 || source == AffFilm4) {
        // The poster travels as AffFilm, with its number and the film's title.
        AffFilm->setProperty("Tag", PosterNumber);
        AffFilm->setToolTip(TitreFilm->text());
        TPictureBlob whole = storedPoster();
        // A poster held only at its shown size is decoded again whole from its bytes for the drag.
        if (!whole.decoded())
            whole.image = loadPictureBlob(whole.bytes).image;
        data = pictureMimeData(whole, TitreFilm->text());
        data->setData(PosterMimeType, QByteArray::number(PosterNumber));
        if (!Poster.image.isNull())
            drag->setPixmap(QPixmap::fromImage(Poster.image.scaled(64, 64, Qt::KeepAspectRatio)));
    } else if (auto* list = qobject_cast<TStringGrid*>(source)) {
        // The row pressed, wherever the highlight went on the way.
        const int pressed = list->rowAt(m_pressAt.y());
        const int row = pressed >= 0 ? pressed : list->currentRowIndex();
        list->setCurrentCell(row, std::max(list->currentColumn(), 0));
        data = new QMimeData;
        // The drag carries the number cell ("0" for a file not stored) as the row format and the
        // title as plain text.
        data->setData(MediaRowMimeType, list->cells(1, row).toLatin1());
        data->setText(list->cells(0, row));
        setDraggedRecord(data, {list->objectName(), row, list->cells(1, row), list->cells(0, row)});
    }
    if (!data) {
        delete drag;
        return;
    }
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

bool TFilmForm::eventFilter(QObject* watched, QEvent* e)
{
    // The cast and titles filters run first; an event either consumes stops here.
    if (castEventFilter(watched, e) || titlesEventFilter(watched, e))
        return true;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return TChildForm::eventFilter(watched, e);
    // The lists' events arrive through their viewports.
    QWidget* source = widget;
    // Events on a list's viewport are handled as the list's own.
    if (widget->parentWidget() && (widget->parentWidget() == ListeMultimedia || widget->parentWidget() == ListeVideo ||
                                   widget->parentWidget() == ListeFichierDiv))
        source = widget->parentWidget();
    const bool poster = source == AffFilm || source == AffFilm2 || source == AffFilm3 || source == AffFilm4;
    const bool list = source == ListeMultimedia || source == ListeVideo || source == ListeFichierDiv;
    if (poster || list) {
        switch (e->type()) {
        case QEvent::Enter:
            // Entering a zone records its name in the shared DropZone, and leaving resets it to
            // "Ailleurs".
            DropZone = poster                      ? QStringLiteral("AffFilm")
                       : source == ListeMultimedia ? QStringLiteral("ThePhoto")
                       : source == ListeVideo      ? QStringLiteral("TheVideo")
                                                   : QStringLiteral("TheFic");
            break;
        case QEvent::Leave:
            DropZone = QStringLiteral("Ailleurs");
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                m_pressAt = static_cast<QMouseEvent*>(e)->position().toPoint();
                m_pressed = source;
            }
            break;
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            // A drag starts only after a left press on the same source and a move of at least 10
            // pixels: a press at (5, 5) and a move to (11, 9) gives 6 + 4 = 10 and starts one.
            // Clearing m_pressed first means one press starts at most one drag.
            if ((me->buttons() & Qt::LeftButton) && m_pressed == source &&
                (me->position().toPoint() - m_pressAt).manhattanLength() >= 10) {
                m_pressed = nullptr;
                startDrag(source);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_pressed = nullptr;
            break;
        case QEvent::MouseButtonDblClick:
            // A double-click on any poster image opens the poster's picture window; on the lists
            // it falls through to the base filter.
            if (poster) {
                VisuAffClick();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return TChildForm::eventFilter(watched, e);
}
