#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <optional>

// What the program's own drags carry between its windows.

// A row dragged from a list grid: the grid's name, the row's record number and its label (the title or the name the
// list is filtered on), one per line.
inline const QString ListRowMimeType = QStringLiteral("application/x-kadrelio-list-row");
// An entry dragged from a reference-table window: the window's Tag (10 genres ... 70 trades) and the entry's label.
inline const QString RefTableRowMimeType = QStringLiteral("application/x-kadrelio-reftable-row");

// A row dragged from a record window's media list or photo library: the item's NUMXTRA ("0" for a file not stored
// yet); its title as text.
inline const QString MediaRowMimeType = QStringLiteral("application/x-kadrelio-media");
// A person's or technician's head photo: "gens" or "tech", then the record's number, one per line (with the picture
// itself under the picture window's formats).
inline const QString HeadPhotoMimeType = QStringLiteral("application/x-kadrelio-head-photo");
// A film window's poster: its media number (with the picture under the picture window's formats).
inline const QString PosterMimeType = QStringLiteral("application/x-kadrelio-poster");
// The photo-library preview of a person window (with the picture under the picture window's formats).
inline const QString PreviewMimeType = QStringLiteral("application/x-kadrelio-preview");

// The record a drag started on, for the trash bin: the source control's name, the row pressed in it, the record's
// key and a label that names it, one per line. A drop acts on that record, not on the row current when it lands.
inline const QString DraggedRecordMimeType = QStringLiteral("application/x-kadrelio-dragged-record");

struct DraggedRecord {
    QString source;
    int row = -1;
    QString key;
    QString label;
};

inline void setDraggedRecord(QMimeData* data, const DraggedRecord& record)
{
    data->setData(DraggedRecordMimeType, (record.source + QLatin1Char('\n') + QString::number(record.row) +
                                          QLatin1Char('\n') + record.key + QLatin1Char('\n') + record.label)
                                             .toUtf8());
}

// The record dragged from the control named `source`; nullopt when the data carries none, or another control's.
inline std::optional<DraggedRecord> draggedRecord(const QMimeData* data, const QString& source)
{
    if (!data || !data->hasFormat(DraggedRecordMimeType))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(data->data(DraggedRecordMimeType)).split(QLatin1Char('\n'));
    if (lines.size() < 4 || lines[0] != source)
        return std::nullopt;
    DraggedRecord record;
    record.source = lines[0];
    record.row = lines[1].toInt();
    record.key = lines[2];
    record.label = lines.mid(3).join(QLatin1Char('\n'));
    return record;
}

struct DraggedRow {
    QString source; // the grid's name, or the reference table's Tag as text
    int number = 0;
    QString label;
};

inline QByteArray listRowPayload(const QString& grid, int number, const QString& label)
{
    return (grid + QLatin1Char('\n') + QString::number(number) + QLatin1Char('\n') + label).toUtf8();
}

inline QByteArray refTableRowPayload(int tag, const QString& label)
{
    return (QString::number(tag) + QLatin1Char('\n') + label).toUtf8();
}

// The dragged row of a list grid; nullopt when the data is none.
inline std::optional<DraggedRow> draggedListRow(const QMimeData* data)
{
    if (!data || !data->hasFormat(ListRowMimeType))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(data->data(ListRowMimeType)).split(QLatin1Char('\n'));
    DraggedRow row;
    row.source = lines.value(0);
    row.number = lines.value(1).toInt();
    row.label = lines.mid(2).join(QLatin1Char('\n'));
    return row;
}

// The dragged entry of a reference table, its Tag in `number`; nullopt when the data is none.
inline std::optional<DraggedRow> draggedRefTableRow(const QMimeData* data)
{
    if (!data || !data->hasFormat(RefTableRowMimeType))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(data->data(RefTableRowMimeType)).split(QLatin1Char('\n'));
    DraggedRow row;
    row.source = lines.value(0);
    row.number = lines.value(0).toInt();
    row.label = lines.mid(1).join(QLatin1Char('\n'));
    return row;
}
