#pragma once

#include <QLabel>
#include <QPixmap>

#include <vector>

class QTimer;
class TDataKadr;

// Indexes of the toolbar glyphs in ListBouton.
namespace glyph {
inline constexpr int Count = 30;
inline constexpr int NewFilm = 10;
inline constexpr int Save = 12;
inline constexpr int Undo = 14;
inline constexpr int OpenListPressed = 17;
inline constexpr int OpenList = 18;
inline constexpr int Exit = 22;
inline constexpr int ExitPressed = 23;
} // namespace glyph

// Indexes of the animations in ListeAnimee.
namespace animation {
inline constexpr int SearchFolder = 0; // 80 x 50
inline constexpr int SearchPC = 1;     // 48 x 45
inline constexpr int TrashBin = 2;     // "Poubelle animée", 29 x 41, 6 frames
inline constexpr int Monster = 3;      // "TheMonster", 53 x 27, 29 frames
inline constexpr int Cassette = 4;     // "SaveK7", 32 x 32, 5 frames
} // namespace animation

// The pictures are drawn here, so the program needs no image files. A QGuiApplication must exist.
std::vector<QPixmap> buttonGlyphs();
std::vector<std::vector<QPixmap>> animationFrames();

// Fills the data module's ListBouton and ListeAnimee.
void fillImageLists(TDataKadr& data);

// A small animation of the toolbar: a label showing one frame after the other.
class TAnimatedImage : public QLabel {
    Q_OBJECT
public:
    explicit TAnimatedImage(QWidget* parent = nullptr);

    void setFrames(std::vector<QPixmap> frames);
    int frameCount() const { return static_cast<int>(m_frames.size()); }
    int currentFrame() const { return m_frame; }
    void setCurrentFrame(int index);
    void setInterval(int ms);
    int interval() const;
    // Rounds through the frames before the animation stops by itself; 0 repeats until stop().
    void setLoops(int loops) { m_loops = loops; }
    int loops() const { return m_loops; }
    void start();
    void stop();
    bool isRunning() const;

signals:
    void stopped(); // by itself after its loops, or through stop()

private:
    void nextFrame();

    std::vector<QPixmap> m_frames;
    QTimer* m_timer;
    int m_frame = 0;
    int m_loops = 0;
    int m_loopsDone = 0;
};
