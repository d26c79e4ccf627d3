#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace files
