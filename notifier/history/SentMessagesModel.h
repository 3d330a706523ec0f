#pragma once

#include "notifier/history/HistoryScan.h"
#include "notifier/history/SentMessage.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

// The history's rows: one per message, in the order they were read; the window's filter proxy
// sorts and filters them.
class SentMessagesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { DataHora, Canal, Cliente, Destino, Assunto, Situacao, EstacaoUsuario, ColumnCount };

    explicit SentMessagesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text of a cell, as shown and exported.
    static QString text(const SentMessage& message, int column);
    static QString title(int column);

    const SentMessage& message(int row) const { return m_rows[row]; }
    // The row of a message, or -1.
    int rowOf(quint32 key) const { return m_rowOf.value(key, -1); }

    void apply(const HistoryUpdate& update);
    void clear();

private:
    QList<SentMessage> m_rows;
    QHash<quint32, int> m_rowOf;
};
