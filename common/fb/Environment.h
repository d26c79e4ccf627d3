#pragma once

#include <QString>

namespace fb {

// Points the client library at the program's private engine root (programDir/firebird) and at the
// per-user lock folder. Must run before the first call into the client library. Throws fb::Error, with
// a message for the user, when there is no safe lock folder; nothing is set then.
void setupEngineEnvironment(const QString& programDir);

// The per-user lock folder of the embedded engine: "$XDG_RUNTIME_DIR/kadrelio-firebird" when the runtime
// folder is the user's own, else "<cache>/kadrelio/firebird-lock" ($XDG_CACHE_HOME, else ~/.cache), made
// when missing. Throws fb::Error when it or a folder holding it is not safe (see ensurePrivateFolder).
QString engineLockFolder();

// Makes `folder` with mode 0700 when missing, then checks (without following links) that it is a real
// folder owned by the user with mode 0700; throws fb::Error naming the folder otherwise. The engine
// opens its lock files read-write, following links: every folder handed to it goes through this.
void ensurePrivateFolder(const QString& folder);

} // namespace fb
