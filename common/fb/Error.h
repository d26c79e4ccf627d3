#pragma once

#include <QString>

#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace fb {

// What the engine's status vector said besides its text: its codes (isc_arg_gds, isc_arg_warning), first to last,
// and the system's error numbers it met (isc_arg_unix), such as ENOSPC for a full disk.
struct EngineStatus {
    std::vector<long> codes;
    std::vector<int> systemErrors;
};

// A failure of the database layer. message() is the engine's own text (or ours for script
// syntax), shown to the user as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, long sqlCode = 0, int line = 0, EngineStatus status = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_sqlCode(sqlCode), m_line(line),
          m_status(std::move(status))
    {
    }

    const QString& message() const { return m_message; }
    // The same failure told with another text: its codes stay.
    Error withMessage(const QString& message) const { return Error(message, m_sqlCode, m_line, m_status); }
    // The SQLCODE of an engine error, 0 for errors of our own.
    long sqlCode() const { return m_sqlCode; }
    // 1-based line of the failing statement in a script, 0 when not from a script.
    int line() const { return m_line; }
    // Empty for errors of our own.
    const EngineStatus& status() const { return m_status; }
    // Whether the engine gave one of `codes` (isc_... values).
    bool has(std::initializer_list<long> codes) const;
    // Another engine instance has the database file open: with the embedded engine, another process.
    bool openedElsewhere() const;
    // The database is shut down ("database ... shutdown").
    bool shutDown() const;
    // Refused because of other attachments: the database in use, locked, or shut down by someone else.
    bool inUseByOthers() const;
    // A restore that could not read its backup file: cut short, or bytes that make no sense.
    bool unreadableBackup() const;
    // In French, the first system error the engine met ("le disque est plein"); empty when it gave none.
    QString systemReason() const;
    // The disk is full, or the user's quota reached: the system's ENOSPC or EDQUOT, or the backup's own code.
    bool diskFull() const;

    // What an attachment's failure says of the database file, from the engine's codes.
    // The file is not there (the system's ENOENT as the engine opened it).
    bool fileMissing() const;
    // The file ends before the pages the engine read of it: a database cut short, or a file that is none.
    bool fileCutShort() const;
    // The engine may read the file but not write it: a read-only file, folder or file system. (At an attachment
    // only: a statement's "no permission" is about a table's rights.)
    bool fileReadOnly() const;
    // A restore's backup file that does not begin as a backup (no backup description record).
    bool notABackup() const;

private:
    QString m_message;
    long m_sqlCode;
    int m_line;
    EngineStatus m_status;
};

} // namespace fb
