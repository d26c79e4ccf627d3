// The picture window (sizing on a fake screen, reuse, window-menu entries, activation, dragging) and the hover photo
// window, in the main window.
#include "app/core/MainForm.h"
#include "app/records/PhotoGensForm.h"
#include "app/records/PictureBlob.h"
#include "app/records/TheImageForm.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/ProgramTest.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

using namespace platform;

namespace {

// Every options() call passes this as the screen size, so the sizing rules are measured against it
// rather than against the real display.
const QSize FullHd(1920, 1080);
const QSize DesignSize(TTheImageForm::DesignWidth, TTheImageForm::DesignHeight);
const QString Unreadable = QStringLiteral("Impossible de lire la photo");

// Posting DeferredDelete first runs pending deleteLater calls, which processEvents alone leaves
// queued outside an event loop. Closed windows are then really gone before the next check.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QByteArray encoded(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TPictureBlob picture(const QSize& size, const char* format = "PNG")
{
    return loadPictureBlob(encoded(size, format));
}

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    // A move carries no button of its own, only the held state; a press or release acts on the
    // left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class PictureWindowTest : public testsupport::ProgramTest {
protected:
    void SetUp() override
    {
        // Each test gets a fresh main window with the hover photo form installed before
        // FormCreate, shown at 1600 × 1000.
        ProgramTest::SetUp();
        mainForm = std::make_unique<TMainForm>();
        installPhotoGensForm(*mainForm);
        mainForm->FormCreate(nullptr);
        mainForm->resize(1600, 1000);
        mainForm->show();
        settle();
    }
    void TearDown() override
    {
        // The main window goes before ProgramTest's teardown, with its deferred deletions run in
        // between.
        mainForm.reset();
        settle();
        ProgramTest::TearDown();
    }

    // A record window standing for the film or person window that opens pictures.
    TChildForm* addOpener(QPoint at = QPoint(100, 80))
    {
        // The opener's frame position matters: a reused window comes back at that position plus
        // (3,5).
        auto* opener = new TChildForm;
        QMdiSubWindow* frame = mainForm->addChild(opener);
        frame->resize(400, 300);
        frame->move(at);
        frame->show();
        return opener;
    }

    // The captions carry the item number, and reuse keeps the value PictureWindowOptions gives it.
    // The reuse test sets it to true itself.
    PictureWindowOptions options(int item, PictureWindowOptions::Sizing sizing = PictureWindowOptions::PictureSize)
    {
        PictureWindowOptions o;
        o.caption = QStringLiteral("Photo de Louise Brooks %1").arg(item);
        o.entryCaption = QStringLiteral("Louise Brooks %1").arg(item);
        o.pictureName = QStringLiteral("Louise Brooks");
        o.sizing = sizing;
        o.unreadableMessage = Unreadable;
        o.itemNumber = item;
        o.screenSize = FullHd;
        return o;
    }

    QList<TTheImageForm*> pictureWindows() const
    {
        QList<TTheImageForm*> windows;
        // Only children that qobject_cast to TTheImageForm count, so opener windows are left out.
        for (TChildForm* child : mainForm->childForms())
            if (auto* window = qobject_cast<TTheImageForm*>(child))
                windows.append(window);
        return windows;
    }

    QMenu* category() const { return mainForm->AffichesPhotos1; }
    bool categoryShown() const { return category()->menuAction()->isVisible(); }
};

TEST_F(PictureWindowTest, BothSizingRulesOnAFullHdScreen)
{
    // Under the screen rule, 3840 × 1000 gets 1920 − 100 = 1820 wide, and 1000 × 1820 / 3840 =
    // 473.96 gives 473. For 2000 × 4000 the height is held to 1080, so the width is 2000 × 1080 /
    // 4000 = 540. For 100 × 1500, 1500 exceeds 1080 and is still kept, because only the width is
    // checked.
    const struct Case {
        QSize picture;
        QSize byPicture; // client area with the rule picture size
        QSize byScreen;  // with the rule screen size
    } cases[] = {
        {{200, 150}, {200, 150}, {200, 150}},     // smaller than the screen
        {{100, 1500}, {100, 1500}, {100, 1500}},  // taller: only the width counts
        {{1920, 1080}, DesignSize, {1920, 1080}}, // as wide as the screen
        {{3840, 1000}, DesignSize, {1820, 473}},  // wider: the screen less 100, the height at the same scale
        {{2000, 4000}, DesignSize, {540, 1080}},  // wide and very tall: held to the screen's height
    };
    TChildForm* opener = addOpener();
    for (const Case& c : cases) {
        const TPictureBlob source = picture(c.picture);
        for (const auto sizing : {PictureWindowOptions::PictureSize, PictureWindowOptions::ScreenSize}) {
            const QSize expected = sizing == PictureWindowOptions::PictureSize ? c.byPicture : c.byScreen;
            SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " rule " << sizing);
            TTheImageForm* window = OpenPictureWindow(opener, source, options(1, sizing));
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->size(), expected);
            EXPECT_EQ(window->Image->size(), expected);
            EXPECT_EQ(window->picture().bytes, source.bytes);
            // A picture too wide for its rule keeps its proportions inside the design size, centred.
            const bool fitted = expected == DesignSize && c.picture != DesignSize;
            EXPECT_EQ(window->keepsAspect(), fitted);
            if (fitted) {
                EXPECT_EQ(window->Image->pixmap().size(), c.picture.scaled(DesignSize, Qt::KeepAspectRatio));
            }
            // Each window is closed and deleted before the next one opens, so the final check can
            // expect none to be left.
            window->subWindow()->close();
            settle();
        }
    }
    EXPECT_TRUE(pictureWindows().isEmpty());
}

TEST_F(PictureWindowTest, PictureNarrowerThanTheTitleBarIsCentredNotWidened)
{
    TChildForm* opener = addOpener();
    TTheImageForm* window = OpenPictureWindow(opener, picture({32, 32}), options(1));
    ASSERT_NE(window, nullptr);
    const QSize client = window->size();
    EXPECT_GT(client.width(), 32);
    EXPECT_TRUE(window->keepsAspect());
    EXPECT_EQ(window->Image->pixmap().size(), QSize(32, 32).scaled(client, Qt::KeepAspectRatio));
    // Minimising and restoring must not reset the widened client size.
    window->subWindow()->showMinimized();
    window->subWindow()->showNormal();
    EXPECT_EQ(window->size(), client);
}

TEST_F(PictureWindowTest, WindowTakesTheOpenersCaptionsAndBelongsToTheMenu)
{
    TChildForm* opener = addOpener();
    EXPECT_FALSE(categoryShown());
    TTheImageForm* window = OpenPictureWindow(opener, picture({120, 90}), options(4));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("TheImageForm"));
    EXPECT_EQ(window->className(), QStringLiteral("TTheImageForm"));
    EXPECT_EQ(window->subWindow()->windowTitle(), QStringLiteral("Photo de Louise Brooks 4"));
    EXPECT_EQ(window->Image->toolTip(), QStringLiteral("Louise Brooks"));
    EXPECT_EQ(window->owner(), opener);
    EXPECT_EQ(mainForm->activeChild(), window);
    // The window has a fixed size with minimise and close buttons but no maximise button.
    const Qt::WindowFlags flags = window->subWindow()->windowFlags();
    EXPECT_TRUE(flags & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(categoryShown());
    ASSERT_EQ(category()->actions().size(), 1);
    EXPECT_EQ(category()->actions()[0], window->WindowMenuItem.data());
    EXPECT_EQ(category()->actions()[0]->text(), QStringLiteral("Louise Brooks 4"));
}

TEST_F(PictureWindowTest, NoPictureOrAnUnreadableOneLeavesNoWindow)
{
    TChildForm* opener = addOpener();
    // An empty blob gives no window and no message, whereas unreadable bytes each give exactly one
    // information prompt.
    EXPECT_EQ(OpenPictureWindow(opener, TPictureBlob{}, options(1)), nullptr);
    EXPECT_TRUE(prompter.shown().empty());

    const QByteArray png = encoded({40, 30}, "PNG");
    const QByteArray unreadable[] = {
        QByteArrayLiteral("pas une image"),
        png.left(png.size() / 2),                    // a cut PNG
        QByteArrayLiteral("\xD7\xCD\xC6\x9A\0\0\0"), // a metafile: recognised, not drawn
    };
    for (const QByteArray& bytes : unreadable) {
        prompter.clear();
        EXPECT_EQ(OpenPictureWindow(opener, loadPictureBlob(bytes), options(1)), nullptr);
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Shown::Kind::Information);
        EXPECT_EQ(prompter.shown()[0].text, Unreadable);
        settle();
        EXPECT_TRUE(pictureWindows().isEmpty());
        EXPECT_TRUE(category()->actions().isEmpty());
        EXPECT_FALSE(categoryShown());
    }
}

// Reuse matches on owner and item number together. The same item under another owner, or item 8
// with the same caption, gets a new window, while a changed caption still finds window 7.
TEST_F(PictureWindowTest, ReuseFindsTheWindowByOwnerAndItemAndBringsItBack)
{
    TChildForm* film = addOpener(QPoint(100, 80));
    TChildForm* other = addOpener(QPoint(600, 40));
    const TPictureBlob source = picture({160, 120});
    PictureWindowOptions first = options(7);
    first.reuse = true;
    TTheImageForm* seven = OpenPictureWindow(film, source, first);
    ASSERT_NE(seven, nullptr);
    TTheImageForm* sevenOfOther = OpenPictureWindow(other, source, first);
    ASSERT_NE(sevenOfOther, nullptr);
    EXPECT_NE(sevenOfOther, seven);
    PictureWindowOptions sameCaption = first;
    sameCaption.itemNumber = 8;
    TTheImageForm* eight = OpenPictureWindow(film, source, sameCaption);
    ASSERT_NE(eight, nullptr);
    EXPECT_NE(eight, seven);
    ASSERT_EQ(pictureWindows().size(), 3);

    seven->subWindow()->move(500, 400);
    seven->subWindow()->showMinimized();
    PictureWindowOptions renamed = first;
    renamed.caption = QStringLiteral("Un autre titre");
    EXPECT_EQ(OpenPictureWindow(film, source, renamed), seven);
    EXPECT_EQ(pictureWindows().size(), 3);
    QMdiSubWindow* frame = seven->subWindow();
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), film->subWindow()->pos() + QPoint(3, 5));
    // The reused window keeps its first caption; the renamed one passed in is ignored.
    EXPECT_EQ(frame->windowTitle(), first.caption);
    EXPECT_EQ(mainForm->activeChild(), seven);

    // Without reuse, a second window.
    EXPECT_NE(OpenPictureWindow(film, source, options(7)), seven);
    EXPECT_EQ(pictureWindows().size(), 4);
}

// An entry leaves the menu however its window goes: by its own close, by its owner's close, by
// direct deletion of the owner, or by the main window's teardown.
TEST_F(PictureWindowTest, CategoryHidesWhenItsLastEntryGoesHoweverTheWindowGoes)
{
    TChildForm* film = addOpener(QPoint(100, 80));
    TChildForm* person = addOpener(QPoint(300, 80));
    const TPictureBlob source = picture({64, 48});
    TTheImageForm* poster = OpenPictureWindow(film, source, options(1));
    QPointer<TTheImageForm> photo = OpenPictureWindow(person, source, options(2));
    ASSERT_TRUE(poster && photo);
    ASSERT_EQ(category()->actions().size(), 2);

    poster->subWindow()->close();
    settle();
    EXPECT_TRUE(categoryShown());
    ASSERT_EQ(category()->actions().size(), 1);
    EXPECT_EQ(category()->actions()[0]->text(), QStringLiteral("Louise Brooks 2"));

    // The person window goes, and its photo with it.
    person->subWindow()->close();
    settle();
    EXPECT_TRUE(photo.isNull());
    EXPECT_TRUE(category()->actions().isEmpty());
    EXPECT_FALSE(categoryShown());

    // Deleted outright with its owner, the same.
    QPointer<TTheImageForm> again = OpenPictureWindow(film, source, options(3));
    ASSERT_TRUE(again);
    EXPECT_TRUE(categoryShown());
    // Deleted directly rather than deferred, the owner takes its picture window's entry with it at
    // once, before any settle.
    delete film->subWindow();
    EXPECT_FALSE(categoryShown());
    settle();
    EXPECT_TRUE(again.isNull());
    EXPECT_TRUE(pictureWindows().isEmpty());

    // And the main window's teardown with a picture window and its owner still open.
    TChildForm* last = addOpener();
    ASSERT_NE(OpenPictureWindow(last, source, options(4)), nullptr);
    mainForm.reset();
    settle();
}

TEST_F(PictureWindowTest, EntryBringsTheWindowBackAtTheAreaOrigin)
{
    TChildForm* opener = addOpener(QPoint(200, 150));
    TTheImageForm* window = OpenPictureWindow(opener, picture({120, 90}), options(5));
    ASSERT_NE(window, nullptr);
    QMdiSubWindow* frame = window->subWindow();
    frame->move(400, 300);
    frame->showMinimized();
    mainForm->MdiArea->setActiveSubWindow(opener->subWindow());

    // Triggering the entry restores the window, moves it to the forward origin, activates it and
    // keeps its 120 × 90 client size.
    window->WindowMenuItem->trigger();
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), QPoint(TChildForm::ForwardLeft, TChildForm::ForwardTop));
    EXPECT_EQ(window->size(), QSize(120, 90));
    EXPECT_EQ(mainForm->activeChild(), window);
}

TEST_F(PictureWindowTest, ActivationEnablesPrintAndDisablesTheRest)
{
    TChildForm* opener = addOpener();
    TTheImageForm* window = OpenPictureWindow(opener, picture({80, 60}), options(5));
    ASSERT_NE(window, nullptr);
    mainForm->MdiArea->setActiveSubWindow(opener->subWindow());
    // Each state is first set opposite to what activation should leave, so every expectation below
    // needs a change.
    for (QAction* a : {mainForm->Police1, mainForm->ransfertExcel1, mainForm->Enregistrer1})
        a->setEnabled(true);
    mainForm->BtnSave->setEnabled(true);
    mainForm->BtnUndo->setEnabled(true);
    mainForm->Imprimer2->setEnabled(false);
    mainForm->ActCompletion->setVisible(true);
    mainForm->TheK7->show();

    mainForm->MdiArea->setActiveSubWindow(window->subWindow());
    EXPECT_FALSE(mainForm->Police1->isEnabled());
    EXPECT_FALSE(mainForm->ransfertExcel1->isEnabled());
    EXPECT_TRUE(mainForm->Imprimer2->isEnabled());
    EXPECT_FALSE(mainForm->ActCompletion->isVisible());
    EXPECT_FALSE(mainForm->BtnSave->isEnabled());
    EXPECT_FALSE(mainForm->BtnUndo->isEnabled());
    EXPECT_FALSE(mainForm->Enregistrer1->isEnabled());
    EXPECT_TRUE(mainForm->TheK7->isVisible()); // left as the previous window had it
}

TEST_F(PictureWindowTest, DragStartsAfterTenPixelsWithTheStoredBytesAndName)
{
    TChildForm* opener = addOpener();
    const TPictureBlob source = picture({90, 70}, "JPEG");
    ASSERT_EQ(source.format, QStringLiteral("JPEG"));
    TTheImageForm* window = OpenPictureWindow(opener, source, options(6));
    ASSERT_NE(window, nullptr);
    int drags = 0;
    std::optional<DraggedPicture> carried;
    QImage image;
    QObject::connect(window, &TTheImageForm::dragStarted, window, [&](QDrag* drag) {
        ++drags;
        carried = draggedPicture(drag->mimeData());
        image = qvariant_cast<QImage>(drag->mimeData()->imageData());
        QTimer::singleShot(100, window, [] { QDrag::cancel(); }); // a drag that would wait for a real release
    });

    QLabel* target = window->Image;
    // The threshold applies per axis. At (29,26) the offsets 9 and 6 stay under 10, even though
    // the straight-line distance is 10.8. At (24,30) the vertical offset of 10 starts the drag.
    mouse(target, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
    mouse(target, QEvent::MouseMove, QPoint(29, 26), Qt::LeftButton);
    EXPECT_EQ(drags, 0);
    mouse(target, QEvent::MouseMove, QPoint(24, 30), Qt::LeftButton);
    EXPECT_EQ(drags, 1);
    mouse(target, QEvent::MouseButtonRelease, QPoint(24, 30), Qt::NoButton);
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->bytes, source.bytes); // as stored, not encoded again
    EXPECT_EQ(carried->format, QStringLiteral("JPEG"));
    EXPECT_EQ(carried->name, QStringLiteral("Louise Brooks"));
    EXPECT_EQ(image.size(), QSize(90, 70));

    // With no button held after the release, moving does not start another drag.
    mouse(target, QEvent::MouseMove, QPoint(60, 60), Qt::NoButton);
    EXPECT_EQ(drags, 1);
}

TEST_F(PictureWindowTest, HoverWindowShowsWithoutTakingTheFocus)
{
    // The hover window is a frameless tool-tip window outside the MDI area that refuses focus.
    // Showing it must leave both the active window and the focused edit unchanged.
    auto* photo = qobject_cast<TPhotoGensForm*>(mainForm->PhotoGensForm);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->parent(), mainForm.get());
    EXPECT_TRUE(photo->isWindow());
    EXPECT_FALSE(photo->isVisible());
    EXPECT_FALSE(mainForm->MdiArea->subWindowList().contains(photo->parentWidget()));
    EXPECT_EQ(photo->size(), QSize(115, 75));
    EXPECT_EQ(photo->JvImage1->size(), QSize(75, 100));
    EXPECT_EQ(photo->windowType(), Qt::ToolTip);
    EXPECT_TRUE(photo->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(photo->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(photo->testAttribute(Qt::WA_ShowWithoutActivating));

    TChildForm* opener = addOpener();
    auto* edit = new QLineEdit(opener);
    edit->show();
    mainForm->activateWindow();
    mainForm->MdiArea->setActiveSubWindow(opener->subWindow());
    edit->setFocus();
    settle();
    QWidget* active = QApplication::activeWindow();
    ASSERT_EQ(QApplication::focusWidget(), edit);

    // What the cast grid does: a portrait photo 100 high, stretched proportionally, the window the image's size.
    QImage portrait(300, 600, QImage::Format_RGB32);
    portrait.fill(Qt::darkRed);
    photo->setPicture(portrait);
    photo->setImageSize(QSize(50, 100));
    photo->setStretch(true);
    photo->setProportional(true);
    photo->setClientSize(QSize(50, 100));
    photo->move(mainForm->pos() + QPoint(300, 240));
    photo->show();
    settle();
    EXPECT_TRUE(photo->isVisible());
    EXPECT_EQ(photo->JvImage1->geometry(), QRect(0, 0, 50, 100));
    EXPECT_EQ(photo->JvImage1->pixmap().size(), QSize(50, 100));
    EXPECT_EQ(QApplication::activeWindow(), active);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    photo->hide();
    EXPECT_EQ(QApplication::focusWidget(), edit);
}
