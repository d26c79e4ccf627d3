#pragma once

#include "common/schema/Schema.h"

#include <QString>

#include <functional>

// Runs `work` on a thread of its own while the UI thread waits in an event loop: windows repaint and SIGTERM or
// SIGINT end the program meanwhile. User input waits, except, once the work has lasted a while, for a box showing
// `label` and "Annuler", which calls `cancel` on the UI thread; `cancel` must make `work` end soon. An exception
// of `work` is thrown again here. True when `cancel` was called.
bool waitOffUiThread(const QString& label, const std::function<void()>& work, const std::function<void()>& cancel);

// schema::probeDatabase of a file not trusted yet (its database triggers off), run off the UI thread with a box
// that cancels it; the box names `shownAs` when given (a copy read for the file it was made from). Throws
// fb::Error, ProbeCancelledText when cancelled.
schema::DatabaseProbe probeDatabaseWaiting(const QString& database, const QString& shownAs = QString());

inline const QString ProbeCancelledText = QString::fromUtf8("la lecture de la base a été annulée");
