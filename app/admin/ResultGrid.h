#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <vector>

// The SQL editor's result grid: a string grid whose row 0 holds the column headers and column 0 the row
// numbers, both drawn as fixed. The texts are held as fetched, so tens of thousands of rows show at once.
class TResultGrid : public QTableView {
    Q_OBJECT
public:
    explicit TResultGrid(const QString& name, QWidget* parent = nullptr);

    // Row 0 and every row after it, each as wide as the widest.
    void setRows(std::vector<QStringList> rows);
    QString cells(int column, int row) const;
    int rowCount() const;
    int columnCount() const;
    int currentRow() const { return currentIndex().row(); }
    int currentColumn() const { return currentIndex().column(); }
    void setCurrentCell(int row, int column);

private:
    class Model : public QAbstractTableModel {
    public:
        using QAbstractTableModel::QAbstractTableModel;
        int rowCount(const QModelIndex& parent = {}) const override;
        int columnCount(const QModelIndex& parent = {}) const override;
        QVariant data(const QModelIndex& index, int role) const override;
        void setRows(std::vector<QStringList> rows);
        std::vector<QStringList> rows;
        int columns = 0;
    };
    Model m_model;
};
