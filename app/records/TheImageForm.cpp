/*
 * Shows one stored picture in an MDI child window of its own, lets the user drag it out as mime
 * data, and opens such windows or finds them again. OpenPictureWindow either brings forward a
 * window matching the opener and item number, or builds a new one. It loads the picture, adds the
 * window to the main window's MDI area, then sizes it through fitPicture and setClientSize. The
 * keep-aspect flag decides whether showPicture lets the label stretch the image or hands it a
 * scaled copy, so label resizes redraw the picture in that mode. The window closes when its owner
 * is destroyed.
 */
#include "app/records/TheImageForm.h"

#include "app/core/MainForm.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QDrag>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// Title only until OpenPictureWindow sets the caption from its options.
const QString DesignCaption = QStringLiteral("(TheImageForm)");

// A frame the user cannot resize, with minimise and close only.
constexpr Qt::WindowFlags FrameFlags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// The client size the window gets and whether the picture keeps its proportions inside it.
struct Fit {
    QSize client;
    bool keepAspect;
};

// In ScreenSize mode a 3000x2000 picture on a 1920x1080 screen gets width 1820 and height
// 1820*2000/3000 = 1213. That is taller than 1080, so the result is 1080*3000/2000 = 1620 wide by
// 1080.
Fit fitPicture(const QSize& picture, const QSize& screen, PictureWindowOptions::Sizing sizing)
{
    // 64-bit so that products such as width * h cannot overflow int for large pictures.
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (sizing == PictureWindowOptions::PictureSize) {
        // Only the width is compared here, and strictly, so a picture exactly as wide as the
        // screen gets the design size.
        if (w < screen.width())
            return {picture, false};
        // The design size; the picture goes into it at one scale rather than stretched out of shape.
        return {QSize(TTheImageForm::DesignWidth, TTheImageForm::DesignHeight), true};
    }
    if (w <= screen.width())
        return {picture, false};
    const qint64 width = screen.width() - 100;
    const qint64 height = width * h / w;
    if (height <= screen.height())
        return {QSize(int(width), int(height)), false};
    // Held to the screen's height: the width shrinks by the same scale.
    return {QSize(int(screen.height() * w / h), screen.height()), false};
}

// An empty size when there is no primary screen.
QSize primaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

} // namespace

// The caller owns the returned object until it is given to a QDrag, which takes it over.
QMimeData* pictureMimeData(const TPictureBlob& picture, const QString& name)
{
    auto* data = new QMimeData;
    data->setData(PictureMimeType, picture.bytes);
    data->setData(PictureFormatMimeType, picture.format.toLatin1());
    data->setText(name);
    if (!picture.image.isNull())
        data->setImageData(picture.image);
    return data;
}

// Reads back what pictureMimeData wrote except the decoded image; an absent format entry gives an
// empty string.
std::optional<DraggedPicture> draggedPicture(const QMimeData* data)
{
    if (!data || !data->hasFormat(PictureMimeType))
        return std::nullopt;
    return DraggedPicture{data->data(PictureMimeType), QString::fromLatin1(data->data(PictureFormatMimeType)),
                          data->text()};
}

// ---------------------------------------------------------------------------------------------
// Creation

TTheImageForm::TTheImageForm(TMainForm& mainForm, QWidget* owner, int itemNumber)
    : m_owner(owner), m_itemNumber(itemNumber)
{
    setObjectName(QStringLiteral("TheImageForm"));
    setWindowTitle(DesignCaption);
    resize(DesignWidth, DesignHeight);

    // Starts stretching its contents; showPicture switches this off when proportions must be kept.
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    Image->setScaledContents(true);
    // The window gives the picture its size, never the other way round.
    Image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Routes the label's mouse and resize events through eventFilter below.
    Image->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image);

    // The entry starts with an empty caption; setEntryCaption fills it in once the window is
    // opened.
    registerInWindowMenu(mainForm, mainForm.AffichesPhotos1, QString());
    WindowMenuItem = windowMenuItem();
    if (WindowMenuItem)
        WindowMenuItem->setObjectName(QStringLiteral("WindowMenuItem"));

    // Freed with its owner: closed, so that its entry goes at once and the frame is deleted with the other closed
    // windows (the owner may be going inside the main window's own teardown, which deletes every frame itself).
    if (owner) {
        // The window is the connection's context, so the connection goes if the window is deleted
        // first.
        connect(owner, &QObject::destroyed, this, [this] {
            if (QMdiSubWindow* frame = subWindow())
                frame->close();
            else
                deleteLater();
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Loading and sizing

bool TTheImageForm::loadPicture(const TPictureBlob& picture)
{
    // An already decoded picture is kept as given; otherwise the image is decoded from the stored
    // bytes, and a missing format is worked out from those bytes.
    m_picture = picture.decoded() ? picture : loadPictureBlob(picture.bytes);
    if (m_picture.format.isEmpty())
        m_picture.format = pictureBlobFormat(m_picture.bytes);
    showPicture();
    return m_picture.decoded();
}

void TTheImageForm::setEntryCaption(const QString& caption)
{
    if (WindowMenuItem)
        WindowMenuItem->setText(caption);
}

// Asking for 150x100 inside a frame whose title bar needs more width gives a wider client than
// asked. The picture is then switched to keep its proportions rather than being stretched
// sideways.
void TTheImageForm::setClientSize(const QSize& size)
{
    QSize client = size;
    if (QMdiSubWindow* frame = subWindow()) {
        const QMargins margins = frame->contentsMargins();
        // The frame keeps the width its title bar's buttons need, restored from minimised as well.
        const QSize outer = size.grownBy(margins).expandedTo(frame->minimumSizeHint());
        frame->resize(outer);
        client = outer.shrunkBy(margins);
    }
    resize(client);
    if (client != size)
        setKeepAspect(true);
}

void TTheImageForm::setKeepAspect(bool keep)
{
    // No redraw when the mode does not change.
    if (m_keepAspect == keep)
        return;
    m_keepAspect = keep;
    showPicture();
}

void TTheImageForm::showPicture()
{
    // An undecodable picture leaves the label empty.
    if (m_picture.image.isNull()) {
        Image->clear();
        return;
    }
    Image->setScaledContents(!m_keepAspect);
    // Keeping proportions draws a copy scaled to the label's current size, so it must be redrawn
    // on each label resize; otherwise the label stretches the full image itself.
    const QImage shown = m_keepAspect
                             ? m_picture.image.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : m_picture.image;
    Image->setPixmap(QPixmap::fromImage(shown));
}

// ---------------------------------------------------------------------------------------------
// Activation

void TTheImageForm::applySharedCommands(TMainForm& mainForm)
{
    // The cassette stays as the previous window left it.
    mainForm.Police1->setEnabled(false);
    mainForm.ransfertExcel1->setEnabled(false);
    // Print stays available for the picture while save, undo and the other shared commands are
    // switched off.
    mainForm.Imprimer2->setEnabled(true);
    mainForm.ActCompletion->setVisible(false);
    mainForm.BtnSave->setEnabled(false);
    mainForm.BtnUndo->setEnabled(false);
    mainForm.Enregistrer1->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Dragging the picture

bool TTheImageForm::eventFilter(QObject* watched, QEvent* e)
{
    // Only the label's events are looked at, and none is consumed: all go on to the base class.
    if (watched == Image) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // A left press arms a drag at the press position.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                m_dragArmed = true;
                m_dragOrigin = static_cast<QMouseEvent*>(e)->position().toPoint();
            }
            break;
        case QEvent::MouseMove:
            ImageMouseMove(static_cast<QMouseEvent*>(e));
            break;
        case QEvent::MouseButtonRelease:
            m_dragArmed = false;
            break;
        case QEvent::Resize:
            if (m_keepAspect)
                showPicture();
            break;
        default:
            break;
        }
    }
    return TChildForm::eventFilter(watched, e);
}

void TTheImageForm::ImageMouseMove(QMouseEvent* e)
{
    // A move without the left button held disarms any pending drag.
    if (!(e->buttons() & Qt::LeftButton)) {
        m_dragArmed = false;
        return;
    }
    const QPoint at = e->position().toPoint();
    // If the press was not seen here, the first move with the button held arms the drag at the
    // current point.
    if (!m_dragArmed) {
        m_dragArmed = true;
        m_dragOrigin = at;
        return;
    }
    const QPoint moved = at - m_dragOrigin;
    // The larger of the two axis distances counts: a move of (6, -11) gives 11, at or above 10, so
    // the drag starts.
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) < DragThreshold)
        return;
    // Disarmed before exec, which blocks until the drop, so the release may never reach this
    // label.
    m_dragArmed = false;
    auto* drag = new QDrag(Image);
    // The label's tooltip, set from the picture name, becomes the text a drop target can use as a
    // file name.
    drag->setMimeData(pictureMimeData(m_picture, Image->toolTip()));
    emit dragStarted(drag);
    drag->exec(Qt::CopyAction);
}

// ---------------------------------------------------------------------------------------------
// Opening

TTheImageForm* OpenPictureWindow(QWidget* opener, const TPictureBlob& picture, const PictureWindowOptions& options)
{
    // No message is shown in these cases, unlike an undecodable picture.
    if (picture.bytes.isEmpty() || !MainForm)
        return nullptr;
    if (options.reuse) {
        for (TChildForm* child : MainForm->childForms()) {
            auto* open = qobject_cast<TTheImageForm*>(child);
            // A window is the same one only when both the opener and the item number match.
            if (open && open->owner() == opener && open->itemNumber() == options.itemNumber) {
                open->bringForward(opener);
                return open;
            }
        }
    }

    auto* window = new TTheImageForm(*MainForm, opener, options.itemNumber);
    if (!window->loadPicture(picture)) {
        platform::prompter().information(platform::AppTitle, options.unreadableMessage);
        // Deleted before it is ever added to the MDI area.
        delete window;
        return nullptr;
    }
    window->setWindowTitle(options.caption);
    window->setEntryCaption(options.entryCaption);
    window->Image->setToolTip(options.pictureName);

    // Added before sizing so that setClientSize finds the frame and its margins.
    QMdiSubWindow* frame = MainForm->addChild(window);
    frame->setWindowFlags(FrameFlags);
    const QSize screen = options.screenSize.isEmpty() ? primaryScreenSize() : options.screenSize;
    const Fit fit = fitPicture(window->picture().image.size(), screen, options.sizing);
    // Set before sizing; setClientSize may still switch it on when the frame forces a wider
    // client.
    window->setKeepAspect(fit.keepAspect);
    window->setClientSize(fit.client);
    frame->show();
    MainForm->MdiArea->setActiveSubWindow(frame);
    return window;
}
