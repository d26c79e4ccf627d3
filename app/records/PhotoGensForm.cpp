/*
 * Shows a picture in a frameless, see-through tool window that never takes the focus, with the
 * picture centred in a label inside it. Each setter stores its value, then calls showPicture to
 * rebuild the shown pixmap. Size changes to the label or the window call placeImage to centre it
 * again. The label may be larger than the window; it is then centred with negative offsets.
 */
#include "app/records/PhotoGensForm.h"

#include "app/core/MainForm.h"

#include <QLabel>
#include <QPixmap>

TPhotoGensForm::TPhotoGensForm(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("PhotoGensForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The grey of the form is see-through: only the picture shows.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    JvImage1 = new QLabel(this);
    JvImage1->setObjectName(QStringLiteral("JvImage1"));
    JvImage1->setAlignment(Qt::AlignCenter);
    JvImage1->setAttribute(Qt::WA_TranslucentBackground);
    JvImage1->resize(DesignImageWidth, DesignImageHeight);
    resize(DesignClientWidth, DesignClientHeight);
    // With the design sizes, a 75×100 image in a 115×75 client goes to (20, -12): (115-75)/2 and
    // (75-100)/2, which truncates toward zero.
    placeImage();
}

void TPhotoGensForm::setPicture(const QImage& picture)
{
    m_picture = picture;
    showPicture();
}

void TPhotoGensForm::setImageSize(const QSize& size)
{
    JvImage1->resize(size);
    placeImage();
    showPicture();
}

void TPhotoGensForm::setStretch(bool stretch)
{
    m_stretch = stretch;
    showPicture();
}

void TPhotoGensForm::setProportional(bool proportional)
{
    m_proportional = proportional;
    showPicture();
}

void TPhotoGensForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeImage();
}

void TPhotoGensForm::placeImage()
{
    JvImage1->move((width() - JvImage1->width()) / 2, (height() - JvImage1->height()) / 2);
}

void TPhotoGensForm::showPicture()
{
    if (m_picture.isNull()) {
        JvImage1->clear();
        return;
    }
    const QSize box = JvImage1->size();
    const bool fits = m_picture.width() <= box.width() && m_picture.height() <= box.height();
    // Stretch without proportional lets the label stretch the pixmap to its whole box, ignoring
    // shape.
    JvImage1->setScaledContents(m_stretch && !m_proportional);
    QImage shown = m_picture;
    // Proportional scales to the largest size of the same shape that fits the box. Example:
    // 150×200 in a 75×100 box becomes 75×100. Alone, it leaves a 50×50 picture that already fits
    // at its own size, centred.
    if (m_proportional && (m_stretch || !fits))
        shown = m_picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    JvImage1->setPixmap(QPixmap::fromImage(shown));
}

void installPhotoGensForm(TMainForm& mainForm)
{
    // The factory gives the main window as parent, so the main window owns each form it creates.
    mainForm.photoGensFormFactory = [](TMainForm& frame) -> QWidget* { return new TPhotoGensForm(&frame); };
}
