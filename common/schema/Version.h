#pragma once

#include <QString>

namespace schema {

// The schema version this program works with.
inline const QString RequiredDbVersion = QStringLiteral("2.0.6");
// The version a database counts as when it records none.
inline const QString NoRecordedVersion = QStringLiteral("1.0.0");

enum class VersionOrder { Older, Equal, Newer };

// Ordinal comparison of version texts: character by character by code, a prefix being smaller.
// So "2.0.10" is older than "2.0.6": versions keep one digit per part.
VersionOrder compareVersions(const QString& current, const QString& required);

} // namespace schema
