/*
 * Builds the splash dialog: a picture painted in code, a status label, and a progress bar ranged 0
 * to 200 until setMaximum changes it. setLabel and setProgress repaint at once because the
 * start-up work that calls them runs on the UI thread and would otherwise hold painting until it
 * ends. setLabel also lets non-input events through. event() emits activated whenever the window
 * becomes active.
 */
#include "app/core/SplashForm.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

TSplashForm* SplashForm = nullptr;

namespace {

// The splash picture: drawn here, a film strip over the program's name.
QPixmap splashPicture()
{
    // A 360 by 150 picture: a gradient, a dark strip from y 100 to 140 with two rows of holes, and
    // the name above it.
    QPixmap picture(360, 150);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor(20, 30, 70));
    sky.setColorAt(1, QColor(90, 20, 40));
    p.fillRect(picture.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 15, 15));
    p.drawRect(0, 100, 360, 40);
    p.setBrush(QColor(230, 230, 230));
    // Holes every 24 pixels from x 6 give 6, 30, … 342, which is 15 per row.
    for (int x = 6; x < 360; x += 24) {
        p.drawRect(x, 104, 10, 6);
        p.drawRect(x, 130, 10, 6);
    }
    p.setPen(QColor(250, 220, 120));
    QFont title(QStringLiteral("Tahoma"), 30, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 20, 360, 70), Qt::AlignCenter, QStringLiteral("Kadrelio"));
    return picture;
}

} // namespace

TSplashForm::TSplashForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Kadrelio (SplashForm)"));
    auto* layout = new QVBoxLayout(this);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("SplashImage"));
    image->setPixmap(splashPicture());
    image->setScaledContents(true);
    SplashLabel = new QLabel(QStringLiteral("Initialisation Application...."), this);
    SplashLabel->setObjectName(QStringLiteral("SplashLabel"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 200);
    ProgressBar->setValue(0);
    layout->addWidget(image);
    layout->addWidget(SplashLabel);
    layout->addWidget(ProgressBar);
    // Fixed at the laid-out size, so the window cannot be resized.
    setFixedSize(sizeHint());
}

void TSplashForm::setLabel(const QString& text)
{
    SplashLabel->setText(text);
    SplashLabel->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSplashForm::setProgress(int position)
{
    ProgressBar->setValue(position);
    ProgressBar->repaint();
}

void TSplashForm::setMaximum(int maximum)
{
    ProgressBar->setMaximum(maximum);
}

bool TSplashForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        emit activated();
    return QDialog::event(e);
}
