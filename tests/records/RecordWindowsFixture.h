#pragma once

// The program started over a seeded copy of the test database, for tests that open record windows: the windows
// left changed close without their question, and a child can be made the active one.
#include "app/core/MainForm.h"
#include "app/records/RecordForm.h"
#include "tests/support/SeededProgramTest.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace testsupport {

class RecordWindowsFixture : public SeededProgramTest {
protected:
    void TearDown() override
    {
        if (mainForm)
            for (TChildForm* child : mainForm->childForms())
                if (auto* record = qobject_cast<TRecordForm*>(child))
                    record->Dirty = false, record->ClosingAllowed = true;
        SeededProgramTest::TearDown();
    }
    // The child made the active one, and the boxes shown so far forgotten.
    void activate(TChildForm* child)
    {
        mainForm->MdiArea->setActiveSubWindow(child->subWindow());
        settle();
        prompter.clear();
    }
};

} // namespace testsupport
