#pragma once

namespace platform {

// Installs an implementation of one of this layer's interfaces for a scope (a test's fake) and
// puts the previous one back. nullptr installs the real one.
template <typename Interface, Interface& (*current)(), void (*install)(Interface*)> class ScopedInstance {
public:
    explicit ScopedInstance(Interface* instance) : m_previous(&current()) { install(instance); }
    explicit ScopedInstance(Interface& instance) : ScopedInstance(&instance) {}
    ~ScopedInstance() { install(m_previous); }
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

private:
    Interface* m_previous;
};

} // namespace platform
