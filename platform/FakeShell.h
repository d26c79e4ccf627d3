#pragma once

#include "platform/Shell.h"

#include <QStringList>

namespace platform {

// The shell of the tests: records what was opened and answers a set result.
class FakeShell : public Shell {
public:
    bool open(const QString& fileOrUrl) override;

    QStringList opened() const { return opened_; }
    void setResult(bool result) { result_ = result; }
    void clear() { opened_.clear(); }

private:
    QStringList opened_;
    bool result_ = true;
};

} // namespace platform
