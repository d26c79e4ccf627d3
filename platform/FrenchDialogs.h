#pragma once

#include <QLocale>
#include <QSortFilterProxyModel>

class QDialog;
class QFileDialog;

namespace platform {

// The locale of the program's windows, whatever the machine's.
QLocale frenchLocale();

// Qt's file dialog shows its sizes, types and dates in the machine's locale and with names its French catalogue
// lacks ("Folder", "15 Dec"): this shows them in French, as the program's own windows do.
class FrenchFileModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

// Gives a Qt dialog the French locale.
void frenchDialog(QDialog& dialog);

// A file dialog of the program: Qt's own (not the desktop's), in French, wide enough for its columns, which are
// widened to their texts as each folder is read.
void frenchFileDialog(QFileDialog& dialog);

} // namespace platform
