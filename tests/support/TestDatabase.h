#pragma once

#include "common/fb/Attachment.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

namespace testsupport {

inline const QString AdminPassword = QStringLiteral("masterke");
inline const QString AppPassword = QStringLiteral("kadrex21");

QString binDir();
QString sourceDir();
// Points the client library at the build's engine root; once per process.
void setupEngine();

// The database built once for the test run at the required version (built here when missing).
QString templateDatabase();

// A database of an older `version` built from the base script and the shipped updates up to the one that brings it
// (none for 1.0.0), a version past the shipped ones recorded on top of them; no rows. Built once for the test run
// (here when missing), as the template is.
QString olderTemplate(const QString& version);
// Builds that database at `path`.
void buildOlderDatabase(const QString& path, const QString& version);

// A private copy of the database at `source`, at `path`.
void copyDatabase(const QString& source, const QString& path);

// One statement on the database at `path` as SYSDBA, on a connection of its own, committed; a select gives the
// first column of its first row.
QVariant runSql(const QString& path, const QString& text, const QVariantList& values = {});
// The same on the open connection `db`, in a transaction of its own.
QVariant runSql(fb::Attachment& db, const QString& text, const QVariantList& values = {});

// A private copy of the template database in its own temporary folder.
class TestDatabase {
public:
    TestDatabase();
    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    fb::ConnectionParams adminParams() const;
    fb::ConnectionParams appParams() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace testsupport
