#pragma once

#include "app/core/ChildForm.h"
#include "app/records/PictureBlob.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>

class QAction;
class QDrag;
class QLabel;
class QMimeData;
class QMouseEvent;
class TMainForm;

// A dragged picture carries its stored bytes under PictureMimeType and their kind ("JPEG", "GIF"...) under
// PictureFormatMimeType, its name as text (the cassette's default file name) and the decoded image.
inline const QString PictureMimeType = QStringLiteral("application/x-kadrelio-picture");
inline const QString PictureFormatMimeType = QStringLiteral("application/x-kadrelio-picture-format");

QMimeData* pictureMimeData(const TPictureBlob& picture, const QString& name);

struct DraggedPicture {
    QByteArray bytes;
    QString format;
    QString name;
};
// nullopt when the data carries no picture.
std::optional<DraggedPicture> draggedPicture(const QMimeData* data);

// One poster, head photo or library picture in an MDI child of its own, listed under "Affiches && Photos" in the
// window menu. It belongs to the window that opened it and goes with it.
class TTheImageForm : public TChildForm {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 287;
    static constexpr int DesignHeight = 224;
    // Mouse travel, with the left button held, before a drag of the picture starts.
    static constexpr int DragThreshold = 10;

    // FormCreate: the window-menu entry is made here, under AffichesPhotos1, with an empty caption.
    TTheImageForm(TMainForm& mainForm, QWidget* owner, int itemNumber);

    QLabel* Image;
    QPointer<QAction> WindowMenuItem;

    // False when the picture cannot be drawn (undecodable bytes, metafiles).
    bool loadPicture(const TPictureBlob& picture);
    // The picture as stored: drags, saves and prints use its bytes.
    const TPictureBlob& picture() const { return m_picture; }

    void setEntryCaption(const QString& caption);
    // Its size follows the picture and the screen, not the MDI area.
    bool shrinksToArea() const override { return false; }
    // Sizes the frame so that the window's client area is `size`; a client held wider by the frame's title bar shows
    // the picture centred at its proportions.
    void setClientSize(const QSize& size);
    // Off: the picture is stretched to the whole client area; on: it keeps its proportions, centred.
    void setKeepAspect(bool keep);
    bool keepsAspect() const { return m_keepAspect; }

    // The opener and the record number of its picture: how an open window is found again.
    QWidget* owner() const { return m_owner; }
    int itemNumber() const { return m_itemNumber; }

    // FormActivate.
    void applySharedCommands(TMainForm& mainForm) override;

signals:
    // A drag of the picture, set up, is about to run.
    void dragStarted(QDrag* drag);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ImageMouseMove(QMouseEvent* e);
    void showPicture();

    QPointer<QWidget> m_owner;
    int m_itemNumber;
    TPictureBlob m_picture;
    bool m_keepAspect = false;
    bool m_dragArmed = false;
    QPoint m_dragOrigin;
};

struct PictureWindowOptions {
    enum Sizing {
        PictureSize, // the picture's own size when narrower than the screen, else the design size
        ScreenSize,  // the picture's own size, or the screen's width less 100 when wider than the screen
    };
    QString caption;
    QString entryCaption;
    QString pictureName; // the picture's hint
    bool reuse = false;
    Sizing sizing = PictureSize;
    QString unreadableMessage;
    int itemNumber = 0;
    QSize screenSize; // empty: the primary screen's available size
};

// Opens `picture` in a picture window owned by `opener`, or with `reuse` brings forward the one the opener has open
// for the same item. nullptr when there is no picture or it cannot be shown (the message is shown then).
TTheImageForm* OpenPictureWindow(QWidget* opener, const TPictureBlob& picture, const PictureWindowOptions& options);
