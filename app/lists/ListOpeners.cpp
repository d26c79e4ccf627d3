#include "app/lists/ListOpeners.h"

#include "app/core/MainForm.h"

void OpenFilmWindow(int number, QWidget* opener)
{
    if (MainForm && number > 0)
        MainForm->openRecord("TFilmForm", number, opener);
}

void OpenGensWindow(int number, QWidget* opener)
{
    if (MainForm && number > 0)
        MainForm->openRecord("TGensForm", number, opener);
}

void TrashBinDragDrop(QObject*, QObject*, int, int) {}
