#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <map>

class QWidget;

// The program's settings: one XML file "TheXml.xml" in the program folder, root element
// "Configuration", shared by every window. A key is a path of names separated by "\"
// ("MainForm\DataBaseName"); each name is one element, the value its text. Every write reaches
// the file at once, through a temporary file renamed over it, so a crash never leaves half a file.
// A missing, empty or unreadable file gives the defaults and is rewritten whole at the next write.
// Names that XML cannot hold have those characters replaced by "_" (a leading digit too), in the
// file and in lookups alike. Not thread-safe: used from the GUI thread.
class TSettingsFile {
public:
    // Reads the file once; nothing is written until a value is.
    explicit TSettingsFile(const QString& path);
    ~TSettingsFile(); // flushes a batch left open
    TSettingsFile(const TSettingsFile&) = delete;
    TSettingsFile& operator=(const TSettingsFile&) = delete;

    // The one store of the program (the program folder's "TheXml.xml"); tests may point it elsewhere.
    static TSettingsFile& instance();
    // Points the shared store at `path` and reads it again (pending batch writes go to the old file).
    // Without a call, the store is the application folder's "TheXml.xml".
    static void setInstancePath(const QString& path);

    const QString& path() const { return m_path; }

    QString readString(const QString& key, const QString& defaultValue = QString()) const;
    // Decimal with an optional sign and surrounding blanks; anything else gives the default.
    int readInteger(const QString& key, int defaultValue = 0) const;
    bool contains(const QString& key) const;
    // Write failures never throw and never damage the file on disk: the value stays in memory,
    // lastWriteFailed() turns true, and the next flush writes everything again.
    void writeString(const QString& key, const QString& value);
    void writeInteger(const QString& key, int value);
    // Several writes flushed once, at the outermost endBatch() and only if something changed.
    void beginBatch();
    void endBatch();
    // Whether the last attempt to write the file failed (cleared by the next successful one).
    bool lastWriteFailed() const { return m_lastWriteFailed; }
    // Told once per run, at the first write that fails (the file's path and the reason). Setting a
    // notice starts the run's count again.
    using WriteFailureNotice = std::function<void(const QString& path, const QString& reason)>;
    static void setWriteFailureNotice(WriteFailureNotice notice);
    // The program's notice: a warning box saying the settings could not be written.
    static void tellUserOfWriteFailures();

    // Which parts of a window's placement its section keeps.
    // Keys "WindowState" (0 normal, 1 minimised, 2 maximised), "Width", "Height", "Left", "Top".
    // For an MDI child pass its QMdiSubWindow. Restoring ignores a size below 100 x 50 and a
    // location that leaves the window wholly outside the screens (or its MDI area).
    enum PlacementPart { State = 1, Size = 2, Location = 4 };
    void savePlacement(const QWidget* window, const QString& section, int parts);
    void restorePlacement(QWidget* window, const QString& section, int parts) const;

    // The four font values of a section: "NameFont", "HeightFont", "ColorFont", "StyleFont".
    struct FontValues {
        QString name;
        int height = 0; // negative: character height in pixels
        int color = 0;  // 0x00BBGGRR
        int style = 0;  // bold 1, italic 2, underline 4, strike-out 8
    };
    FontValues readFont(const QString& section) const;
    void writeFont(const QString& section, const FontValues& values);
    static FontValues fontValues(const QFont& font, const QColor& color);
    // Applies stored values to a font; empty name or 0 height leave that part unchanged.
    static QFont applyFontValues(QFont font, const FontValues& values);
    // Values outside 0..0xFFFFFF (Windows system colours) give an invalid colour: keep your own.
    static QColor colorFromValue(int value);
    static int colorValue(const QColor& color);
    static int styleBits(const QFont& font);

    // Copies the whole file to `target`, overwriting it (the "Kadrelio.xml" copy at a quit); pending
    // batch writes are flushed first. False when there is no file or the copy fails.
    bool copyTo(const QString& target) const;

private:
    void load();
    bool flush() const;
    void store(const QString& key, const QString& value);

    QString m_path;
    std::map<QString, QString> m_values; // normalised key path -> value
    int m_batch = 0;
    mutable bool m_dirty = false; // the map holds values the file lacks
    mutable bool m_lastWriteFailed = false;
};

// Keys of the main window's storage are written "XML\MainForm\..." in the code and live under
// "MainForm\..." in the file; the film window writes "XML\FilmForm\..." as it stands.
QString settingsKey(const QString& storagePath);
