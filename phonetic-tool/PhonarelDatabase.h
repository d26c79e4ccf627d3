#pragma once

#include "common/fb/Attachment.h"

#include <QString>

namespace phonarel {

// The database updated when the command line names none: KADREX21.FDB in the program's folder, whatever the
// working folder is.
QString defaultDatabase();

// The server part of "host:path", empty for a local file (the embedded engine).
QString serverOf(const QString& database);

// The administrator's connection to `database`, dialect 3, character set NONE, no role. Its password comes from
// where the main program takes it: none for the embedded engine; for a server, the keyring or one question.
fb::ConnectionParams adminConnection(const QString& database);

} // namespace phonarel
