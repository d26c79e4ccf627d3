#pragma once

#include <QString>
#include <QStringList>

namespace fb {

struct NamedSql {
    QString sql;       // with each :name replaced by ?
    QStringList names; // one per ?, in order: the upper-cased name, or "" for a ? written as such
};

// Turns :name parameters (outside strings, quoted identifiers and comments) into positional ones.
// Procedures, triggers, functions, packages and EXECUTE BLOCK come back unchanged: their :x are variables.
NamedSql parseNamedParameters(const QString& sql);

} // namespace fb
