#pragma once

#include <firebird/Interface.h>

#include <ibase.h>

namespace fb::detail {

// The client library's object interface, through which connections, transactions and statements are made.
Firebird::IMaster* master();

// A status for object-interface calls; checking it raises fb::Error with the engine's text, as the handle
// calls do. One object serves many calls: each call clears it first.
class ApiStatus {
public:
    ApiStatus();
    ~ApiStatus();
    ApiStatus(const ApiStatus&) = delete;
    ApiStatus& operator=(const ApiStatus&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    bool failed() const { return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check();
    [[noreturn]] void raise();

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

} // namespace fb::detail
