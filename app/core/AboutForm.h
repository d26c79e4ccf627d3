#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class TMainForm;

// The about window: the program's version, the schema version and place of the connected database,
// the system and its memory, and links to the product web site. Modal, owned by the application,
// it frees itself when closed.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // "&A propos...": a new about window centred on the main window's screen, shown modally.
    static void Apropos2Click(TMainForm& mainForm);

    QWidget* MainPanel;
    QLabel* lblVersion;
    QLabel* LblVBase;
    QLabel* LblNomBase;
    QLabel* lblWindowsVersion;
    QLabel* Label4;
    QLabel* lblMemory;
    QLabel* lblVisitJedi;
    QLabel* JvHotLink1;
    QLabel* lblMailingList;
    QLabel* JvHotLink4;
    QLabel* lblNewsgroup;
    QLabel* lblNews;
    QLabel* lblBugs;
    QLabel* lblBugsURL;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* lblCopyright;
    QLabel* lblNotice;
    QWidget* pnlImage;
    QLabel* Image1;
    QLabel* Image2;
    QPushButton* btnOK;

    // The texts, the database read in a read-only transaction of the window's own. A failure is told
    // once, after the window has shown, and leaves the window as it is otherwise.
    void FormShow();
    void btnOKClick();
    void OpenURLClick(QLabel* link);
    void Panel1MouseDown();

    // The statement of the schema version and the name its failure message gives.
    static const QString VersionBaseSql;
    static const QString VersionBaseName;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The schema version of the connected database; nullopt when it could not be read.
    std::optional<QString> readSchemaVersion();

    bool m_shown = false;
};

// The system figures the window shows, kept apart so they can be checked on any machine.
namespace about {

// "%u KB" of a memory size in bytes, counted in 64 bits.
QString memoryText(quint64 bytes);
// The "MemTotal" line of a /proc/meminfo text, in bytes; nullopt when there is none.
std::optional<quint64> memTotalBytes(const QByteArray& meminfo);
// The machine's physical memory as the system reports it to this process.
quint64 physicalMemoryBytes();
// "%s (Build %s: %s)" with a service-pack text, "%s (Build %s)" without.
QString systemVersionText(const QString& name, const QString& build, const QString& servicePack);
// The running system: its name and its kernel's version for the build, no service pack.
QString systemVersionText();

} // namespace about
