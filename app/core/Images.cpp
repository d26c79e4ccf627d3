/*
 * Draws with QPainter at run time the button glyphs and the frames of five animations, and
 * fillImageLists stores both lists in TDataKadr. Each glyph is a 24-pixel square picked by index
 * in drawGlyph, whose draw helpers paint shapes on that grid. The frame makers each return a fixed
 * number of same-sized pixmaps that move one step per frame. TAnimatedImage is a QLabel that shows
 * one frame list in turn on a QTimer. It stops itself after a set number of passes, or else runs
 * until stop() is called.
 */
#include "app/core/Images.h"

#include "app/core/DataKadr.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

// Every draw helper works in coordinates from 0 to 23 on this square.
constexpr int GlyphSize = 24;

// A new QPixmap's pixels are undefined, so each one is filled transparent first; whatever the
// shapes leave unpainted then shows the button behind.
QPixmap transparentPixmap(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The folder is a body with a tab on its top left; open lays a lighter flap over the body, running
// from y 10 down to its bottom edge.
void drawFolder(QPainter& p, const QColor& color, bool open)
{
    p.setPen(color.darker(160));
    p.setBrush(color);
    p.drawRect(2, 6, 19, 14);
    p.drawRect(2, 4, 8, 3);
    if (open) {
        p.setBrush(color.lighter(130));
        p.drawPolygon(QPolygon({QPoint(5, 10), QPoint(23, 10), QPoint(20, 20), QPoint(2, 20)}));
    }
}

// Film strip: the loop places perforations at y 4, 8, 12, 16 and 20 on both edges, five a side,
// around two blue frames.
void drawFilm(QPainter& p, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(3, 2, 18, 20);
    p.setBrush(Qt::white);
    for (int y = 4; y < 21; y += 4) {
        p.drawRect(4, y, 2, 2);
        p.drawRect(18, y, 2, 2);
    }
    p.setBrush(QColor(120, 170, 230));
    p.drawRect(8, 4, 8, 7);
    p.drawRect(8, 13, 8, 7);
}

void drawPerson(QPainter& p, const QColor& color)
{
    p.setPen(color.darker(150));
    p.setBrush(QColor(240, 200, 160));
    p.drawEllipse(8, 2, 8, 8);
    p.setBrush(color);
    p.drawRoundedRect(4, 11, 16, 11, 5, 5);
}

void drawDisk(QPainter& p, const QColor& color)
{
    p.setPen(color.darker(160));
    p.setBrush(color);
    p.drawRect(3, 3, 18, 18);
    p.setBrush(Qt::white);
    p.drawRect(7, 3, 10, 7);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(6, 14, 12, 7);
}

// A thick rounded curve that bends back down, with a solid arrowhead at its left end.
void drawUndo(QPainter& p, const QColor& color)
{
    QPainterPath arc;
    arc.moveTo(7, 9);
    arc.cubicTo(14, 3, 23, 9, 19, 17);
    arc.lineTo(15, 21);
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygon({QPoint(2, 9), QPoint(10, 3), QPoint(10, 14)}));
}

// Open lays a slanted leaf over the left half of the dark frame instead of a flat panel, and moves
// the yellow knob from x 14 to x 10.
void drawDoor(QPainter& p, const QColor& color, bool open)
{
    p.setPen(color.darker(170));
    p.setBrush(QColor(90, 60, 30));
    p.drawRect(5, 2, 14, 20);
    p.setBrush(color);
    if (open)
        p.drawPolygon(QPolygon({QPoint(5, 2), QPoint(13, 5), QPoint(13, 23), QPoint(5, 22)}));
    else
        p.drawRect(6, 3, 12, 18);
    p.setBrush(Qt::yellow);
    p.drawEllipse(open ? 10 : 14, 12, 2, 2);
}

// Ten points alternate between radius 10 and 4.5 around (12, 12), starting straight up at pi/2 and
// stepping 36 degrees. Y is subtracted because screen y grows downward; for i = 0 this gives (12,
// 2).
void drawStar(QPainter& p, const QColor& color)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? 10.0 : 4.5;
        const double a = M_PI / 2 + i * M_PI / 5;
        star << QPointF(12 + r * std::cos(a), 12 - r * std::sin(a));
    }
    p.setPen(color.darker(150));
    p.setBrush(color);
    p.drawPolygon(star);
}

void drawMagnifier(QPainter& p, const QColor& color)
{
    p.setPen(QPen(color.darker(140), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(14, 14, 21, 21);
    p.setPen(QPen(color.darker(140), 2));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(3, 3, 12, 12);
}

void drawPrinter(QPainter& p, const QColor& color)
{
    p.setPen(color.darker(160));
    p.setBrush(Qt::white);
    p.drawRect(6, 2, 12, 8);
    p.setBrush(color);
    p.drawRect(2, 9, 20, 9);
    p.setBrush(Qt::white);
    p.drawRect(6, 15, 12, 7);
}

void drawListSheet(QPainter& p, const QColor& color)
{
    p.setPen(color.darker(170));
    p.setBrush(Qt::white);
    p.drawRect(3, 2, 18, 20);
    p.setPen(QPen(color, 2));
    for (int y = 6; y < 20; y += 4)
        p.drawLine(6, y, 18, y);
}

void drawTrash(QPainter& p, const QColor& color)
{
    p.setPen(color.darker(160));
    p.setBrush(color);
    p.drawRect(6, 7, 12, 15);
    p.drawRect(4, 4, 16, 3);
    p.drawRect(10, 2, 4, 2);
}

void drawCassette(QPainter& p, const QColor& color)
{
    p.setPen(color.darker(170));
    p.setBrush(color);
    p.drawRoundedRect(2, 5, 20, 14, 2, 2);
    p.setBrush(Qt::white);
    p.drawEllipse(6, 9, 4, 4);
    p.drawEllipse(14, 9, 4, 4);
}

// A 20-pixel disc with one bold 14-pixel character centred on it in white.
void drawMark(QPainter& p, const QColor& color, const QString& text)
{
    p.setPen(color.darker(150));
    p.setBrush(color);
    p.drawEllipse(2, 2, 20, 20);
    p.setPen(Qt::white);
    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(2, 2, 20, 20), Qt::AlignCenter, text);
}

// Always fixed green, whatever pressed state, and placed at the bottom right so it overlaps the
// glyph drawn before it.
void drawPlus(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 150, 30));
    p.drawRect(15, 12, 9, 3);
    p.drawRect(18, 9, 3, 9);
}

void drawCylinder(QPainter& p, const QColor& color)
{
    p.setPen(color.darker(160));
    p.setBrush(color);
    p.drawRect(4, 6, 16, 13);
    p.drawEllipse(4, 15, 16, 6);
    p.setBrush(color.lighter(130));
    p.drawEllipse(4, 3, 16, 6);
}

// Any index without its own case gets a green "?" mark, so every index yields a pixmap.
QPixmap drawGlyph(int index)
{
    QPixmap pixmap = transparentPixmap(GlyphSize, GlyphSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A pressed glyph is the same picture, darker and one pixel down and right.
    const bool pressed =
        index == glyph::OpenListPressed || index == glyph::ExitPressed || index == 11 || index == 13 || index == 15;
    if (pressed)
        p.translate(1, 1);
    // Only colours passed through shade darken when pressed; the literal colours in cases 1, 8 and
    // 24 stay the same.
    const auto shade = [pressed](QColor c) { return pressed ? c.darker(130) : c; };
    const QColor blue = shade(QColor(50, 100, 200));
    const QColor red = shade(QColor(200, 50, 40));
    const QColor green = shade(QColor(40, 150, 60));
    const QColor gold = shade(QColor(230, 180, 40));
    const QColor grey = shade(QColor(120, 120, 130));
    // A normal and a pressed index that share a case draw the same shapes; only the one-pixel
    // offset and the shaded colours set them apart.
    switch (index) {
    case 0:
        drawFolder(p, gold, false);
        break;
    case 1:
        drawFilm(p, QColor(40, 40, 40));
        break;
    case 2:
        drawPerson(p, blue);
        break;
    case 3:
        drawMagnifier(p, grey);
        break;
    case 4:
        drawPrinter(p, grey);
        break;
    case 5:
        drawStar(p, gold);
        break;
    case 6:
        drawListSheet(p, red);
        break;
    case 7:
        drawTrash(p, grey);
        break;
    case 8:
        drawCassette(p, QColor(50, 50, 60));
        break;
    case 9:
        drawMark(p, green, QStringLiteral("✓"));
        break;
    case glyph::NewFilm:
    case 11:
        drawFilm(p, shade(QColor(40, 40, 40)));
        drawPlus(p);
        break;
    case glyph::Save:
    case 13:
        drawDisk(p, blue);
        break;
    case glyph::Undo:
    case 15:
        drawUndo(p, red);
        break;
    case 16:
        drawPerson(p, green);
        break;
    // Both indices draw the same blue sheet; the pressed one differs only by the offset and the
    // darker blue from shade.
    case glyph::OpenListPressed:
    case glyph::OpenList:
        drawListSheet(p, blue);
        break;
    case 19:
        drawFolder(p, gold, true);
        break;
    case 20:
        drawMark(p, red, QStringLiteral("×"));
        break;
    case 21:
        drawCylinder(p, grey);
        break;
    case glyph::Exit:
        drawDoor(p, shade(QColor(170, 120, 60)), false);
        break;
    case glyph::ExitPressed:
        drawDoor(p, shade(QColor(170, 120, 60)), true);
        break;
    case 24:
        drawFilm(p, QColor(40, 40, 40));
        drawMagnifier(p, grey);
        break;
    case 25:
        drawPerson(p, blue);
        drawMagnifier(p, grey);
        break;
    case 26:
        drawCylinder(p, blue);
        break;
    case 27:
        drawStar(p, blue);
        break;
    case 28:
        drawMark(p, blue, QStringLiteral("i"));
        break;
    default:
        drawMark(p, green, QStringLiteral("?"));
        break;
    }
    return pixmap;
}

// Two folders, a sheet flying from one to the other.
std::vector<QPixmap> searchFolderFrames()
{
    std::vector<QPixmap> frames;
    const int count = 8;
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap = transparentPixmap(80, 50);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(230, 180, 40));
        p.drawRect(2, 24, 22, 20);
        p.drawRect(56, 24, 22, 20);
        // T runs from 0 to 1 over the eight frames, so the sheet starts at x 8 and ends at x 60.
        // The sine lifts it most in the middle frames: at frame 3, t = 3/7, which gives x 30 and y
        // 4.
        const double t = double(i) / (count - 1);
        const int x = int(8 + t * 52);
        const int y = int(22 - 18 * std::sin(t * M_PI));
        p.setPen(Qt::darkGray);
        p.setBrush(Qt::white);
        p.drawRect(x, y, 10, 13);
        frames.push_back(pixmap);
    }
    return frames;
}

// A screen with a magnifier going round over it.
std::vector<QPixmap> searchPcFrames()
{
    std::vector<QPixmap> frames;
    const int count = 8;
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap = transparentPixmap(48, 45);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(200, 200, 205));
        p.drawRect(4, 4, 40, 28);
        p.drawRect(16, 34, 16, 4);
        p.drawRect(10, 38, 28, 4);
        p.setBrush(QColor(40, 80, 160));
        p.drawRect(7, 7, 34, 22);
        // The magnifier's centre moves around (22, 16) on an ellipse 9 wide and 5 high, 45 degrees
        // per frame; at frame 2 the angle is pi/2, giving (22, 21).
        const double a = 2 * M_PI * i / count;
        const int cx = int(22 + 9 * std::cos(a));
        const int cy = int(16 + 5 * std::sin(a));
        p.setPen(QPen(QColor(230, 230, 230), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(cx - 5, cy - 5, 10, 10);
        p.drawLine(cx + 4, cy + 4, cx + 8, cy + 8);
        frames.push_back(pixmap);
    }
    return frames;
}

// A bin whose lid opens a little more at each frame.
std::vector<QPixmap> trashBinFrames()
{
    std::vector<QPixmap> frames;
    for (int i = 0; i < 6; ++i) {
        QPixmap pixmap = transparentPixmap(29, 41);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(70, 70, 80));
        p.setBrush(QColor(150, 150, 160));
        p.drawPolygon(QPolygon({QPoint(4, 14), QPoint(25, 14), QPoint(22, 39), QPoint(7, 39)}));
        for (int x = 10; x <= 19; x += 4)
            p.drawLine(x, 18, x, 35);
        p.save();
        // The lid turns about its hinge at (3, 12), 12 degrees more per frame, up to 60 degrees at
        // frame 5. Save and restore keep this transform away from the next pixmap's painting.
        p.translate(3, 12);
        p.rotate(-12.0 * i);
        p.drawRect(0, -3, 23, 3);
        p.drawRect(9, -6, 5, 3);
        p.restore();
        frames.push_back(pixmap);
    }
    return frames;
}

// A small green creature walking from left to right and back, blinking now and then.
std::vector<QPixmap> monsterFrames()
{
    std::vector<QPixmap> frames;
    const int count = 29;
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap = transparentPixmap(53, 27);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // With 29 frames, half is 14. X grows 2 pixels a frame to 30 at frame 14, then comes back:
        // frame 15 uses 13 and gives 28, and frame 28 gives 2 again. X never passes 30, so the
        // 22-wide body stays within the 53-pixel width.
        const int half = count / 2;
        const int x = 2 + (i <= half ? i : count - 1 - i) * 2;
        // The legs switch position every frame, so a step goes with each 2-pixel move.
        const bool step = i % 2 == 0;
        p.setPen(QColor(20, 90, 20));
        p.setBrush(QColor(60, 180, 60));
        p.drawEllipse(x, 4, 22, 16);
        p.drawLine(x + 6, 19, x + (step ? 3 : 8), 26);
        p.drawLine(x + 16, 19, x + (step ? 19 : 14), 26);
        p.setBrush(Qt::white);
        // Only frames 9 and 19 blink, since the last index is 28; their eyes are drawn as lines.
        const bool blink = i % 10 == 9;
        if (blink) {
            p.drawLine(x + 5, 10, x + 9, 10);
            p.drawLine(x + 13, 10, x + 17, 10);
        } else {
            p.drawEllipse(x + 5, 7, 5, 6);
            p.drawEllipse(x + 13, 7, 5, 6);
            p.setBrush(Qt::black);
            p.drawEllipse(x + 7, 9, 2, 2);
            p.drawEllipse(x + 15, 9, 2, 2);
        }
        frames.push_back(pixmap);
    }
    return frames;
}

// A cassette whose reels turn.
std::vector<QPixmap> cassetteFrames()
{
    std::vector<QPixmap> frames;
    for (int i = 0; i < 5; ++i) {
        QPixmap pixmap = transparentPixmap(32, 32);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(20, 20, 20));
        p.setBrush(QColor(60, 60, 70));
        p.drawRoundedRect(1, 6, 30, 20, 3, 3);
        p.setBrush(QColor(230, 220, 180));
        p.drawRect(5, 9, 22, 6);
        // Both reels share the same angle, their spokes turning 72 degrees per frame.
        for (int cx : {10, 22}) {
            p.setBrush(Qt::white);
            p.drawEllipse(QPoint(cx, 20), 4, 4);
            const double a = 2 * M_PI * i / 5;
            p.drawLine(QPointF(cx, 20), QPointF(cx + 4 * std::cos(a), 20 + 4 * std::sin(a)));
        }
        frames.push_back(pixmap);
    }
    return frames;
}

} // namespace

// Glyph i sits at position i, so a glyph:: constant below Count indexes the vector directly.
std::vector<QPixmap> buttonGlyphs()
{
    std::vector<QPixmap> glyphs;
    glyphs.reserve(glyph::Count);
    for (int i = 0; i < glyph::Count; ++i)
        glyphs.push_back(drawGlyph(i));
    return glyphs;
}

// Callers pick an animation by its position in this outer vector, so this order fixes their
// indices.
std::vector<std::vector<QPixmap>> animationFrames()
{
    return {searchFolderFrames(), searchPcFrames(), trashBinFrames(), monsterFrames(), cassetteFrames()};
}

// Replaces whatever lists the data module held before.
void fillImageLists(TDataKadr& data)
{
    data.ListBouton = buttonGlyphs();
    data.ListeAnimee = animationFrames();
}

// The timer is a child of the label, so it is deleted with it. It ticks every 100 ms, ten frames a
// second, until setInterval changes this.
TAnimatedImage::TAnimatedImage(QWidget* parent) : QLabel(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &TAnimatedImage::nextFrame);
}

// The widget takes the first frame's size. An empty list leaves the size and shown pixmap as they
// were, because setCurrentFrame rejects index 0 when there are no frames.
void TAnimatedImage::setFrames(std::vector<QPixmap> frames)
{
    m_frames = std::move(frames);
    if (!m_frames.empty())
        setFixedSize(m_frames.front().size());
    setCurrentFrame(0);
}

// An index out of range is ignored, and the current frame stays shown.
void TAnimatedImage::setCurrentFrame(int index)
{
    if (index < 0 || index >= frameCount())
        return;
    m_frame = index;
    setPixmap(m_frames[std::size_t(index)]);
}

void TAnimatedImage::setInterval(int ms)
{
    m_timer->setInterval(ms);
}

int TAnimatedImage::interval() const
{
    return m_timer->interval();
}

// Starting with no frames does nothing. The loop count is reset so that m_loops counts passes from
// this start; the current frame is left where it is.
void TAnimatedImage::start()
{
    if (frameCount() == 0)
        return;
    m_loopsDone = 0;
    m_timer->start();
}

// Always goes back to frame 0. Stopped is emitted only when the timer was active, so stopping an
// idle image stays silent.
void TAnimatedImage::stop()
{
    const bool wasRunning = m_timer->isActive();
    m_timer->stop();
    m_loopsDone = 0;
    setCurrentFrame(0);
    if (wasRunning)
        emit stopped();
}

bool TAnimatedImage::isRunning() const
{
    return m_timer->isActive();
}

// A pass counts each time the frame wraps back to 0, and an m_loops of 0 or less never stops. For
// example, with five frames and m_loops 2, starting from frame 0, tick 5 shows frame 0 and counts
// one pass; tick 10 counts the second and stops.
void TAnimatedImage::nextFrame()
{
    const int next = (m_frame + 1) % frameCount();
    setCurrentFrame(next);
    if (next == 0 && m_loops > 0 && ++m_loopsDone >= m_loops)
        stop();
}
