#pragma once

// The program started over a private copy of the test database seeded by the test, with the film window's
// openers registered and the main window shown.
#include "app/records/FilmForm.h"
#include "tests/support/ProgramTest.h"

#include <QCoreApplication>
#include <QFile>

namespace testsupport {

inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class FilmWindowFixture : public ProgramTest {
protected:
    // The rows the test needs, written before the program starts.
    virtual void seed() = 0;

    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(QFile::copy(templateDatabase(), defaultDatabase()));
        seed();
        startProgram();
        ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
        TFilmForm::registerOpeners(*mainForm);
        mainForm->resize(1400, 1000);
        mainForm->show();
        settle();
        prompter.clear();
    }
    void TearDown() override
    {
        // Windows left changed close without their question.
        if (mainForm)
            for (TChildForm* child : mainForm->childForms())
                if (auto* film = qobject_cast<TFilmForm*>(child))
                    film->Dirty = false, film->ClosingAllowed = true;
        mainForm.reset();
        settle();
        ProgramTest::TearDown();
    }
};

} // namespace testsupport
