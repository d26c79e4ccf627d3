/*
 * Keeps the program's settings in memory as a map from normalised key paths to text, and mirrors
 * that map into one XML file. load fills the map from the file; store changes it and, outside a
 * batch, calls flush, which rebuilds the whole document from the sorted keys and replaces the
 * file. Every key is split at backslashes and each segment made a valid XML name by xmlName, the
 * same way for writes and lookups, so a name read back finds its value. One shared instance lives
 * in a function-local slot whose path setInstancePath can change, and a failed write is reported
 * once through a shared notice.
 */
#include "app/core/SettingsFile.h"

#include "app/core/SharedValues.h"
#include "platform/Prompter.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString RootElement = QStringLiteral("Configuration");
const QChar Separator = QLatin1Char('\\');
const QChar Replacement = QLatin1Char('_');

// Letters and underscore may start a name; digits, hyphen and dot may only follow. A colon is
// refused, so "a:b" becomes "a_b".
bool isAsciiNameChar(char16_t c, bool first)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_')
        return true;
    return !first && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.');
}

// Qt's reader applies the older, narrower XML name rules, so it is the reader itself that decides
// which characters a name may hold; the answers are kept per character.
bool isNameChar(char32_t cp, bool first)
{
    if (cp < 0x80)
        return isAsciiNameChar(char16_t(cp), first);
    // The cache is shared by every caller and guarded by the mutex; each character is probed once
    // per run.
    static QMutex mutex;
    static QHash<char32_t, quint8> known; // bit 0: valid first, bit 1: valid later, bit 2: probed
    QMutexLocker lock(&mutex);
    auto it = known.constFind(cp);
    if (it == known.constEnd()) {
        const QString ch = QString::fromUcs4(&cp, 1);
        auto accepted = [](const QString& name) {
            QXmlStreamReader reader(QLatin1Char('<') + name + QStringLiteral("/>"));
            reader.setNamespaceProcessing(false);
            while (!reader.atEnd())
                reader.readNext();
            return !reader.hasError();
        };
        // Parsing "<X/>" tells whether X may start a name, and "<aX/>" whether it may follow one.
        const quint8 bits = quint8(4 | (accepted(ch) ? 1 : 0) | (accepted(QLatin1Char('a') + ch) ? 2 : 0));
        it = known.insert(cp, bits);
    }
    return *it & (first ? 1 : 2);
}

// Each UTF-16 unit or surrogate pair is kept or replaced by one "_". "first" is judged on the
// output, so "1a" gives "_a", and the "a" is then checked as a later character. A lone surrogate
// is always replaced.
QString xmlName(QStringView name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool first = out.isEmpty();
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, name[i + 1]);
            ++i;
            if (isNameChar(cp, first))
                out += QString::fromUcs4(&cp, 1);
            else
                out += Replacement;
        } else if (!c.isSurrogate() && isNameChar(c.unicode(), first)) {
            out += c;
        } else {
            out += Replacement;
        }
    }
    return out;
}

// Empty names (doubled or trailing separators) are dropped: "A\\B\" is "A\B".
QStringList keySegments(const QString& key)
{
    QStringList segments;
    for (QStringView part : QStringView(key).split(Separator, Qt::SkipEmptyParts))
        segments << xmlName(part);
    return segments;
}

// Used by both writes and lookups, so "1x\y" finds the value stored under "_x\y"; two keys that
// differ only in replaced characters share one entry.
QString normalisedKey(const QString& key)
{
    return keySegments(key).join(Separator);
}

QString joinKey(const QString& section, const QString& name)
{
    return section + Separator + name;
}

// The XML 1.0 character set: tab, line feed, carriage return, and the ranges that leave out the
// surrogates and U+FFFE and U+FFFF.
bool isXmlChar(char32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Characters XML cannot carry at all would make the writer fail; they are left out.
QString xmlText(const QString& value)
{
    const QList<uint> points = value.toUcs4();
    // The common case returns the value untouched.
    if (std::all_of(points.begin(), points.end(), [](uint cp) { return isXmlChar(cp); }))
        return value;
    QString out;
    for (uint cp : points) {
        if (isXmlChar(cp)) {
            const char32_t c = cp;
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

// Base-10 parsing accepts a leading sign after trimming; text outside the int range fails and
// gives nullopt.
std::optional<int> parseInteger(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// A carriage return written as such would come back as a line feed.
void writeText(QXmlStreamWriter& writer, const QString& value)
{
    // Each carriage return becomes the reference "&#13;" between pieces: "a\r\nb" is written "a",
    // "&#13;", "\nb". Empty pieces are skipped, so "\r" alone writes only the reference.
    const QStringList pieces = value.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        if (!pieces[i].isEmpty())
            writer.writeCharacters(pieces[i]);
    }
}

// The settings hold titles and paths: private, whatever stood there. A link at the name is refused.
bool replaceFile(const QString& path, const QByteArray& data, QString* error)
{
    // The error text is set only on failure and only when a pointer is given.
    const std::optional<QString> failure = platform::writeFileReplacing(path, data, platform::FileMode::Private);
    if (failure && error)
        *error = *failure;
    return !failure;
}

// A child window (an MDI subwindow) is checked against its parent's rectangle, a top-level window
// against every screen. With no parent, an empty parent or no screens, the location is accepted.
bool onScreen(const QWidget* window, const QRect& rect)
{
    if (!window->isWindow()) {
        const QWidget* parent = window->parentWidget();
        if (!parent || parent->rect().isEmpty())
            return true;
        return parent->rect().intersects(rect);
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return true;
    return std::any_of(screens.begin(), screens.end(),
                       [&rect](const QScreen* screen) { return screen->geometry().intersects(rect); });
}

// Function-local statics, so the path and the store exist from their first use.
QString& instancePath()
{
    static QString path;
    return path;
}

std::unique_ptr<TSettingsFile>& instanceSlot()
{
    static std::unique_ptr<TSettingsFile> slot;
    return slot;
}

// The notice with a flag that keeps it to one call until setWriteFailureNotice resets it.
struct WriteFailure {
    TSettingsFile::WriteFailureNotice notice;
    bool told = false;
};

WriteFailure& writeFailure()
{
    static WriteFailure failure;
    return failure;
}

} // namespace

TSettingsFile::TSettingsFile(const QString& path) : m_path(path)
{
    load();
}

// Values still in memory, such as those of a batch never ended, are written here.
TSettingsFile::~TSettingsFile()
{
    if (m_dirty)
        flush();
}

// Created on the first call, from the recorded path or else the application folder's settings file
// name.
TSettingsFile& TSettingsFile::instance()
{
    std::unique_ptr<TSettingsFile>& slot = instanceSlot();
    if (!slot) {
        QString path = instancePath();
        if (path.isEmpty())
            path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + kad::SettingsFileName;
        slot.reset(new TSettingsFile(path));
    }
    return *slot;
}

void TSettingsFile::setInstancePath(const QString& path)
{
    instancePath() = path;
    TSettingsFile* store = instanceSlot().get();
    if (!store)
        return;
    // The object is kept so that references taken earlier stay valid.
    if (store->m_dirty)
        store->flush();
    store->m_path = path;
    // Cleared first because load leaves the map alone when the new file is missing, empty or
    // unreadable, so the defaults then apply.
    store->m_values.clear();
    store->m_dirty = false;
    store->m_lastWriteFailed = false;
    store->load();
}

// The map is replaced only when the whole document parses; on any error the values already held
// stay. A later element with the same path overwrites an earlier one.
void TSettingsFile::load()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    if (data.trimmed().isEmpty())
        return;

    // One entry per element still open: its normalised name, its text so far and whether a child
    // has started inside it.
    struct Open {
        QString name;
        QString text;
        bool hasChildren = false;
    };
    std::map<QString, QString> values;
    std::vector<Open> open;
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The outermost element must be "Configuration"; any other name stops the read with an
            // error.
            if (open.empty()) {
                if (reader.qualifiedName() != RootElement)
                    reader.raiseError(QStringLiteral("root element is not Configuration"));
                open.push_back({RootElement, QString(), false});
            } else {
                open.back().hasChildren = true;
                // Element names pass through xmlName so they match the normalised keys lookups
                // use.
                open.push_back({xmlName(reader.qualifiedName()), QString(), false});
            }
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            Open element = std::move(open.back());
            open.pop_back();
            // The root's own text is never kept.
            if (open.empty())
                break;
            QStringList path;
            // Index 0 is the root, left out of the key:
            // <Configuration><MainForm><Top>5</Top></MainForm></Configuration> gives
            // "MainForm\Top" = "5".
            for (std::size_t i = 1; i < open.size(); ++i)
                path << open[i].name;
            path << element.name;
            // Beside child elements the text is mostly indentation; a value there is trimmed.
            if (!element.hasChildren)
                values[path.join(Separator)] = element.text;
            else if (const QString text = element.text.trimmed(); !text.isEmpty())
                values[path.join(Separator)] = text;
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError()) {
        qWarning("Settings file %s unreadable (%s); defaults used", qPrintable(m_path),
                 qPrintable(reader.errorString()));
        return;
    }
    m_values = std::move(values);
}

// Const so copyTo can call it; only the mutable flags change.
bool TSettingsFile::flush() const
{
    // Sorting by segments puts every key right after its parent, so elements open and close in order.
    std::vector<std::pair<QStringList, const QString*>> entries;
    entries.reserve(m_values.size());
    for (const auto& [key, value] : m_values)
        entries.emplace_back(key.split(Separator), &value);
    // Segment order puts "A" before "A\B" before "A\C". A parent's own value is written before its
    // children, and load trims it because the element then has children.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end());
    });

    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(RootElement);
    QStringList opened;
    for (const auto& [segments, value] : entries) {
        qsizetype common = 0;
        // Elements shared with the previous key stay open: after [A, B], key [A, C] keeps 1 in
        // common, closes B and opens C.
        while (common < opened.size() && common < segments.size() && opened[common] == segments[common])
            ++common;
        while (opened.size() > common) {
            writer.writeEndElement();
            opened.removeLast();
        }
        for (qsizetype i = common; i < segments.size(); ++i) {
            writer.writeStartElement(segments[i]);
            opened << segments[i];
        }
        writeText(writer, *value);
    }
    while (!opened.isEmpty()) {
        writer.writeEndElement();
        opened.removeLast();
    }
    writer.writeEndElement();
    writer.writeEndDocument();

    // The text reported when the writer itself fails; replaceFile overwrites it with its own
    // reason.
    QString error = QStringLiteral("unwritable value");
    // When the document could not be built, the file is never touched.
    const bool ok = !writer.hasError() && replaceFile(m_path, data, &error);
    if (!ok) {
        qWarning("Settings file %s not written: %s", qPrintable(m_path), qPrintable(error));
        WriteFailure& failure = writeFailure();
        // Only the first failure after a notice is set reaches the user; the warning goes to the
        // log every time.
        if (failure.notice && !failure.told) {
            failure.told = true;
            failure.notice(m_path, error);
        }
    }
    // On failure m_dirty stays true, so the next write or flush tries the whole file again.
    m_lastWriteFailed = !ok;
    if (ok)
        m_dirty = false;
    return ok;
}

void TSettingsFile::setWriteFailureNotice(WriteFailureNotice notice)
{
    // A new notice also resets the flag, so it may be told again.
    writeFailure() = WriteFailure{std::move(notice), false};
}

void TSettingsFile::tellUserOfWriteFailures()
{
    setWriteFailureNotice([](const QString& path, const QString& reason) {
        platform::prompter().warning(
            platform::AppTitle, QStringLiteral("Les paramètres n'ont pas pu être enregistrés dans le fichier\r\n") +
                                    path + QStringLiteral(" :\r\n") + reason +
                                    QStringLiteral("\r\nLes modifications de réglages de cette session risquent "
                                                   "d'être perdues."));
    });
}

// A key with no names left, such as "" or "\\", is ignored. The value is cleaned by xmlText before
// the comparison, so writing what is already held causes no flush.
void TSettingsFile::store(const QString& key, const QString& value)
{
    const QString path = normalisedKey(key);
    if (path.isEmpty())
        return;
    const QString text = xmlText(value);
    auto it = m_values.find(path);
    if (it == m_values.end()) {
        m_values.emplace(path, text);
        m_dirty = true;
    } else if (it->second != text) {
        it->second = text;
        m_dirty = true;
    }
    if (m_batch == 0 && m_dirty)
        flush();
}

// The text is returned as loaded, blanks included.
QString TSettingsFile::readString(const QString& key, const QString& defaultValue) const
{
    const auto it = m_values.find(normalisedKey(key));
    return it == m_values.end() ? defaultValue : it->second;
}

int TSettingsFile::readInteger(const QString& key, int defaultValue) const
{
    const auto it = m_values.find(normalisedKey(key));
    if (it == m_values.end())
        return defaultValue;
    return parseInteger(it->second).value_or(defaultValue);
}

bool TSettingsFile::contains(const QString& key) const
{
    return m_values.count(normalisedKey(key)) > 0;
}

void TSettingsFile::writeString(const QString& key, const QString& value)
{
    store(key, value);
}

void TSettingsFile::writeInteger(const QString& key, int value)
{
    store(key, QString::number(value));
}

void TSettingsFile::beginBatch()
{
    ++m_batch;
}

// An endBatch without a begin is ignored; nested batches flush only when the outermost ends.
void TSettingsFile::endBatch()
{
    if (m_batch == 0)
        return;
    if (--m_batch == 0 && m_dirty)
        flush();
}

void TSettingsFile::savePlacement(const QWidget* window, const QString& section, int parts)
{
    if (!window)
        return;
    const Qt::WindowStates states = window->windowState();
    // Full screen is saved as 2, the same as maximised.
    const int state = states.testFlag(Qt::WindowMinimized)                                              ? 1
                      : (states.testFlag(Qt::WindowMaximized) || states.testFlag(Qt::WindowFullScreen)) ? 2
                                                                                                        : 0;
    // A minimised or maximised top-level window keeps the size it returns to.
    QRect geometry = window->geometry();
    // normalGeometry is used only for top-level windows and only when valid; a child keeps its
    // current geometry.
    if (state != 0 && window->isWindow() && window->normalGeometry().isValid())
        geometry = window->normalGeometry();

    // The five keys reach the file in one write.
    beginBatch();
    if (parts & State)
        writeInteger(joinKey(section, QStringLiteral("WindowState")), state);
    if (parts & Size) {
        writeInteger(joinKey(section, QStringLiteral("Width")), geometry.width());
        writeInteger(joinKey(section, QStringLiteral("Height")), geometry.height());
    }
    if (parts & Location) {
        writeInteger(joinKey(section, QStringLiteral("Left")), geometry.x());
        writeInteger(joinKey(section, QStringLiteral("Top")), geometry.y());
    }
    endBatch();
}

void TSettingsFile::restorePlacement(QWidget* window, const QString& section, int parts) const
{
    if (!window)
        return;
    // Gives nullopt for a missing key or text that is not an integer.
    auto stored = [&](const char* name) -> std::optional<int> {
        const auto it = m_values.find(normalisedKey(joinKey(section, QLatin1String(name))));
        if (it == m_values.end())
            return std::nullopt;
        return parseInteger(it->second);
    };

    QRect geometry = window->geometry();
    if (parts & Size) {
        const std::optional<int> width = stored("Width");
        const std::optional<int> height = stored("Height");
        // Both sizes must be present and at least 100 x 50, or the current size stays.
        if (width && height && *width >= 100 && *height >= 50)
            geometry.setSize(QSize(*width, *height));
    }
    if (parts & Location) {
        const std::optional<int> left = stored("Left");
        const std::optional<int> top = stored("Top");
        if (left && top) {
            // The location is tried with the size just chosen, so a restored size counts in the
            // screen test.
            const QRect moved(QPoint(*left, *top), geometry.size());
            if (onScreen(window, moved))
                geometry = moved;
        }
    }
    // Nothing is set when neither part changed the geometry.
    if (geometry != window->geometry())
        window->setGeometry(geometry);

    if (parts & State) {
        const Qt::WindowStates current = window->windowState();
        // Flags other than minimised, maximised and full screen, such as active, are kept.
        const Qt::WindowStates plain = current & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
        // A missing key or a number other than 0, 1 or 2 leaves the state as it is.
        switch (stored("WindowState").value_or(-1)) {
        case 0:
            window->setWindowState(plain);
            break;
        case 1:
            window->setWindowState(plain | Qt::WindowMinimized);
            break;
        case 2:
            window->setWindowState(plain | Qt::WindowMaximized);
            break;
        default:
            break;
        }
    }
}

// Missing keys give an empty name and zeros, which applyFontValues treats as leave-unchanged,
// except the style.
TSettingsFile::FontValues TSettingsFile::readFont(const QString& section) const
{
    FontValues values;
    values.name = readString(joinKey(section, QStringLiteral("NameFont")));
    values.height = readInteger(joinKey(section, QStringLiteral("HeightFont")));
    values.color = readInteger(joinKey(section, QStringLiteral("ColorFont")));
    values.style = readInteger(joinKey(section, QStringLiteral("StyleFont")));
    return values;
}

void TSettingsFile::writeFont(const QString& section, const FontValues& values)
{
    beginBatch();
    writeString(joinKey(section, QStringLiteral("NameFont")), values.name);
    writeInteger(joinKey(section, QStringLiteral("HeightFont")), values.height);
    writeInteger(joinKey(section, QStringLiteral("ColorFont")), values.color);
    writeInteger(joinKey(section, QStringLiteral("StyleFont")), values.style);
    endBatch();
}

TSettingsFile::FontValues TSettingsFile::fontValues(const QFont& font, const QColor& color)
{
    FontValues values;
    values.name = font.family();
    // A pixel size is kept as is; a point size is turned into pixels at 96 per inch, so 12 points
    // gives -16. With neither, the height stays 0.
    if (font.pixelSize() > 0)
        values.height = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        values.height = -qRound(font.pointSizeF() * 96.0 / 72.0);
    values.color = colorValue(color);
    values.style = styleBits(font);
    return values;
}

QFont TSettingsFile::applyFontValues(QFont font, const FontValues& values)
{
    if (!values.name.isEmpty())
        font.setFamily(values.name);
    // Either sign is taken as a pixel height; the stored form is normally negative.
    if (values.height != 0)
        font.setPixelSize(std::abs(values.height));
    // The style is always applied, so a style of 0 turns bold, italic, underline and strike-out
    // off.
    font.setBold(values.style & 1);
    font.setItalic(values.style & 2);
    font.setUnderline(values.style & 4);
    font.setStrikeOut(values.style & 8);
    return font;
}

QColor TSettingsFile::colorFromValue(int value)
{
    if (value < 0 || value > 0xFFFFFF)
        return QColor();
    // Red is the low byte: 0x0000FF gives pure red, 0xFF0000 pure blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int TSettingsFile::colorValue(const QColor& color)
{
    // An invalid colour is stored as 0, which reads back as black.
    if (!color.isValid())
        return 0;
    const QColor rgb = color.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

int TSettingsFile::styleBits(const QFont& font)
{
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

bool TSettingsFile::copyTo(const QString& target) const
{
    // Values still in memory are written first so the copy holds them.
    if (m_dirty)
        flush();
    QFile source(m_path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return false;
    source.close();
    // The same file reached through another path or a link counts as copied without writing.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(m_path).canonicalFilePath())
        return true;
    return replaceFile(target, data, nullptr);
}

// Case-insensitive: "XML\MainForm\Top" gives "MainForm\Top", "xml" alone gives an empty key,
// anything else is returned unchanged.
QString settingsKey(const QString& storagePath)
{
    static const QString prefix = QStringLiteral("XML\\");
    if (storagePath.startsWith(prefix, Qt::CaseInsensitive))
        return storagePath.mid(prefix.size());
    if (storagePath.compare(QStringLiteral("XML"), Qt::CaseInsensitive) == 0)
        return QString();
    return storagePath;
}
