#pragma once

class QMimeData;
class QObject;
class TMainForm;

// The main window's trash bin: what is dropped on it, or what the Delete key of a list or reference table hands
// it, is deleted after a question whose default answer is No.
namespace trashbin {

// Makes the bin a drop target and plugs TrashBinDragDrop into the main window.
void registerTrashBin(TMainForm& mainForm);

// TrashBinDragOver: true for the kinds of control the bin takes drags from (grids, images, edits).
bool TrashBinDragOver(const QObject* source);
// TrashBinDragDrop: the deletion that fits `source`, acting on the active window only when `source` is one of its
// controls; any other source is ignored without a word. A drop's `data` names the record the drag started on,
// which is the one deleted; without data (the Delete key) the source's current row is.
void TrashBinDragDrop(TMainForm& mainForm, QObject* sender, QObject* source, const QMimeData* data = nullptr);

} // namespace trashbin
