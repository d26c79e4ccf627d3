#pragma once

class QObject;
class QWidget;

// The record windows, opened through the openers they register in MainForm->recordOpeners ("TFilmForm",
// "TGensForm", "TTechForm"); the lists do not link the record windows themselves.
void OpenFilmWindow(int number, QWidget* opener);
void OpenGensWindow(int number, QWidget* opener);
void OpenTechWindow(int number, QWidget* opener);

// Stand-in, until the trash bin exists, for the main window's TrashBinDragDrop, which Delete and Backspace in a list grid call: does nothing yet.
void TrashBinDragDrop(QObject* sender, QObject* source, int x, int y);
