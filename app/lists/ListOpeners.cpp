#include "app/lists/ListOpeners.h"

#include "app/core/ChildForm.h"
#include "app/core/MainForm.h"

namespace {

void openRecord(const char* className, int number, QWidget* opener)
{
    if (!MainForm || number <= 0)
        return;
    if (TChildForm* open = MainForm->findChildByClassAndNumber(className, number)) {
        open->bringForward(opener);
        return;
    }
    const auto found = MainForm->recordOpeners.find(QString::fromLatin1(className));
    if (found != MainForm->recordOpeners.end() && found->second)
        found->second(number, opener);
}

} // namespace

void OpenFilmWindow(int number, QWidget* opener)
{
    openRecord("TFilmForm", number, opener);
}

void OpenGensWindow(int number, QWidget* opener)
{
    openRecord("TGensForm", number, opener);
}

void TrashBinDragDrop(QObject*, QObject*, int, int) {}
