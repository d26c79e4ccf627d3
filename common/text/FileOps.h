#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace files {

// An open file descriptor, closed by its owner.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failing close (a full disk may only show here) counts.
    bool close();

private:
    int m_fd;
};

// Writes every byte, going on after a signal; false on the first failing write.
bool writeAll(int fd, const QByteArray& bytes);

// A system error number (errno) told in French, without a final stop ("le disque est plein"); the system's own
// text for the rarer ones.
QString systemErrorText(int error);

// Gives `from` the name `to` unless that name exists (a link there is not followed).
bool moveNoReplace(const QString& from, const QString& to);

// Gives `from` the name `to`: over whatever is there when `replace` (a link at that name is replaced, never followed),
// else as moveNoReplace does. False with errno set when it could not.
bool moveIntoPlace(const QString& from, const QString& to, bool replace);

// Gives the regular file `path` (a link there is not followed) the permission bits `mode`, on disk. False with errno
// set when it could not.
bool setModeOnDisk(const QString& path, unsigned mode);

// Copies the regular file `from` to the new name `to` with `mode`, on disk when it returns true. The copy is built
// whole in a folder of ours beside `to` (BuildFolder) and only then takes the name. Nothing is followed or
// replaced: a link at either name, or anything at `to`, fails (errno tells), and a failed copy leaves no file at `to`.
bool copyNoReplace(const QString& from, const QString& to, unsigned mode);

// Copies what is left to read of `source` to `target`, going on after a signal; on disk too when `sync`. A `stop`
// set from another thread ends it soon (false, errno ECANCELED).
bool copyContents(int source, int target, bool sync, const std::atomic<bool>* stop = nullptr);

// Puts the entries of the folder holding `path` on disk (after a rename into it).
void syncFolderOf(const QString& path);

// How the name of a folder of our own beside a target begins: ".kadrelio-<purpose>-" (six random characters follow).
QString privateFolderStem(const QString& purpose);

// A folder of our own beside a target (mkdtemp, mode 0700, named by privateFolderStem), where a file is built
// before it is moved into place whole; removed with whatever a failed build left in it. Nobody else can write in
// it, so what it holds is ours.
class BuildFolder {
public:
    // An empty path() when it could not be made (errno tells why).
    explicit BuildFolder(const QString& beside, const QString& purpose = QStringLiteral("build"));
    ~BuildFolder();
    BuildFolder(const BuildFolder&) = delete;
    BuildFolder& operator=(const BuildFolder&) = delete;
    const QString& path() const { return m_path; }

    // Removes every such folder of the process still there, with what it holds: for a program ending on a signal
    // without unwinding, once nothing writes in them any more. Safe from any thread.
    static void removeEveryLiveOne();

private:
    QString m_path;
};

// The copy of copyNoReplace in two steps: made whole (with `mode`, on disk) in a folder of ours beside `to`, then
// given the name when place() is called, once `to` is free. A copy not placed goes with the object.
class CopyAside {
public:
    CopyAside(const QString& from, const QString& to, unsigned mode);
    ~CopyAside();
    CopyAside(const CopyAside&) = delete;
    CopyAside& operator=(const CopyAside&) = delete;
    // The whole copy, while not placed; empty when it could not be made (error() tells why).
    const QString& path() const { return m_copy; }
    int error() const { return m_error; }
    // Gives the copy the name `to` unless that name is taken. False with errno set when it could not.
    bool place();

private:
    QString m_target;
    QString m_copy;
    int m_error = 0;
    std::unique_ptr<BuildFolder> m_folder;
};

} // namespace files
