/*
 * Tests the XML settings store end to end by writing through it, reading the raw file back and
 * checking both the store's answers and the bytes on disk. Each fixture test gets its own
 * temporary folder. Three local helpers read bytes, write bytes and list the leaf element paths
 * with QXmlStreamReader, so the file's shape is checked without going through the store's own
 * reader. The cases cover key prefixes, broken files, text and integer round trips, name mapping,
 * the shared instance with nested batches, failed writes and the one-time notice, font and colour
 * encodings, copying, and window placement.
 */
#include "app/core/SettingsFile.h"

#include "platform/ScriptedPrompter.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QWidget>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare equal here; the tests check existence separately with QFile::exists.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fatal assertions return from this helper only, not from the calling test, so a failed write
// lets the test go on and fail later on the file's content.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Element paths ("MainForm\DataBaseName") of the leaves of a settings file, or "error".
QStringList elementPaths(const QString& path)
{
    QXmlStreamReader reader(fileBytes(path));
    QStringList open, leaves;
    // Set at each start tag and cleared at each end tag, so it is still true at an end tag only
    // when no child element opened in between; only such elements are reported as leaves.
    bool leaf = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            open << reader.qualifiedName().toString();
            leaf = true;
        } else if (reader.isEndElement()) {
            // Drops the root element from the path; for example
            // <Configuration><MainForm><HostName>srv</HostName></MainForm></Configuration> gives
            // open = [Configuration, MainForm, HostName] at </HostName> and the leaf
            // MainForm\HostName, while </MainForm> adds nothing.
            if (leaf)
                leaves << open.mid(1).join(QLatin1Char('\\'));
            open.removeLast();
            leaf = false;
        }
    }
    // Any parse error, such as a truncated file, replaces the whole list by the single entry
    // "error", so comparing it with an expected list fails visibly instead of yielding a partial
    // list.
    return reader.hasError() ? QStringList{QStringLiteral("error")} : leaves;
}

void ensureApplication()
{
    // Static because QApplication keeps using argc and argv for its whole lifetime; the
    // application object made here is never deleted and serves every later test that needs
    // widgets.
    static int argc = 1;
    static char name[] = "SettingsFileTest";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

// Fixture giving each test a fresh QTemporaryDir that is removed with its contents when the test
// ends.
class SettingsFile : public ::testing::Test {
protected:
    // Fails the test before any file is made if the temporary folder could not be created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const char* name = "TheXml.xml") const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
};

// settingsKey removes a leading XML segment only when a backslash follows it, so XMLForm\Key is
// untouched, keys without the prefix pass through, and an empty key stays empty.
TEST(SettingsKey, StripsTheStoragePrefixOnly)
{
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"XML\\MainForm\\DataBaseName", "MainForm\\DataBaseName"},
        {"XML\\MainForm\\LastOuvert0.Caption", "MainForm\\LastOuvert0.Caption"},
        {"MainForm\\DataBaseName", "MainForm\\DataBaseName"},
        {"XMLForm\\Key", "XMLForm\\Key"},
        {"XML\\FilmForm\\NameFont", "FilmForm\\NameFont"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(settingsKey(QString::fromUtf8(c.path)), QString::fromUtf8(c.key));
    }
}

// Every key the program keeps, read from files that hold nothing usable.
TEST_F(SettingsFile, MissingEmptyOrUnreadableFilesGiveTheDefaultsUntilAWrite)
{
    const char* textKeys[] = {"MainForm\\LastOpen",      "MainForm\\ImageFond",
                              "MainForm\\DataBaseName",  "MainForm\\LastOuvert0.Caption",
                              "ListFilmForm\\NameFont",  "ListeExtractGensForm\\NameFont",
                              "XML\\FilmForm\\NameFont", "ListFilmForm\\Field0.FieldName"};
    const char* integerKeys[] = {"MainForm\\LastOuvert.Count", "MainForm\\LastOuvert0.Tag",
                                 "ListGensForm\\HeightFont",   "TechForm\\ColorFont",
                                 "GensForm\\StyleFont",        "XML\\FilmForm\\WindowState"};
    // Well-formed file with the expected root whose integer entries hold text that is not a whole
    // number ("abc", "12abc", "1.5"), plus a text value that must survive a rewrite.
    const QByteArray wrongTypes = "<?xml version=\"1.0\"?>\n<Configuration><MainForm><LastOuvert.Count>abc</"
                                  "LastOuvert.Count><LastOuvert0.Tag>12abc</LastOuvert0.Tag><HostName>srv</HostName>"
                                  "</MainForm><GensForm><StyleFont>1.5</StyleFont></GensForm></Configuration>";
    const struct {
        const char* name;
        std::optional<QByteArray> content; // none: no file
        // True only for the well-formed file with a Configuration root: a file with another root
        // element is treated like an unreadable one and its values are neither read nor kept.
        bool keepsOtherValues;
    } cases[] = {
        {"missing", std::nullopt, false},
        {"empty", QByteArray(), false},
        {"blank", QByteArray(" \n\t\n"), false},
        {"not xml", QByteArray("not xml"), false},
        {"truncated", QByteArray("<?xml version=\"1.0\"?><Configuration><MainForm><HostName>srv</Host"), false},
        {"other root", QByteArray("<Settings><MainForm><HostName>srv</HostName></MainForm></Settings>"), false},
        {"wrong types", wrongTypes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name);
        if (c.content)
            putFile(path, *c.content);
        {
            // Scoped so this store is destroyed before the reread below opens the same file.
            TSettingsFile settings(path);
            for (const char* key : textKeys)
                EXPECT_EQ(settings.readString(QString::fromUtf8(key)), QString()) << key;
            for (const char* key : integerKeys) {
                // Unparseable integer text gives the caller's default, checked with both the
                // implicit 0 and an explicit -7.
                EXPECT_EQ(settings.readInteger(QString::fromUtf8(key)), 0) << key;
                EXPECT_EQ(settings.readInteger(QString::fromUtf8(key), -7), -7) << key;
            }
            EXPECT_EQ(settings.readString(QStringLiteral("MainForm\\HostName"), QStringLiteral("none")),
                      c.keepsOtherValues ? QStringLiteral("srv") : QStringLiteral("none"));
            // Reading alone writes nothing.
            EXPECT_EQ(QFile::exists(path), c.content.has_value());
            // A store that only read must leave an existing file byte-identical, even when that
            // file is unusable.
            if (c.content) {
                EXPECT_EQ(fileBytes(path), *c.content);
            }

            // The first write replaces an unusable file completely; for the wrong-types file it
            // keeps the other entries, including the non-numeric ones, as text.
            settings.writeString(QStringLiteral("MainForm\\DataBaseName"), QStringLiteral("/data/KADREX21.FDB"));
            EXPECT_FALSE(settings.lastWriteFailed());
        }
        TSettingsFile reread(path);
        EXPECT_EQ(reread.readString(QStringLiteral("MainForm\\DataBaseName")), QStringLiteral("/data/KADREX21.FDB"));
        QStringList expected{QStringLiteral("MainForm\\DataBaseName")};
        // Leaves come out sorted by section and key name, not in write order: DataBaseName,
        // written last, sits before HostName.
        if (c.keepsOtherValues)
            expected = QStringList{QStringLiteral("GensForm\\StyleFont"), QStringLiteral("MainForm\\DataBaseName"),
                                   QStringLiteral("MainForm\\HostName"), QStringLiteral("MainForm\\LastOuvert.Count"),
                                   QStringLiteral("MainForm\\LastOuvert0.Tag")};
        EXPECT_EQ(elementPaths(path), expected);
    }
}

// Texts with markup characters, a CDATA terminator, CR LF, leading and trailing blanks, an empty
// value and a character outside the Basic Multilingual Plane check escaping and whitespace
// preservation.
TEST_F(SettingsFile, TextAndIntegersRoundTripThroughTheFile)
{
    const struct {
        const char* key;
        QString value;
    } texts[] = {
        {"MainForm\\LastOuvert0.Caption", QStringLiteral("Mise à Jour Base")},
        {"MainForm\\ImageFond", QStringLiteral("é€œ")},
        {"MainForm\\LastOpen", QStringLiteral("'24/05/2024'")},
        {"Options\\Markup", QStringLiteral("a < b && c > \"d\" ]]> 'e'")},
        {"Options\\Blanks", QStringLiteral("  two lines\r\nand a tab\t ")},
        {"Options\\Empty", QString()},
        {"Options\\Astral", QStringLiteral("clap \U0001F3AC")},
    };
    // Integers include both ends of the int range and zero, so signs and the widest values must
    // survive the text form.
    const struct {
        const char* key;
        int value;
    } integers[] = {
        {"MainForm\\LastOuvert0.Tag", -1234},
        {"MainForm\\LastOuvert.Count", 10},
        {"Options\\Min", INT_MIN},
        {"Options\\Max", INT_MAX},
        {"Options\\Zero", 0},
    };
    const QString path = file();
    {
        TSettingsFile settings(path);
        for (const auto& t : texts)
            settings.writeString(QString::fromUtf8(t.key), t.value);
        for (const auto& i : integers)
            settings.writeInteger(QString::fromUtf8(i.key), i.value);
        // Checked once after all writes: the flag reflects the latest write only.
        EXPECT_FALSE(settings.lastWriteFailed());
    }
    TSettingsFile settings(path);
    for (const auto& t : texts) {
        SCOPED_TRACE(t.key);
        // The empty text is stored as a present key, so contains is true and readString below
        // returns the empty value, not the "default" fallback.
        EXPECT_TRUE(settings.contains(QString::fromUtf8(t.key)));
        EXPECT_EQ(settings.readString(QString::fromUtf8(t.key), QStringLiteral("default")), t.value);
    }
    for (const auto& i : integers) {
        SCOPED_TRACE(i.key);
        EXPECT_EQ(settings.readInteger(QString::fromUtf8(i.key), 99), i.value);
    }

    const QString written = QString::fromUtf8(fileBytes(path));
    // The file starts with a UTF-8 declaration and a Configuration root, indents four spaces per
    // level, and writes non-ASCII characters as they are rather than as character references.
    EXPECT_TRUE(written.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration>\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("\n    <MainForm>\n")));
    EXPECT_TRUE(
        written.contains(QStringLiteral("\n        <LastOuvert0.Caption>Mise à Jour Base</LastOuvert0.Caption>\n")));
}

// Integer text may carry one optional sign and surrounding whitespace only; inner blanks,
// hexadecimal, decimals, a doubled sign and values beyond the int range all give the default.
TEST_F(SettingsFile, IntegersAcceptASignAndBlanksOnly)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},         {" 42 ", 42},
        {"+7", 7},          {"-13", -13},
        {"\t-5\n", -5},     {"", -1},
        {"abc", -1},        {"12abc", -1},
        {"1.5", -1},        {"0x10", -1},
        {"- 5", -1},        {"1 000", -1},
        {"++1", -1},        {"2147483647", INT_MAX},
        {"2147483648", -1}, {"-2147483648", INT_MIN},
    };
    TSettingsFile settings(file());
    // Inside a batch the writes stay in memory, yet each readInteger below already sees the value
    // just written, so reads are served from the in-memory content.
    settings.beginBatch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        settings.writeString(QStringLiteral("Options\\Value"), QString::fromUtf8(c.text));
        // "2147483648" is one past INT_MAX and yields the default -1 rather than wrapping to a
        // negative value.
        EXPECT_EQ(settings.readInteger(QStringLiteral("Options\\Value"), -1), c.value);
    }
    settings.endBatch();
}

// Key segments are mapped to valid XML element names by replacing each offending character with
// one underscore.
TEST_F(SettingsFile, NamesXmlCannotHoldAreMappedToUnderscores)
{
    const struct {
        const char* key;
        const char* element;
    } cases[] = {
        {"Main Form\\Key", "Main_Form\\Key"},     {"Options\\0abc", "Options\\_abc"},
        {"Options\\-x", "Options\\_x"},           {"Options\\.y", "Options\\_y"},
        {"Options\\a:b", "Options\\a_b"},         {"Options\\A<B>&C", "Options\\A_B__C"},
        {"Options\\Prix€", "Options\\Prix_"},     {"Options\\Année", "Options\\Année"},
        {"Options\\x-1.y_z", "Options\\x-1.y_z"}, {"\\Options\\\\Trailing\\", "Options\\Trailing"},
    };
    const QString path = file();
    {
        TSettingsFile settings(path);
        // Each value is its own original key, so the reads below show which key led to which
        // element.
        for (const auto& c : cases)
            settings.writeString(QString::fromUtf8(c.key), QString::fromUtf8(c.key));
    }
    TSettingsFile settings(path);
    // For example A<B>&C becomes A_B__C, a leading digit, hyphen or dot is replaced but the same
    // characters inside a name stay, non-ASCII letters such as é are kept while € is not, and
    // empty segments from doubled or outer backslashes are dropped.
    const QStringList elements = elementPaths(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(elements.contains(QString::fromUtf8(c.element))) << elements.join(QLatin1Char(' ')).toStdString();
        // The same mapping is applied on reads, so the original key and its mapped element name
        // both find the stored value.
        EXPECT_EQ(settings.readString(QString::fromUtf8(c.key)), QString::fromUtf8(c.key));
        EXPECT_EQ(settings.readString(QString::fromUtf8(c.element)), QString::fromUtf8(c.key));
    }
}

// The program's two ways into the file: the main window's storage, and the film window's own.
TEST_F(SettingsFile, SharedStoreKeepsEveryWindowsValues)
{
    const QString path = file();
    // The process-wide store outlives each test, so its file is pointed at this test's folder
    // first.
    TSettingsFile::setInstancePath(path);
    TSettingsFile& store = TSettingsFile::instance();
    EXPECT_EQ(&store, &TSettingsFile::instance());
    EXPECT_EQ(store.path(), path);

    store.writeString(settingsKey(QStringLiteral("XML\\MainForm\\DataBaseName")), QStringLiteral("/films/BASE.FDB"));
    store.writeInteger(QStringLiteral("XML\\FilmForm\\HeightFont"), -11);
    store.writeString(QStringLiteral("XML\\FilmForm\\NameFont"), QStringLiteral("Tahoma"));
    store.writeString(settingsKey(QStringLiteral("XML\\MainForm\\ImageFond")), QStringLiteral("fond.jpg"));

    // The recent records go out in one write.
    const QByteArray beforeBatch = fileBytes(path);
    // Batches nest: only the outermost endBatch writes, so the file must stay unchanged after the
    // inner one.
    store.beginBatch();
    store.beginBatch();
    store.writeInteger(settingsKey(QStringLiteral("XML\\MainForm\\LastOuvert.Count")), 2);
    store.writeString(settingsKey(QStringLiteral("XML\\MainForm\\LastOuvert0.Caption")), QStringLiteral("Metropolis"));
    store.writeInteger(settingsKey(QStringLiteral("XML\\MainForm\\LastOuvert0.Tag")), 17);
    store.endBatch();
    store.writeString(settingsKey(QStringLiteral("XML\\MainForm\\LastOuvert1.Caption")), QStringLiteral("Lang Fritz"));
    store.writeInteger(settingsKey(QStringLiteral("XML\\MainForm\\LastOuvert1.Tag")), -4);
    EXPECT_EQ(fileBytes(path), beforeBatch);
    store.endBatch();
    // The outer endBatch writes all the pending values at once.
    EXPECT_NE(fileBytes(path), beforeBatch);

    // Pointing the store elsewhere and back reads the file again.
    TSettingsFile::setInstancePath(file("Other.xml"));
    // Changing the instance path reloads the store from the new file, here one that does not
    // exist, so earlier values are no longer visible.
    EXPECT_FALSE(store.contains(QStringLiteral("MainForm\\DataBaseName")));
    TSettingsFile::setInstancePath(path);
    // Pointing back rereads the file from disk, showing that the batched and unbatched writes all
    // reached it.
    EXPECT_EQ(store.readString(QStringLiteral("MainForm\\DataBaseName")), QStringLiteral("/films/BASE.FDB"));
    EXPECT_EQ(store.readString(QStringLiteral("XML\\FilmForm\\NameFont")), QStringLiteral("Tahoma"));
    EXPECT_EQ(store.readInteger(QStringLiteral("XML\\FilmForm\\HeightFont")), -11);
    EXPECT_EQ(store.readInteger(QStringLiteral("MainForm\\LastOuvert.Count")), 2);
    EXPECT_EQ(store.readInteger(QStringLiteral("MainForm\\LastOuvert1.Tag")), -4);

    EXPECT_EQ(elementPaths(path),
              (QStringList{QStringLiteral("MainForm\\DataBaseName"), QStringLiteral("MainForm\\ImageFond"),
                           QStringLiteral("MainForm\\LastOuvert.Count"),
                           QStringLiteral("MainForm\\LastOuvert0.Caption"), QStringLiteral("MainForm\\LastOuvert0.Tag"),
                           QStringLiteral("MainForm\\LastOuvert1.Caption"), QStringLiteral("MainForm\\LastOuvert1.Tag"),
                           QStringLiteral("XML\\FilmForm\\HeightFont"), QStringLiteral("XML\\FilmForm\\NameFont")}));
    // Leaves the shared store on a file of its own so that later tests do not write into this
    // test's folder, which is removed when the test ends.
    TSettingsFile::setInstancePath(file("Unused.xml"));
}

// Each failure is provoked only around one write and lifted right after it, so the setup write
// before it and the recovery write after it go through normally.
TEST_F(SettingsFile, AFailedWriteLeavesTheOldFileWholeAndIsReported)
{
    struct Failure {
        const char* name;
        bool possible;
        std::function<void()> provoke;
        std::function<void()> lift;
    };
    // Only the folder's mode changes below, never the file's, so the read-only case fails only if
    // saving needs to create a new file in the folder.
    const QByteArray folder = QFile::encodeName(dir.path());
    // Shared by reference between the provoke and lift lambdas: provoke saves the current limit
    // and handler here and lift restores them.
    struct rlimit sizeLimit {};
    void (*oldHandler)(int) = SIG_DFL;
    // The read-only folder case is skipped for root, whose writes ignore permission bits.
    const Failure failures[] = {
        {"folder read-only", geteuid() != 0, [&] { ::chmod(folder.constData(), 0555); },
         [&] { ::chmod(folder.constData(), 0755); }},
        {"disk full", true,
         [&] {
             ::getrlimit(RLIMIT_FSIZE, &sizeLimit);
             // With SIGXFSZ ignored, writing past the size limit makes the write call fail instead
             // of ending the process.
             oldHandler = std::signal(SIGXFSZ, SIG_IGN);
             struct rlimit small = sizeLimit;
             // A limit of 16 bytes is smaller than any settings file the store writes, so the next
             // save cannot complete.
             small.rlim_cur = 16;
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &sizeLimit);
             std::signal(SIGXFSZ, oldHandler);
         }},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        if (!f.possible)
            continue;
        const QString path = file(f.name);
        TSettingsFile settings(path);
        settings.writeString(QStringLiteral("MainForm\\DataBaseName"), QStringLiteral("old.fdb"));
        const QByteArray before = fileBytes(path);
        // The setup write must have produced a file, or the comparison with the old content below
        // proves nothing.
        ASSERT_FALSE(before.isEmpty());

        f.provoke();
        // A failed save is reported through lastWriteFailed, not through an exception.
        EXPECT_NO_THROW(settings.writeString(QStringLiteral("MainForm\\HostName"), QStringLiteral("serveur")));
        // Read before lift so that nothing else runs between the failing write and the check.
        const bool failed = settings.lastWriteFailed();
        f.lift();
        EXPECT_TRUE(failed);
        // The old file is left byte-identical, not truncated or half written.
        EXPECT_EQ(fileBytes(path), before);
        // Exactly one file whose name contains the settings file's name remains, so nothing partly
        // written is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QString::fromUtf8(f.name)),
                  QStringList{QString::fromUtf8(f.name)});
        // The value whose save failed is still held in memory.
        EXPECT_EQ(settings.readString(QStringLiteral("MainForm\\HostName")), QStringLiteral("serveur"));

        // The next successful write saves the whole in-memory content, including the HostName
        // whose own save failed, as the fresh store below reads.
        settings.writeInteger(QStringLiteral("MainForm\\LastOuvert.Count"), 0);
        EXPECT_FALSE(settings.lastWriteFailed());
        EXPECT_EQ(TSettingsFile(path).readString(QStringLiteral("MainForm\\HostName")), QStringLiteral("serveur"));
    }
}

// A disk that takes no more than 16 bytes a file, while it lives.
class DiskFull {
public:
    // Saves the current file-size limit and SIGXFSZ handler, ignores the signal and lowers the
    // soft limit to 16 bytes, as the failure test's lambdas do.
    DiskFull()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_limit;
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Restores the limit and handler when the scope ends, even if an assertion leaves the test
    // early.
    ~DiskFull()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_handler);
    }
    // Not copyable, so the limit and handler are restored exactly once.
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

private:
    struct rlimit m_limit {};
    void (*m_handler)(int) = SIG_DFL;
};

TEST_F(SettingsFile, TheUserIsToldOncePerRunThatSettingsCannotBeWritten)
{
    // The warning goes through the prompter, which needs an application object.
    ensureApplication();
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter guard(prompter);
    // Turns on the user notice; without this call a failed write is only reported through
    // lastWriteFailed.
    TSettingsFile::tellUserOfWriteFailures();

    const QString path = file();
    TSettingsFile settings(path);
    settings.writeString(QStringLiteral("MainForm\\DataBaseName"), QStringLiteral("old.fdb"));
    // A successful write shows nothing.
    EXPECT_TRUE(prompter.shown().empty());
    {
        // Two failing writes under one size limit must produce a single warning.
        DiskFull full;
        settings.writeString(QStringLiteral("MainForm\\HostName"), QStringLiteral("serveur"));
        settings.writeInteger(QStringLiteral("MainForm\\LastOuvert.Count"), 3);
    }
    // The one warning has the program's name as title and starts with the settings path after a CR
    // LF line break.
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].kind, platform::ScriptedPrompter::Shown::Kind::Warning);
    EXPECT_EQ(prompter.shown()[0].title, QStringLiteral("Kadrelio"));
    EXPECT_TRUE(prompter.shown()[0].text.startsWith(
        QStringLiteral("Les paramètres n'ont pas pu être enregistrés dans le fichier\r\n") + path))
        << prompter.shown()[0].text.toStdString();

    // A successful write in between clears the failure flag but does not rearm the notice.
    settings.writeInteger(QStringLiteral("MainForm\\LastOuvert.Count"), 0);
    EXPECT_FALSE(settings.lastWriteFailed());
    {
        DiskFull full;
        settings.writeString(QStringLiteral("MainForm\\HostName"), QStringLiteral("autre"));
        EXPECT_TRUE(settings.lastWriteFailed());
    }
    // The second failure is still not shown: the notice is given once per run, not once per failed
    // write.
    EXPECT_EQ(prompter.shown().size(), 1u);
    // Clears the process-wide notice so that tests run after this one start without it.
    TSettingsFile::setWriteFailureNotice(nullptr);
}

// Each style flag is one bit (bold 1, italic 2, underline 4, strike-out 8) and combinations add
// up, for example bold with underline gives 5.
TEST(SettingsFont, StyleBitsFollowTheWindowsEncoding)
{
    const struct {
        bool bold, italic, underline, strikeOut;
        int bits;
    } cases[] = {
        {false, false, false, false, 0}, {true, false, false, false, 1}, {false, true, false, false, 2},
        {false, false, true, false, 4},  {false, false, false, true, 8}, {true, false, true, false, 5},
        {true, true, false, false, 3},   {true, true, true, true, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        QFont font(QStringLiteral("Arial"));
        font.setBold(c.bold);
        font.setItalic(c.italic);
        font.setUnderline(c.underline);
        font.setStrikeOut(c.strikeOut);
        EXPECT_EQ(TSettingsFile::styleBits(font), c.bits);

        TSettingsFile::FontValues values;
        // Only style is set; the other members keep their defaults, which leave the font's family
        // and size alone.
        values.style = c.bits;
        // Applied to a plain font, every flag is set from its bit, so bits that are 0 leave the
        // flag false.
        const QFont applied = TSettingsFile::applyFontValues(QFont(QStringLiteral("Arial")), values);
        EXPECT_EQ(applied.bold(), c.bold);
        EXPECT_EQ(applied.italic(), c.italic);
        EXPECT_EQ(applied.underline(), c.underline);
        EXPECT_EQ(applied.strikeOut(), c.strikeOut);
    }
}

// A colour value holds red in the low byte, then green, then blue: 0x123456 gives red 0x56, green
// 0x34, blue 0x12.
TEST(SettingsFont, ColoursAreWindowsColourValues)
{
    const struct {
        int value;
        QColor color;
    } cases[] = {
        {0, QColor(0, 0, 0)},
        {255, QColor(255, 0, 0)},
        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {0xFFFFFF, QColor(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TSettingsFile::colorFromValue(c.value), c.color);
        // colorValue is the exact inverse of colorFromValue for every plain colour in the table.
        EXPECT_EQ(TSettingsFile::colorValue(c.color), c.value);
    }
    EXPECT_FALSE(TSettingsFile::colorFromValue(int(0x80000008)).isValid()); // a system colour
    // Any value above 0xFFFFFF also gives an invalid colour rather than being masked down to its
    // low bytes.
    EXPECT_FALSE(TSettingsFile::colorFromValue(0x1000000).isValid());
    // An invalid colour is stored as 0, the same as black.
    EXPECT_EQ(TSettingsFile::colorValue(QColor()), 0);
    // A colour made in HSV is converted to RGB first: hue 0 at full saturation and value is pure
    // red, 255.
    EXPECT_EQ(TSettingsFile::colorValue(QColor::fromHsv(0, 255, 255)), 255);
}

TEST_F(SettingsFile, FontValuesOfASearchWindowRoundTrip)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    font.setItalic(true);
    // A pixel size of 13 is stored as height -13; bold and italic give style bits 1 + 2 = 3.
    const TSettingsFile::FontValues values = TSettingsFile::fontValues(font, QColor(255, 0, 0));
    EXPECT_EQ(values.name, QStringLiteral("Arial"));
    EXPECT_EQ(values.height, -13);
    EXPECT_EQ(values.color, 255);
    EXPECT_EQ(values.style, 3);

    const QString path = file();
    // writeFont takes the prefix with its trailing backslash and writes four keys, which come out
    // in name order.
    TSettingsFile(path).writeFont(QStringLiteral("ListeExtractGensForm\\"), values);
    EXPECT_EQ(elementPaths(path), (QStringList{QStringLiteral("ListeExtractGensForm\\ColorFont"),
                                               QStringLiteral("ListeExtractGensForm\\HeightFont"),
                                               QStringLiteral("ListeExtractGensForm\\NameFont"),
                                               QStringLiteral("ListeExtractGensForm\\StyleFont")}));
    TSettingsFile settings(path);
    EXPECT_EQ(settings.readString(QStringLiteral("ListeExtractGensForm\\NameFont")), QStringLiteral("Arial"));
    EXPECT_EQ(settings.readInteger(QStringLiteral("ListeExtractGensForm\\HeightFont")), -13);
    EXPECT_EQ(settings.readInteger(QStringLiteral("ListeExtractGensForm\\ColorFont")), 255);
    EXPECT_EQ(settings.readInteger(QStringLiteral("ListeExtractGensForm\\StyleFont")), 3);
    // readFont takes the section name without a trailing backslash and gives back the same four
    // values.
    const TSettingsFile::FontValues read = settings.readFont(QStringLiteral("ListeExtractGensForm"));
    EXPECT_EQ(read.name, QStringLiteral("Arial"));
    EXPECT_EQ(read.height, -13);
    EXPECT_EQ(read.color, 255);
    EXPECT_EQ(read.style, 3);

    // Applying the read values replaces the family and sets the pixel size from the negated
    // height.
    const QFont applied = TSettingsFile::applyFontValues(QFont(QStringLiteral("Tahoma")), read);
    EXPECT_EQ(applied.family(), QStringLiteral("Arial"));
    EXPECT_EQ(applied.pixelSize(), 13);
    EXPECT_TRUE(applied.bold() && applied.italic() && !applied.underline());

    // Point sizes are converted at 96 dpi; a positive height is a pixel size as well.
    QFont points(QStringLiteral("Tahoma"));
    points.setPointSize(8);
    // Points become pixels at 96 dpi: 8 pt × 96 / 72 = 10.67, rounded to 11, stored as -11.
    EXPECT_EQ(TSettingsFile::fontValues(points, Qt::black).height, -11);
    points.setPointSize(10);
    // 10 pt × 96 / 72 = 13.33, rounded to 13, stored as -13.
    EXPECT_EQ(TSettingsFile::fontValues(points, Qt::black).height, -13);
    TSettingsFile::FontValues positive;
    positive.height = 15;
    // A positive height is also taken as a pixel size, with no sign change.
    EXPECT_EQ(TSettingsFile::applyFontValues(points, positive).pixelSize(), 15);
    // Default FontValues change nothing: the family and point size of the given font are kept.
    const QFont unchanged = TSettingsFile::applyFontValues(points, TSettingsFile::FontValues{});
    EXPECT_EQ(unchanged.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(unchanged.pointSize(), 10);
}

TEST_F(SettingsFile, CopyIsByteIdenticalAndOverwrites)
{
    const QString path = file();
    const QString backup = file("Kadrelio.xml");
    TSettingsFile settings(path);
    // Copying before the store has saved anything fails and creates no backup file.
    EXPECT_FALSE(settings.copyTo(backup)); // nothing written yet
    EXPECT_FALSE(QFile::exists(backup));

    settings.writeString(QStringLiteral("MainForm\\DataBaseName"), QStringLiteral("Mise à Jour Base"));
    // The existing backup is longer than the settings file, so a byte-identical result proves it
    // was truncated, not overwritten in place.
    putFile(backup, QByteArray(5000, 'x'));
    settings.beginBatch();
    settings.writeInteger(QStringLiteral("MainForm\\LastOuvert.Count"), 0);
    // Copying inside a batch still copies the pending value, as the reread of the backup below
    // shows the count 0 written during the batch.
    EXPECT_TRUE(settings.copyTo(backup));
    settings.endBatch();
    EXPECT_EQ(fileBytes(backup), fileBytes(path));
    EXPECT_EQ(TSettingsFile(backup).readInteger(QStringLiteral("MainForm\\LastOuvert.Count"), 9), 0);

    // Copying into a folder that does not exist fails rather than creating the folder.
    EXPECT_FALSE(settings.copyTo(dir.filePath(QStringLiteral("missing/Kadrelio.xml"))));
}

TEST_F(SettingsFile, PlacementRoundTripsAndRejectsUnusableValues)
{
    ensureApplication();
    const QString path = file();
    TSettingsFile settings(path);
    // Placement parts are bit flags that can be combined to save or restore any subset.
    const int all = TSettingsFile::State | TSettingsFile::Size | TSettingsFile::Location;
    {
        QWidget window;
        window.setGeometry(120, 80, 400, 300);
        // The prefix is given here with a trailing backslash and below without one; both reach the
        // same keys.
        settings.savePlacement(&window, QStringLiteral("ListFilmForm\\"), all);
    }
    // A normal window is stored with state 0; -1 as default shows the key is present.
    EXPECT_EQ(settings.readInteger(QStringLiteral("ListFilmForm\\WindowState"), -1), 0);
    EXPECT_EQ(settings.readInteger(QStringLiteral("ListFilmForm\\Width")), 400);
    {
        TSettingsFile reread(path);
        QWidget window;
        window.setGeometry(10, 10, 200, 100);
        reread.restorePlacement(&window, QStringLiteral("ListFilmForm"), all);
        EXPECT_EQ(window.geometry(), QRect(120, 80, 400, 300));

        QWidget sizeOnly;
        sizeOnly.setGeometry(10, 20, 200, 100);
        // With Size alone only width and height are restored; the position stays 10, 20.
        reread.restorePlacement(&sizeOnly, QStringLiteral("ListFilmForm"), TSettingsFile::Size);
        EXPECT_EQ(sizeOnly.geometry(), QRect(10, 20, 400, 300));
    }

    // Only the parts asked are written.
    {
        QWidget window;
        window.setGeometry(50, 60, 300, 200);
        window.setWindowState(Qt::WindowMaximized);
        // With State alone only WindowState is written, as the missing Width below shows.
        settings.savePlacement(&window, QStringLiteral("GensForm"), TSettingsFile::State);
    }
    // A maximised window is stored as 2, and restoring it maximises the new window.
    EXPECT_EQ(settings.readInteger(QStringLiteral("GensForm\\WindowState"), -1), 2);
    EXPECT_FALSE(settings.contains(QStringLiteral("GensForm\\Width")));
    {
        QWidget window;
        settings.restorePlacement(&window, QStringLiteral("GensForm"), all);
        EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
    }

    // Stored values that cannot be used are skipped part by part: an off-screen position is
    // dropped but its size applies, a width under 100 or a height under 50 drops the size but
    // keeps the position, and text that is not a number drops that part.
    const struct {
        const char* name;
        const char* left;
        const char* top;
        const char* width;
        const char* height;
        QRect expected;
    } cases[] = {
        {"off screen", "-5000", "-5000", "400", "300", QRect(10, 20, 400, 300)},
        {"too small", "30", "40", "99", "300", QRect(30, 40, 200, 100)},
        {"too flat", "30", "40", "400", "49", QRect(30, 40, 200, 100)},
        {"not numbers", "left", "40", "wide", "300", QRect(10, 20, 200, 100)},
        {"smallest", "30", "40", "100", "50", QRect(30, 40, 100, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One batch per case, so the four values are saved together before the restore reads them.
        settings.beginBatch();
        settings.writeString(QStringLiteral("TechForm\\Left"), QString::fromUtf8(c.left));
        settings.writeString(QStringLiteral("TechForm\\Top"), QString::fromUtf8(c.top));
        settings.writeString(QStringLiteral("TechForm\\Width"), QString::fromUtf8(c.width));
        settings.writeString(QStringLiteral("TechForm\\Height"), QString::fromUtf8(c.height));
        settings.endBatch();
        QWidget window;
        window.setGeometry(10, 20, 200, 100);
        // The smallest accepted size is exactly 100 by 50.
        settings.restorePlacement(&window, QStringLiteral("TechForm"), all);
        EXPECT_EQ(window.geometry(), c.expected);
    }

    // An MDI child is placed within its area.
    QMdiArea area;
    // The area is shown so that its sub-window has a real geometry to save and restore.
    area.resize(800, 600);
    area.show();
    QMdiSubWindow* child = area.addSubWindow(new QWidget);
    child->show();
    child->setGeometry(40, 30, 300, 200);
    // A sub-window's position is relative to its area, and it is restored to the same rectangle.
    settings.savePlacement(child, QStringLiteral("ListeExtractFilmForm"), all);
    child->setGeometry(0, 0, 150, 150);
    settings.restorePlacement(child, QStringLiteral("ListeExtractFilmForm"), all);
    EXPECT_EQ(child->geometry(), QRect(40, 30, 300, 200));
    // A left edge of 2000 lies beyond the 800-pixel-wide area, so the location is rejected and the
    // geometry stays as it was.
    settings.writeInteger(QStringLiteral("ListeExtractFilmForm\\Left"), 2000);
    child->setGeometry(0, 0, 150, 150);
    settings.restorePlacement(child, QStringLiteral("ListeExtractFilmForm"), TSettingsFile::Location);
    EXPECT_EQ(child->geometry(), QRect(0, 0, 150, 150));
}

} // namespace
