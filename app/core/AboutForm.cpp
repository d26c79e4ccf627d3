/*
 * Builds and runs the about dialog. The constructor lays out a logo, two drawn pictures, version,
 * database, system and memory labels, four links and an OK button. The first showEvent fills the
 * texts through FormShow, then sizes the dialog and centres it on its screen. An event filter on
 * the panel, the pictures and the links turns a left press into a system window move, and a left
 * release inside a link into opening its text. The about namespace builds the memory and system
 * texts, reading /proc/meminfo with a sysconf fallback.
 */
#include "app/core/AboutForm.h"

#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/core/SharedValues.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Version.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

// Picks the VERSION_BASE row with the highest ID_MODIF.
const QString TAboutForm::VersionBaseSql =
    QStringLiteral("select NUM_VERSION from VERSION_BASE where ID_MODIF = (select max(ID_MODIF) from VERSION_BASE)");
const QString TAboutForm::VersionBaseName = QStringLiteral("VersionBase");

namespace {

const QString kBaseLabel = QStringLiteral("Base de donnée: ");
// Shown when the version could not be read: a design text would pass for a real version.
const QString kUnknownVersion = QStringLiteral("inconnue");
const QString kNoDatabase = QStringLiteral("Aucune base connectée");
const QString kNotice = QString::fromUtf8("© Kadrelio, catalogue de films. Tous droits réservés ");
const QString kWarranty = QString::fromUtf8("Ce logiciel est fourni tel quel, sans garantie d'aucune sorte.");

// Every label gets an object name so it can be found by name; bold is optional.
QLabel* label(QWidget* parent, const char* name, const QString& text = QString(), bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    if (bold) {
        QFont font = l->font();
        font.setBold(true);
        l->setFont(font);
    }
    return l;
}

// Underlined, coloured and with a hand cursor; the text and click handling come later, from
// FormShow and eventFilter.
QLabel* link(QWidget* parent, const char* name)
{
    QLabel* l = label(parent, name);
    QFont font = l->font();
    font.setUnderline(true);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 200));
    l->setPalette(palette);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// The two pictures: a film reel and a clapperboard, drawn here.
QPixmap reelPicture()
{
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(120, 120, 130));
    p.drawEllipse(QRectF(4, 4, 56, 56));
    p.setBrush(QColor(240, 240, 240));
    // Six holes at 60° steps around the centre, each centred 16 px above it before rotation.
    for (int i = 0; i < 6; ++i) {
        QTransform t;
        t.translate(32, 32);
        t.rotate(60.0 * i);
        p.setTransform(t);
        p.drawEllipse(QRectF(-6, -22, 12, 12));
    }
    p.resetTransform();
    p.drawEllipse(QRectF(28, 28, 8, 8));
    return picture;
}

QPixmap clapperPicture()
{
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRectF(6, 26, 52, 32));
    QPainterPath arm;
    arm.addRect(QRectF(6, 12, 52, 10));
    // The arm is tilted by -12° about its lower-left corner at (6, 22), so the clapper looks open.
    p.setTransform(QTransform().translate(6, 22).rotate(-12).translate(-6, -22));
    p.drawPath(arm);
    p.setBrush(QColor(240, 240, 240));
    // Stripes start at x = 10, 24, 38 and 52: four in all.
    for (int x = 10; x < 56; x += 14)
        p.drawPolygon(QPolygonF({QPointF(x, 12), QPointF(x + 6, 12), QPointF(x + 2, 22), QPointF(x - 4, 22)}));
    p.resetTransform();
    p.drawRect(QRectF(10, 34, 44, 3));
    p.drawRect(QRectF(10, 44, 44, 3));
    return picture;
}

// VersionCaption is made for the main window's caption, which goes on after its separator.
QString versionText()
{
    // A caption ending in " - " loses the dash and the spaces around it, e.g. "Name - " becomes
    // "Name".
    QString text = kad::VersionCaption.trimmed();
    if (text.endsWith(QLatin1Char('-')))
        text = text.chopped(1).trimmed();
    return text;
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About Kadrelio (AboutForm)"));
    // Apropos2Click creates the dialog with new and never deletes it, so closing is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    MainPanel = panel;
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    outer->addWidget(MainPanel);

    // The logo: the name twice, the second over the first, a little up and left, in another colour.
    auto* logo = new QWidget(MainPanel);
    QFont logoFont(QStringLiteral("Tahoma"), 28, QFont::Bold);
    Label1 = label(logo, "Label1", QStringLiteral("Kadrelio"));
    Label2 = label(logo, "Label2", QStringLiteral("Kadrelio"));
    for (QLabel* l : {Label1, Label2}) {
        l->setFont(logoFont);
        l->adjustSize();
    }
    QPalette shadow = Label1->palette();
    shadow.setColor(QPalette::WindowText, QColor(150, 150, 150));
    Label1->setPalette(shadow);
    QPalette face = Label2->palette();
    face.setColor(QPalette::WindowText, QColor(140, 30, 50));
    Label2->setPalette(face);
    // The grey copy sits 3 px right and down behind the coloured one, hence the extra 3 px in the
    // logo's size.
    Label1->move(3, 3);
    Label2->move(0, 0);
    Label2->raise();
    logo->setFixedSize(Label1->width() + 3, Label1->height() + 3);

    pnlImage = new QWidget(MainPanel);
    pnlImage->setObjectName(QStringLiteral("pnlImage"));
    auto* pictures = new QHBoxLayout(pnlImage);
    pictures->setContentsMargins(0, 0, 0, 0);
    Image1 = label(pnlImage, "Image1");
    Image1->setPixmap(reelPicture());
    Image2 = label(pnlImage, "Image2");
    Image2->setPixmap(clapperPicture());
    pictures->addWidget(Image1);
    pictures->addWidget(Image2);

    lblVersion = label(MainPanel, "lblVersion", versionText(), true);
    LblVBase = label(MainPanel, "LblVBase", kBaseLabel + QStringLiteral("1.00"), true);
    LblNomBase = label(MainPanel, "LblNomBase");
    lblWindowsVersion = label(MainPanel, "lblWindowsVersion");
    Label4 = label(MainPanel, "Label4", QStringLiteral("Memory Disponible pour l'OS :"));
    lblMemory = label(MainPanel, "lblMemory");
    lblMemory->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblVisitJedi = label(MainPanel, "lblVisitJedi", QStringLiteral("Visiter Kadrelio sur le Web:"), true);
    JvHotLink1 = link(MainPanel, "JvHotLink1");
    lblMailingList = label(MainPanel, "lblMailingList", QStringLiteral("Des Scripts SQL pour Kadrelio"));
    JvHotLink4 = link(MainPanel, "JvHotLink4");
    lblNewsgroup = label(MainPanel, "lblNewsgroup", QString::fromUtf8("Les Scripts de mise à jour de la base :"));
    lblNews = link(MainPanel, "lblNews");
    lblBugs = label(MainPanel, "lblBugs", QStringLiteral("Nous signaler un Bug :"));
    lblBugsURL = link(MainPanel, "lblBugsURL");
    lblCopyright = label(MainPanel, "lblCopyright");
    lblNotice = label(MainPanel, "lblNotice", kWarranty);
    btnOK = new QPushButton(QStringLiteral("OK"), MainPanel);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);

    auto* grid = new QGridLayout(MainPanel);
    grid->setContentsMargins(12, 12, 12, 12);
    int row = 0;
    grid->addWidget(logo, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(pnlImage, row++, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(lblVersion, row++, 0, 1, 2);
    grid->addWidget(LblVBase, row++, 0, 1, 2);
    grid->addWidget(LblNomBase, row++, 0, 1, 2);
    grid->addWidget(lblWindowsVersion, row++, 0, 1, 2);
    grid->addWidget(Label4, row, 0);
    grid->addWidget(lblMemory, row++, 1);
    // An empty 8 px row separates the system details from the links.
    grid->setRowMinimumHeight(row++, 8);
    const std::pair<QLabel*, QLabel*> links[] = {
        {lblVisitJedi, JvHotLink1}, {lblMailingList, JvHotLink4}, {lblNewsgroup, lblNews}, {lblBugs, lblBugsURL}};
    for (const auto& [caption, address] : links) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(address, row++, 1);
        // Each link is filtered so that a click opens its address instead of moving the window.
        address->installEventFilter(this);
    }
    grid->setRowMinimumHeight(row++, 8);
    grid->addWidget(lblCopyright, row++, 0, 1, 2);
    grid->addWidget(lblNotice, row++, 0, 1, 2);
    grid->addWidget(btnOK, row++, 0, 1, 2, Qt::AlignRight);

    // The window is dragged by any point of its body, the pictures included.
    for (QWidget* w : {MainPanel, static_cast<QWidget*>(Image1), static_cast<QWidget*>(Image2)})
        w->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, &TAboutForm::btnOKClick);
}

void TAboutForm::Apropos2Click(TMainForm& mainForm)
{
    // No parent; it is placed on the main window's screen, and exec keeps it modal until it
    // closes.
    auto* form = new TAboutForm;
    if (mainForm.screen())
        form->setScreen(mainForm.screen());
    form->exec();
}

void TAboutForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // showEvent runs on every show; the texts are filled and the window centred only on the first.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    // Centred once its texts are in, since they set its size.
    adjustSize();
    if (QScreen* s = screen()) {
        QRect placed = frameGeometry();
        placed.moveCenter(s->availableGeometry().center());
        move(placed.topLeft());
    }
}

void TAboutForm::FormShow()
{
    lblVersion->setText(versionText());
    lblWindowsVersion->setText(about::systemVersionText());
    lblMemory->setText(about::memoryText(about::physicalMemoryBytes()));
    lblCopyright->setText(kNotice + platform::clock().today().toString(QStringLiteral("yyyy")));

    // Without a site there is no address to open: the links stay empty and do nothing.
    const QString site = kad::WebSite();
    // All four addresses derive from the one site; the update and script links share the download
    // page.
    const std::pair<QLabel*, QString> addresses[] = {{JvHotLink1, site},
                                                     {JvHotLink4, site + QStringLiteral("/download.php")},
                                                     {lblNews, site + QStringLiteral("/download.php")},
                                                     {lblBugsURL, site + QStringLiteral("/postguest.php")}};
    for (const auto& [l, address] : addresses) {
        l->setText(site.isEmpty() ? QString() : address);
        l->setEnabled(!site.isEmpty());
    }

    const std::optional<QString> version = readSchemaVersion();
    LblVBase->setText(kBaseLabel + version.value_or(kUnknownVersion));
    // With no data module, or a database that is not connected, the label says so instead of
    // naming a file.
    const bool connected = DataKadr && DataKadr->Database.isConnected();
    LblNomBase->setText(connected ? QStringLiteral("Sur: ") + DataKadr->Database.params().database : kNoDatabase);
    setScreenCursor(Qt::ArrowCursor);
    if (!version) {
        // Told once the window is up, over it; the window stays usable.
        QMetaObject::invokeMethod(
            this,
            [] {
                platform::prompter().error(platform::AppTitle,
                                           QStringLiteral("Erreur d execution des requetes !!!\r\nSur ") +
                                               VersionBaseName);
            },
            Qt::QueuedConnection);
    }
}

std::optional<QString> TAboutForm::readSchemaVersion()
{
    if (!DataKadr)
        return std::nullopt;
    fb::Attachment& db = DataKadr->Database;
    try {
        // Its own read-only transaction: reading the version never ends the work another window left pending.
        fb::Transaction tr(db, fb::Transaction::Access::ReadOnly);
        fb::Statement VersionBase(db, tr);
        VersionBase.setSql(VersionBaseSql);
        VersionBase.execute();
        // A query with no row gives schema::NoRecordedVersion; only an exception makes the result
        // empty.
        const QString version = VersionBase.fetch() ? VersionBase.value(0).toString() : schema::NoRecordedVersion;
        VersionBase.close();
        tr.commit();
        return version;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TAboutForm::btnOKClick()
{
    close();
}

void TAboutForm::OpenURLClick(QLabel* link)
{
    // A disabled or empty link opens nothing.
    if (link && link->isEnabled() && !link->text().isEmpty())
        platform::shell().open(link->text());
}

void TAboutForm::Panel1MouseDown()
{
    // Hands the move to the window system, so no mouse tracking is needed here.
    if (QWindow* window = windowHandle())
        window->startSystemMove();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* e)
{
    const bool press = e->type() == QEvent::MouseButtonPress;
    const bool release = e->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return QDialog::eventFilter(watched, e);
    const auto* mouse = static_cast<QMouseEvent*>(e);
    if (mouse->button() != Qt::LeftButton)
        return QDialog::eventFilter(watched, e);
    auto* widget = static_cast<QWidget*>(watched);
    if (watched == JvHotLink1 || watched == JvHotLink4 || watched == lblNews || watched == lblBugsURL) {
        // A link takes its own clicks: a press on it does not start moving the window.
        if (release && widget->rect().contains(mouse->position().toPoint()))
            OpenURLClick(static_cast<QLabel*>(widget));
        // Link presses and releases are both consumed, even a release outside the link.
        return true;
    }
    // A left press on the panel or the pictures starts the move; releases there go on to QDialog.
    if (press) {
        Panel1MouseDown();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

namespace about {

QString memoryText(quint64 bytes)
{
    // Whole kilobytes, rounded down: 8,589,934,592 bytes gives "8388608 KB".
    return QString::number(bytes >> 10) + QStringLiteral(" KB");
}

std::optional<quint64> memTotalBytes(const QByteArray& meminfo)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemTotal:"))
            continue;
        // sizeof counts the terminating NUL, hence the -1. "MemTotal:  16318404 kB" gives the
        // value 16318404 and the unit "kb", so 16318404 × 1024 bytes.
        const QList<QByteArray> fields = line.mid(int(sizeof "MemTotal:") - 1).simplified().split(' ');
        bool ok = false;
        const quint64 value = fields.value(0).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        const QByteArray unit = fields.value(1).toLower();
        if (unit == "kb")
            return value * 1024;
        if (unit.isEmpty())
            return value;
        // Any other unit gives no result, so physicalMemoryBytes falls back to sysconf.
        return std::nullopt;
    }
    return std::nullopt;
}

quint64 physicalMemoryBytes()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        if (const std::optional<quint64> total = memTotalBytes(meminfo.readAll()))
            return *total;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Total pages times page size; 0 when either is unknown.
    return pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
}

QString systemVersionText(const QString& name, const QString& build, const QString& servicePack)
{
    // With a service pack the build and the pack share the parentheses, e.g. "Name (Build 5:
    // Pack)".
    if (!servicePack.isEmpty())
        return QStringLiteral("%1 (Build %2: %3)").arg(name, build, servicePack);
    return QStringLiteral("%1 (Build %2)").arg(name, build);
}

QString systemVersionText()
{
    // The kernel version serves as the build, and no service pack is ever passed on this path.
    return systemVersionText(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QString());
}

} // namespace about
