/*
 * Exercises the platform layer with gtest: the scripted prompter's answer queue and its record of
 * shown boxes, the scoped guards that swap the process-wide prompter, shell, clock and
 * credentials, the fake and real clocks, shell URLs, keyring credentials, the Qt prompter's real
 * dialogs, French Qt translations and termination signals. Qt tests share one application that
 * app() creates lazily. Tests drive modal dialogs through whenModal, armed before the blocking
 * call that opens the box, because the box exists only inside its own exec().
 */
#include "platform/Clock.h"
#include "platform/Credentials.h"
#include "platform/FakeClock.h"
#include "platform/FakeCredentials.h"
#include "platform/FakeShell.h"
#include "platform/Prompter.h"
#include "platform/QtPrompter.h"
#include "platform/ScriptedPrompter.h"
#include "platform/Shell.h"
#include "platform/TerminationSignals.h"
#include "platform/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <QPrinter>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>

using namespace platform;
using Kind = ScriptedPrompter::Shown::Kind;

namespace {

// Creates the single QApplication on the first call and returns the same one after that. Tests
// that need widgets, printers or an event loop call it first. argc and argv are static because
// QApplication must keep them valid for its whole lifetime.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "PlatformTest";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals may already be gone.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Acts on the modal box once it is up: polls, since the box only appears inside its own exec().
void whenModal(std::function<void(QWidget*)> act)
{
    // The timer is parented to the application so it outlives the caller's frame. It ticks every
    // 10 ms until a modal widget is active, then stops, schedules its own deletion and passes the
    // widget to act. It must be armed before the call that opens the box, since that call only
    // returns once the box closes.
    auto* timer = new QTimer(&app());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(10);
}

// Searches all of box's descendants and returns the first button whose text() equals text exactly,
// or nullptr when none matches.
QAbstractButton* buttonCalled(QWidget* box, const QString& text)
{
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

TEST(ScriptedPrompter, AnswersAreConsumedInOrderByTheBoxesThatAsk)
{
    ScriptedPrompter scripted;
    // Chained calls queue the answers, and each asking box takes one in order: askYesNo takes Yes,
    // askYesNoCancel No, choose button 1, input the text and openFile the path. After those,
    // inputPassword takes the empty text, the second askYesNoCancel takes Cancel and chooseFolder
    // takes the empty path.
    scripted.answerYes()
        .answer(Answer::No)
        .answerButton(1)
        .answerText(QStringLiteral("Brazil"))
        .answerFile(QStringLiteral("/tmp/films.fdb"));
    scripted.answerText(std::nullopt).answerCancel().answerFile(std::nullopt);

    EXPECT_TRUE(scripted.askYesNo(AppTitle, QStringLiteral("Supprimer le film ?")));
    scripted.information(AppTitle, QStringLiteral("Film supprimé.")); // takes no answer
    EXPECT_EQ(scripted.askYesNoCancel(AppTitle, QStringLiteral("Enregistrer ?")), Answer::No);
    EXPECT_EQ(scripted.choose(AppTitle, QStringLiteral("Chercher"),
                              {QStringLiteral("Des Films"), QStringLiteral("Des Artistes")}),
              1);
    EXPECT_EQ(scripted.input(AppTitle, QStringLiteral("Titre :"), QStringLiteral("B")), QStringLiteral("Brazil"));
    FileDialogOptions options;
    options.title = QStringLiteral("Ouvrir une base");
    options.filter = QStringLiteral("Base Kadrelio (*.fdb)");
    options.defaultSuffix = QStringLiteral("fdb");
    EXPECT_EQ(scripted.openFile(options), QStringLiteral("/tmp/films.fdb"));
    EXPECT_EQ(scripted.inputPassword(AppTitle, QStringLiteral("Mot de passe :")), std::nullopt);
    EXPECT_EQ(scripted.askYesNoCancel(AppTitle, QStringLiteral("Quitter ?")), Answer::Cancel);
    EXPECT_EQ(scripted.chooseFolder(QStringLiteral("Dossier des images"), QStringLiteral("/tmp")), std::nullopt);

    // pending counts queued answers not yet taken, and unanswered counts asking boxes that found
    // none. Both at zero means script and boxes matched one for one.
    EXPECT_EQ(scripted.pending(), 0);
    EXPECT_EQ(scripted.unanswered(), 0);
    // texts keeps one entry per box in the order shown, information boxes included. For a file
    // dialog the entry is its title, and for a folder dialog it is the first argument.
    EXPECT_EQ(scripted.texts(),
              (QStringList{"Supprimer le film ?", "Film supprimé.", "Enregistrer ?", "Chercher",
                           "Titre :", "Ouvrir une base", "Mot de passe :", "Quitter ?", "Dossier des images"}));
    const auto& shown = scripted.shown();
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0].kind, Kind::YesNo);
    // Yes/no boxes record their French button labels, while a choice box records the caller's
    // labels as its buttons.
    EXPECT_EQ(shown[0].buttons, (QStringList{"Oui", "Non"}));
    EXPECT_EQ(shown[1].kind, Kind::Information);
    EXPECT_FALSE(shown[1].answered);
    EXPECT_EQ(shown[2].buttons, (QStringList{"Oui", "Non", "Annuler"}));
    EXPECT_EQ(shown[3].buttons, (QStringList{"Des Films", "Des Artistes"}));
    EXPECT_EQ(shown[4].proposed, QStringLiteral("B"));
    EXPECT_EQ(shown[5].kind, Kind::OpenFile);
    EXPECT_EQ(shown[5].file.filter, options.filter);
    EXPECT_EQ(shown[5].file.defaultSuffix, QStringLiteral("fdb"));
    EXPECT_EQ(shown[6].kind, Kind::Password);
    EXPECT_EQ(shown[8].kind, Kind::Folder);
    EXPECT_EQ(shown[8].file.folder, QStringLiteral("/tmp"));

    // clear empties both the record of shown boxes and the texts.
    scripted.clear();
    EXPECT_TRUE(scripted.shown().empty());
    EXPECT_TRUE(scripted.texts().isEmpty());
}

TEST(ScriptedPrompter, BoxesWithoutAnAnswerGetTheCancellingOneAndAreCounted)
{
    ScriptedPrompter scripted;
    // With nothing queued, each asking box gets its cancelling result: false, Cancel, -1 or
    // nullopt.
    EXPECT_FALSE(scripted.askYesNo(AppTitle, QStringLiteral("a")));
    EXPECT_EQ(scripted.askYesNoCancel(AppTitle, QStringLiteral("b")), Answer::Cancel);
    EXPECT_EQ(scripted.choose(AppTitle, QStringLiteral("c"), {QStringLiteral("x")}), -1);
    EXPECT_EQ(scripted.input(AppTitle, QStringLiteral("d"), QString()), std::nullopt);
    EXPECT_EQ(scripted.saveFile({}), std::nullopt);
    EXPECT_EQ(scripted.chooseColor(Qt::red), std::nullopt);
    // The application is created before the QPrinter, as for every widget or paint device in these
    // tests.
    app();
    QPrinter printer;
    EXPECT_FALSE(scripted.choosePrinter(printer));
    scripted.warning(AppTitle, QStringLiteral("e"));
    scripted.error(AppTitle, QStringLiteral("f"));
    // Seven asking calls found no answer. warning and error take none, so they are recorded but
    // not counted, which makes nine records.
    EXPECT_EQ(scripted.unanswered(), 7);
    EXPECT_EQ(scripted.shown().size(), 9u);
    EXPECT_FALSE(scripted.shown()[0].answered);
}

TEST(ScriptedPrompter, AnAnswerOfTheWrongKindIsATestError)
{
    ScriptedPrompter scripted;
    // A text answer queued for a yes/no box makes askYesNo throw std::logic_error, and the message
    // contains the box's text.
    scripted.answerText(QStringLiteral("oops"));
    try {
        scripted.askYesNo(AppTitle, QStringLiteral("Supprimer le film ?"));
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("Supprimer le film ?"), std::string::npos) << e.what();
    }

    ScriptedPrompter other;
    // Cancel is refused by a two-way yes/no box, button 2 by a choice of two labels (indices 0 and
    // 1), and Yes by a file dialog.
    other.answerCancel();
    EXPECT_THROW(other.askYesNo(AppTitle, QStringLiteral("Oui ou non")), std::logic_error);
    other.answerButton(2);
    EXPECT_THROW(other.choose(AppTitle, QStringLiteral("Deux"), {QStringLiteral("a"), QStringLiteral("b")}),
                 std::logic_error);
    other.answerYes();
    EXPECT_THROW(other.openFile({}), std::logic_error);

    ScriptedPrompter dialogs;
    // Color and print answers are taken by their own dialogs in queue order, so the printer dialog
    // gets true and then false. A color answer offered to choosePrinter throws.
    dialogs.answerColor(QColor(1, 2, 3)).answerPrint(true).answerPrint(false);
    EXPECT_EQ(dialogs.chooseColor(Qt::red), QColor(1, 2, 3));
    app();
    QPrinter printer;
    EXPECT_TRUE(dialogs.choosePrinter(printer));
    EXPECT_FALSE(dialogs.choosePrinter(printer));
    dialogs.answerColor(Qt::blue);
    EXPECT_THROW(dialogs.choosePrinter(printer), std::logic_error);
}

TEST(ScopedGuards, RestoreThePreviousInstance)
{
    // The real instances are captured before any guard, so leaving the scopes can be checked
    // against them.
    Prompter* const realPrompter = &prompter();
    Shell* const realShell = &shell();
    Clock* const realClock = &platform::clock();
    Credentials* const realCredentials = &credentials();
    {
        ScriptedPrompter outer, inner;
        FakeShell fakeShell;
        FakeClock fakeClock;
        FakeCredentials fakeCredentials;
        // Guards nest. Each restores the instance that was active when it was made, so the inner
        // guard hands back outer, not the real prompter.
        ScopedPrompter outerGuard(outer);
        ScopedShell shellGuard(fakeShell);
        ScopedClock clockGuard(fakeClock);
        ScopedCredentials credentialsGuard(fakeCredentials);
        {
            ScopedPrompter innerGuard(inner);
            EXPECT_EQ(&prompter(), &inner);
        }
        EXPECT_EQ(&prompter(), &outer);
        EXPECT_EQ(&shell(), &fakeShell);
        EXPECT_EQ(&platform::clock(), &fakeClock);
        EXPECT_EQ(&credentials(), &fakeCredentials);

        prompter().error(AppTitle, QStringLiteral("Base introuvable"));
        EXPECT_EQ(outer.texts(), QStringList{"Base introuvable"});
        // setResult fixes what open returns, and opened records each target whatever the result.
        fakeShell.setResult(false);
        EXPECT_FALSE(shell().open(QStringLiteral("https://example.org/")));
        EXPECT_EQ(fakeShell.opened(), QStringList{"https://example.org/"});
        // An account that was never set yields nullopt. asked records every lookup, found or not,
        // in order.
        fakeCredentials.set(QStringLiteral("SYSDBA@srv"), QStringLiteral("masterkey"));
        EXPECT_EQ(credentials().password(QStringLiteral("SYSDBA@srv")), QStringLiteral("masterkey"));
        EXPECT_EQ(credentials().password(QStringLiteral("other@srv")), std::nullopt);
        EXPECT_EQ(fakeCredentials.asked(), (QStringList{"SYSDBA@srv", "other@srv"}));
    }
    EXPECT_EQ(&prompter(), realPrompter);
    EXPECT_EQ(&shell(), realShell);
    EXPECT_EQ(&platform::clock(), realClock);
    EXPECT_EQ(&credentials(), realCredentials);
    // Setting null selects the real prompter again.
    setPrompter(nullptr);
    EXPECT_EQ(&prompter(), realPrompter);
}

TEST(Clock, FakeClockRecordsPausesAndKeepsItsDate)
{
    // The fake clock never waits. pauses records each duration in milliseconds, and today returns
    // the construction date until setToday changes it.
    FakeClock fake(QDate(2003, 5, 14));
    ScopedClock guard(fake);
    platform::clock().pause(5000);
    platform::clock().pause(250);
    EXPECT_EQ(fake.pauses(), (std::vector<int>{5000, 250}));
    EXPECT_EQ(platform::clock().today(), QDate(2003, 5, 14));
    fake.setToday(QDate(2024, 2, 29));
    EXPECT_EQ(platform::clock().today(), QDate(2024, 2, 29));
}

TEST(Clock, RealPauseWaitsWhileTimersStillRun)
{
    app();
    // Null puts the real clock back. Its pause waits at least the given milliseconds while still
    // dispatching events, so a 5 ms timer ticks during a 50 ms pause.
    setClock(nullptr);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    QElapsedTimer elapsed;
    elapsed.start();
    platform::clock().pause(50);
    EXPECT_GE(elapsed.elapsed(), 50);
    EXPECT_GT(ticks, 0); // the event loop ran during the pause
    EXPECT_EQ(platform::clock().today(), QDate::currentDate());
}

TEST(Clock, RealPauseWithoutAnApplication)
{
    // app() creates an application that is never destroyed, so this test only runs when it comes
    // before every test that calls app().
    if (QCoreApplication::instance())
        GTEST_SKIP() << "an application already exists in this process";
    QElapsedTimer elapsed;
    elapsed.start();
    platform::clock().pause(50);
    EXPECT_GE(elapsed.elapsed(), 50);
}

TEST(Shell, PathsBecomeFileUrlsAndAddressesStayAsTheyAre)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A local path becomes a file URL, an address with a scheme stays as parsed, a relative name
    // is resolved against the current directory, and an empty string gives an empty URL.
    const QString path = dir.filePath(QStringLiteral("affiche.jpg"));
    EXPECT_EQ(shellUrl(path), QUrl::fromLocalFile(path));
    EXPECT_EQ(shellUrl(QStringLiteral("https://www.imdb.com/title/tt0088846/")),
              QUrl(QStringLiteral("https://www.imdb.com/title/tt0088846/")));
    EXPECT_EQ(shellUrl(QStringLiteral("mailto:contact@example.org")).scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(shellUrl(QStringLiteral("relatif.txt")),
              QUrl::fromLocalFile(QDir::current().absoluteFilePath("relatif.txt")));
    EXPECT_TRUE(shellUrl(QString()).isEmpty());
}

TEST(Credentials, AskedOnceThenKeptForTheRun)
{
    app();
    ScriptedPrompter scripted;
    ScopedPrompter guard(scripted);
    // A service of the tests' own; headless there is no keyring, and the time-out is short.
    KeyringCredentials keyring(QStringLiteral("Kadrelio-tests"), 500);
    // The process id makes the account name differ from run to run.
    const QString account = QStringLiteral("asked-%1@test").arg(QCoreApplication::applicationPid());

    // One queued answer serves two lookups. The first asks through a password box titled with the
    // application name and naming the account; the second is served from the kept value, so only
    // one box is shown.
    scripted.answerText(QStringLiteral("s3cret"));
    EXPECT_EQ(keyring.password(account), QStringLiteral("s3cret"));
    EXPECT_EQ(keyring.password(account), QStringLiteral("s3cret"));
    ASSERT_EQ(scripted.shown().size(), 1u);
    EXPECT_EQ(scripted.shown()[0].kind, Kind::Password);
    EXPECT_EQ(scripted.shown()[0].title, QStringLiteral("Kadrelio"));
    EXPECT_EQ(scripted.shown()[0].text, QStringLiteral("Mot de passe de %1 :").arg(account));

    // remember stores a password without prompting, so this lookup adds no box.
    keyring.remember(QStringLiteral("SYSDBA@srv"), QStringLiteral("masterkey"));
    EXPECT_EQ(keyring.password(QStringLiteral("SYSDBA@srv")), QStringLiteral("masterkey"));
    EXPECT_EQ(scripted.shown().size(), 1u);

    // Cancelled: nothing kept, so the next call asks again.
    const QString other = account + QStringLiteral("-cancel");
    scripted.answerText(std::nullopt);
    // A cancelled prompt returns nullopt and keeps nothing, so the next lookup asks again and
    // takes the second queued answer.
    EXPECT_EQ(keyring.password(other), std::nullopt);
    scripted.answerText(QStringLiteral("later"));
    EXPECT_EQ(keyring.password(other), QStringLiteral("later"));
    EXPECT_EQ(scripted.pending(), 0);
    EXPECT_EQ(scripted.unanswered(), 0);

    EXPECT_EQ(clientLibraryName(), QStringLiteral("libfbclient.so.2"));
}

TEST(QtPrompter, BoxesAnswerWithTheButtonClicked)
{
    app();
    QtPrompter qt;

    // The clicked button decides the result: the second label gives index 1.
    whenModal([](QWidget* box) {
        ASSERT_NE(qobject_cast<QMessageBox*>(box), nullptr);
        ASSERT_NE(buttonCalled(box, QStringLiteral("Des Artistes")), nullptr);
        buttonCalled(box, QStringLiteral("Des Artistes"))->click();
    });
    EXPECT_EQ(qt.choose(AppTitle, QStringLiteral("Chercher"),
                        {QStringLiteral("Des Films"), QStringLiteral("Des Artistes"), QStringLiteral("Rien")}),
              1);

    // Escape closes a choice box without a button.
    whenModal([](QWidget* box) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &escape);
    });
    EXPECT_EQ(qt.choose(AppTitle, QStringLiteral("Chercher"), {QStringLiteral("Des Films")}), -1);

    whenModal([](QWidget* box) {
        ASSERT_NE(buttonCalled(box, QStringLiteral("Non")), nullptr);
        ASSERT_NE(buttonCalled(box, QStringLiteral("Annuler")), nullptr);
        buttonCalled(box, QStringLiteral("Non"))->click();
    });
    EXPECT_EQ(qt.askYesNoCancel(AppTitle, QStringLiteral("Enregistrer ?")), Answer::No);

    // Closing a yes/no box without a button reads as No.
    whenModal([](QWidget* box) { box->close(); });
    EXPECT_FALSE(qt.askYesNo(AppTitle, QStringLiteral("Supprimer ?")));

    // OK on an input box returns the proposed text unchanged.
    whenModal([](QWidget* box) {
        ASSERT_NE(buttonCalled(box, QStringLiteral("OK")), nullptr);
        buttonCalled(box, QStringLiteral("OK"))->click();
    });
    EXPECT_EQ(qt.input(AppTitle, QStringLiteral("Titre :"), QStringLiteral("Brazil")), QStringLiteral("Brazil"));
}

TEST(Translations, QtsOwnDialogsAndButtonsSpeakFrench)
{
    app();
    // With the French Qt translations installed, the test checks strings that Qt itself supplies:
    // a standard button, the labels and group titles of the font dialog, and the file model's
    // first header.
    ASSERT_TRUE(installFrenchQtTranslations(app()));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
    QFontDialog fonts;
    // The non-native dialog is used so that its labels exist as QLabel and QGroupBox children that
    // findChildren can reach.
    fonts.setOption(QFontDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* label : fonts.findChildren<QLabel*>())
        labels << label->text();
    for (const QGroupBox* box : fonts.findChildren<QGroupBox*>())
        labels << box->title();
    for (const char* french : {"&Police", "St&yle de police", "&Taille", "Effets"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(french))) << french << " in " << labels.join(", ").toStdString();
    QFileSystemModel files;
    EXPECT_EQ(files.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nom"));
}

// The machine's locale is not French in CI: the file dialog must not take its types, sizes or dates from it.
TEST(QtPrompter, FileDialogsShowTheirColumnsWholeAndInFrench)
{
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Sauvegardes")));
    // 12345 bytes is 12345 / 1024 ≈ 12.06 KiB, shown with one decimal as "12,1 ko". The fixed
    // modification time gives a known date cell, and the subfolder gives a folder row.
    QFile backup(dir.filePath(QStringLiteral("collection du 15 décembre.fkb")));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write(QByteArray(12345, 'x'));
    backup.close();
    const QDateTime when(QDate(2026, 12, 15), QTime(21, 40));
    ASSERT_TRUE(backup.open(QIODevice::ReadWrite));
    ASSERT_TRUE(backup.setFileTime(when, QFileDevice::FileModificationTime));
    backup.close();

    QtPrompter qt;
    QStringList rows;
    bool whole = true;
    // Runs while the dialog is open. It waits up to 30 seconds for both entries to appear, since
    // the listing fills in after the dialog opens. It then records four cells per row and the four
    // headers, and clears whole when a cell's text is wider than its column.
    whenModal([&](QWidget* window) {
        // The guard closes the dialog however the lambda ends, including an early return from a
        // failed ASSERT, so openFile always returns.
        const auto closeAtEnd = qScopeGuard([window] { window->close(); });
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->locale().language(), QLocale::French);
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        QDeadlineTimer guard(30000);
        while (view->model()->rowCount(view->rootIndex()) < 2 && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // One more pass handles updates queued with the last rows before the cells are read.
        QCoreApplication::processEvents();
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            QStringList cells;
            for (int column = 0; column < 4; ++column) {
                const QString text = model->index(row, column, view->rootIndex()).data().toString();
                cells << text;
                if (view->fontMetrics().horizontalAdvance(text) > view->header()->sectionSize(column))
                    whole = false;
            }
            rows << cells.join(QStringLiteral(" | "));
        }
        for (int column = 0; column < 4; ++column)
            rows << model->headerData(column, Qt::Horizontal).toString();
    });
    FileDialogOptions options;
    options.title = QStringLiteral("Sauvegarde");
    options.folder = dir.path();
    // Closing the dialog without choosing a file gives an empty result, which reads as false.
    EXPECT_FALSE(qt.openFile(options));
    // The folder's date is read back rather than fixed, since making the subfolder set it. It is
    // formatted the way the dialog shows dates.
    const QString folderDate = QFileInfo(dir.filePath(QStringLiteral("Sauvegardes")))
                                   .lastModified()
                                   .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    EXPECT_EQ(rows,
              QStringList({QStringLiteral("Sauvegardes |  | Dossier | ") + folderDate,
                           QStringLiteral("collection du 15 décembre.fkb | 12,1 ko | Fichier FKB | 15/12/2026 21:40"),
                           QStringLiteral("Nom"), QStringLiteral("Taille"), QStringLiteral("Type"),
                           QStringLiteral("Modifié le")}));
    EXPECT_TRUE(whole) << rows.join('\n').toStdString();
}

// A file dialog names its list of types "Type :" unless its caller gives the label another text.
TEST(QtPrompter, FileDialogsTakeTheirTypeLabelFromTheCaller)
{
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty label leaves the default "Type :", and a given label is shown as it is.
    const struct {
        QString given;
        QString shown;
    } cases[] = {{QString(), QStringLiteral("Type :")},
                 {QStringLiteral("Type du Fichier :"), QStringLiteral("Type du Fichier :")}};
    QtPrompter qt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        QString label;
        whenModal([&](QWidget* window) {
            const auto closeAtEnd = qScopeGuard([window] { window->close(); });
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            // The label is read while the dialog is open, and the guard then closes it, so
            // saveFile returns nothing.
            label = dialog->labelText(QFileDialog::FileType);
        });
        FileDialogOptions options;
        options.title = QStringLiteral("Selection du fichier Extraction");
        options.folder = dir.path();
        options.filter = QStringLiteral("Fichiers .xls (*.xls)");
        options.fileTypeLabel = c.given;
        EXPECT_FALSE(qt.saveFile(options));
        EXPECT_EQ(label, c.shown);
    }
}

TEST(TerminationSignals, TermAndIntReachTheEventLoop)
{
    app();
    TerminationSignals termination;
    // installed tells whether this instance took the handlers. The second instance at the end
    // shows that only one holds them at a time.
    ASSERT_TRUE(termination.installed());
    std::vector<int> received;
    QObject::connect(&termination, &TerminationSignals::received, [&](int number) { received.push_back(number); });
    // Caught before listening: kept until the event loop can take them.
    std::raise(SIGTERM);
    std::raise(SIGINT);
    // Before listen, processing events delivers nothing: the raised signals are held.
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());
    // listen lets the held signals reach received in the order they were raised. The loop below
    // pumps events and sleeps 5 ms per turn until both arrive or 30 seconds pass.
    termination.listen();
    // They come from the signals' own thread: a guard only for a program that never gets them.
    const QDeadlineTimer guard(30000);
    while (received.size() < 2 && !guard.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
    // A second instance while the first holds the handlers takes nothing.
    TerminationSignals second;
    EXPECT_FALSE(second.installed());
}
