#pragma once

#include "common/fb/Error.h"

#include <ibase.h>

namespace fb::detail {

// Text for bytes from the engine: file names are UTF-8, stored values Windows-1252.
QString engineText(const char* data, qsizetype size);

// Throws fb::Error with the engine's full message when the status vector holds an error.
void check(const ISC_STATUS* status);
[[noreturn]] void raise(const ISC_STATUS* status);

} // namespace fb::detail
