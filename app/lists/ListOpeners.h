#pragma once

class QObject;
class QWidget;

// Stand-ins until the film window, the person window and the trash bin exist: those issues replace these bodies.
// Meanwhile a record opener registered in MainForm->recordOpeners ("TFilmForm", "TGensForm") is used when there is one.
void OpenFilmWindow(int number, QWidget* opener);
void OpenGensWindow(int number, QWidget* opener);
void OpenTechWindow(int number, QWidget* opener);

// Stand-in for the main window's TrashBinDragDrop, which Delete and Backspace in a list grid call: does nothing yet.
void TrashBinDragDrop(QObject* sender, QObject* source, int x, int y);
