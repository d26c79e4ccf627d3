#pragma once

#include "platform/ScopedInstance.h"

#include <QHash>
#include <QString>

#include <optional>

namespace platform {

// Passwords of server connections: from the desktop keyring, else asked once and kept in memory
// for the run. Never written to a file.
class Credentials {
public:
    virtual ~Credentials() = default;
    // `account` names the password, e.g. "SYSDBA@srv" or "KADREX21@srv".
    virtual std::optional<QString> password(const QString& account) = 0;
    // Remembers a password for the run and, where a keyring is available, stores it there.
    virtual void remember(const QString& account, const QString& password) = 0;
};

Credentials& credentials();
void setCredentials(Credentials* credentials); // nullptr restores the keyring one

// The real credentials: memory of the run, then the desktop keyring, then one question to the user.
class KeyringCredentials : public Credentials {
public:
    // `keyringTimeoutMs` bounds each keyring call: without a keyring daemon the calls would hang.
    explicit KeyringCredentials(QString service = QStringLiteral("Kadrelio"), int keyringTimeoutMs = 3000);
    std::optional<QString> password(const QString& account) override;
    void remember(const QString& account, const QString& password) override;

private:
    std::optional<QString> readKeyring(const QString& account);
    void writeKeyring(const QString& account, const QString& password);

    QString service_;
    int timeoutMs_;
    bool keyringUsable_ = true; // false after a time-out or a missing backend: not tried again this run
    QHash<QString, QString> memory_;
};

using ScopedCredentials = ScopedInstance<Credentials, &credentials, &setCredentials>;

// The name of the Firebird client library the programs use (a setting of this layer).
QString clientLibraryName();

} // namespace platform
