#pragma once

#include <QString>

#include <stdexcept>

namespace fb {

// A failure of the database layer. message() is the engine's own text (or ours for script
// syntax), shown to the user as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, long sqlCode = 0, int line = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_sqlCode(sqlCode), m_line(line)
    {
    }

    const QString& message() const { return m_message; }
    // The SQLCODE of an engine error, 0 for errors of our own.
    long sqlCode() const { return m_sqlCode; }
    // 1-based line of the failing statement in a script, 0 when not from a script.
    int line() const { return m_line; }

private:
    QString m_message;
    long m_sqlCode;
    int m_line;
};

} // namespace fb
