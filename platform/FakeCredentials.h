#pragma once

#include "platform/Credentials.h"

#include <QHash>
#include <QStringList>

namespace platform {

// The credentials of the tests: the passwords the test set, nothing asked, nothing stored.
class FakeCredentials : public Credentials {
public:
    std::optional<QString> password(const QString& account) override;
    void remember(const QString& account, const QString& password) override;

    void set(const QString& account, const QString& password) { passwords_.insert(account, password); }
    const QHash<QString, QString>& passwords() const { return passwords_; }
    // The accounts asked for, in order.
    QStringList asked() const { return asked_; }

private:
    QHash<QString, QString> passwords_;
    QStringList asked_;
};

} // namespace platform
