#include "platform/Credentials.h"

#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace platform {

namespace {

Credentials* installed = nullptr;

enum class JobEnd { Done, Failed, Unavailable };

// Runs a keyring job to its end or to the time-out. The job deletes itself when it ends, even
// after a time-out; the loop it reports to is gone by then, so a late end reaches no one.
JobEnd runJob(QKeychain::Job* job, int timeoutMs, QString* text = nullptr)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // the fallback would keep the password in a plain settings file
    JobEnd end = JobEnd::Unavailable;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* finished) {
        switch (finished->error()) {
        case QKeychain::NoError:
            end = JobEnd::Done;
            if (text)
                *text = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
            break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
        case QKeychain::AccessDeniedByUser:
            end = JobEnd::Unavailable;
            break;
        default:
            end = JobEnd::Failed;
            break;
        }
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return end;
}

// The keyring jobs need the application's event loop (D-Bus replies arrive through it).
bool canUseKeyring()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

KeyringCredentials::KeyringCredentials(QString service, int keyringTimeoutMs)
    : service_(std::move(service)), timeoutMs_(keyringTimeoutMs)
{
}

std::optional<QString> KeyringCredentials::password(const QString& account)
{
    if (const auto known = memory_.constFind(account); known != memory_.constEnd())
        return *known;
    if (std::optional<QString> stored = readKeyring(account)) {
        memory_.insert(account, *stored);
        return stored;
    }
    std::optional<QString> typed =
        prompter().inputPassword(QStringLiteral("Kadrelio"), QStringLiteral("Mot de passe de %1 :").arg(account));
    if (typed)
        memory_.insert(account, *typed);
    return typed;
}

void KeyringCredentials::remember(const QString& account, const QString& password)
{
    memory_.insert(account, password);
    writeKeyring(account, password);
}

std::optional<QString> KeyringCredentials::readKeyring(const QString& account)
{
    if (!keyringUsable_ || !canUseKeyring())
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(account);
    QString text;
    switch (runJob(job, timeoutMs_, &text)) {
    case JobEnd::Done:
        return text;
    case JobEnd::Unavailable:
        keyringUsable_ = false; // a missing daemon would cost the time-out again at every call
        return std::nullopt;
    case JobEnd::Failed: // e.g. no entry for this account
        return std::nullopt;
    }
    return std::nullopt;
}

void KeyringCredentials::writeKeyring(const QString& account, const QString& password)
{
    if (!keyringUsable_ || !canUseKeyring())
        return;
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(account);
    job->setTextData(password);
    if (runJob(job, timeoutMs_) == JobEnd::Unavailable)
        keyringUsable_ = false;
}

Credentials& credentials()
{
    static KeyringCredentials keyring;
    return installed ? *installed : keyring;
}

void setCredentials(Credentials* credentials)
{
    installed = credentials;
}

QString clientLibraryName()
{
    return QStringLiteral("libfbclient.so.2");
}

} // namespace platform
