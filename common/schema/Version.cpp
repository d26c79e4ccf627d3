/*
 * Orders a current version text against a required one by plain, case-sensitive ordinal string
 * comparison.
 */
#include "common/schema/Version.h"

namespace schema {

VersionOrder compareVersions(const QString& current, const QString& required)
{
    const int order = QString::compare(current, required, Qt::CaseSensitive);
    if (order < 0)
        return VersionOrder::Older;
    return order == 0 ? VersionOrder::Equal : VersionOrder::Newer;
}

} // namespace schema
