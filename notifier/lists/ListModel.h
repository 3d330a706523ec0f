#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// A column of a list grid: its title, its width in pixels, and a typical value that the grid's font
// must show whole in that width (none when any width will do).
struct ListColumn {
    QString title;
    int width = 0;
    bool centred = false;
    QString typical = {};
};

// What the four list models share: fixed columns with titles and widths, read-only cells.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QList<ListColumn> columns, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<ListColumn>& columns() const { return m_columns; }

protected:
    // The role values every model answers the same way; nothing when `role` is another one.
    QVariant columnRole(int column, int role) const;

private:
    QList<ListColumn> m_columns;
};
