/*
 * Opens record windows by class name through the main window, and passes a grid's delete keys to
 * the trash bin's handler when one is set.
 */
#include "app/lists/ListOpeners.h"

#include "app/core/MainForm.h"

void OpenFilmWindow(int number, QWidget* opener)
{
    // Nothing opens without a main window or for a number of zero or less.
    if (MainForm && number > 0)
        MainForm->openRecord("TFilmForm", number, opener);
}

void OpenGensWindow(int number, QWidget* opener)
{
    if (MainForm && number > 0)
        MainForm->openRecord("TGensForm", number, opener);
}

void OpenTechWindow(int number, QWidget* opener)
{
    if (MainForm && number > 0)
        MainForm->openRecord("TTechForm", number, opener);
}

void TrashBinDragDrop(QObject* sender, QObject* source, int, int)
{
    if (MainForm && MainForm->trashBinDrop)
        MainForm->trashBinDrop(sender, source);
}
