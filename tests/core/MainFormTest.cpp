// The main window without a database: controls, recent records, children, quitting, fonts,
// background picture.
#include "app/core/MainForm.h"
#include "app/core/ChildForm.h"
#include "app/core/DataKadr.h"
#include "app/core/Images.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "platform/FakeShell.h"
#include "platform/QtPrompter.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform;

namespace {

// One application for the program, gone before the static objects are: the fonts that FormCreate
// registers are removed when it goes, through Qt's font cache, itself a static object.
class ApplicationEnvironment : public ::testing::Environment {
public:
    // Runs once, before the first test. It points the offscreen platform at a one-screen
    // configuration and then builds the program's only QApplication. The variable has to be set
    // first, because the platform plugin is chosen when the application is constructed.
    void SetUp() override
    {
        // Offscreen, the screen of a first start on a 1280 x 1024 display.
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && m_screen.isValid()) {
            // The file lives in m_screen, a temporary folder that lasts as long as the
            // environment, so it is still there when the application reads it.
            const QString config = m_screen.filePath(QStringLiteral("screen.json"));
            QFile file(config);
            // One screen of 1280 x 1024 at 96 dpi with a device pixel ratio of 1, so logical and
            // device pixels match in every size the tests measure.
            if (file.open(QIODevice::WriteOnly))
                file.write(R"({"screens": [{"name": "Ecran", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            file.close();
            // The plugin reads its settings from the text after the colon, so the variable becomes
            // "offscreen:configfile=<path>".
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        }
        // These are static because QApplication keeps argc and argv for its whole life, and it
        // outlives this call.
        static int argc = 1;
        static char name[] = "MainFormTest";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        // Several tests close a TMainForm, and this keeps those closes from making the application
        // quit.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { m_app.reset(); }

private:
    // Holds screen.json. If the folder could not be made, the default offscreen screen is used
    // instead.
    QTemporaryDir m_screen;
    // Empty until SetUp and reset in TearDown, so the application exists only while the tests run.
    std::unique_ptr<QApplication> m_app;
};

// gtest takes ownership of the environment when it is registered during static initialisation, and
// runs its SetUp and TearDown around the whole test run; the pointer is never read.
[[maybe_unused]] ::testing::Environment* const application =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Deletes the windows that a close left for later.
void settle()
{
    // processEvents alone does not run deletions posted by deleteLater at the current loop level,
    // so DeferredDelete events are sent explicitly. The following processEvents then handles
    // whatever those deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Sends a synthetic mouse event straight to w at local point at, by default 5,5 inside the widget.
// sendEvent is synchronous, so its effect can be checked as soon as the call returns.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at = QPoint(5, 5))
{
    // Qt reports the pressed button among the held buttons during a press but not after its
    // release. A left press therefore carries LeftButton, and a left release carries NoButton.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    // The global position is derived from the local one with mapToGlobal, so handlers that read
    // either position see the same point.
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Children with the class names the main window dispatches on.
class TTestChild : public TChildForm {
    Q_OBJECT
public:
    using TChildForm::TChildForm;
    // Number of SaveRecord calls, showing whether the main window routed a save to this window.
    int saves = 0;
    // Number of CancelChanges calls, counted the same way as saves.
    int undos = 0;
    QStringList captionsAtClose; // the frame's caption when this window was closed
    // Both overrides only count, so no record is touched and the tests see which window the
    // commands reached.
    void SaveRecord() override { ++saves; }
    void CancelChanges() override { ++undos; }

protected:
    // The caption is taken before the base close runs, so it is recorded whether or not the close
    // goes through.
    void closeEvent(QCloseEvent* e) override
    {
        captionsAtClose << MainForm->windowTitle();
        TChildForm::closeEvent(e);
    }
};

// Each of these subclasses declares Q_OBJECT, so its meta-object carries its own class name rather
// than TTestChild's.
class TListeFilmForm : public TTestChild {
    Q_OBJECT
public:
    using TTestChild::TTestChild;
};

class TListeExtractFilmForm : public TTestChild {
    Q_OBJECT
public:
    using TTestChild::TTestChild;
};

class TFilmForm : public TTestChild {
    Q_OBJECT
public:
    using TTestChild::TTestChild;
    // Zero until a test sets it. recordNumber returns it, which lets a recent entry with Tag 12
    // find this window.
    int number = 0;
    int recordNumber() const override { return number; }
};

// The person search results: the font command applies to its grid and stores it.
class TListeExtractGensForm : public TTestChild {
    Q_OBJECT
public:
    // The grid is named ListeGensGrid, the name under which the font command finds it. A grid of
    // that name in a TTestChild is left alone, as the font test shows.
    explicit TListeExtractGensForm(QWidget* parent = nullptr) : TTestChild(parent)
    {
        grid = new QTableWidget(3, 2, this);
        grid->setObjectName(QStringLiteral("ListeGensGrid"));
    }
    // The base commands are applied first. Police1 is then enabled, which the defaults leave
    // disabled, so the font command can reach this window.
    void applySharedCommands(TMainForm& mainForm) override
    {
        TChildForm::applySharedCommands(mainForm);
        mainForm.Police1->setEnabled(true);
    }
    // The form owns it through the Qt parent, so it is deleted with the window.
    QTableWidget* grid;
};

// Each test gets a fresh temporary program folder, plus a scripted prompter and a fake shell that
// the guards install for as long as the fixture lives.
class MainFormTest : public ::testing::Test {
protected:
    // It is removed when the fixture goes, together with the settings file and any pictures
    // written into it.
    QTemporaryDir folder;
    // Answers boxes from the answers queued beforehand and records every box shown.
    ScriptedPrompter prompter;
    // Declared after the prompter, so it is destroyed first and uninstalls the prompter before the
    // prompter itself goes.
    ScopedPrompter prompterGuard{prompter};
    // Records the addresses the program asks to open, instead of launching anything.
    FakeShell shell;
    ScopedShell shellGuard{shell};
    // Declared last, so it is destroyed first, while the prompter and shell are still installed
    // for any box or opening during its close.
    std::unique_ptr<TMainForm> form;

    void SetUp() override
    {
        // The tests run without the data module, and a module left over from another test would
        // change what the main window enables.
        ASSERT_EQ(DataKadr, nullptr);
        // Redirects both the program folder and the settings file into the temporary folder.
        // Settings written before create() are then what FormCreate reads.
        kad::setProgramFolder(folder.path());
        TSettingsFile::setInstancePath(settingsPath());
    }
    // The form is reset before settle, so windows its teardown closed later are deleted while the
    // program folder is still set.
    void TearDown() override
    {
        form.reset();
        settle();
        kad::setProgramFolder(QString());
    }

    QString settingsPath() const { return folder.filePath(kad::SettingsFileName); }
    // Refers to the file whose path SetUp set, so values written here before create() are seen at
    // creation.
    TSettingsFile& settings() { return TSettingsFile::instance(); }

    // FormCreate runs before show and reads the settings: recent entries, background picture and
    // user guide address. The title is replaced afterwards, so caption checks compare against
    // "Kadrelio test".
    TMainForm& create()
    {
        form = std::make_unique<TMainForm>();
        form->FormCreate(nullptr);
        form->resize(1000, 700);
        form->show();
        form->setWindowTitle(QStringLiteral("Kadrelio test"));
        return *form;
    }

    // The child gets its caption and Tag before it is wrapped, because the main window reads them
    // from the subwindow it makes. Tests pass -1 for a window the main window treats as unsaved.
    template <typename T> T* addChild(const QString& caption, int tag = 0)
    {
        auto* child = new T;
        child->setWindowTitle(caption);
        child->setTag(tag);
        QMdiSubWindow* frame = form->addChild(child);
        frame->resize(300, 200);
        frame->show();
        // Activating the frame makes the child activeChild and fires the main window's activation
        // handling, which sets the shared commands.
        form->MdiArea->setActiveSubWindow(frame);
        return child;
    }

    // Looks the action up by object name and returns null when none has that name, which the first
    // test asserts against.
    QAction* action(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
};

// Checks every named control as FormCreate leaves it: text, visibility, enabled state, hints,
// animation frame counts and timers.
TEST_F(MainFormTest, EveryControlHasItsCaptionAndStartState)
{
    create();
    struct Case {
        const char* name;
        const char* text;
        bool enabled;
        bool visible;
    };
    const Case menus[] = {
        {"Fichier1", "&Fichier", true, true},
        {"Nouveau1", "&Nouveau...", true, true},
        {"Ouvrir1", "&Ouvrir", true, true},
        {"Enregistrer1", "&Enregistrer et Fermer", false, true},
        {"ConfigImprimante1", "&Config Imprimante", true, true},
        {"LastOuvert", "Dernières Fiches Ouvertes", true, true},
        {"Quitter1", "&Quitter", true, true},
        {"AdministrationBase1", "&Administration Base", true, true},
        {"SaveBase", "Sauvegarde", true, true},
        {"RestorBase", "Restauration", true, true},
        {"EpurageBase1", "Epurage Base", true, true},
        {"SaveQuitte1", "Save && Power Off", true, true},
        {"CrationBasevide2", "Création Base Vide", true, true},
        {"LocalBase", "Ouvrir une autre Base", true, true},
        {"ScriptSQL", "Script de Mise à Jour...", false, true},
        {"EditeurSQL1", "Editeur SQL...", true, true},
        {"ImportExportFiches1", "Import / Export Fiches", true, true},
        {"Exportation1", "Exportation", true, true},
        {"CrationBaseVide1", "1 Création Base Extraction", true, true},
        {"ExtractionFicheActeur1", "2 Exporter Fiche Acteur", false, true},
        {"ExtactionFicheFilm1", "2 Exporter Fiche Film", false, true},
        {"SauvegardeBaseExportation1", "3 Sauvegarde Base Exportation", false, true},
        {"Importation1", "Importation", true, true},
        {"N1OuvrirSauvegarde1", "1 Ouvrir une Sauvegarde", true, true},
        {"N3FicheActeur1", "2 Importer Fiche Acteur", false, true},
        {"N2FicheFilm1", "2 Importer Fiche Film", false, true},
        {"N3FermerlaBasedeSauvegarde1", "3 Fermer la Base d'importation", false, true},
        {"GestiondesTablesassocies1", "Gestion des Tables associées", true, true},
        {"TabGenre", "Les Genres", true, true},
        {"LesTags1", "Les Tags", true, true},
        {"TabTagFilm", "Films", true, true},
        {"TabTagGens", "Artistes", true, true},
        {"TabTagTech", "Techniciens", true, true},
        {"TabDistri", "Les Distributeurs", true, true},
        {"TabMetiers", "Les Métiers", true, true},
        {"RechercheFilmspar1", "Recherche Films par ...", true, true},
        {"itreOriginal1", "Titres", true, true},
        {"TitreSouundex", "Titres FR Phonétique", true, true},
        {"Anne1", "Année de Sortie Fr", true, true},
        {"Pays1", "Pays", true, true},
        {"SearchByGenre", "Genre", true, true},
        {"SearchByTag", "Tag", true, true},
        {"SearchByDistri", "Distributeurs", true, true},
        {"ParSortieHebdomadaire1", "Sortie Hebdomadaire", true, true},
        {"PArNotation1", "Notation", true, true},
        {"Script1", "Script d'origine", true, true},
        {"EnSavoirplus1", "En Savoir plus...", true, true},
        {"RechercheArtistespar1", "Recherche Artistes par ...", true, true},
        {"SearchName", "Nom", true, true},
        {"Mtiers1", "Métiers", true, true},
        {"SearchActeurs", "Acteurs", true, true},
        {"SearchProd", "Producteurs", true, true},
        {"SearchRea", "Réalisation", true, true},
        {"SearchCom", "Compositeurs", true, true},
        {"SearchSce", "Scénaristes", true, true},
        {"SearchDia", "Dialoguistes", true, true},
        {"SearchGensByTag", "Tag", true, true},
        {"SearchTechByJob", "Métiers Techniques", true, true},
        {"SearchGensByRecomp", "Distinctions", true, true},
        {"SearchGensBybio", "Biographie", true, true},
        {"SearchGensByData", "Data", true, true},
        {"ListeGensDateN", "Triés par Date Naissance", true, true},
        {"ListeGensDateM", "Triés par Date Décès", true, true},
        {"Personnages1", "Personnage", true, true},
        {"Impressions1", "&Impressions", true, true},
        {"ransfertExcel1", "Transfert Excel ", false, true},
        {"Imprimer2", "Imprimer", false, true},
        {"Options1", "&Options", true, true},
        {"Police1", "P&olice", false, true},
        {"EffationnageImgaFond1", "&Supp.Image Fond", true, true},
        {"ModifierImageFond1", "Modifier Image Fond", true, true},
        {"ActCompletion", "Désactiver Complétion", true, false},
        {"Fentre1", "Fe&nêtre", true, true},
        {"Rorganiser1", "&Réorganiser", true, true},
        {"outFermer1", "Tout Fermer", true, true},
        {"FichesFilms1", "Films", true, false},
        {"FicheArtistes1", "Artistes", true, false},
        {"Extractions1", "Extractions", true, false},
        {"Impressions2", "Impressions", true, false},
        {"AffichesPhotos1", "Affiches && Photos", true, false},
        {"Aide1", "&Aide", true, true},
        {"Utiliserlaide1", "&Utiliser l'aide", false, true}, // no user guide address set
        {"Apropos2", "&A propos...", true, true},
    };
    // Each case is traced by name, so a failing entry of the table reports which action it was.
    for (const Case& c : menus) {
        SCOPED_TRACE(c.name);
        QAction* a = action(c.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(a->isVisible(), c.visible);
        if (!c.visible)
            a->setVisible(true); // Qt reports a hidden action as disabled
        EXPECT_EQ(a->isEnabled(), c.enabled);
        // The action's visibility is put back as it was, so the form is left as created.
        a->setVisible(c.visible);
    }
    EXPECT_EQ(form->KadrMenu->objectName(), QStringLiteral("KadrMenu"));
    // Ten top-level menus: Fichier1, AdministrationBase1, ImportExportFiches1,
    // GestiondesTablesassocies1, the two Recherche menus, Impressions1, Options1, Fentre1 and
    // Aide1.
    EXPECT_EQ(form->KadrMenu->actions().size(), 10);
    EXPECT_EQ(form->Enregistrer1->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    // The doubled "&&" is Qt's escape for a literal ampersand in a menu title.
    EXPECT_EQ(form->AffichesPhotos1->title(), QStringLiteral("Affiches && Photos"));

    const Case buttons[] = {
        {"BtnOpen", "&Liste des Films", true, true},       {"BtnOpenGens", "&Liste des Artistes", true, true},
        {"BtnNew", "&Nouveau Film", true, true},           {"BtnSave", "&Enregistre Modification", false, true},
        {"BtnUndo", "&Annulle Modification", false, true}, {"BtnExit", "&Quitte l'application", true, true},
    };
    // Matched to buttons by index, so the two arrays must keep the same order.
    const char* hints[] = {"Affiche la liste des Films", "Affiche la liste des Artistes",         "Cré un nouveau film",
                           "Enregistre la fiche active", "Annulle les modifs de la fiche active", "Quitte Kadrelio"};
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        const Case& c = buttons[i];
        SCOPED_TRACE(c.name);
        // The buttons are looked up by object name under LMDBackPanel1, the panel that holds them.
        auto* b = form->LMDBackPanel1->findChild<QToolButton*>(QString::fromLatin1(c.name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(hints[i]));
        EXPECT_EQ(b->isEnabled(), c.enabled);
        EXPECT_FALSE(b->icon().isNull());
    }

    struct Animation {
        const char* name;
        const char* hint;
        int frames;
        bool visible;
    };
    // TheMonster has no hint and starts hidden, and TrashBin is the only animation visible at
    // start.
    const Animation animations[] = {
        {"TrashBin", "Glisser vers moi pour effacer", 6, true},
        {"TheK7", "Glisser vers moi pour exporter un multimedia", 5, false},
        {"TheMonster", "", 29, false},
    };
    for (const Animation& a : animations) {
        SCOPED_TRACE(a.name);
        auto* image = form->LMDBackPanel1->findChild<TAnimatedImage*>(QString::fromLatin1(a.name));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->toolTip(), QString::fromUtf8(a.hint));
        EXPECT_EQ(image->frameCount(), a.frames);
        EXPECT_EQ(image->isVisible(), a.visible);
        EXPECT_FALSE(image->isRunning());
    }
    EXPECT_EQ(form->TheMonster->interval(), 150);
    // 1800000 ms is thirty minutes. The timer is already running right after creation.
    EXPECT_EQ(form->Timer1->interval(), 1800000);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->minimumSize(), QSize(690, 270));
    EXPECT_EQ(form->MdiArea->subWindowList().size(), 0);
    // The application font has an 11 pixel size once FormCreate has run.
    EXPECT_EQ(QApplication::font().pixelSize(), 11);
    EXPECT_TRUE(form->CompletionEnabled);
    EXPECT_EQ(form->FilmListSortIndex, 0);
    EXPECT_EQ(form->GensListSortIndex, 0);
}

// Timer1Timer shows the monster and runs it. The interval is cut to 1 ms so that it ends quickly.
TEST_F(MainFormTest, MonsterShowsAtTheTimerAndHidesWhenItStopsByItself)
{
    create();
    form->Timer1Timer();
    EXPECT_TRUE(form->TheMonster->isVisible());
    EXPECT_TRUE(form->TheMonster->isRunning());
    form->TheMonster->setInterval(1);
    QDeadlineTimer deadline(5000);
    // Events are processed in 10 ms slices for at most 5 s, so a monster that never stops fails
    // the test instead of hanging it.
    while (form->TheMonster->isRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(form->TheMonster->isRunning());
    EXPECT_FALSE(form->TheMonster->isVisible());

    form->LMDBackPanel1DblClick(); // runs it without showing it
    EXPECT_TRUE(form->TheMonster->isRunning());
    EXPECT_FALSE(form->TheMonster->isVisible());
}

// The address is written before create(), because creation reads it and enables Utiliserlaide1
// only when it is set.
TEST_F(MainFormTest, UserGuideOpensThroughTheShellWhenItHasAnAddress)
{
    settings().writeString(QStringLiteral("Options\\UserGuideAddress"),
                           QStringLiteral("https://example.org/guide.pdf"));
    create();
    ASSERT_TRUE(form->Utiliserlaide1->isEnabled());
    form->Utiliserlaide1->trigger();
    // Only the fake shell opens it, so no browser starts.
    EXPECT_EQ(shell.opened(), QStringList{QStringLiteral("https://example.org/guide.pdf")});
}

// Recent entries are stored under MainForm as a Count and then Caption and Tag per index, starting
// at 0.
TEST_F(MainFormTest, RecentRecordsAreReadAtCreationOpenTheirRecordAndAreWrittenAtClose)
{
    settings().writeInteger(QStringLiteral("MainForm\\LastOuvert.Count"), 3);
    const struct {
        const char* caption;
        int tag;
    } stored[] = {{"Metropolis (12)", 12}, {"Fritz Lang", -7}, {"Sans nom", 0}};
    for (int i = 0; i < 3; ++i) {
        settings().writeString(QStringLiteral("MainForm\\LastOuvert%1.Caption").arg(i),
                               QString::fromUtf8(stored[i].caption));
        settings().writeInteger(QStringLiteral("MainForm\\LastOuvert%1.Tag").arg(i), stored[i].tag);
    }
    create();
    QStringList opened;
    // Replaces the openers with lambdas that record the kind, the number and the opener's object
    // name, so no real record window opens.
    for (const char* kind : {"TFilmForm", "TGensForm"})
        form->recordOpeners[QString::fromLatin1(kind)] = [&opened, kind](int n, QWidget* opener) {
            opened << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(kind)).arg(n).arg(opener->objectName());
        };

    QList<QAction*> entries = form->recentEntries();
    ASSERT_EQ(entries.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->text(), QString::fromUtf8(stored[i].caption));
        EXPECT_EQ(entries[i]->data().toInt(), stored[i].tag);
        entries[i]->trigger();
    }
    // The sign of the Tag chooses the kind. Tag 12 opens film 12, Tag -7 opens person 7, and Tag 0
    // goes to the person opener with 0.
    EXPECT_EQ(opened, QStringList({QStringLiteral("TFilmForm 12 MainForm"), QStringLiteral("TGensForm 7 MainForm"),
                                   QStringLiteral("TGensForm 0 MainForm")}));

    // An open film window of that number is brought forward instead.
    opened.clear();
    // A film window whose recordNumber is 12 is what entry 0, Tag 12, looks for before calling an
    // opener.
    auto* film = addChild<TFilmForm>(QStringLiteral("Visualisation du Film N° : 12 (FilmForm)"));
    film->number = 12;
    film->subWindow()->move(300, 200);
    entries[0]->trigger();
    EXPECT_TRUE(opened.isEmpty());
    // It is moved to 3,5 instead of a new window being opened.
    EXPECT_EQ(film->subWindow()->pos(), QPoint(3, 5));
    film->subWindow()->close();
    // The closed film window is deleted, so it cannot answer the later recent entry triggers.
    settle();

    // New entries go first; a Tag already there keeps its place; the tenth goes when full.
    EXPECT_EQ(form->AddRecent(QStringLiteral("Autre"), -7), entries[1]);
    // The new entry goes first, giving Nosferatu, Metropolis, Fritz Lang, Sans nom, which is why
    // "Fritz Lang" is now at index 2.
    form->AddRecent(QStringLiteral("Nosferatu (30)"), 30);
    entries = form->recentEntries();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Nosferatu (30)"));
    EXPECT_EQ(entries[2]->text(), QStringLiteral("Fritz Lang"));

    // Button 0 is "Oui" in the quit question, and answering yes is what writes the entries.
    prompter.answerButton(0);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(settings().readInteger(QStringLiteral("MainForm\\LastOuvert.Count")), 4);
    const struct {
        const char* caption;
        int tag;
    } written[] = {{"Nosferatu (30)", 30}, {"Metropolis (12)", 12}, {"Fritz Lang", -7}, {"Sans nom", 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(settings().readString(QStringLiteral("MainForm\\LastOuvert%1.Caption").arg(i)),
                  QString::fromUtf8(written[i].caption));
        // The default 99 tells a missing key apart from a stored Tag of 0.
        EXPECT_EQ(settings().readInteger(QStringLiteral("MainForm\\LastOuvert%1.Tag").arg(i), 99), written[i].tag);
    }

    // This makes sixteen candidates. Only the newest MaxRecent are kept, Film 111 down to Film
    // 102, and Film 100, Film 101 and the four older entries drop out.
    for (int i = 0; i < 12; ++i)
        form->AddRecent(QStringLiteral("Film %1").arg(100 + i), 100 + i);
    entries = form->recentEntries();
    ASSERT_EQ(entries.size(), TMainForm::MaxRecent);
    EXPECT_EQ(entries.first()->text(), QStringLiteral("Film 111"));
    EXPECT_EQ(entries.last()->text(), QStringLiteral("Film 102"));
}

// Walks the children in order and stops at the first unsaved one, whose Tag is -1 here.
TEST_F(MainFormTest, CloseAllStopsAtTheFirstUnsavedWindowAndPutsTheCaptionBack)
{
    create();
    QPointer<TTestChild> first = addChild<TTestChild>(QStringLiteral("Premier"));
    QPointer<TTestChild> unsaved = addChild<TTestChild>(QStringLiteral("Non enregistré"), -1);
    QPointer<TTestChild> third = addChild<TTestChild>(QStringLiteral("Troisième"));

    // "Premier" closes, "Non enregistré" stops the walk, and "Troisième" is never reached.
    EXPECT_FALSE(form->CloseAllChildWindows(true));
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(unsaved.isNull());
    ASSERT_FALSE(third.isNull());
    // What remains keeps its order, and the window that stopped the walk becomes the active one.
    EXPECT_EQ(form->childForms(), QList<TChildForm*>({unsaved.data(), third.data()}));
    EXPECT_EQ(form->activeChild(), unsaved.data());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("Cette fiche n a pas ete enregistrée")});
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kadrelio test"));
    // Any busy cursor set during the walk is gone again, even after the early stop.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Once saved, the walk closes them all, showing its caption meanwhile.
    unsaved->setTag(0);
    prompter.clear();
    EXPECT_TRUE(form->CloseAllChildWindows(true));
    // Only third records a caption, because this fixture's unsaved window was made before any
    // close, and that caption is the one the walk sets while it runs.
    EXPECT_EQ(third->captionsAtClose, QStringList{QStringLiteral("Fermeture des fiches en cours .....")});
    settle();
    EXPECT_TRUE(unsaved.isNull());
    EXPECT_TRUE(third.isNull());
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kadrelio test"));
    // The screen cursor is left as an arrow for the tests that follow.
    setScreenCursor(Qt::ArrowCursor);
}

// The factory is replaced for TListeFilmForm, so BtnOpen builds a counted test child instead of
// the real list.
TEST_F(MainFormTest, ChildrenAreRearrangedAndFoundAgainAtTheAreaOrigin)
{
    create();
    int listsMade = 0;
    form->windowFactories[QStringLiteral("TListeFilmForm")] = [&listsMade] {
        ++listsMade;
        return new TListeFilmForm;
    };

    // A new list that is the only child starts at 0, 0, with the film list's Tag.
    form->BtnOpen->click();
    ASSERT_EQ(listsMade, 1);
    TChildForm* list = form->findChildByClassAndTag("TListeFilmForm", TMainForm::FilmListTag);
    ASSERT_NE(list, nullptr);
    // The list is the only child, so it opens at the origin of the area.
    EXPECT_EQ(list->subWindow()->pos(), QPoint(0, 0));

    // A search result carrying 100 comes first by Tag alone, but the film list is found by class.
    TChildForm* search = addChild<TListeExtractFilmForm>(QStringLiteral("Notation"), TMainForm::FilmListTag);
    // Both windows carry FilmListTag, and the list, added first, is what findChildByTag returns.
    EXPECT_EQ(form->findChildByTag(TMainForm::FilmListTag), list);
    search->subWindow()->move(150, 90);
    list->subWindow()->move(200, 150);
    list->subWindow()->showMinimized();

    // A second click makes no new list. It restores the minimized one, puts it at ForwardLeft and
    // ForwardTop, and activates it, while the search window stays where it was.
    form->BtnOpen->click();
    EXPECT_EQ(listsMade, 1);
    QMdiSubWindow* frame = list->subWindow();
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(frame->pos(), QPoint(TChildForm::ForwardLeft, TChildForm::ForwardTop));
    EXPECT_EQ(form->activeChild(), list);
    EXPECT_EQ(search->subWindow()->pos(), QPoint(150, 90));

    // From the menu: the box asks which list, and the first answer is the film list.
    prompter.answerButton(0);
    list->subWindow()->move(40, 40);
    form->Ouvrir1->trigger();
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].title, QStringLiteral("Ouverture des listes"));
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Vous voulez afficher la liste :"));
    EXPECT_EQ(prompter.shown()[0].buttons, QStringList({QStringLiteral("Des Films"), QStringLiteral("Des Artistes")}));
    // Answering "Des Films" brings the existing list to 3,5 rather than opening another.
    EXPECT_EQ(list->subWindow()->pos(), QPoint(3, 5));
    prompter.answerButton(1);
    // Button 1 asks for the person list, for which no factory is set, so nothing is added.
    form->Ouvrir1->trigger(); // no person list factory yet: nothing happens
    EXPECT_EQ(form->childForms().size(), 2);

    TChildForm* third = addChild<TTestChild>(QStringLiteral("Troisième"));
    // Rorganiser1 cascades the windows in childForms order, 20 pixels apart from 10,10: the list
    // at 10,10, the search at 30,30 and the third at 50,50.
    form->Rorganiser1->trigger();
    const QList<TChildForm*> children = form->childForms();
    ASSERT_EQ(children, QList<TChildForm*>({list, search, third}));
    for (int i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->subWindow()->pos(), QPoint(10 + 20 * i, 10 + 20 * i));
        EXPECT_TRUE(children[i]->subWindow()->isVisible());
    }

    // Opened from another child, a window lands at that child's top + 5 and left + 3.
    list->bringForward(third);
    EXPECT_EQ(list->subWindow()->pos(), QPoint(53, 55));
}

// A window's entry in the FichesFilms1 submenu activates it, and disappears when the window
// closes; the submenu shows only while it has entries.
TEST_F(MainFormTest, WindowMenuEntryFollowsItsWindow)
{
    create();
    QPointer<TTestChild> film = addChild<TTestChild>(QStringLiteral("Film"));
    film->registerInWindowMenu(*form, form->FichesFilms1, QStringLiteral("Metropolis"));
    TTestChild* other = addChild<TTestChild>(QStringLiteral("Autre"));
    other->registerInWindowMenu(*form, form->FichesFilms1, QStringLiteral("Nosferatu"));
    EXPECT_TRUE(form->FichesFilms1->menuAction()->isVisible());
    ASSERT_EQ(form->FichesFilms1->actions().size(), 2);
    EXPECT_EQ(form->FichesFilms1->actions()[0]->text(), QStringLiteral("Metropolis"));

    film->subWindow()->move(400, 300);
    // The entry at index 0 is Metropolis, registered first, and it brings its window to 3,5.
    form->FichesFilms1->actions()[0]->trigger();
    EXPECT_EQ(form->activeChild(), film.data());
    EXPECT_EQ(film->subWindow()->pos(), QPoint(3, 5));

    film->subWindow()->close();
    // The entry goes as soon as the window closes, before any deferred deletion has run.
    EXPECT_EQ(form->FichesFilms1->actions().size(), 1);
    EXPECT_TRUE(form->FichesFilms1->menuAction()->isVisible());
    other->subWindow()->close();
    EXPECT_TRUE(form->FichesFilms1->actions().isEmpty());
    EXPECT_FALSE(form->FichesFilms1->menuAction()->isVisible());
    // The closed window is deleted, which the QPointer then reports as null.
    settle();
    EXPECT_TRUE(film.isNull());
}

// Save, undo and close reach only windows that hold records. Activating any other window resets
// the shared commands.
TEST_F(MainFormTest, SharedCommandsAndSaveGoOnlyToRecordWindows)
{
    create();
    TListeExtractFilmForm* search = addChild<TListeExtractFilmForm>(QStringLiteral("Recherche"), 3);
    form->BtnSave->setEnabled(true);
    form->BtnUndo->setEnabled(true);
    form->TheK7->show();
    form->ActCompletion->setVisible(true);
    // The film is added after the commands are set by hand, and the search window is then
    // activated again so its defaults apply.
    QPointer<TFilmForm> film = addChild<TFilmForm>(QStringLiteral("Film"));
    // Activating a window without records sets the default commands.
    form->MdiArea->setActiveSubWindow(search->subWindow());
    for (const char* name : {"Enregistrer1", "Police1", "ransfertExcel1", "Imprimer2"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    EXPECT_FALSE(form->BtnSave->isEnabled());
    EXPECT_FALSE(form->BtnUndo->isEnabled());
    EXPECT_TRUE(form->TheK7->isHidden());
    EXPECT_FALSE(form->ActCompletion->isVisible());

    form->BtnSaveClick();
    form->BtnUndoClick();
    form->Enregistrer1Click();
    // Neither window counts anything, because the active window has no records and the film window
    // is not the active one.
    EXPECT_EQ(search->saves + search->undos, 0);
    EXPECT_EQ(film->saves + film->undos, 0);
    settle(); // Enregistrer1 closes the active window even when it saved nothing

    ASSERT_FALSE(film.isNull());
    // Once the film is active, the button clicks reach its SaveRecord and CancelChanges.
    form->MdiArea->setActiveSubWindow(film->subWindow());
    form->BtnSaveClick();
    form->BtnUndoClick();
    EXPECT_EQ(film->saves, 1);
    EXPECT_EQ(film->undos, 1);
    // Enregistrer1 saves the film once more and then closes it.
    form->Enregistrer1Click();
    EXPECT_EQ(film->saves, 2);
    settle();
    EXPECT_TRUE(film.isNull());
}

// The children are closed before the question. A "Non" keeps the form but leaves no backup, and
// only "Oui" stores the settings and copies them.
TEST_F(MainFormTest, QuitAsksAndOnlyYesClosesAndBacksUpTheSettings)
{
    create();
    form->DatabaseFileName = QStringLiteral("/films/KADREX21.FDB");
    form->AddRecent(QStringLiteral("Metropolis (12)"), 12);
    addChild<TTestChild>(QStringLiteral("Liste"));

    // Button 1 is "Non".
    prompter.answerButton(1);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(prompter.shown().size(), 1u);
    const auto& box = prompter.shown()[0];
    EXPECT_EQ(box.kind, ScriptedPrompter::Shown::Kind::Choose);
    EXPECT_EQ(box.title, QStringLiteral("Confirmation Fermeture"));
    EXPECT_EQ(box.text, QStringLiteral("C'est sur on quitte ???"));
    EXPECT_EQ(box.buttons, QStringList({QStringLiteral("Oui"), QStringLiteral("Non")}));
    settle();
    EXPECT_TRUE(form->childForms().isEmpty()); // the children went before the question
    // No backup file is written while the quit is refused.
    EXPECT_FALSE(QFile::exists(folder.filePath(kad::SettingsBackupFileName)));

    prompter.answerButton(0);
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    // DatabaseFileName is written under MainForm\DataBaseName.
    EXPECT_EQ(settings().readString(QStringLiteral("MainForm\\DataBaseName")), QStringLiteral("/films/KADREX21.FDB"));
    EXPECT_EQ(settings().readInteger(QStringLiteral("MainForm\\LastOuvert.Count")), 1);
    EXPECT_EQ(settings().readInteger(QStringLiteral("MainForm\\LastOuvert0.Tag")), 12);
    EXPECT_TRUE(settings().contains(QStringLiteral("MainForm\\Width")));
    // Only the first character of LastOpen, a single quote, is checked.
    EXPECT_TRUE(settings().readString(QStringLiteral("MainForm\\LastOpen")).startsWith(QLatin1Char('\'')));

    QFile original(settingsPath());
    QFile backup(folder.filePath(kad::SettingsBackupFileName));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // The backup is a byte-for-byte copy of the settings file as it was after the quit wrote it.
    EXPECT_EQ(backup.readAll(), original.readAll());
}

// The unsaved window stops the close before the Oui/Non question, so only the unsaved message is
// shown and no settings are written.
TEST_F(MainFormTest, QuitStopsAtAnUnsavedWindowWithoutAsking)
{
    create();
    addChild<TTestChild>(QStringLiteral("Fiche"), -1);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("Cette fiche n a pas ete enregistrée")});
    EXPECT_FALSE(settings().contains(QStringLiteral("MainForm\\DataBaseName")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Each trigger flips CompletionEnabled, and the caption names the action the next trigger will
// take.
TEST_F(MainFormTest, CompletionCommandTogglesItsCaption)
{
    create();
    form->ActCompletion->setVisible(true);
    form->ActCompletion->trigger();
    EXPECT_FALSE(form->CompletionEnabled);
    EXPECT_EQ(form->ActCompletion->text(), QStringLiteral("Activer Complétion"));
    form->ActCompletion->trigger();
    EXPECT_TRUE(form->CompletionEnabled);
    EXPECT_EQ(form->ActCompletion->text(), QStringLiteral("Désactiver Complétion"));
}

TEST_F(MainFormTest, FontCommandAppliesAndStoresTheSearchResultFont)
{
    create();
    QFont offered;
    int asked = 0;
    std::optional<std::pair<QFont, QColor>> answer;
    // The chooser is offered the target's current font and a colour. Returning nullopt counts as a
    // cancel, and a pair is taken as the chosen font and colour.
    form->fontChooser = [&](const QFont& font, const QColor&) {
        ++asked;
        offered = font;
        return answer;
    };
    auto* results = addChild<TListeExtractGensForm>(QStringLiteral("Recherche"), 7);
    QFont start(QStringLiteral("DejaVu Sans"));
    start.setPixelSize(12);
    results->grid->setFont(start);
    // Activating the results window enables the command through its applySharedCommands.
    ASSERT_TRUE(form->Police1->isEnabled()); // the window enables the command when activated

    form->Police1->trigger(); // cancelled
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(offered, start);
    // The target's Tag is recorded even when the choice is cancelled.
    EXPECT_EQ(form->FontTargetTag, 7);
    EXPECT_FALSE(settings().contains(QStringLiteral("ListeExtractGensForm\\NameFont")));

    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(13);
    arial.setBold(true);
    arial.setItalic(true);
    answer = std::make_pair(arial, QColor(255, 0, 0));
    form->Police1->trigger();
    EXPECT_EQ(results->grid->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(results->grid->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(settings().readString(QStringLiteral("ListeExtractGensForm\\NameFont")), QStringLiteral("Arial"));
    // The height is stored as the negated pixel size, 13 giving -13.
    EXPECT_EQ(settings().readInteger(QStringLiteral("ListeExtractGensForm\\HeightFont")), -13);
    // Colour 255,0,0 is stored as 255 and, in the next test, 0,0,255 as 0xFF0000, so red sits in
    // the lowest byte and blue in the highest.
    EXPECT_EQ(settings().readInteger(QStringLiteral("ListeExtractGensForm\\ColorFont")), 255);
    // Bold and italic together store 3, and underline alone stores 4 in the next test.
    EXPECT_EQ(settings().readInteger(QStringLiteral("ListeExtractGensForm\\StyleFont")), 3);
    EXPECT_TRUE(settings().contains(QStringLiteral("ListeExtractGensForm\\WindowState")));
    EXPECT_TRUE(settings().contains(QStringLiteral("ListeExtractGensForm\\Width")));
    // WindowState and Width are stored with the font, and Left is not.
    EXPECT_FALSE(settings().contains(QStringLiteral("ListeExtractGensForm\\Left")));

    // A window the command does not know gets nothing.
    TTestChild* other = addChild<TTestChild>(QStringLiteral("Autre"), 9);
    auto* grid = new QTableWidget(other);
    grid->setObjectName(QStringLiteral("ListeGensGrid"));
    grid->setFont(start);
    form->MdiArea->setActiveSubWindow(other->subWindow());
    // The command is called directly, even though this window left Police1 disabled. The Tag is
    // still recorded, but the grid keeps its font.
    form->Police1Click();
    EXPECT_EQ(form->FontTargetTag, 9);
    EXPECT_EQ(grid->font(), start);
}

// On a film window the font reaches the title fields but not the Observation notes, and applying
// it neither emits textChanged nor marks the document modified.
TEST_F(MainFormTest, FontCommandOnTheFilmWindowLeavesTheNotesAndTheChangeStateAlone)
{
    create();
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(16);
    arial.setUnderline(true);
    form->fontChooser = [&](const QFont&, const QColor&) {
        return std::make_optional(std::make_pair(arial, QColor(0, 0, 255)));
    };
    auto* film = addChild<TFilmForm>(QStringLiteral("Film"));
    auto* title = new QLineEdit(QStringLiteral("Metropolis"), film);
    title->setObjectName(QStringLiteral("TitreFilm"));
    auto* novel = new QTextEdit(film);
    novel->setObjectName(QStringLiteral("TitreRoman"));
    novel->setHtml(QStringLiteral("<p>Thea von Harbou</p><p>1926</p>"));
    // Cleared here, so the check after the command shows that the command itself does not set it.
    novel->document()->setModified(false);
    auto* notes = new QTextEdit(film);
    notes->setObjectName(QStringLiteral("Observation"));
    notes->setPlainText(QStringLiteral("Notes"));
    const QFont notesFont = notes->currentFont();
    int changes = 0;
    // Any textChanged emitted while the font is applied would be counted here.
    QObject::connect(novel, &QTextEdit::textChanged, [&changes] { ++changes; });

    form->Police1Click();
    EXPECT_EQ(title->font().family(), QStringLiteral("Arial"));
    QTextCursor cursor(novel->document());
    cursor.movePosition(QTextCursor::End);
    // The chosen font reaches the rich text down to its end, while its two blocks and the cursor
    // at 0 are kept.
    EXPECT_EQ(cursor.charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    EXPECT_TRUE(cursor.charFormat().fontUnderline());
    EXPECT_EQ(novel->document()->blockCount(), 2);
    EXPECT_EQ(novel->textCursor().position(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(novel->document()->isModified());
    EXPECT_EQ(notes->currentFont(), notesFont);
    EXPECT_EQ(settings().readString(QStringLiteral("XML\\FilmForm\\NameFont")), QStringLiteral("Arial"));
    EXPECT_EQ(settings().readInteger(QStringLiteral("XML\\FilmForm\\HeightFont")), -16);
    EXPECT_EQ(settings().readInteger(QStringLiteral("XML\\FilmForm\\ColorFont")), 0xFF0000);
    // The film window's font values go under XML\FilmForm rather than a section of their own.
    EXPECT_EQ(settings().readInteger(QStringLiteral("XML\\FilmForm\\StyleFont")), 4);
    EXPECT_TRUE(settings().contains(QStringLiteral("XML\\FilmForm\\WindowState")));
}

// A background picture path that cannot be read is reported once, however often the form is
// activated.
TEST_F(MainFormTest, BackgroundPictureIsChosenRemovedAndAnUnreadableOneReportedOnce)
{
    const QString broken = folder.filePath(QStringLiteral("fond.jpg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    settings().writeString(QStringLiteral("MainForm\\ImageFond"), broken);

    create();
    // Anything shown during creation is dropped, so only the activations' messages are counted.
    prompter.clear();
    // Police1 is enabled by hand so that the check below shows activation disabling it.
    form->Police1->setEnabled(true);
    form->FormActivate();
    form->FormActivate();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("Photo non lisible!!!")});
    EXPECT_TRUE(form->BackgroundPicture.isNull());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kadrelio test")); // no database: caption kept
    for (const char* name : {"ransfertExcel1", "Enregistrer1", "Imprimer2", "Police1"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;

    const QString picture = folder.filePath(QStringLiteral("fond.png"));
    QPixmap(40, 30).save(picture);
    prompter.clear();
    // The next file box answers with this picture's path.
    prompter.answerFile(picture);
    form->ModifierImageFond1->trigger();
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].file.title, QStringLiteral("Choisissez votre image de fond"));
    // The picture box opens in the Images folder under the program folder.
    EXPECT_EQ(prompter.shown()[0].file.folder, folder.path() + QStringLiteral("/Images"));
    EXPECT_EQ(form->BackgroundPicture.size(), QSize(40, 30));
    // The chosen path is stored and the picture loads at 40 x 30.
    EXPECT_EQ(settings().readString(QStringLiteral("MainForm\\ImageFond")), picture);

    // nullopt cancels the box, so the picture and the stored path stay as they are.
    prompter.answerFile(std::nullopt);
    form->FormDblClick();
    EXPECT_FALSE(form->BackgroundPicture.isNull());
    EXPECT_EQ(settings().readString(QStringLiteral("MainForm\\ImageFond")), picture);

    form->EffationnageImgaFond1->trigger();
    EXPECT_TRUE(form->BackgroundPicture.isNull());
    // The default "x" is not returned, so the key is still there, holding an empty string.
    EXPECT_EQ(settings().readString(QStringLiteral("MainForm\\ImageFond"), QStringLiteral("x")), QString());
}

// Only a left press shows the pressed glyph, and the button goes back to its released glyph on
// release.
TEST_F(MainFormTest, PressedButtonsShowTheirPressedGlyphOnlyForTheLeftButton)
{
    create();
    struct Case {
        QToolButton* button;
        int pressed;
        int released;
    };
    const Case cases[] = {{form->BtnExit, glyph::ExitPressed, glyph::Exit},
                          {form->BtnOpen, glyph::OpenListPressed, glyph::OpenList},
                          {form->BtnOpenGens, glyph::OpenListPressed, glyph::OpenList}};
    EXPECT_EQ(glyph::ExitPressed, 23);
    EXPECT_EQ(glyph::Exit, 22);
    EXPECT_EQ(glyph::OpenListPressed, 17);
    EXPECT_EQ(glyph::OpenList, 18);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        EXPECT_EQ(form->glyphIndex(c.button), c.released);
        // A right press leaves the released glyph.
        mouse(c.button, QEvent::MouseButtonPress, Qt::RightButton);
        EXPECT_EQ(form->glyphIndex(c.button), c.released);
        mouse(c.button, QEvent::MouseButtonRelease, Qt::RightButton);
        mouse(c.button, QEvent::MouseButtonPress, Qt::LeftButton);
        EXPECT_EQ(form->glyphIndex(c.button), c.pressed);
        // Released outside the button, so that it does not click.
        mouse(c.button, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(-5, -5));
        EXPECT_EQ(form->glyphIndex(c.button), c.released);
    }
    // No box shows, because releasing outside the button makes no click.
    EXPECT_TRUE(prompter.shown().empty());
    // The glyph list holds exactly glyph::Count images, and that count is 30.
    EXPECT_EQ(int(buttonGlyphs().size()), glyph::Count);
    EXPECT_EQ(glyph::Count, 30);
}

// The needed size is centred in the available area and clipped to it on each side.
TEST(MainFormFirstStartTest, TheFrameIsCentredInTheAvailableAreaAndBoundedByIt)
{
    const struct {
        QSize needed;
        QRect available;
        QRect placed;
    } cases[] = {
        {{913, 746}, {0, 0, 1280, 1024}, {183, 139, 913, 746}},
        {{1000, 700}, {0, 0, 1024, 728}, {12, 14, 1000, 700}},
        {{913, 746}, {1280, 30, 1920, 1050}, {1783, 182, 913, 746}},
        {{913, 746}, {0, 0, 800, 600}, {0, 0, 800, 600}},
        {{913, 746}, {0, 40, 1280, 720}, {183, 40, 913, 720}},
    };
    // Worked through: (1280 - 913) / 2 gives 183 and (1024 - 746) / 2 gives 139. An area starting
    // at 1280,30 moves the result by its origin. An 800 x 600 area yields the area itself, and a
    // height of 720 below 746 keeps top 40 while the width stays centred at 183.
    for (const auto& c : cases)
        EXPECT_EQ(TMainForm::FirstStartGeometry(c.needed, c.available), c.placed)
            << c.needed.width() << "x" << c.needed.height() << " in " << c.available.width() << "x"
            << c.available.height();
}

TEST_F(MainFormTest, AFirstStartHoldsTheWholeMenuBarAndAFilmWindowAtItsDesignSize)
{
    const QSize film(880, 620);
    form = std::make_unique<TMainForm>();
    // Set before FormCreate, because the first start size is derived from it.
    form->RecordDesignSize = film;
    form->FormCreate(nullptr);
    form->show();
    settle();
    const QRect available = form->screen()->availableGeometry();
    // With no stored settings, the frame lies within the screen's available area.
    EXPECT_TRUE(available.contains(form->frameGeometry()));
    const QSize needed = form->FirstStartSize();
    // The detailed checks apply only when the needed size fits that area.
    if (needed.width() <= available.width() && needed.height() <= available.height()) {
        EXPECT_EQ(form->size(), needed);
        for (QAction* menu : form->KadrMenu->actions()) {
            if (menu->isVisible()) {
                EXPECT_TRUE(form->KadrMenu->rect().contains(form->KadrMenu->actionGeometry(menu)))
                    << menu->text().toStdString();
            }
        }
        // Qt shows this button only when some menus do not fit the menu bar.
        auto* more = form->KadrMenu->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        EXPECT_TRUE(!more || more->isHidden());
        // A window of that design size opens at it, inside the area.
        auto* child = new TTestChild;
        child->resize(film);
        QMdiSubWindow* frame = form->addChild(child);
        frame->show();
        settle();
        EXPECT_EQ(child->size(), film);
        // The child keeps its design size and lies wholly inside the area's viewport.
        EXPECT_TRUE(form->MdiArea->viewport()->rect().contains(frame->geometry()));
    }

    // The placement is stored at the quit, and the next start takes it as it is.
    form->setGeometry(QRect(QPoint(40, 60), QSize(760, 540)));
    settle();
    const QRect left = form->geometry();
    // Writes the geometry that the next FormCreate restores unchanged.
    form->StoreSettings();
    // The old form is destroyed before the second one is created, so the second reads only what
    // StoreSettings wrote.
    form.reset();
    settle();
    form = std::make_unique<TMainForm>();
    form->RecordDesignSize = film;
    form->FormCreate(nullptr);
    EXPECT_EQ(form->geometry(), left);
}

// At its minimum width the toolbar must still show every caption whole, with the buttons both
// enabled and disabled.
TEST_F(MainFormTest, ToolbarCaptionsShowWholeAtTheSmallestWidthEnabledOrNot)
{
    // At its smallest width, which it cannot go below.
    form = std::make_unique<TMainForm>();
    form->FormCreate(nullptr);
    form->resize(form->minimumWidth(), form->height());
    form->show();
    settle();
    // The resize below the minimum is held at the minimum width.
    ASSERT_EQ(form->width(), form->minimumWidth());
    // Every animation showing, as when a film window is active and the monster runs.
    form->TheK7->show();
    form->TheMonster->show();
    QToolButton* const buttons[] = {form->BtnOpen, form->BtnOpenGens, form->BtnNew,
                                    form->BtnSave, form->BtnUndo,     form->BtnExit};
    // Both states are checked, as enabled and disabled buttons are drawn differently.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        for (QToolButton* b : buttons)
            b->setEnabled(enabled);
        settle();
        // The panel's preferred width fits within its real width.
        EXPECT_LE(form->LMDBackPanel1->sizeHint().width(), form->LMDBackPanel1->width());
        for (QToolButton* b : buttons) {
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_GE(b->width(), b->sizeHint().width());
            EXPECT_GE(b->height(), b->sizeHint().height());
            // The mnemonic "&" is removed before each word of the caption is measured against the
            // button's width.
            for (const QString& word : QString(b->text()).remove(QLatin1Char('&')).split(QLatin1Char(' ')))
                EXPECT_LT(b->fontMetrics().horizontalAdvance(word), b->width()) << word.toStdString();
        }
    }
}

#include "MainFormTest.moc"

namespace {

// The program's real boxes draw the accents of their capitals whole: the box is read while it shows, then closed.
TEST_F(MainFormTest, BoxesShowTheAccentsOfTheirCapitalsWhole)
{
    // Uses the program's real boxes, not the scripted prompter.
    create();
    QtPrompter boxes;
    const struct {
        const char* text;
        std::function<void(const QString&)> show;
    } cases[] = {
        {"Confirmez vous la suppression du Film N° :11 (Ô mort...)",
         [&](const QString& text) { boxes.confirmDeletion(QStringLiteral("Confirmation"), text); }},
        {"Émile Nuit", [&](const QString& text) { boxes.error(AppTitle, text); }},
        {"À quelle base ?", [&](const QString& text) { boxes.input(AppTitle, text, QString()); }},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        QImage shot;
        QFont font;
        bool found = false;
        // The zero-delay timer fires inside the modal box's own event loop, once the box is
        // showing. It grabs the label whose text matches, then rejects the dialog, which ends that
        // loop so that c.show returns.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            // With no modal widget, nothing is grabbed and found stays false.
            if (!box)
                return;
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text() == text) {
                    shot = label->grab().toImage();
                    font = label->font();
                    found = true;
                }
            qobject_cast<QDialog*>(box)->reject();
        });
        c.show(text);
        ASSERT_TRUE(found);
        // A first dark row above 0 means a blank line lies above the accents. A span equal to
        // wholeTextHeight for the label's font means no row was cut.
        const std::pair<int, int> rows = testsupport::darkRows(shot, shot.rect());
        ASSERT_GE(rows.first, 0);
        EXPECT_GT(rows.first, 0) << "the accent touches the top";
        EXPECT_EQ(rows.second - rows.first + 1, testsupport::wholeTextHeight(font, text)) << "clipped";
    }
}

} // namespace
