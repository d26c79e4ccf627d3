// The about window over the program started on a copy of the test database.
#include "app/core/AboutForm.h"
#include "platform/FakeShell.h"
#include "tests/support/SeededProgramTest.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace platform;
using testsupport::settle;

namespace {

void click(QWidget* w)
{
    // Delivers a left press and then a release at local point (2,2) straight to the widget with
    // sendEvent, so the widget gets a full click at once with no event loop and no real pointer.
    const QPoint at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// Finds the label by object name. A missing label yields "<no name>" instead of a null
// dereference, so a failed comparison shows which label was not found.
QString text(const TAboutForm& form, const char* name)
{
    const auto* label = form.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// The machine's memory read here from the system's own file, apart from the window's reading.
QString memTotalKilobytes()
{
    // If the file cannot be opened the result is empty, and the first test then fails on its
    // ASSERT instead of comparing against an empty count.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return {};
    // MultilineOption lets ^ and $ match at each line of the file, so MemTotal is found on
    // whichever line it sits. With no match, captured(1) is empty.
    const auto match =
        QRegularExpression(QStringLiteral("^MemTotal:\\s+(\\d+) kB$"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(meminfo.readAll()));
    return match.captured(1);
}

class AboutFormTest : public testsupport::ProgramTest {
protected:
    FakeShell shell;
    // Declared after shell, so the guard is built after the fake and destroyed before it. While
    // the fixture lives, URL opens are recorded by the fake instead of being launched.
    ScopedShell shellGuard{shell};
    // A QPointer, so it turns null once the window deletes itself on close, which the tests check.
    QPointer<TAboutForm> form;

    // The program over a copy of the template; `beforeStart` is run on the file first.
    void start(const char* beforeStart = nullptr)
    {
        // QFile::copy does not overwrite an existing file. A test that starts more than once must
        // remove the database first, as the failure test does.
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), defaultDatabase()));
        // The SQL runs on the copied file before the program opens it, so the program starts on
        // the altered database.
        if (beforeStart)
            sql(beforeStart);
        startProgram();
        settle();
        // Cleared so that messages raised during startup are not counted by the later checks on
        // prompter.
        prompter.clear();
    }
    // A new about window, shown as the menu command shows it but without its modal loop.
    void showAbout()
    {
        // Shown without exec, so the test keeps control and can read the labels while the window
        // is open.
        form = new TAboutForm;
        form->show();
        settle();
    }
    void setSite(const QString& site)
    {
        TSettingsFile::instance().writeString(QStringLiteral("Options\\WebSite"), site);
    }

    void TearDown() override
    {
        // If the window already freed itself, data() is null and the delete does nothing. settle
        // then runs any pending deferred deletions before the base teardown.
        delete form.data();
        settle();
        ProgramTest::TearDown();
    }
};

} // namespace

TEST_F(AboutFormTest, ShowsTheVersionsThePlaceTheSystemAndTheMemory)
{
    clock.setToday(QDate(2031, 5, 4));
    start();
    const struct {
        const char* name;
        const char* afterStart; // committed by another connection while the program runs
        const char* version;
    } cases[] = {
        {"template database", nullptr, "Base de donnée: 2.0.6"},
        {"a later version recorded", "insert into VERSION_BASE (NUM_VERSION) values ('2.0.7')",
         "Base de donnée: 2.0.7"},
    };
    // Both cases run on the same program in order. The second case's committed row is seen because
    // each pass opens a new window, which reads the version again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.afterStart)
            sql(c.afterStart);
        showAbout();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("About Kadrelio (AboutForm)"));
        EXPECT_EQ(text(*form, "lblVersion"), QStringLiteral("Kadrelio Version 4.2.1"));
        EXPECT_EQ(text(*form, "LblVBase"), QString::fromUtf8(c.version));
        EXPECT_EQ(text(*form, "LblNomBase"), QStringLiteral("Sur: ") + defaultDatabase());
        // Built from the same QSysInfo calls, so the expected text matches the machine the test
        // runs on.
        EXPECT_EQ(text(*form, "lblWindowsVersion"),
                  QSysInfo::prettyProductName() + QStringLiteral(" (Build ") + QSysInfo::kernelVersion() + u')');
        EXPECT_EQ(text(*form, "Label4"), QStringLiteral("Memory Disponible pour l'OS :"));
        // Guards the next check, where an empty reading would turn the expected text into just "
        // KB".
        ASSERT_FALSE(memTotalKilobytes().isEmpty());
        EXPECT_EQ(text(*form, "lblMemory"), memTotalKilobytes() + QStringLiteral(" KB"));
        EXPECT_TRUE(text(*form, "lblCopyright").endsWith(QStringLiteral("2031")));
        EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
        // The click closes the window and settle lets its deferred deletion run, after which the
        // QPointer must be null.
        form->btnOK->click();
        settle();
        EXPECT_TRUE(form.isNull()); // it freed itself
    }
}

TEST_F(AboutFormTest, ReadsInATransactionOfItsOwnAndLeavesTheScratchWorkPending)
{
    start();
    // The insert runs in the scratch transaction and is left uncommitted.
    dataKadr->TmpQuery.setSql(QStringLiteral("insert into CATEGORIE (LIBELLE) values ('Western')"));
    dataKadr->TmpQuery.execute();
    showAbout();
    EXPECT_EQ(text(*form, "LblVBase"), QString::fromUtf8("Base de donnée: 2.0.6"));
    // The window must neither commit nor end the scratch transaction. The count of 0 read over
    // another connection shows the row was never committed, before and after the rollback.
    EXPECT_TRUE(dataKadr->TheTmpTransaction.isActive());
    EXPECT_EQ(sql("select count(*) from CATEGORIE where LIBELLE = 'Western'").toInt(), 0);
    dataKadr->TheTmpTransaction.rollback();
    EXPECT_EQ(sql("select count(*) from CATEGORIE where LIBELLE = 'Western'").toInt(), 0);
}

TEST_F(AboutFormTest, AFailureIsToldOnceAndTheWindowStaysUsable)
{
    const struct {
        const char* name;
        const char* beforeStart;
        bool disconnectAfterStart;
        const char* place;
    } cases[] = {
        {"detached after a failed start", "revoke all on VERSION_BASE from ADMINKADR", false, "Aucune base connectée"},
        {"connection gone since the start", nullptr, true, "Aucune base connectée"},
    };
    // Each case drops the program and removes the database file, so start can copy a fresh
    // template and open it under the case's conditions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mainForm.reset();
        dataKadr.reset();
        QFile::remove(defaultDatabase());
        start(c.beforeStart);
        // Cuts the connection after a normal start, so the failure happens only when the window
        // reads the version.
        if (c.disconnectAfterStart)
            dataKadr->Database.disconnect();
        setSite(QStringLiteral("https://kadrelio.example"));
        shell.clear();
        showAbout();
        // Activated again and shown again: still the one message.
        for (int i = 0; i < 3; ++i) {
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(form, &activate);
        }
        form->hide();
        form->show();
        settle();
        ASSERT_EQ(prompter.shown().size(), 1u) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Shown::Kind::Error);
        EXPECT_EQ(prompter.shown()[0].title, QStringLiteral("Kadrelio"));
        EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Erreur d execution des requetes !!!\r\nSur VersionBase"));
        EXPECT_EQ(text(*form, "LblVBase"), QString::fromUtf8("Base de donnée: inconnue"));
        EXPECT_EQ(text(*form, "LblNomBase"), QString::fromUtf8(c.place));
        EXPECT_EQ(text(*form, "lblVersion"), QStringLiteral("Kadrelio Version 4.2.1"));
        EXPECT_TRUE(text(*form, "lblMemory").endsWith(QStringLiteral(" KB")));
        // The site comes from the settings file, not the database, so the link still opens after
        // the database read failed.
        click(form->JvHotLink1);
        EXPECT_EQ(shell.opened(), QStringList{QStringLiteral("https://kadrelio.example")});
        form->btnOK->click();
        settle();
        EXPECT_TRUE(form.isNull());
        // Cleared so the next case's count of one message starts from zero.
        prompter.clear();
    }
}

TEST_F(AboutFormTest, LinksOpenTheSitePagesThroughTheShell)
{
    start();
    setSite(QStringLiteral("https://kadrelio.example/"));
    showAbout();
    const struct {
        QLabel* link;
        const char* address;
    } cases[] = {
        {form->JvHotLink1, "https://kadrelio.example"},
        {form->JvHotLink4, "https://kadrelio.example/download.php"},
        {form->lblNews, "https://kadrelio.example/download.php"},
        {form->lblBugsURL, "https://kadrelio.example/postguest.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        shell.clear();
        EXPECT_EQ(c.link->text(), QString::fromUtf8(c.address));
        click(c.link);
        EXPECT_EQ(shell.opened(), QStringList{QString::fromUtf8(c.address)});
    }
    EXPECT_EQ(text(*form, "lblVisitJedi"), QStringLiteral("Visiter Kadrelio sur le Web:"));
    EXPECT_EQ(text(*form, "lblMailingList"), QStringLiteral("Des Scripts SQL pour Kadrelio"));
    EXPECT_EQ(text(*form, "lblNewsgroup"), QString::fromUtf8("Les Scripts de mise à jour de la base :"));
    EXPECT_EQ(text(*form, "lblBugs"), QStringLiteral("Nous signaler un Bug :"));
    // Clicks elsewhere open nothing.
    shell.clear();
    // lblBugs and MainPanel are plain text and a panel, so clicking them must not reach the shell.
    click(form->lblBugs);
    click(form->MainPanel);
    EXPECT_TRUE(shell.opened().isEmpty());
}

TEST_F(AboutFormTest, WithoutASiteTheLinksAreEmptyAndOpenNothing)
{
    start();
    setSite(QString());
    showAbout();
    for (QLabel* link : {form->JvHotLink1, form->JvHotLink4, form->lblNews, form->lblBugsURL}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_TRUE(link->text().isEmpty());
        EXPECT_FALSE(link->isEnabled());
        click(link);
        // Calls the handler directly as well, since a disabled label may not receive the synthetic
        // click. An empty site must open nothing by either route.
        form->OpenURLClick(link);
    }
    EXPECT_TRUE(shell.opened().isEmpty());
}

TEST_F(AboutFormTest, TheMainWindowsCommandsAreLeftAsTheActiveWindowSetThem)
{
    start();
    // As a record window with unsaved changes leaves them.
    for (QAction* a : {mainForm->Enregistrer1, mainForm->Imprimer2})
        a->setEnabled(true);
    mainForm->BtnSave->setEnabled(true);
    mainForm->BtnUndo->setEnabled(true);
    mainForm->Police1->setEnabled(false);
    mainForm->ransfertExcel1->setEnabled(false);
    mainForm->ActCompletion->setVisible(true);
    mainForm->TheK7->setVisible(true);
    showAbout();
    form->btnOK->click();
    settle();
    EXPECT_TRUE(mainForm->Enregistrer1->isEnabled());
    EXPECT_TRUE(mainForm->Imprimer2->isEnabled());
    EXPECT_TRUE(mainForm->BtnSave->isEnabled());
    EXPECT_TRUE(mainForm->BtnUndo->isEnabled());
    EXPECT_FALSE(mainForm->Police1->isEnabled());
    EXPECT_FALSE(mainForm->ransfertExcel1->isEnabled());
    EXPECT_TRUE(mainForm->ActCompletion->isVisible());
    EXPECT_TRUE(mainForm->TheK7->isVisible());
}

TEST_F(AboutFormTest, TheMenuCommandShowsItModallyCentredAndItFreesItselfWhenClosed)
{
    start();
    const struct {
        const char* name;
        bool escape;
    } cases[] = {{"OK", false}, {"Escape", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TAboutForm> shown;
        bool modal = false;
        QPoint offCentre;
        // Apropos2Click runs a modal loop and returns only once the window closes. This zero-delay
        // timer fires inside that loop, records whether the window is modal and where it sits, and
        // then closes it by Escape or by OK.
        QTimer::singleShot(0, [&] {
            shown = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            modal = shown->isModal();
            // The difference between the window frame's centre and the centre of the screen's
            // available area. The check below allows a Manhattan length of 2 for rounding.
            offCentre = shown->frameGeometry().center() - shown->screen()->availableGeometry().center();
            if (c.escape) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(shown, &escape);
            } else {
                shown->btnOK->click();
            }
        });
        TAboutForm::Apropos2Click(*mainForm);
        settle();
        EXPECT_TRUE(modal);
        EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
        // Null after settle means the window deleted itself on close, whichever way it was closed.
        EXPECT_TRUE(shown.isNull());
        EXPECT_TRUE(prompter.shown().empty()) << prompter.texts().join('\n').toStdString();
    }
}

TEST(AboutFiguresTest, MemoryIsCountedInKilobytesWithoutA32BitLimit)
{
    // Bytes are divided by 1024 with truncation. 2<<30 gives 2097152, (4<<30)+1024 gives 4194305,
    // 8<<40 gives 8589934592, which is beyond 32 bits, and 1023 gives 0.
    const struct {
        quint64 bytes;
        const char* text;
    } cases[] = {
        {2ull << 30, "2097152 KB"},
        {(4ull << 30) + 1024, "4194305 KB"},
        {8ull << 40, "8589934592 KB"},
        {1023, "0 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(about::memoryText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(AboutFiguresTest, MemTotalIsReadFromTheSystemsMemoryFile)
{
    // The MemTotal figure in kB is multiplied by 1024 wherever the line sits, so 2097152 kB gives
    // 2<<30 bytes. A missing line or a non-numeric value gives nullopt.
    const struct {
        const char* meminfo;
        std::optional<quint64> bytes;
    } cases[] = {
        {"MemTotal:       16318676 kB\nMemFree:         1021340 kB\n", 16318676ull * 1024},
        {"MemFree:         1021340 kB\nMemTotal:    2097152 kB\n", 2ull << 30},
        {"MemFree:         1021340 kB\n", std::nullopt},
        {"MemTotal:       lots kB\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(about::memTotalBytes(QByteArray(c.meminfo)), c.bytes) << c.meminfo;
}

TEST(AboutFiguresTest, SystemVersionNamesTheBuildAndAServicePackWhenThereIsOne)
{
    // The build and service pack go inside the parentheses joined by ": ". With an empty service
    // pack the parentheses hold only "Build" and the build number.
    EXPECT_EQ(about::systemVersionText(QStringLiteral("Windows XP"), QStringLiteral("2600"),
                                       QStringLiteral("Service Pack 3")),
              QStringLiteral("Windows XP (Build 2600: Service Pack 3)"));
    EXPECT_EQ(about::systemVersionText(QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                       QStringLiteral("6.1.0-18-amd64"), QString()),
              QStringLiteral("Debian GNU/Linux 12 (bookworm) (Build 6.1.0-18-amd64)"));
}
