/*
 * A technician record window built on TPersonForm. FormCreate lays out the shared upper fields, a
 * biography tab and a filmography grid. OpenTechWindow reuses an open window for the same number,
 * or else creates one, restores its placement and loads it. Loading fills the filmography, the
 * record row and the tags inside a LoadingScope. Each activation refreshes the shared commands,
 * and afterwards the record, unless a load has just happened. Saving checks the name, then writes
 * the row and the tags using the TechTexts messages. Closing stores the font and the window
 * placement.
 */
#include "app/records/TechForm.h"

#include "app/core/DataKadr.h"
#include "app/core/LineMetrics.h"
#include "app/core/MainForm.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/core/SettingsFile.h"
#include "app/records/NotesEditor.h"
#include "app/records/RecordLink.h"
#include "app/records/StringGrid.h"
#include "app/records/TheImageForm.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One section serves the base form, font storage, and the restoring and saving of placement.
const QString SettingsSection = QStringLiteral("XML\\TechForm");

void say(const QString& text)
{
    platform::prompter().error(platform::AppTitle, text);
}

// The messages are handed to checkName, writeRow and saveTags, and are taken in the order the
// SaveTexts fields are declared.
const TPersonForm::SaveTexts TechTexts{
    QString::fromUtf8(
        "Hou lala ca va pas\r\npeut pas enregistrer\r\nle Technicien existe déja!!!!\r\nfaut faire attention"),
    QStringLiteral("Erreur recherche Technicien"),
    QStringLiteral("Eh Oh, il me faut au moins\r\nun nom pour ce technicien!!!"),
    QStringLiteral("Ah peut pas modifier Ce technicien ???"),
    QStringLiteral("Erreur suppression Technicien Tag"),
    QStringLiteral("Erreur association Tag->Technicien"),
};

} // namespace

TTechForm::TTechForm(TMainForm& mainForm) : TPersonForm(mainForm, persondata::Kind::Tech, SettingsSection)
{
    setObjectName(QStringLiteral("TechForm"));
    FormCreate();
}

TTechForm::~TTechForm() = default;

void TTechForm::FormCreate()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(
        createUpper({QStringLiteral("Nom :"), QStringLiteral("Date de naissance :"),
                     QString::fromUtf8("Date de décés :"), QStringLiteral("Observations :"), QStringLiteral("Tag ")},
                    nullptr));
    JvPage1 = new QTabWidget(this);
    JvPage1->setObjectName(QStringLiteral("JvPage1"));
    layout->addWidget(JvPage1, 1);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    Biographie = createBiography(TabSheet1);
    // The third column, with width 0, is hidden. It holds the film number that
    // ListeFilmoGridDblClick opens.
    ListeFilmoGrid = createFilmography(
        "ListeFilmoGrid",
        {QStringLiteral("Titre du Film"), QStringLiteral("JOB"), QStringLiteral("NumFilm"), QString::fromUtf8("Année")},
        {320, 220, 0, 100});
    auto* pageLayout = new QVBoxLayout(TabSheet2);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(ListeFilmoGrid);
    connect(ListeFilmoGrid, &QTableWidget::cellDoubleClicked, this, &TTechForm::ListeFilmoGridDblClick);
    JvPage1->addTab(TabSheet1, QStringLiteral("Biographie"));
    JvPage1->addTab(TabSheet2, QStringLiteral("Filmographie"));
    // The filmography tab is shown first. OpenTechWindow switches to the biography when asked.
    JvPage1->setCurrentIndex(1);
    applyStoredFont();
    lines::keepAccentRoomInside(this, Biographie);
    resize(DesignSize);
}

// ---- opening

TTechForm* TTechForm::OpenTechWindow(int n, QWidget* opener, bool biographyFirst, bool fromFilm)
{
    // Returns null with no main form, no data module, or a number of 0 or less.
    if (!MainForm || !DataKadr || n <= 0)
        return nullptr;
    TMainForm& frame = *MainForm;
    // A window already open for this number is brought forward instead of opening a second one.
    if (auto* open = qobject_cast<TTechForm*>(frame.findChildByClassAndNumber("TTechForm", n))) {
        open->bringForward(opener);
        if (fromFilm)
            open->focusAwayFromEdits();
        return open;
    }
    auto* form = new TTechForm(frame);
    if (biographyFirst)
        form->JvPage1->setCurrentIndex(0);
    QMdiSubWindow* sub = frame.addChild(form);
    // Minimise and close only, at the size and place it was left at.
    sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    TSettingsFile::instance().restorePlacement(sub, SettingsSection, TSettingsFile::Size | TSettingsFile::Location);
    // The size is fixed after the stored size is restored, so the window keeps it and cannot be
    // resized.
    sub->setFixedSize(sub->size());
    const QString caption = QStringLiteral("Visualisation du Technicien N° : %1 (TechForm)").arg(n);
    sub->setWindowTitle(caption);
    form->setWindowTitle(caption);
    form->LoadTech(n);
    // Set after the load so the next applySharedCommands returns before refreshRecord and does not
    // read again the data just loaded.
    form->m_skipNextRefresh = true;
    sub->show();
    if (fromFilm)
        form->focusAwayFromEdits();
    form->ShowBiographyModified(false);
    // Marked clean last, so the load's own changes do not count as edits.
    form->markClean();
    return form;
}

void TTechForm::registerOpeners(TMainForm& mainForm)
{
    // expandedTo keeps, in each dimension, the largest design size among the forms that register.
    mainForm.RecordDesignSize = mainForm.RecordDesignSize.expandedTo(DesignSize);
    mainForm.recordOpeners[QStringLiteral("TTechForm")] = [](int number, QWidget* opener) {
        const auto* child = qobject_cast<const TChildForm*>(opener);
        // The opener's class decides the start: a technician extract list opens on the biography,
        // and a film window moves focus away from the edits.
        const QString caller = child ? child->className() : QString();
        OpenTechWindow(number, opener, caller == QLatin1String("TListeExtractTechForm"),
                       caller == QLatin1String("TFilmForm"));
    };
}

// ---- loading

bool TTechForm::LoadTech(int n)
{
    // The scope is held through the whole load, covering every fill step below.
    const LoadingScope loading(*this);
    if (!loadRecord(n))
        return false;
    fillFilmography();
    // A failed row fill is reported, but the filmography and tags still load.
    if (!fillRow())
        say(QStringLiteral("Ah pas bon"));
    fillTags();
    LesTagsTag = 0;
    ClosingAllowed = true;
    // Loaded is false without a person row, and SaveTech then refuses to save.
    Loaded = m_record.person.has_value();
    return Loaded;
}

void TTechForm::fillFilmography()
{
    TPersonForm::fillFilmography(ListeFilmoGrid, m_record.jobs);
    std::vector<int> counts;
    try {
        counts = statements().counts(m_number);
    } catch (const fb::Error&) {
        say(QStringLiteral("Erreur Execution Requete"));
        // On a failed count the tab keeps its earlier text and visibility.
        return;
    }
    // The first count is used, or 0 when none came back. A count of 12 gives "Filmographie : 12",
    // and 0 hides the tab.
    const int count = counts.empty() ? 0 : counts.front();
    JvPage1->setTabText(1, QStringLiteral("Filmographie : %1").arg(count));
    JvPage1->setTabVisible(1, count != 0);
}

// ---- activation, undo, save, close

void TTechForm::applySharedCommands(TMainForm& mainForm)
{
    mainForm.Police1->setEnabled(true);
    mainForm.ransfertExcel1->setEnabled(false);
    mainForm.Imprimer2->setEnabled(true);
    mainForm.TheK7->setVisible(false);
    mainForm.ActCompletion->setVisible(false);
    // A tag of -1 means edited, and it enables save and undo.
    const bool changed = tag() == -1;
    mainForm.BtnSave->setEnabled(changed);
    mainForm.BtnUndo->setEnabled(changed);
    mainForm.Enregistrer1->setEnabled(changed);
    if (m_skipNextRefresh) {
        m_skipNextRefresh = false;
        return;
    }
    // With no record number there is nothing to refresh.
    if (m_number <= 0)
        return;
    if (!refreshRecord())
        return;
    const LoadingScope loading(*this);
    fillFilmography();
}

void TTechForm::CancelChanges()
{
    // Undo is a full reload of the stored record followed by a clean mark.
    LoadTech(m_number);
    markClean();
}

bool TTechForm::SaveTech()
{
    if (!Loaded || !DataKadr) {
        platform::prompter().warning(
            platform::AppTitle,
            QString::fromUtf8("Le technicien N° %1 n'a pas pu être lu : il ne peut pas être sauvegardé.")
                .arg(m_number));
        return false;
    }
    const QString name = NomGens->text().trimmed();
    // The trimmed name is checked, so a name of only blanks counts as empty.
    if (!checkName(name, TechTexts))
        return false;
    ScreenCursorGuard busy(Qt::WaitCursor);
    if (!writeRow(name, TechTexts, 0))
        return false;
    // Tags are saved only after the row write succeeds.
    saveTags(TechTexts);
    markClean();
    LoadedAlias = name;
    return true;
}

QString TTechForm::closeQuestion() const
{
    return QStringLiteral("Vous avez modifié le Technicien N° %1\r\nOn sauvegarde ???").arg(m_number);
}

void TTechForm::closed()
{
    TSettingsFile& settings = TSettingsFile::instance();
    settings.beginBatch();
    settings.writeFont(SettingsSection,
                       TSettingsFile::fontValues(NomGens->font(), NomGens->palette().color(QPalette::Text)));
    // The MDI subwindow's placement is stored when there is one, and the form's own otherwise,
    // matching what OpenTechWindow restores.
    settings.savePlacement(subWindow() ? static_cast<QWidget*>(subWindow()) : this, SettingsSection,
                           TSettingsFile::State | TSettingsFile::Size | TSettingsFile::Location);
    settings.endBatch();
    NotesEditor::clearHintReceiver();
    m_mainForm.Police1->setEnabled(false);
}

// ---- handlers

void TTechForm::ListeFilmoGridDblClick()
{
    bool ok = false;
    // Reads the hidden film number of the current row. An empty or non-numeric cell leaves ok
    // false, and nothing opens.
    const int film = ListeFilmoGrid->cells(2, ListeFilmoGrid->currentRowIndex()).toInt(&ok);
    if (ok && film > 0)
        m_mainForm.openRecord("TFilmForm", film, this);
}

void TTechForm::BiographieURLClick(const QString& link, Qt::MouseButton button)
{
    // Every link goes to the shell, record links included.
    if (button == Qt::LeftButton)
        recordlink::openOutsideLink(link);
}

void TTechForm::FilesDropped(const QString& file)
{
    // Only the photo and biography zones take a dropped file. Drops on any other zone are ignored.
    const QString& zone = dropZone();
    if (zone == QLatin1String("AffGens"))
        HeadPhotoFromFile(file);
    else if (zone == QLatin1String("Biographie"))
        Biographie->LoadFile(file);
}
