/*
 * The application's main MDI frame. It builds the menu bar, a toolbar row of glyph buttons and
 * animations, and an MDI area that can paint a chosen background picture. Child list and record
 * windows join through addChild and are tracked through childForms, which skips children already
 * closing; whichever child becomes active re-applies its shared commands to the frame's menu items
 * and buttons. Settings are read in FormCreate and written in StoreSettings: placement, the
 * recent-record submenu, the background file and the database name. Closing runs FormCloseQuery,
 * then FormClose, then EndSession.
 */
#include "app/core/MainForm.h"

#include "app/core/ChildForm.h"
#include "app/core/DataKadr.h"
#include "app/core/Images.h"
#include "app/core/LineMetrics.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "app/core/SignalEnd.h"
#include "app/core/SplashForm.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/FrenchDialogs.h"
#include "platform/Prompter.h"
#include "platform/QtPrompter.h"
#include "platform/Shell.h"
#include "platform/TerminationSignals.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The global frame pointer. The constructor sets it before building anything, and the destructor
// clears it only while it still points to this frame.
TMainForm* MainForm = nullptr;

namespace {

// The section under which restorePlacement and savePlacement keep the frame's state, size and
// location.
const QString MainSection = QStringLiteral("MainForm");

QString mainKey(const QString& name)
{
    // Prefixes the name and passes it through settingsKey, so mainKey("Width") gives
    // settingsKey("XML\\MainForm\\Width").
    return settingsKey(QStringLiteral("XML\\MainForm\\") + name);
}

// Tahoma, height -11: the wine package's file when installed (fontconfig does not see it),
// else the desktop's sans font at the same height. Its bold face (tahomabd.ttf) is left out: its outlines are
// drawn at the regular weight, wider; without it, bold Tahoma is the regular face emboldened.
QFont defaultWindowFont()
{
    // Computed once per process. A null string means the search has not run yet, which is
    // different from a search that found nothing.
    static QString family;
    if (family.isNull()) {
        // A non-null empty string marks the search as started, so later calls skip it whatever the
        // result.
        family = QStringLiteral("");
        // Each path is registered only when its file exists, and only the first family that
        // registers successfully is kept.
        for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf"}) {
            const QString path = QString::fromLatin1(file);
            if (!QFileInfo::exists(path))
                continue;
            const int id = QFontDatabase::addApplicationFont(path);
            // addApplicationFont returns -1 when the file cannot be loaded; that case leaves
            // family empty and lets the fallback below run.
            if (id >= 0 && family.isEmpty())
                family = QFontDatabase::applicationFontFamilies(id).value(0);
        }
        if (family.isEmpty())
            family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    QFont font(family);
    // A pixel size keeps the height the same at every screen resolution, where a point size would
    // scale with the DPI.
    font.setPixelSize(11);
    return font;
}

// The MDI client: paints the frame's background picture stretched, and a double click on it
// chooses the picture.
class TMdiClient : public QMdiArea {
public:
    // Keeps the frame so it can read BackgroundPicture when painting and call FormDblClick on a
    // double click.
    explicit TMdiClient(TMainForm* frame) : QMdiArea(frame), m_frame(frame) {}

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // With no picture, the area paints its usual background.
        if (m_frame->BackgroundPicture.isNull()) {
            QMdiArea::paintEvent(e);
            return;
        }
        // The painter works on the viewport because QMdiArea is a scroll area. Drawing into the
        // viewport's rect stretches the picture to fill it and does not keep its proportions.
        QPainter painter(viewport());
        painter.drawPixmap(viewport()->rect(), m_frame->BackgroundPicture);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // Only a left double click opens the picture chooser; any other button goes to QMdiArea's
        // own handling.
        if (e->button() == Qt::LeftButton)
            m_frame->FormDblClick();
        else
            QMdiArea::mouseDoubleClickEvent(e);
    }

private:
    TMainForm* m_frame;
};

// Gives the menu and its menuAction the same object name, so either one can be found by name.
QMenu* addMenu(QMenuBar* bar, const char* name, const QString& title)
{
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

// With visible false, the submenu exists but its entry is hidden in the parent; the Window
// submenus are created this way.
QMenu* addSubmenu(QMenu* parent, const char* name, const QString& title, bool visible = true)
{
    QMenu* menu = parent->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setVisible(visible);
    return menu;
}

// Items created with enabled false wait for an active child's applySharedCommands to turn them on.
QAction* addItem(QMenu* menu, const char* name, const QString& text, bool enabled = true)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

// A toolbar button with its glyph above its caption, the caption broken onto two lines where they come out most
// even: so the six buttons and the animations fit in the frame's smallest width, where captions beside their
// glyph are cut. text() keeps the caption as given.
class ToolbarButton : public QToolButton {
public:
    // The style places the glyph above the text. paintEvent below redraws the label itself, but it
    // follows the same layout.
    explicit ToolbarButton(QWidget* parent) : QToolButton(parent) { setToolButtonStyle(Qt::ToolButtonTextUnderIcon); }

    // Content width is the wider of the icon and the caption padded by one blank on each side.
    // Content height is icon height + 4 + caption height. With a 24x24 icon and a padded two-line
    // caption of 60x26, the content is 60x54 before the style adds its panel margins.
    QSize sizeHint() const override
    {
        // Polishing first makes fontMetrics and the style reflect the final font before measuring.
        ensurePolished();
        QStyleOptionToolButton option;
        initStyleOption(&option);
        const QFontMetrics metrics = fontMetrics();
        QSize label = metrics.size(Qt::TextShowMnemonic, caption());
        label.rwidth() += 2 * metrics.horizontalAdvance(QLatin1Char(' '));
        const QSize content(std::max(iconSize().width(), label.width()), iconSize().height() + 4 + label.height());
        option.rect.setSize(content);
        return style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, this);
    }
    // Equal to sizeHint so a layout never squeezes the button below its caption, which would cut
    // the caption.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The style draws only the panel. Text and icon are cleared from its copy of the option so the
    // glyph and the broken caption are not drawn twice.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // The style draws the panel (raised under the mouse, sunken while pressed); the label is drawn here.
        QStyleOptionToolButton panel = option;
        panel.text.clear();
        panel.icon = QIcon();
        painter.drawComplexControl(QStyle::CC_ToolButton, panel);

        // The drawing area is the button's sub-control rectangle inset by the frame width on every
        // side.
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        QRect area = style()
                         ->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, this)
                         .adjusted(frame, frame, -frame, -frame);
        // A pressed or checked button shifts its content by the style's own offsets, as a standard
        // tool button does.
        if (option.state & (QStyle::State_Sunken | QStyle::State_On))
            area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                           style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
        // Disabled wins. The hover (Active) icon mode is used only for an auto-raise button under
        // the mouse; every other case uses Normal.
        const QIcon::Mode mode = !isEnabled()                                              ? QIcon::Disabled
                                 : autoRaise() && (option.state & QStyle::State_MouseOver) ? QIcon::Active
                                                                                           : QIcon::Normal;
        // The glyph band is the icon height plus the same 4-pixel gap that sizeHint reserves.
        const QRect glyph(area.left(), area.top(), area.width(), iconSize().height() + 4);
        style()->drawItemPixmap(&painter, glyph, Qt::AlignCenter, icon().pixmap(iconSize(), devicePixelRatio(), mode));
        int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        // The ampersand is always consumed as a mnemonic, but its underline is hidden when the
        // style does not underline shortcuts.
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
            flags |= Qt::TextHideMnemonic;
        // The caption starts one pixel inside the bottom of the glyph band and stops one pixel
        // above the area's bottom.
        style()->drawItemText(&painter, area.adjusted(0, glyph.height() - 1, 0, -1), flags, option.palette, isEnabled(),
                              caption(), QPalette::ButtonText);
    }

private:
    // Broken at the blank that leaves the wider line narrowest; a single word stays on one line.
    QString caption() const
    {
        // For "&Nouveau Film", the single blank gives "&Nouveau" and "Film". The wider of these,
        // "&Nouveau", is narrower than the whole text, so the caption becomes two lines. With
        // several blanks, the split whose wider line is narrowest wins.
        const QString text = this->text();
        const QFontMetrics metrics = fontMetrics();
        // TextShowMnemonic measures without the ampersand, the same way the caption is drawn.
        const auto width = [&](const QString& line) { return metrics.size(Qt::TextShowMnemonic, line).width(); };
        QString best = text;
        int bestWidth = width(text);
        // Each blank is tried in turn; a split replaces the best one only when it is strictly
        // narrower.
        for (qsizetype at = text.indexOf(QLatin1Char(' ')); at >= 0; at = text.indexOf(QLatin1Char(' '), at + 1)) {
            const QString first = text.left(at);
            const QString second = text.mid(at + 1);
            if (const int w = std::max(width(first), width(second)); w < bestWidth) {
                bestWidth = w;
                best = first + QLatin1Char('\n') + second;
            }
        }
        return best;
    }
};

// Where the font command reads and stores a window's font.
struct FontTarget {
    // List and SearchResult change only the named control. Film and Person change every edit
    // control of the window.
    enum Kind { List, SearchResult, Film, Person };
    Kind kind;
    // Looked up by object name inside the child; Police1Click starts the dialog from this
    // control's font and text colour.
    const char* widget;  // the control whose font the dialog starts from
    const char* section; // where its four values go (lists store theirs when they close)
    // Flags for savePlacement. The list entries have 0 here and no section because applyFont
    // stores nothing for them.
    int placement;
};

std::optional<FontTarget> fontTarget(const TChildForm& child)
{
    using S = TSettingsFile;
    // The two list windows are matched by tag, which is checked before the class table, so any
    // child carrying one of these tags is treated as a list.
    if (child.tag() == TMainForm::FilmListTag)
        return FontTarget{FontTarget::List, "ListeFilmGrid", "", 0};
    if (child.tag() == TMainForm::GensListTag)
        return FontTarget{FontTarget::List, "ListeGensGrid", "", 0};
    // Built once. Children are matched against it by their className string, and a class not in
    // the table gives nullopt.
    static const struct {
        const char* className;
        FontTarget target;
    } byClass[] = {
        {"TListeExtractGensForm",
         {FontTarget::SearchResult, "ListeGensGrid", "ListeExtractGensForm", S::State | S::Size}},
        {"TListeExtractFilmForm",
         {FontTarget::SearchResult, "ListeFilmGrid", "ListeExtractFilmForm", S::State | S::Size}},
        {"TListeExtractTechForm",
         {FontTarget::SearchResult, "ListeTechGrid", "ListeExtractTechForm", S::State | S::Size}},
        {"TFilmForm", {FontTarget::Film, "TitreFilm", "XML\\FilmForm", S::State}},
        {"TGensForm", {FontTarget::Person, "NomGens", "XML\\GensForm", S::State}},
        {"TTechForm", {FontTarget::Person, "NomGens", "XML\\TechForm", S::State | S::Size | S::Location}},
    };
    const QString name = child.className();
    for (const auto& entry : byClass)
        if (name == QLatin1String(entry.className))
            return entry.target;
    return std::nullopt;
}

// Sets both Text, used by edit contents, and WindowText, used by labels and frames, so the colour
// shows on either kind of widget.
void setFontAndColor(QWidget* w, const QFont& font, const QColor& color)
{
    w->setFont(font);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    w->setPalette(palette);
}

// The fold expression runs one lambda per widget type, in the order given. findChildren searches
// recursively, so controls inside nested panels are included.
template <typename... Widgets> void setFontOfAll(QWidget& window, const QFont& font, const QColor& color)
{
    (
        [&] {
            for (Widgets* w : window.findChildren<Widgets*>())
                setFontAndColor(w, font, color);
        }(),
        ...);
}

// The font dialog with a colour button: Qt's font dialog offers no colour.
std::optional<std::pair<QFont, QColor>> fontDialog(QWidget* parent, const QFont& font, const QColor& color)
{
    // The font dialog is embedded as a plain widget, with no buttons of its own and non-native,
    // inside an outer dialog that adds the colour button, OK and Cancel. On Cancel, nullopt is
    // returned and any colour picked meanwhile is dropped.
    QDialog dialog(parent);
    platform::frenchDialog(dialog);
    dialog.setWindowTitle(QStringLiteral("Police"));
    // Owned by the outer dialog, which lives on the stack, so currentFont can still be read after
    // exec returns.
    auto* fonts = new QFontDialog(font, &dialog);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    QColor chosen = color;
    auto* colorButton = new QPushButton(QStringLiteral("Couleur..."), &dialog);
    // The colour takes effect only when the nested colour dialog is accepted with a valid colour;
    // otherwise `chosen` keeps its previous value.
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        QColorDialog colors(chosen, &dialog);
        platform::frenchDialog(colors);
        if (colors.exec() == QDialog::Accepted && colors.selectedColor().isValid())
            chosen = colors.selectedColor();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(colorButton);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    layout->addLayout(bottom);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return std::make_pair(fonts->currentFont(), chosen);
}

} // namespace

// The rich-text title keeps its paragraphs; only its characters take the font. Its change
// notifications stay off so the font alone does not flag the window as changed.
void setRichTextFont(QTextEdit* edit, const QFont& font, const QColor& color)
{
    QTextDocument* document = edit->document();
    // Restored at the end because merging the format would otherwise leave the document marked as
    // modified.
    const bool wasModified = document->isModified();
    const QSignalBlocker editBlocker(edit);
    const QSignalBlocker documentBlocker(document);
    QTextCharFormat format;
    format.setFontFamilies({font.family()});
    // pointSizeF is not positive for a pixel-sized font, so the size is converted. At 11 px and 96
    // dpi this gives 11 * 72 / 96 = 8.25, which rounds to 8 points.
    double points = font.pointSizeF();
    if (points <= 0)
        points = std::abs(font.pixelSize()) * 72.0 / edit->logicalDpiY();
    format.setFontPointSize(std::round(points));
    format.setForeground(color);
    // Only two weights result: any weight that QFont::bold counts as bold becomes Bold, and every
    // other weight becomes Normal.
    format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(font.italic());
    format.setFontUnderline(font.underline());
    format.setFontStrikeOut(font.strikeOut());
    // Merging over the whole document changes only the properties set above and leaves the other
    // character properties as they are.
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    // Collapsing the cursor to the start leaves no selection showing after the change.
    cursor.movePosition(QTextCursor::Start);
    edit->setTextCursor(cursor);
    document->setModified(wasModified);
}

void applyFilmWindowFont(QWidget& window, const QFont& font, const QColor& color)
{
    // QTextEdit is not among these types, so the rich-text title is left out here and handled
    // separately below.
    setFontOfAll<QLineEdit, QComboBox, QPlainTextEdit, QTableView>(window, font, color);
    if (auto* title = window.findChild<QTextEdit*>(QStringLiteral("TitreRoman")))
        setRichTextFont(title, font, color);
}

void setScreenCursor(Qt::CursorShape shape)
{
    // setOverrideCursor stacks cursors, so restoring the arrow pops every level.
    if (shape == Qt::ArrowCursor) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    // Other shapes replace the top cursor instead of pushing a new one, so calls to this function
    // never add more than one level.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(shape);
    else
        QApplication::setOverrideCursor(shape);
}

// ---------------------------------------------------------------------------------------------
// Construction: the controls as the frame's design has them.

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), m_buttonImages(buttonGlyphs())
{
    // Set before anything else is built.
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kadrelio (MainForm)"));
    // The smallest size the frame can be given.
    setMinimumSize(690, 270);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The toolbar row above the MDI area. The area's stretch factor of 1 gives it all of the extra
    // height.
    LMDBackPanel1 = new QFrame(central);
    MdiArea = new TMdiClient(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    // Activating a child never maximizes it, even when another child is maximized.
    MdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    layout->addWidget(LMDBackPanel1);
    layout->addWidget(MdiArea, 1);
    setCentralWidget(central);

    createMenus();
    createToolbar();

    // The signal also fires with a null window when no child is active; that case changes nothing.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* frame) {
        if (!frame)
            return;
        if (auto* child = qobject_cast<TChildForm*>(frame->widget()))
            child->applySharedCommands(*this);
    });

    // Fires every 1 800 000 ms, that is every 30 minutes, to show and start the monster animation.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1800000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    Timer1->start();
}

TMainForm::~TMainForm()
{
    // The children go first, while the commands they touch still exist.
    MdiArea->disconnect(this);
    // Deleting the sub-windows directly skips their close handlers.
    for (QMdiSubWindow* frame : MdiArea->subWindowList())
        delete frame;
    // Another frame may have taken over the global pointer; in that case it is left alone.
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::createMenus()
{
    // Each menu and item gets an object name equal to the identifier of its member, so it can be
    // found by name. In the texts, "&&" shows a single ampersand.
    KadrMenu = menuBar();
    KadrMenu->setObjectName(QStringLiteral("KadrMenu"));

    Fichier1 = addMenu(KadrMenu, "Fichier1", QStringLiteral("&Fichier"));
    Nouveau1 = addItem(Fichier1, "Nouveau1", QStringLiteral("&Nouveau..."));
    Ouvrir1 = addItem(Fichier1, "Ouvrir1", QStringLiteral("&Ouvrir"));
    Enregistrer1 = addItem(Fichier1, "Enregistrer1", QStringLiteral("&Enregistrer et Fermer"), false);
    // Ctrl+S triggers the item only while it is enabled, and it starts disabled.
    Enregistrer1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ConfigImprimante1 = addItem(Fichier1, "ConfigImprimante1", QStringLiteral("&Config Imprimante"));
    LastOuvert = addSubmenu(Fichier1, "LastOuvert", QStringLiteral("Dernières Fiches Ouvertes"));
    Quitter1 = addItem(Fichier1, "Quitter1", QStringLiteral("&Quitter"));

    AdministrationBase1 = addMenu(KadrMenu, "AdministrationBase1", QStringLiteral("&Administration Base"));
    SaveBase = addItem(AdministrationBase1, "SaveBase", QStringLiteral("Sauvegarde"));
    RestorBase = addItem(AdministrationBase1, "RestorBase", QStringLiteral("Restauration"));
    EpurageBase1 = addItem(AdministrationBase1, "EpurageBase1", QStringLiteral("Epurage Base"));
    SaveQuitte1 = addItem(AdministrationBase1, "SaveQuitte1", QStringLiteral("Save && Power Off"));
    CrationBasevide2 = addItem(AdministrationBase1, "CrationBasevide2", QStringLiteral("Création Base Vide"));
    LocalBase = addItem(AdministrationBase1, "LocalBase", QStringLiteral("Ouvrir une autre Base"));
    ScriptSQL = addItem(AdministrationBase1, "ScriptSQL", QStringLiteral("Script de Mise à Jour..."), false);
    EditeurSQL1 = addItem(AdministrationBase1, "EditeurSQL1", QStringLiteral("Editeur SQL..."));

    ImportExportFiches1 = addMenu(KadrMenu, "ImportExportFiches1", QStringLiteral("Import / Export Fiches"));
    Exportation1 = addSubmenu(ImportExportFiches1, "Exportation1", QStringLiteral("Exportation"));
    CrationBaseVide1 = addItem(Exportation1, "CrationBaseVide1", QStringLiteral("1 Création Base Extraction"));
    ExtractionFicheActeur1 =
        addItem(Exportation1, "ExtractionFicheActeur1", QStringLiteral("2 Exporter Fiche Acteur"), false);
    ExtactionFicheFilm1 = addItem(Exportation1, "ExtactionFicheFilm1", QStringLiteral("2 Exporter Fiche Film"), false);
    SauvegardeBaseExportation1 =
        addItem(Exportation1, "SauvegardeBaseExportation1", QStringLiteral("3 Sauvegarde Base Exportation"), false);
    Importation1 = addSubmenu(ImportExportFiches1, "Importation1", QStringLiteral("Importation"));
    N1OuvrirSauvegarde1 = addItem(Importation1, "N1OuvrirSauvegarde1", QStringLiteral("1 Ouvrir une Sauvegarde"));
    N3FicheActeur1 = addItem(Importation1, "N3FicheActeur1", QStringLiteral("2 Importer Fiche Acteur"), false);
    N2FicheFilm1 = addItem(Importation1, "N2FicheFilm1", QStringLiteral("2 Importer Fiche Film"), false);
    N3FermerlaBasedeSauvegarde1 =
        addItem(Importation1, "N3FermerlaBasedeSauvegarde1", QStringLiteral("3 Fermer la Base d'importation"), false);

    GestiondesTablesassocies1 =
        addMenu(KadrMenu, "GestiondesTablesassocies1", QStringLiteral("Gestion des Tables associées"));
    TabGenre = addItem(GestiondesTablesassocies1, "TabGenre", QStringLiteral("Les Genres"));
    LesTags1 = addSubmenu(GestiondesTablesassocies1, "LesTags1", QStringLiteral("Les Tags"));
    TabTagFilm = addItem(LesTags1, "TabTagFilm", QStringLiteral("Films"));
    TabTagGens = addItem(LesTags1, "TabTagGens", QStringLiteral("Artistes"));
    TabTagTech = addItem(LesTags1, "TabTagTech", QStringLiteral("Techniciens"));
    TabDistri = addItem(GestiondesTablesassocies1, "TabDistri", QStringLiteral("Les Distributeurs"));
    TabMetiers = addItem(GestiondesTablesassocies1, "TabMetiers", QStringLiteral("Les Métiers"));

    RechercheFilmspar1 = addMenu(KadrMenu, "RechercheFilmspar1", QStringLiteral("Recherche Films par ..."));
    itreOriginal1 = addItem(RechercheFilmspar1, "itreOriginal1", QStringLiteral("Titres"));
    TitreSouundex = addItem(RechercheFilmspar1, "TitreSouundex", QStringLiteral("Titres FR Phonétique"));
    Anne1 = addItem(RechercheFilmspar1, "Anne1", QStringLiteral("Année de Sortie Fr"));
    Pays1 = addItem(RechercheFilmspar1, "Pays1", QStringLiteral("Pays"));
    SearchByGenre = addItem(RechercheFilmspar1, "SearchByGenre", QStringLiteral("Genre"));
    SearchByTag = addItem(RechercheFilmspar1, "SearchByTag", QStringLiteral("Tag"));
    SearchByDistri = addItem(RechercheFilmspar1, "SearchByDistri", QStringLiteral("Distributeurs"));
    ParSortieHebdomadaire1 =
        addItem(RechercheFilmspar1, "ParSortieHebdomadaire1", QStringLiteral("Sortie Hebdomadaire"));
    PArNotation1 = addItem(RechercheFilmspar1, "PArNotation1", QStringLiteral("Notation"));
    Script1 = addItem(RechercheFilmspar1, "Script1", QStringLiteral("Script d'origine"));
    EnSavoirplus1 = addItem(RechercheFilmspar1, "EnSavoirplus1", QStringLiteral("En Savoir plus..."));

    RechercheArtistespar1 = addMenu(KadrMenu, "RechercheArtistespar1", QStringLiteral("Recherche Artistes par ..."));
    SearchName = addItem(RechercheArtistespar1, "SearchName", QStringLiteral("Nom"));
    Mtiers1 = addSubmenu(RechercheArtistespar1, "Mtiers1", QStringLiteral("Métiers"));
    SearchActeurs = addItem(Mtiers1, "SearchActeurs", QStringLiteral("Acteurs"));
    SearchProd = addItem(Mtiers1, "SearchProd", QStringLiteral("Producteurs"));
    SearchRea = addItem(Mtiers1, "SearchRea", QStringLiteral("Réalisation"));
    SearchCom = addItem(Mtiers1, "SearchCom", QStringLiteral("Compositeurs"));
    SearchSce = addItem(Mtiers1, "SearchSce", QStringLiteral("Scénaristes"));
    SearchDia = addItem(Mtiers1, "SearchDia", QStringLiteral("Dialoguistes"));
    SearchGensByTag = addItem(RechercheArtistespar1, "SearchGensByTag", QStringLiteral("Tag"));
    SearchTechByJob = addItem(RechercheArtistespar1, "SearchTechByJob", QStringLiteral("Métiers Techniques"));
    SearchGensByRecomp = addItem(RechercheArtistespar1, "SearchGensByRecomp", QStringLiteral("Distinctions"));
    SearchGensBybio = addItem(RechercheArtistespar1, "SearchGensBybio", QStringLiteral("Biographie"));
    SearchGensByData = addItem(RechercheArtistespar1, "SearchGensByData", QStringLiteral("Data"));
    ListeGensDateN = addItem(RechercheArtistespar1, "ListeGensDateN", QStringLiteral("Triés par Date Naissance"));
    ListeGensDateM = addItem(RechercheArtistespar1, "ListeGensDateM", QStringLiteral("Triés par Date Décès"));
    Personnages1 = addItem(RechercheArtistespar1, "Personnages1", QStringLiteral("Personnage"));

    Impressions1 = addMenu(KadrMenu, "Impressions1", QStringLiteral("&Impressions"));
    ransfertExcel1 = addItem(Impressions1, "ransfertExcel1", QStringLiteral("Transfert Excel "), false);
    Imprimer2 = addItem(Impressions1, "Imprimer2", QStringLiteral("Imprimer"), false);

    Options1 = addMenu(KadrMenu, "Options1", QStringLiteral("&Options"));
    Police1 = addItem(Options1, "Police1", QStringLiteral("P&olice"), false);
    EffationnageImgaFond1 = addItem(Options1, "EffationnageImgaFond1", QStringLiteral("&Supp.Image Fond"));
    ModifierImageFond1 = addItem(Options1, "ModifierImageFond1", QStringLiteral("Modifier Image Fond"));
    ActCompletion = addItem(Options1, "ActCompletion", QStringLiteral("Désactiver Complétion"));
    // Hidden from the menu. Its text switches between the two forms in ActCompletionClick.
    ActCompletion->setVisible(false);

    Fentre1 = addMenu(KadrMenu, "Fentre1", QStringLiteral("Fe&nêtre"));
    Rorganiser1 = addItem(Fentre1, "Rorganiser1", QStringLiteral("&Réorganiser"));
    outFermer1 = addItem(Fentre1, "outFermer1", QStringLiteral("Tout Fermer"));
    // The Window submenus start hidden.
    FichesFilms1 = addSubmenu(Fentre1, "FichesFilms1", QStringLiteral("Films"), false);
    FicheArtistes1 = addSubmenu(Fentre1, "FicheArtistes1", QStringLiteral("Artistes"), false);
    Extractions1 = addSubmenu(Fentre1, "Extractions1", QStringLiteral("Extractions"), false);
    Impressions2 = addSubmenu(Fentre1, "Impressions2", QStringLiteral("Impressions"), false);
    AffichesPhotos1 = addSubmenu(Fentre1, "AffichesPhotos1", QStringLiteral("Affiches && Photos"), false);

    Aide1 = addMenu(KadrMenu, "Aide1", QStringLiteral("&Aide"));
    Utiliserlaide1 = addItem(Aide1, "Utiliserlaide1", QStringLiteral("&Utiliser l'aide"));
    Apropos2 = addItem(Aide1, "Apropos2", QStringLiteral("&A propos..."));

    // The commands of this window; the others are connected by the windows that implement them.
    connect(Nouveau1, &QAction::triggered, this, &TMainForm::Nouveau1Click);
    connect(Ouvrir1, &QAction::triggered, this, &TMainForm::Ouvrir1Click);
    connect(Enregistrer1, &QAction::triggered, this, &TMainForm::Enregistrer1Click);
    connect(ConfigImprimante1, &QAction::triggered, this, &TMainForm::ConfigImprimante1Click);
    connect(Quitter1, &QAction::triggered, this, &TMainForm::Quitter1Click);
    connect(Police1, &QAction::triggered, this, &TMainForm::Police1Click);
    connect(EffationnageImgaFond1, &QAction::triggered, this, &TMainForm::EffationnageImgaFond1Click);
    // Changing the background from the menu and double-clicking the MDI area share the same
    // handler.
    connect(ModifierImageFond1, &QAction::triggered, this, &TMainForm::FormDblClick);
    connect(ActCompletion, &QAction::triggered, this, &TMainForm::ActCompletionClick);
    connect(Rorganiser1, &QAction::triggered, this, &TMainForm::Rorganiser1Click);
    connect(outFermer1, &QAction::triggered, this, &TMainForm::outFermer1Click);
    connect(Utiliserlaide1, &QAction::triggered, this, &TMainForm::Utiliserlaide1Click);
}

void TMainForm::createToolbar()
{
    // Watched by eventFilter so that a double click on the panel reaches LMDBackPanel1DblClick.
    LMDBackPanel1->setObjectName(QStringLiteral("LMDBackPanel1"));
    LMDBackPanel1->setFrameShape(QFrame::StyledPanel);
    LMDBackPanel1->installEventFilter(this);
    auto* row = new QHBoxLayout(LMDBackPanel1);
    row->setContentsMargins(4, 2, 4, 2);

    // Every button is auto-raise with a 24x24 glyph. setGlyph also stores the glyph index on the
    // button, where glyphIndex reads it back.
    const auto button = [&](const char* name, const QString& text, const QString& hint, int image) {
        auto* b = new ToolbarButton(LMDBackPanel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setStatusTip(hint);
        b->setAutoRaise(true);
        b->setIconSize(QSize(24, 24));
        setGlyph(b, image);
        row->addWidget(b);
        return b;
    };
    // The two list buttons share the OpenList glyph and its pressed form.
    BtnOpen = button("BtnOpen", QStringLiteral("&Liste des Films"), QStringLiteral("Affiche la liste des Films"),
                     glyph::OpenList);
    BtnOpenGens = button("BtnOpenGens", QStringLiteral("&Liste des Artistes"),
                         QStringLiteral("Affiche la liste des Artistes"), glyph::OpenList);
    BtnNew = button("BtnNew", QStringLiteral("&Nouveau Film"), QStringLiteral("Cré un nouveau film"), glyph::NewFilm);
    BtnSave = button("BtnSave", QStringLiteral("&Enregistre Modification"),
                     QStringLiteral("Enregistre la fiche active"), glyph::Save);
    BtnUndo = button("BtnUndo", QStringLiteral("&Annulle Modification"),
                     QStringLiteral("Annulle les modifs de la fiche active"), glyph::Undo);
    BtnExit =
        button("BtnExit", QStringLiteral("&Quitte l'application"), QStringLiteral("Quitte Kadrelio"), glyph::Exit);
    // Save and Undo stay disabled until an active record window enables them.
    BtnSave->setEnabled(false);
    BtnUndo->setEnabled(false);
    // Only these three buttons swap to a pressed glyph, and eventFilter handles the press and
    // release.
    for (QToolButton* b : {BtnOpen, BtnOpenGens, BtnExit})
        b->installEventFilter(this);
    connect(BtnOpen, &QToolButton::clicked, this, &TMainForm::BtnOpenClick);
    connect(BtnOpenGens, &QToolButton::clicked, this, &TMainForm::BtnOpenGensClick);
    connect(BtnNew, &QToolButton::clicked, this, &TMainForm::Nouveau1Click);
    connect(BtnSave, &QToolButton::clicked, this, &TMainForm::BtnSaveClick);
    connect(BtnUndo, &QToolButton::clicked, this, &TMainForm::BtnUndoClick);
    connect(BtnExit, &QToolButton::clicked, this, &TMainForm::Quitter1Click);

    // The stretch pushes the animations to the right end of the row.
    row->addStretch();
    std::vector<std::vector<QPixmap>> frames = animationFrames();
    const auto animation = [&](const char* name, int index, const QString& hint) {
        auto* a = new TAnimatedImage(LMDBackPanel1);
        a->setObjectName(QString::fromLatin1(name));
        // Each animation's frames are moved out of the vector, so each index can be taken only
        // once; taking one twice would give an empty frame list.
        a->setFrames(std::move(frames[std::size_t(index)]));
        a->setToolTip(hint);
        row->addWidget(a);
        return a;
    };
    TrashBin = animation("TrashBin", animation::TrashBin, QStringLiteral("Glisser vers moi pour effacer"));
    TheK7 = animation("TheK7", animation::Cassette, QStringLiteral("Glisser vers moi pour exporter un multimedia"));
    TheMonster = animation("TheMonster", animation::Monster, QString());
    // Both start hidden. The timer later shows the monster, and FormCreate hides the cassette
    // again.
    TheK7->hide();
    TheMonster->hide();
    // Three rounds (about 13 s) and it goes back to sleep until the next timer.
    TheMonster->setInterval(150);
    TheMonster->setLoops(3);
    // When its loops run out, TheMonsterStop hides it until the next timeout.
    connect(TheMonster, &TAnimatedImage::stopped, this, &TMainForm::TheMonsterStop);
}

// ---------------------------------------------------------------------------------------------
// Children

QMdiSubWindow* TMainForm::addChild(TChildForm* child, bool originWhenAlone)
{
    // Measured before the new window is added, so "alone" means that no other child is open.
    const bool alone = childForms().isEmpty();
    // The size its design gave the window, which the MDI area would replace by its size hint.
    const QSize design = child->testAttribute(Qt::WA_Resized) ? child->size() : QSize();
    QMdiSubWindow* frame = MdiArea->addSubWindow(child);
    // Closing the frame deletes it together with its child.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    if (design.isValid())
        frame->resize(design.grownBy(frame->contentsMargins()));
    if (originWhenAlone && alone)
        frame->move(0, 0);
    // Kept inside the area now, and again on Show through eventFilter.
    TChildForm::keepInsideArea(frame);
    // Placed again when it shows, after what its opener did to it in between.
    frame->installEventFilter(this);
    return frame;
}

QList<TChildForm*> TMainForm::childForms() const
{
    QList<TChildForm*> children;
    // Creation order, so lookups that stop at the first match find the oldest window. Children
    // already closing are neither listed nor counted.
    for (QMdiSubWindow* frame : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* child = qobject_cast<TChildForm*>(frame->widget()); child && !child->isClosing())
            children.append(child);
    return children;
}

TChildForm* TMainForm::activeChild() const
{
    // The current sub-window stays current while a box or dialog holds the focus.
    QMdiSubWindow* frame = MdiArea->currentSubWindow();
    auto* child = frame ? qobject_cast<TChildForm*>(frame->widget()) : nullptr;
    // A child already closing counts as no active child, so shared commands never reach it.
    return child && !child->isClosing() ? child : nullptr;
}

TChildForm* TMainForm::findChildByTag(int tag) const
{
    // The first match in creation order wins.
    for (TChildForm* child : childForms())
        if (child->tag() == tag)
            return child;
    return nullptr;
}

TChildForm* TMainForm::findChildByClassAndTag(const char* className, int tag) const
{
    for (TChildForm* child : childForms())
        if (child->tag() == tag && child->className() == QLatin1String(className))
            return child;
    return nullptr;
}

TChildForm* TMainForm::findChildByClassAndNumber(const char* className, int number) const
{
    // Matched by record number and class, so a film and a person with the same number never match
    // each other.
    for (TChildForm* child : childForms())
        if (child->recordNumber() == number && child->className() == QLatin1String(className))
            return child;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Recent records

QAction* TMainForm::AddRecent(const QString& caption, int tag)
{
    // An entry already present is returned as it is; its caption and place are unchanged.
    if (QAction* present = findRecent(tag))
        return present;
    QList<QAction*> entries = recentEntries();
    // When the list is full, its last entry, the oldest, is removed first. The list is then read
    // again because the removed action is gone.
    if (entries.size() >= MaxRecent) {
        QAction* tenth = entries.at(MaxRecent - 1);
        LastOuvert->removeAction(tenth);
        delete tenth;
        entries = recentEntries();
    }
    QAction* entry = makeRecentEntry(caption, tag);
    // Placed before the current first entry so the newest is at the top; with no entries, nullptr
    // appends it.
    LastOuvert->insertAction(entries.isEmpty() ? nullptr : entries.first(), entry);
    return entry;
}

QAction* TMainForm::makeRecentEntry(const QString& caption, int tag)
{
    auto* entry = new QAction(caption, this);
    entry->setData(tag);
    // The handler is chosen once, when the entry is made.
    const bool film = tag > 0;
    connect(entry, &QAction::triggered, this, [this, entry, film] {
        // The tag is read from the action's data when it is triggered, not captured when the entry
        // is made.
        const int t = entry->data().toInt();
        if (film)
            OpenRecentFilm(t);
        else
            OpenRecentGens(t);
    });
    return entry;
}

QAction* TMainForm::findRecent(int tag) const
{
    // Compares the integer in each entry's data; the first equal one is returned.
    for (QAction* entry : recentEntries())
        if (entry->data().toInt() == tag)
            return entry;
    return nullptr;
}

void TMainForm::RemoveRecent(int tag)
{
    if (QAction* entry = findRecent(tag)) {
        LastOuvert->removeAction(entry);
        delete entry;
    }
}

QList<QAction*> TMainForm::recentEntries() const
{
    // Every action of the LastOuvert submenu counts as a recent entry.
    return LastOuvert->actions();
}

// ---------------------------------------------------------------------------------------------
// Glyphs

const std::vector<QPixmap>& TMainForm::buttonImages() const
{
    // The data module's list is used once it holds at least glyph::Count (30) pictures. Before
    // that, the frame uses its own drawn set.
    if (DataKadr && int(DataKadr->ListBouton.size()) >= glyph::Count)
        return DataKadr->ListBouton;
    return m_buttonImages;
}

void TMainForm::setGlyph(QToolButton* button, int index)
{
    const std::vector<QPixmap>& images = buttonImages();
    // An index outside the list is ignored, and the button keeps its current glyph.
    if (index < 0 || index >= int(images.size()))
        return;
    button->setIcon(QIcon(images[std::size_t(index)]));
    button->setProperty("ImageIndex", index);
}

int TMainForm::glyphIndex(const QToolButton* button) const
{
    // toInt on an unset property gives 0, so a button never given a glyph reports index 0.
    return button->property("ImageIndex").toInt();
}

void TMainForm::BtnExitMouseDown(Qt::MouseButton button)
{
    // Only the left button swaps the glyph; the release restores the normal glyph.
    if (button == Qt::LeftButton)
        setGlyph(BtnExit, glyph::ExitPressed);
}

void TMainForm::BtnExitMouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        setGlyph(BtnExit, glyph::Exit);
}

void TMainForm::BtnOpenMouseDown(QToolButton* sender, Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        setGlyph(sender, glyph::OpenListPressed);
}

void TMainForm::BtnOpenMouseUp(QToolButton* sender, Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        setGlyph(sender, glyph::OpenList);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    // Press and release only swap glyphs. Every event is still passed to the base class, so the
    // buttons receive their clicks as usual.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(e)->button();
        const bool down = type == QEvent::MouseButtonPress;
        if (watched == BtnExit) {
            down ? BtnExitMouseDown(button) : BtnExitMouseUp(button);
        } else if (watched == BtnOpen || watched == BtnOpenGens) {
            auto* sender = static_cast<QToolButton*>(watched);
            down ? BtnOpenMouseDown(sender, button) : BtnOpenMouseUp(sender, button);
        }
    } else if (type == QEvent::MouseButtonDblClick && watched == LMDBackPanel1) {
        LMDBackPanel1DblClick();
    } else if (type == QEvent::Show) {
        // Only sub-windows of this MDI area, which addChild made this filter watch, are clamped
        // again when they show.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(watched); frame && frame->mdiArea() == MdiArea)
            TChildForm::keepInsideArea(frame);
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// Creation, activation, closing

void TMainForm::FormCreate(TSplashForm* splash)
{
    // Set before anything is measured, so the first-start size and the labels use this font.
    QApplication::setFont(defaultWindowFont());
    // The boxes' texts get the accents' room the program's labels have.
    platform::setBoxLabelPolish(&lines::keepTextRoom);
    if (splash) {
        splash->setLabel(QStringLiteral("Création Form Principale"));
        // When the splash window is activated, the Police item is disabled.
        connect(splash, &TSplashForm::activated, this, [this] { Police1->setEnabled(false); });
    }
    BackgroundPicture = QPixmap();
    TheK7->hide();
    CompletionEnabled = true;

    TSettingsFile& settings = TSettingsFile::instance();
    // The date of this start, in the system's short format, stored between single quotes.
    settings.writeString(mainKey(QStringLiteral("LastOpen")),
                         QLatin1Char('\'') +
                             QLocale::system().toString(platform::clock().today(), QLocale::ShortFormat) +
                             QLatin1Char('\''));
    // A first start has no placement stored yet. Its size is measured in the new default font, which would reach
    // this window only later.
    if (!settings.contains(mainKey(QStringLiteral("Width"))) || !settings.contains(mainKey(QStringLiteral("Height")))) {
        // sendEvent delivers the font change synchronously, so this window's font is current
        // before FirstStartSize measures.
        QEvent fontChange(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(this, &fontChange);
        if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            setGeometry(FirstStartGeometry(FirstStartSize(), s->availableGeometry()));
    }
    // Runs after the first-start geometry, so any stored placement overrides it.
    settings.restorePlacement(this, MainSection, TSettingsFile::State | TSettingsFile::Size | TSettingsFile::Location);

    // A missing count reads as 0 and creates no entries. Entries are appended in stored order,
    // index 0 at the top, the order StoreSettings writes them.
    const int count = settings.readInteger(mainKey(QStringLiteral("LastOuvert.Count")), 0);
    for (int i = 0; i < count; ++i) {
        const QString caption = settings.readString(mainKey(QStringLiteral("LastOuvert%1.Caption").arg(i)));
        const int tag = settings.readInteger(mainKey(QStringLiteral("LastOuvert%1.Tag").arg(i)), 0);
        LastOuvert->addAction(makeRecentEntry(caption, tag));
    }

    // The help item is enabled only when a user guide address is known.
    Utiliserlaide1->setEnabled(!kad::UserGuideAddress().isEmpty());
    createPhotoGensForm();
}

QSize TMainForm::FirstStartSize() const
{
    // The menu titles in one row, measured as the bar lays them out.
    KadrMenu->ensurePolished();
    const QStyle* style = KadrMenu->style();
    const int panel = style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, KadrMenu);
    const int margin = style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, KadrMenu);
    const int spacing = style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, KadrMenu);
    const QFontMetrics metrics = KadrMenu->fontMetrics();
    // Starts with the bar's panel and margin on both sides plus one spacing. Each visible title
    // then adds its item width and one spacing: with panel 0, margin 0, spacing 2 and titles of
    // 40, 50 and 60, the sum is 2 + 42 + 52 + 62 = 158.
    int menus = 2 * (panel + margin) + spacing;
    for (const QAction* action : KadrMenu->actions()) {
        if (!action->isVisible())
            continue;
        QStyleOptionMenuItem option;
        option.initFrom(KadrMenu);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.text = action->text();
        option.fontMetrics = metrics;
        const QSize text = metrics.size(Qt::TextShowMnemonic, action->text());
        menus += style->sizeFromContents(QStyle::CT_MenuBarItem, &option, text, KadrMenu).width() + spacing;
    }
    // A record window at its design size in its MDI frame, the frame's margins read from one made for the purpose.
    QSize record = RecordDesignSize.isValid() ? RecordDesignSize : QSize(0, 0);
    if (!record.isEmpty()) {
        // A temporary area, destroyed at the end of the block, with its sub-window and content
        // widget.
        QMdiArea probe;
        record = record.grownBy(probe.addSubWindow(new QWidget)->contentsMargins());
    }
    // The MDI area's frame is counted on both sides.
    const int areaFrame = 2 * MdiArea->frameWidth();
    const int width = std::max({menus, record.width() + areaFrame, LMDBackPanel1->sizeHint().width(), minimumWidth()});
    const int height = KadrMenu->sizeHint().height() + LMDBackPanel1->sizeHint().height() + record.height() + areaFrame;
    return QSize(width, std::max(height, minimumHeight()));
}

QRect TMainForm::FirstStartGeometry(const QSize& needed, const QRect& available)
{
    // The size is first bounded to the available area, so the clamps below always have a valid
    // range. For 800x600 in (0,0,1920,1040), the centre (959,519) puts the top left at (560,220),
    // which is already inside.
    QRect placed(QPoint(0, 0), needed.boundedTo(available.size()));
    placed.moveCenter(available.center());
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.left() + available.width() - placed.width()));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.top() + available.height() - placed.height()));
    return placed;
}

void TMainForm::createPhotoGensForm()
{
    // Created once, and only when a factory is set; the window is hidden at once.
    if (PhotoGensForm || !photoGensFormFactory)
        return;
    PhotoGensForm = photoGensFormFactory(*this);
    if (PhotoGensForm)
        PhotoGensForm->hide();
}

void TMainForm::FormActivate()
{
    // Runs on every activation of the frame, including its return from a box.
    ShowFilmCount();

    // The stored picture is loaded only while none is shown; a failed load clears the picture and,
    // if the name is kept, is tried again at the next activation.
    if (BackgroundPicture.isNull()) {
        const QString fileName = TSettingsFile::instance().readString(mainKey(QStringLiteral("ImageFond")));
        if (!fileName.isEmpty() && QFileInfo::exists(fileName) && !loadBackground(fileName) && !m_backgroundWarned) {
            // Once per run: closing the box activates the frame again, which would show it again.
            m_backgroundWarned = true;
            platform::prompter().information(platform::AppTitle, QStringLiteral("Photo non lisible!!!"));
        }
    }

    // Four shared commands are disabled here, and the active child turns its own back on just
    // below.
    ransfertExcel1->setEnabled(false);
    Enregistrer1->setEnabled(false);
    Imprimer2->setEnabled(false);
    Police1->setEnabled(false);
    // Qt does not activate the active child again when the frame comes back from a box: give
    // it back its commands, or a changed record could no longer be saved from the menu.
    if (TChildForm* child = activeChild())
        child->applySharedCommands(*this);
}

void TMainForm::ShowFilmCount()
{
    // Without a data module or a connection, the caption is left as it is.
    if (!DataKadr || !DataKadr->Database.isConnected())
        return;
    try {
        // filmCount may throw while it reopens the data set; the catch below leaves the caption
        // unchanged.
        const QString count = filmCount();
        setWindowTitle(kad::VersionCaption + count + QStringLiteral(" Films référencés ") + QStringLiteral(" sur: ") +
                       DataKadr->Database.params().database + QStringLiteral(" - Mode Modification (MainForm)"));
    } catch (...) {
        // The caption keeps its text.
    }
}

QString TMainForm::filmCount()
{
    // A scan of every film: read again only when something may have changed what it counts, another statement, a
    // new connection, a commit of this program's on any of its connections (the SQL editor has its own) or the data
    // set closed by a save; through a server, other users may change it at any time.
    fb::Attachment& db = DataKadr->Database;
    TQueryDataset& films = DataKadr->TheNbFilm;
    // The count is reused only with no server host, the data set still open, the same SQL, the
    // same connection generation and no commit since the last count.
    const bool known = m_filmCount.valid && kad::ServerHost.isEmpty() && films.isOpen() &&
                       m_filmCount.sql == films.sql() && m_filmCount.generation == db.generation() &&
                       m_filmCount.commits == fb::Transaction::processCommitCount();
    if (known)
        return m_filmCount.count;
    // Cleared before reopening, so an exception during open leaves no stale cache behind.
    m_filmCount.valid = false;
    films.close();
    films.open();
    m_filmCount.count = films.value(QStringLiteral("NbRec")).toString();
    m_filmCount.sql = films.sql();
    m_filmCount.generation = db.generation();
    m_filmCount.commits = fb::Transaction::processCommitCount();
    m_filmCount.valid = true;
    return m_filmCount.count;
}

bool TMainForm::loadBackground(const QString& fileName)
{
    QPixmap picture;
    // A failed load also drops the current picture. The viewport is repainted in both cases so it
    // matches BackgroundPicture.
    if (!picture.load(fileName)) {
        BackgroundPicture = QPixmap();
        MdiArea->viewport()->update();
        return false;
    }
    BackgroundPicture = picture;
    MdiArea->viewport()->update();
    return true;
}

bool TMainForm::event(QEvent* e)
{
    // FormActivate runs before the base class handles the activation.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(e);
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // FormClose asks its question only after FormCloseQuery has closed every child, and either
    // refusal keeps the frame open.
    if (!FormCloseQuery() || !FormClose()) {
        e->ignore();
        return;
    }
    e->accept();
}

bool TMainForm::FormCloseQuery()
{
    // On success the wait cursor stays up; FormClose resets it to the arrow before its question.
    setScreenCursor(Qt::WaitCursor);
    // Fails only when a child with a negative tag stops the loop, and that path has already reset
    // the cursor.
    if (!CloseAllChildWindows(true))
        return false;
    // A child that refused to close (its own question answered Cancel) keeps the frame open too.
    if (!childForms().isEmpty()) {
        setScreenCursor(Qt::ArrowCursor);
        return false;
    }
    // Settings are stored only after every child has gone.
    StoreSettings();
    return true;
}

void TMainForm::StoreSettings()
{
    TSettingsFile& settings = TSettingsFile::instance();
    // The batch groups all writes until endBatch.
    settings.beginBatch();
    settings.savePlacement(this, MainSection, TSettingsFile::State | TSettingsFile::Size | TSettingsFile::Location);
    const QList<QAction*> entries = recentEntries();
    // Entries are written as indices 0 to n-1 in menu order. The count written afterwards bounds
    // what FormCreate reads, so higher indices left from a longer list are ignored.
    for (int i = 0; i < entries.size(); ++i) {
        settings.writeString(mainKey(QStringLiteral("LastOuvert%1.Caption").arg(i)), entries[i]->text());
        settings.writeInteger(mainKey(QStringLiteral("LastOuvert%1.Tag").arg(i)), entries[i]->data().toInt());
    }
    settings.writeInteger(mainKey(QStringLiteral("LastOuvert.Count")), int(entries.size()));
    // When DatabaseFileName equals a non-empty DatabaseFallback.standIn, DatabaseFallback.stored
    // is written as the database name instead.
    const bool standInOpen = !DatabaseFallback.standIn.isEmpty() && DatabaseFileName == DatabaseFallback.standIn;
    settings.writeString(mainKey(QStringLiteral("DataBaseName")),
                         kad::storedDatabaseName(standInOpen ? DatabaseFallback.stored : DatabaseFileName));
    settings.endBatch();
}

bool TMainForm::FormClose()
{
    setScreenCursor(Qt::ArrowCursor);
    const int answer =
        platform::prompter().choose(QStringLiteral("Confirmation Fermeture"), QStringLiteral("C'est sur on quitte ???"),
                                    {QStringLiteral("Oui"), QStringLiteral("Non")});
    // Only the first answer, "Oui", quits. Any other answer keeps the frame open, and FormActivate
    // restores the menu state the question left.
    if (answer != 0) {
        FormActivate();
        return false;
    }
    // Ending through the close question commits the open transactions; the signal paths roll them
    // back.
    EndSession(true);
    return true;
}

void TMainForm::EndOnSignal()
{
    // Deleting the frames skips their close questions; they go while the data module they watch exists.
    for (QMdiSubWindow* frame : MdiArea->subWindowList())
        delete frame;
    // Settings are stored once the frames are gone, then the session is rolled back and the main
    // loop is left with exit code 0.
    StoreSettings();
    EndSession(false);
    QCoreApplication::exit(0);
}

void TMainForm::EndOnSignalAtOnce()
{
    // Before the main loop the start may not have read yet what the quit stores (the database name among them):
    // the settings stay as the start found them.
    if (platform::Application::mainLoopRunning())
        StoreSettings();
    EndSession(false);
    // Runs after the rollback and disconnect, before the process ends with code 0.
    signalend::dropWorkUnderWay(signalend::UnblockEngineMs);
    platform::TerminationSignals::endAtOnce(0);
}

void TMainForm::EndSession(bool commit)
{
    if (DataKadr) {
        // Each transaction is ended on its own, and an exception in one is swallowed so that it
        // does not stop the others.
        for (fb::Transaction* tr : {&DataKadr->TheFilmTransaction, &DataKadr->TheGensTransaction,
                                    &DataKadr->TheTmpTransaction, &DataKadr->ExtractTran}) {
            try {
                if (tr->isActive())
                    commit ? tr->commit() : tr->rollback();
            } catch (...) {
            }
        }
    }
    // The settings are copied to the backup file after the transactions end and before the
    // database disconnects.
    TSettingsFile::instance().copyTo(kad::programFolder() + QLatin1Char('/') + kad::SettingsBackupFileName);
    if (DataKadr) {
        try {
            DataKadr->Database.disconnect();
        } catch (...) {
        }
    }
    BackgroundPicture = QPixmap();
}

bool TMainForm::CloseAllChildWindows(bool withCaption)
{
    const QString oldCaption = windowTitle();
    if (withCaption) {
        setWindowTitle(QStringLiteral("Fermeture des fiches en cours ....."));
        setScreenCursor(Qt::WaitCursor);
    }
    // Closing a child can delete it, because of WA_DeleteOnClose. The snapshot holds QPointers,
    // which become null, and the loop skips those entries.
    QList<QPointer<TChildForm>> snapshot;
    for (TChildForm* child : childForms())
        snapshot.append(child);

    bool result = true;
    for (const QPointer<TChildForm>& child : snapshot) {
        if (!child || child->isClosing())
            continue;
        // A negative tag makes the loop stop at that window: it is brought forward, a message is
        // shown, and false is returned. Windows before it are closed already; the rest stay open.
        if (child->tag() < 0) {
            if (QMdiSubWindow* frame = child->subWindow())
                MdiArea->setActiveSubWindow(frame);
            child->setFocus();
            platform::prompter().information(platform::AppTitle, QStringLiteral("Cette fiche n a pas ete enregistrée"));
            setScreenCursor(Qt::ArrowCursor);
            result = false;
            break;
        }
        const QString caption = child->windowTitle();
        try {
            // Closing through the sub-window removes the frame as well as the child.
            if (QMdiSubWindow* frame = child->subWindow())
                frame->close();
            else
                child->close();
        } catch (...) {
            platform::prompter().error(platform::AppTitle, QStringLiteral("erreur de fermeture sur ") + caption);
        }
    }
    if (withCaption)
        setWindowTitle(oldCaption);
    // A child that refuses its own close still leaves the result true; FormCloseQuery checks
    // childForms afterwards for that case.
    return result;
}

// ---------------------------------------------------------------------------------------------
// Lists and records

void TMainForm::Ouvrir1Click()
{
    const int answer = platform::prompter().choose(QStringLiteral("Ouverture des listes"),
                                                   QStringLiteral("Vous voulez afficher la liste :"),
                                                   {QStringLiteral("Des Films"), QStringLiteral("Des Artistes")});
    // Answer 1 opens the artists' list, and any other answer opens the films' list.
    if (answer == 1)
        BtnOpenGensClick();
    else
        BtnOpenClick();
}

void TMainForm::BtnOpenClick()
{
    openList("TListeFilmForm", FilmListTag);
}

void TMainForm::BtnOpenGensClick()
{
    openList("TListeGensForm", GensListTag);
}

void TMainForm::openList(const char* className, int tag)
{
    // By class and Tag: a search-result window may carry 100 as well.
    if (TChildForm* open = findChildByClassAndTag(className, tag)) {
        open->bringForward(this);
        return;
    }
    const auto factory = windowFactories.find(QString::fromLatin1(className));
    // A class with no factory, a null factory or a factory that returns no window opens nothing.
    if (factory == windowFactories.end() || !factory->second)
        return;
    TChildForm* child = factory->second();
    if (!child)
        return;
    child->setTag(tag);
    // Passing true places the list at the area's origin when it is the only child.
    QMdiSubWindow* frame = addChild(child, true);
    frame->show();
    // The film list always shows unmaximized, even when other children are maximized.
    if (tag == FilmListTag)
        frame->showNormal();
}

void TMainForm::Nouveau1Click()
{
    // Does nothing while no newFilmWindow hook is set.
    if (newFilmWindow)
        newFilmWindow();
}

void TMainForm::dispatchToRecord(void (TChildForm::*command)())
{
    TChildForm* child = activeChild();
    if (!child)
        return;
    const QString name = child->className();
    // Only the three record window classes receive Save and Undo; lists and search results ignore
    // them.
    if (name == QLatin1String("TFilmForm") || name == QLatin1String("TGensForm") || name == QLatin1String("TTechForm"))
        (child->*command)();
}

void TMainForm::BtnSaveClick()
{
    dispatchToRecord(&TChildForm::SaveRecord);
}

void TMainForm::BtnUndoClick()
{
    dispatchToRecord(&TChildForm::CancelChanges);
}

void TMainForm::Enregistrer1Click()
{
    BtnSaveClick();
    // The active child is looked up again after the save, then closed through its sub-window when
    // it has one.
    if (TChildForm* child = activeChild()) {
        if (QMdiSubWindow* frame = child->subWindow())
            frame->close();
        else
            child->close();
    }
}

void TMainForm::openRecord(const char* className, int number, QWidget* opener)
{
    // An open window for the same class and record number is brought forward instead of opening a
    // second one.
    if (TChildForm* open = findChildByClassAndNumber(className, number)) {
        open->bringForward(opener);
        return;
    }
    const auto found = recordOpeners.find(QString::fromLatin1(className));
    // An unknown class or an unset opener does nothing.
    if (found != recordOpeners.end() && found->second)
        found->second(number, opener);
}

void TMainForm::OpenRecentFilm(int tag)
{
    openRecord("TFilmForm", tag, this);
}

void TMainForm::OpenRecentGens(int tag)
{
    // Person entries carry their number as a non-positive tag; the absolute value is the record
    // number.
    openRecord("TGensForm", std::abs(tag), this);
}

// ---------------------------------------------------------------------------------------------
// Window menu and options

void TMainForm::outFermer1Click()
{
    CloseAllChildWindows(true);
    // CloseAllChildWindows leaves the wait cursor on when it finishes normally, so it is reset
    // here.
    setScreenCursor(Qt::ArrowCursor);
}

void TMainForm::Rorganiser1Click()
{
    const QList<TChildForm*> children = childForms();
    for (int i = 0; i < children.size(); ++i) {
        QWidget* frame = children[i]->subWindow() ? static_cast<QWidget*>(children[i]->subWindow()) : children[i];
        // Cascades the children in creation order: the first at (10,10), the third at (50,50).
        // Each one is also shown.
        frame->move(10 + 20 * i, 10 + 20 * i);
        frame->show();
    }
}

void TMainForm::ActCompletionClick()
{
    CompletionEnabled = !CompletionEnabled;
    // The text always offers the opposite of the current state.
    ActCompletion->setText(CompletionEnabled ? QStringLiteral("Désactiver Complétion")
                                             : QStringLiteral("Activer Complétion"));
}

void TMainForm::FormDblClick()
{
    platform::FileDialogOptions options;
    options.title = QStringLiteral("Choisissez votre image de fond");
    options.folder = kad::programFolder() + QStringLiteral("/Images");
    options.filter = QStringLiteral("Images (*.bmp *.jpg *.jpeg *.png *.gif *.ico);;Tous les fichiers (*)");
    const std::optional<QString> fileName = platform::prompter().openFile(options);
    // Cancelling the file dialog changes nothing.
    if (!fileName)
        return;
    // A failed load clears the current picture and leaves the stored file name as it was; only a
    // successful load is stored.
    if (!loadBackground(*fileName)) {
        platform::prompter().information(platform::AppTitle, QStringLiteral("Photo non lisible!!!"));
        return;
    }
    TSettingsFile::instance().writeString(mainKey(QStringLiteral("ImageFond")), *fileName);
}

void TMainForm::EffationnageImgaFond1Click()
{
    BackgroundPicture = QPixmap();
    // An empty stored name makes FormActivate skip loading at the next activation.
    TSettingsFile::instance().writeString(mainKey(QStringLiteral("ImageFond")), QString());
    MdiArea->viewport()->update();
}

void TMainForm::ConfigImprimante1Click()
{
    // The frame's Printer is handed to the prompter's printer selection.
    platform::prompter().choosePrinter(Printer);
}

void TMainForm::Utiliserlaide1Click()
{
    const QString address = kad::UserGuideAddress();
    if (!address.isEmpty())
        platform::shell().open(address);
}

void TMainForm::Quitter1Click()
{
    // Goes through closeEvent, so the same questions and the same saving apply as when the window
    // is closed.
    close();
}

void TMainForm::Police1Click()
{
    // Reset first, set to the active child's tag before the dialog, and reset again if anything
    // throws.
    FontTargetTag = 0;
    TChildForm* child = activeChild();
    if (!child)
        return;
    try {
        FontTargetTag = child->tag();
        const std::optional<FontTarget> target = fontTarget(*child);
        const QWidget* source = target ? child->findChild<QWidget*>(QString::fromLatin1(target->widget)) : nullptr;
        // Without a matching control, the dialog starts from the frame's own font and window text
        // colour.
        const QFont current = source ? source->font() : font();
        const QColor color = source ? source->palette().color(QPalette::Text) : palette().color(QPalette::WindowText);
        const std::optional<std::pair<QFont, QColor>> chosen =
            fontChooser ? fontChooser(current, color) : fontDialog(this, current, color);
        if (!chosen)
            return;
        applyFont(*child, chosen->first, chosen->second);
    } catch (...) {
        FontTargetTag = 0;
    }
}

void TMainForm::applyFont(TChildForm& target, const QFont& font, const QColor& color)
{
    const std::optional<FontTarget> where = fontTarget(target);
    if (!where)
        return;
    const QString widgetName = QString::fromLatin1(where->widget);
    QWidget* source = target.findChild<QWidget*>(widgetName);
    switch (where->kind) {
    case FontTarget::List:
    case FontTarget::SearchResult:
        // A list or search result without its named control is left unchanged, and nothing is
        // stored.
        if (!source)
            return;
        setFontAndColor(source, font, color);
        source->update();
        break;
    case FontTarget::Film:
        applyFilmWindowFont(target, font, color);
        target.update();
        break;
    case FontTarget::Person:
        setFontOfAll<QLineEdit, QPlainTextEdit, QTableView>(target, font, color);
        target.update();
        break;
    }
    // A list's font is applied now and stored by the list itself.
    if (where->kind == FontTarget::List)
        return; // the lists store their font when they close
    TSettingsFile& settings = TSettingsFile::instance();
    const QString section = QString::fromLatin1(where->section);
    settings.beginBatch();
    // The font stored is the control's font after the change, or the chosen font for Film and
    // Person. TTechForm, for example, stores it under XML\TechForm together with its state, size
    // and location.
    settings.writeFont(section, TSettingsFile::fontValues(source ? source->font() : font, color));
    settings.savePlacement(target.subWindow() ? static_cast<QWidget*>(target.subWindow()) : &target, section,
                           where->placement);
    settings.endBatch();
}

// ---------------------------------------------------------------------------------------------
// Animation

void TMainForm::Timer1Timer()
{
    // Every timeout shows the monster again and starts a new run of three rounds.
    TheMonster->show();
    TheMonster->start();
}

void TMainForm::TheMonsterStop()
{
    // Hidden, then stopped.
    TheMonster->hide();
    TheMonster->stop();
}

void TMainForm::LMDBackPanel1DblClick()
{
    // A double click on the toolbar panel reaches here through eventFilter.
    TheMonster->start();
}
