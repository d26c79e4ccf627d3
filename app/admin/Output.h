#pragma once

#include "app/admin/Spreadsheet.h"

#include <QObject>
#include <QString>

#include <optional>

class QMimeData;
class QWidget;
class TChildForm;
class TMainForm;

// Two output commands of the main window: "Transfert Excel " (what the active window lists, into a spreadsheet
// file) and the cassette TheK7 (a stored medium, poster or photo dropped on it, saved into a file).
class TOutputCommands : public QObject {
    Q_OBJECT
public:
    explicit TOutputCommands(TMainForm& mainForm);

    // ransfertExcel1Click.
    void ransfertExcel1Click();
    // The sheet of a window, nullopt for a window with nothing to export.
    static std::optional<xls::Sheet> sheetOf(TChildForm* child);

    // TheK7DragOver / TheK7DragDrop: `source` is the widget the drag started from.
    static bool TheK7DragOver(const QObject* source);
    void TheK7DragDrop(QObject* source, const QMimeData* data);

    // The extension of stored picture bytes by their signature (".JPG", ".GIF"...), empty when none matches.
    static QString pictureExtension(const QByteArray& bytes);

private:
    void saveBytes(const QByteArray& bytes, const QString& name, const QString& folder, const QString& failure);

    TMainForm& m_mainForm;
};

TOutputCommands* registerOutputCommands(TMainForm& mainForm);
