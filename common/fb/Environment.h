#pragma once

#include <QString>

#include <optional>

namespace fb {

// Points the client library at the program's private engine root (programDir/firebird, made ready by
// prepareEngineRoot when there is one) and at the per-user lock folder. Must run before the first call
// into the client library. Throws fb::Error, with a message for the user, when there is no safe lock
// folder or the engine root cannot be used; nothing is set then.
void setupEngineEnvironment(const QString& programDir);

// The text of the engine root's firebird.conf for the folder `root`: the engine takes absolute paths only
// for the UDF folders, so the conf names the root's own UDF folder and the system one. Lines of the
// current conf `current` other than ours are kept, after ours.
QByteArray engineConf(const QString& root, const QByteArray& current = {});

// Checks that `root` is a real folder (not a link) of the user's or root's that others cannot write in, on a path
// that others cannot change (programFolderRefusal's rule), then writes its firebird.conf when its text is not
// engineConf's (through a new file renamed over it, so a link there is replaced, never followed). A conf that is
// already right is left alone, so a read-only program folder goes on. Throws fb::Error naming the folder otherwise.
void prepareEngineRoot(const QString& root);

// A folder through which others could change what a folder holds, and why ("d'autres utilisateurs peuvent y écrire").
struct FolderFault {
    QString folder;
    QString why;
    int error = 0; // errno when the folder could not be looked at (missing, unreachable, a loop of links)
};

// The first folder on the way from "/" down to `folder`, `folder` included, through which someone other than the
// user and root could replace what `folder` holds; none when there is none. Every folder on the way is the user's
// or root's; `folder` itself is one that nobody else may write in (a sticky bit does not keep them from adding
// files); one above it may be writable by others only with the sticky bit (as /tmp), which keeps them from moving
// what is not theirs. Group write counts as others' unless the group is the user's own private group. A link on the
// way is the user's or root's and is followed, what it leads to judged the same way. A relative `folder` is taken
// from the current folder.
std::optional<FolderFault> folderFault(const QString& folder);

// folderFault told in French, "le dossier « /x » : d'autres utilisateurs peuvent y écrire"; empty for a folder
// whose files only the user and root can replace, and for one that cannot be looked at (FolderFault::error), whose
// users fail on their own.
QString folderRefusal(const QString& folder);

// The message that stops a program whose folder `folder` fails folderFault's rule, or is itself a link, naming the
// folder at fault; an empty text for a folder that may be used. Others who could change it could plant what the
// programs load (Qt plugins, the engine root) and read (the settings file, the default database).
QString programFolderRefusal(const QString& folder);

// The per-user lock folder of the embedded engine: "$XDG_RUNTIME_DIR/kadrelio-firebird" when the runtime
// folder is the user's own, else "<cache>/kadrelio/firebird-lock" ($XDG_CACHE_HOME, else ~/.cache), made
// when missing. Throws fb::Error when it or a folder holding it is not safe (see ensurePrivateFolder).
QString engineLockFolder();

// Makes `folder` with mode 0700 when missing, then checks (without following links) that it is a real
// folder owned by the user with mode 0700; throws fb::Error naming the folder otherwise. The engine
// opens its lock files read-write, following links: every folder handed to it goes through this.
void ensurePrivateFolder(const QString& folder);

} // namespace fb
