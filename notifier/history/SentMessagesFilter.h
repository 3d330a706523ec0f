#pragma once

#include <QDate>
#include <QSortFilterProxyModel>
#include <QString>

class SentMessagesModel;

// The history as the window shows it: filtered by channel, period, problems and a search text,
// sorted by any column (newest first to begin with).
class SentMessagesFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Periodo { Hoje, SeteDias, TrintaDias, Todos };

    explicit SentMessagesFilter(SentMessagesModel& source, QObject* parent = nullptr);

    // Empty: every channel; otherwise History::canal*.
    void setCanal(const QString& canal);
    void setPeriodo(Periodo periodo, const QDate& today);
    void setOnlyProblems(bool on);
    // A name, a number in any layout or an e-mail address, or a part of one; letter case ignored.
    void setSearch(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    SentMessagesModel& m_source;
    QString m_canal;
    Periodo m_periodo = Periodo::Todos;
    QDate m_today;
    bool m_onlyProblems = false;
    QString m_search;
    QString m_searchDigits;
};
