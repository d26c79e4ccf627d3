#pragma once

#include <QString>

namespace fb {

// Points the client library at the program's private engine root (programDir/firebird) and at a
// per-user lock folder. Must run before the first call into the client library.
void setupEngineEnvironment(const QString& programDir);

// The per-user lock folder of the embedded engine (created with mode 0700).
QString engineLockFolder();

} // namespace fb
