#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The splash window: a picture, the label SplashLabel and the bar ProgressBar. The start-up
// instance is SplashForm; the reconnect procedure makes others as progress windows.
class TSplashForm : public QDialog {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

    QLabel* SplashLabel;
    QProgressBar* ProgressBar;

    // Sets the label and paints at once (the work that follows blocks the event loop).
    void setLabel(const QString& text);
    void setProgress(int position);
    void setMaximum(int maximum);

signals:
    void activated(); // the main window's font command is disabled while a splash is active

protected:
    bool event(QEvent* e) override;
};

// The start-up splash, while the program starts; nullptr otherwise.
extern TSplashForm* SplashForm;
