/*
 * Puts Qt's own file dialog in French. A proxy model formats the size, type and date columns and
 * their headers through the French locale, and leaves names as they are. frenchFileDialog installs
 * that proxy and sizes the dialog to the screen. When it finds the dialog's file system model and
 * tree view, it also refits the column widths each time a folder finishes loading.
 */
#include "platform/FrenchDialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

namespace platform {

namespace {

// The columns of Qt's file system model.
enum Column { Name, Size, Type, Modified };

const QSize DialogSize(820, 480);

QString typeOf(const QFileInfo& info)
{
    if (info.isDir())
        return QStringLiteral("Dossier");
    const QString suffix = info.suffix();
    // E.g. "report.pdf" gives "Fichier PDF"; a file with no suffix gives just "Fichier".
    return suffix.isEmpty() ? QStringLiteral("Fichier") : QStringLiteral("Fichier ") + suffix.toUpper();
}

// Each column as wide as its widest text, the name column taking what is left.
void fitColumns(QTreeView* view)
{
    QHeaderView* header = view->header();
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    // Room for the focus frame on both sides plus 16 pixels of padding, added to each measured
    // text.
    const int margin = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 16;
    const QFontMetrics metrics(view->font());
    const QFontMetrics headerMetrics(header->font());
    for (const int column : {Size, Type, Modified}) {
        int width = headerMetrics.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + margin;
        // Scans every row under the view's root; since this runs again on each directoryLoaded,
        // columns widen as entries arrive.
        for (int row = 0; row < model->rowCount(root); ++row)
            width =
                std::max(width, metrics.horizontalAdvance(model->index(row, column, root).data().toString()) + margin);
        header->resizeSection(column, width);
    }
    const int others = header->sectionSize(Size) + header->sectionSize(Type) + header->sectionSize(Modified);
    // The name column takes the rest of the viewport, never under 200 pixels; e.g. a 700-pixel
    // viewport minus 400 for the others gives 300.
    header->resizeSection(Name, std::max(200, view->viewport()->width() - others));
}

} // namespace

QLocale frenchLocale()
{
    return QLocale(QLocale::French, QLocale::France);
}

QVariant FrenchFileModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || index.column() == Name)
        return QSortFilterProxyModel::data(index, role);
    // Without a QFileSystemModel beneath, there is no file info to format, so the source's own
    // text is kept.
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files)
        return QSortFilterProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
    case Size:
        // Folders get no size; files get one decimal in the traditional 1024-based units.
        return info.isDir() ? QString()
                            : frenchLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
    case Type:
        return typeOf(info);
    case Modified:
        return frenchLocale().toString(info.lastModified(), QStringLiteral("dd/MM/yyyy HH:mm"));
    default:
        return QSortFilterProxyModel::data(index, role);
    }
}

QVariant FrenchFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QSortFilterProxyModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return QStringLiteral("Nom");
    case Size:
        return QStringLiteral("Taille");
    case Type:
        return QStringLiteral("Type");
    case Modified:
        return QStringLiteral("Modifié le");
    default:
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
}

void frenchDialog(QDialog& dialog)
{
    dialog.setLocale(frenchLocale());
}

void frenchFileDialog(QFileDialog& dialog)
{
    frenchDialog(dialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    // Owned by the dialog; a proxy model only takes effect in Qt's own widget dialog, hence the
    // option above.
    dialog.setProxyModel(new FrenchFileModel(&dialog));
    QSize size = DialogSize;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    // E.g. on an 800x600 free area the 820x480 wish becomes 800x480; after that it can only grow
    // to the dialog's current size.
    dialog.resize(size.expandedTo(dialog.size()));
    // Found by type and object name inside Qt's dialog; if either is absent, the columns keep Qt's
    // widths.
    auto* files = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!files || !view)
        return;
    // The view is the connection's context, so refitting stops once the view is gone.
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] { fitColumns(view); });
    fitColumns(view);
}

} // namespace platform
