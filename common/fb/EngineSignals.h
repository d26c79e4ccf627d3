#pragma once

namespace fb {

// The client library catches SIGTERM and SIGINT itself and shuts the engine down under the program,
// which then goes on with dead attachments. The program handles those signals itself: this asks the
// library to refuse a shutdown that a signal started. Call once, before the first attachment.
bool refuseEngineShutdownOnSignals();

// Detaches every attachment and service of the process, rolling back their transactions, and stops the engine:
// for a program that ends without unwinding, whose objects never detach themselves. Requests running on other
// threads are stopped: safe from any thread. Gives up after `timeoutMs`.
void shutdownEngine(unsigned int timeoutMs = 10000);

} // namespace fb
