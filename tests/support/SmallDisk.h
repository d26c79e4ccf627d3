#pragma once

// A folder on a disk of its own, small enough to fill: a tmpfs mounted there (it takes root, as the tests run in
// CI). Writes that meet its end fail as on a full disk, with ENOSPC. Unmounted when the object goes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace testsupport {

class SmallDisk {
public:
    SmallDisk(const QString& path, qint64 bytes) : m_path(path)
    {
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", native().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            m_mounted = true;
        else
            m_failure = QStringLiteral("a tmpfs cannot be mounted on %1 (%2)")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(native().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why it is not mounted, for the test's skip.
    std::string failure() const { return m_failure.toStdString(); }

    // Bytes still free.
    qint64 freeBytes() const
    {
        struct statvfs st;
        if (::statvfs(native().constData(), &st) != 0)
            return -1;
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }
    // A filler file takes all but about `left` bytes.
    bool fillLeaving(qint64 left)
    {
        QFile filler(m_path + QStringLiteral("/remplissage"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const qint64 wanted = freeBytes() - left;
        const QByteArray block(4096, 'x');
        for (qint64 written = 0; written < wanted; written += block.size())
            if (filler.write(block) != block.size())
                return false;
        return filler.flush();
    }

private:
    QByteArray native() const { return QFile::encodeName(m_path); }

    QString m_path;
    bool m_mounted = false;
    QString m_failure;
};

} // namespace testsupport
