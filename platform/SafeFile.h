#pragma once

// Writing files at names the user chose, in folders others may write to: a symbolic link at the name is never
// followed. Every writer of such a file asks pathKind (lstat) first and writes through these functions.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

class QPrinter;

namespace files {
class BuildFolder;
}

namespace platform {

// What stands at a name, the name itself looked at: a link is a link, whether or not it leads anywhere.
enum class PathKind { Absent, Link, Present };
PathKind pathKind(const QString& path);

// The refusal of a name that is a symbolic link.
QString linkRefusal(const QString& path);

// True, after the refusal was shown through the prompter, when `path` is a symbolic link: the caller writes nothing.
bool refuseLink(const QString& path);

// The mode a file written over `path` gets. AsBefore: an existing file's permission bits (0777), a new file's
// 0666, as far as the umask allows, never world-writable and never set-uid, set-gid or sticky. Private: 0600,
// whatever was there (files that hold titles and paths).
enum class FileMode { AsBefore, Private };

// A file built under a temporary name of the target's folder (made here, private, following no link), then
// renamed over the target. The rename replaces the name itself and never follows a link; a link found at the
// name, before or after the writing, is refused and leaves everything as it was. Removed, unless put in place,
// when the object goes.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Looks at the target and makes the temporary file. nullopt on success, else what went wrong.
    std::optional<QString> begin(const QString& path);
    // The temporary file, open for writing.
    int descriptor() const { return m_fd; }
    const QString& temporaryPath() const { return m_temporary; }
    // The written file on disk with its mode, renamed over the target. nullopt on success.
    std::optional<QString> putInPlace(FileMode mode);
    // Gives up: the temporary file goes now.
    void discard();

private:
    QString m_path;
    QString m_temporary;
    int m_fd = -1;
    bool m_exists = false;
    mode_t m_existingMode = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// The whole of `bytes` written to `path` through a ReplacingFile. nullopt on success, else what went wrong.
std::optional<QString> writeFileReplacing(const QString& path, const QByteArray& bytes,
                                          FileMode mode = FileMode::AsBefore);
// The same, the bytes given piece by piece while they are written: `next` gives the next piece, an empty one at the
// end, or nullopt to give up, which removes the temporary file and returns an empty reason.
std::optional<QString> writeFileReplacing(const QString& path,
                                          const std::function<std::optional<QByteArrayView>()>& next,
                                          FileMode mode = FileMode::AsBefore);

// A print to the file the user named as the printer's output (a PDF): the printer writes a ReplacingFile,
// reached through its open descriptor, so that no name is opened after the check; the finished file is put in
// place with putInPlace. A printer that prints to no file is left alone. The printer gets its file name back
// when the object goes.
class PrintedFile {
public:
    explicit PrintedFile(QPrinter& printer);
    ~PrintedFile();
    PrintedFile(const PrintedFile&) = delete;
    PrintedFile& operator=(const PrintedFile&) = delete;

    // The refusal or failure to show instead of printing; nullopt when the printer may print.
    const std::optional<QString>& problem() const { return m_problem; }
    // After a print that went well: the file put in place (FileMode::AsBefore). nullopt on success.
    std::optional<QString> putInPlace();

private:
    QPrinter& m_printer;
    QString m_target;
    ReplacingFile m_file;
    std::optional<QString> m_problem;
};

// The mode of a file that holds what `like` holds: 0600, or that file's own mode where it is stricter. The owner
// always keeps reading.
mode_t privateModeLike(const QString& like);

// A file that an engine writes (a backup, a restored database) before it takes the place of its target. The
// engine of this process writes it in a folder of ours beside the target (files::BuildFolder, named after
// `purpose`), where nobody else can plant a link or move a name: the file is made there first, empty and private,
// so the engine's open, which follows links and reopens by name, reaches only it; at the end it must still be that
// very file. A server's engine cannot write in that folder: it writes `name` beside the target itself, a file left
// there by an interrupted run being removed first. What is not put in place goes when the object goes.
class EngineWrittenFile {
public:
    // `createHere`: the engine of this process writes the file; false for a server's engine, which makes the
    // file itself and owns it.
    EngineWrittenFile(QString target, const QString& name, QString purpose, bool createHere);
    ~EngineWrittenFile();
    EngineWrittenFile(const EngineWrittenFile&) = delete;
    EngineWrittenFile& operator=(const EngineWrittenFile&) = delete;

    // The refusal to show when the target (or a server's temporary name) is a link; empty when it may be written.
    QString linkProblem() const;
    // Makes the private folder and the empty file in it, or, for a server, removes a leftover temporary file.
    // nullopt on success.
    std::optional<QString> prepare();
    // The written file put at the target: over whatever is there (`replace`: a link is replaced, never followed),
    // else only at a free name. `mode` given to it when created here (none: the engine's). nullopt on success.
    std::optional<QString> putInPlace(std::optional<mode_t> mode, bool replace = true);

    // The name the engine writes, once prepared.
    const QString& partial() const { return m_partial; }

private:
    bool isOurs() const;

    QString m_target;
    QString m_name;
    QString m_purpose;
    QString m_partial;
    bool m_createHere;
    bool m_prepared = false;
    bool m_done = false;
    std::unique_ptr<files::BuildFolder> m_folder;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace platform
