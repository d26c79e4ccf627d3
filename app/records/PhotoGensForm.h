#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

class QLabel;
class TMainForm;

// The thumbnail the film window shows next to the mouse over a credited person: no frame, a transparent
// background, and it never takes the focus from the window under it. One instance, PhotoGensForm, owned by the main
// window; the film window sets its picture, sizes and place, and shows and hides it.
class TPhotoGensForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignClientWidth = 115;
    static constexpr int DesignClientHeight = 75;
    static constexpr int DesignImageWidth = 75;
    static constexpr int DesignImageHeight = 100;

    explicit TPhotoGensForm(QWidget* owner = nullptr);

    QLabel* JvImage1;

    // A null image clears it.
    void setPicture(const QImage& picture);
    QImage picture() const { return m_picture; }
    void setImageSize(const QSize& size);
    // Stretch: the picture fills the image; with proportional as well it keeps its shape. Proportional alone only
    // shrinks a picture larger than the image.
    void setStretch(bool stretch);
    void setProportional(bool proportional);
    void setClientSize(const QSize& size) { resize(size); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeImage();
    void showPicture();

    QImage m_picture;
    bool m_stretch = false;
    bool m_proportional = false;
};

// Makes the main window create its hover photo window, hidden, at FormCreate. Called before FormCreate.
void installPhotoGensForm(TMainForm& mainForm);
