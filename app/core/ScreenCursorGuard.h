#pragma once

#include "app/core/MainForm.h"

// Shows a wait cursor for its lifetime and puts the default back on every way out, exceptions included.
class ScreenCursorGuard {
public:
    explicit ScreenCursorGuard(Qt::CursorShape shape = Qt::BusyCursor) { setScreenCursor(shape); }
    ~ScreenCursorGuard() { setScreenCursor(Qt::ArrowCursor); }
    ScreenCursorGuard(const ScreenCursorGuard&) = delete;
    ScreenCursorGuard& operator=(const ScreenCursorGuard&) = delete;
};
