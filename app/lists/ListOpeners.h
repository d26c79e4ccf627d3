#pragma once

class QObject;
class QWidget;

// The record windows, opened through the openers they register in MainForm->recordOpeners ("TFilmForm",
// "TGensForm", "TTechForm"); the lists do not link the record windows themselves.
void OpenFilmWindow(int number, QWidget* opener);
void OpenGensWindow(int number, QWidget* opener);
void OpenTechWindow(int number, QWidget* opener);

// The main window's TrashBinDragDrop, which Delete and Backspace in a list grid call: the trash bin's deletion of
// the source's current row, when the bin is registered. The position is not used.
void TrashBinDragDrop(QObject* sender, QObject* source, int x, int y);
