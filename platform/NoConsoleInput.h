#pragma once

namespace platform {

// While it lives, the process reads its standard input from /dev/null: the embedded engine's restore asks on the
// console for the next volume of a backup that ends early, and must get no answer rather than wait for one.
class NoConsoleInput {
public:
    NoConsoleInput();
    ~NoConsoleInput();
    NoConsoleInput(const NoConsoleInput&) = delete;
    NoConsoleInput& operator=(const NoConsoleInput&) = delete;

private:
    int m_saved = -1;
};

} // namespace platform
