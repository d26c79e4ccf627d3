#pragma once

// The program started over a seeded copy of the test database, with the film window's openers registered.
#include "app/records/FilmForm.h"
#include "tests/support/SeededProgramTest.h"

namespace testsupport {

class FilmWindowFixture : public SeededProgramTest {
protected:
    void started() override { TFilmForm::registerOpeners(*mainForm); }
    void TearDown() override
    {
        // Windows left changed close without their question.
        if (mainForm)
            for (TChildForm* child : mainForm->childForms())
                if (auto* film = qobject_cast<TFilmForm*>(child))
                    film->Dirty = false, film->ClosingAllowed = true;
        SeededProgramTest::TearDown();
    }
};

} // namespace testsupport
