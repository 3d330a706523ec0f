/*
 * Filters and orders the history model's rows for the window. Each setter stores one criterion and
 * calls invalidateFilter, and filterAcceptsRow checks every source row against all of them in
 * turn: channel, problems only, period, then search text. lessThan orders rows by the sorted
 * column and breaks ties by time and then key. Rows are read straight from the source model by
 * source row through message().
 */
#include "notifier/history/SentMessagesFilter.h"

#include "common/history/PhoneForms.h"
#include "notifier/history/SentMessagesModel.h"

SentMessagesFilter::SentMessagesFilter(SentMessagesModel& source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_source(source) {
    setSourceModel(&source);
    setDynamicSortFilter(true);
    // Newest first until the user sorts by another column.
    sort(SentMessagesModel::DataHora, Qt::DescendingOrder);
}

void SentMessagesFilter::setCanal(const QString& canal) {
    m_canal = canal;
    invalidateFilter();
}

void SentMessagesFilter::setPeriodo(Periodo periodo, const QDate& today) {
    m_periodo = periodo;
    m_today = today;
    invalidateFilter();
}

void SentMessagesFilter::setOnlyProblems(bool on) {
    m_onlyProblems = on;
    invalidateFilter();
}

void SentMessagesFilter::setSearch(const QString& text) {
    m_search = text.trimmed();
    // Only what looks like a number is looked up by its digits.
    bool numberLike = !m_search.isEmpty();
    for (const QChar c : std::as_const(m_search)) {
        if (!c.isDigit() && !QStringLiteral(" ()+-./").contains(c))
            numberLike = false;
    }
    m_searchDigits = numberLike ? PhoneForms::digitsOf(m_search) : QString();
    invalidateFilter();
}

bool SentMessagesFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const SentMessage& m = m_source.message(sourceRow);
    if (!m_canal.isEmpty() && m.canal != m_canal)
        return false;
    if (m_onlyProblems && !m.isProblem())
        return false;
    if (m_periodo != Periodo::Todos && m_today.isValid()) {
        // The period counts back from today, inclusive. SeteDias keeps today and the six days
        // before: with today the 14th, a message of the 8th stays and one of the 7th goes. An
        // invalid today turns the period filter off.
        const int days = m_periodo == Periodo::Hoje ? 0 : m_periodo == Periodo::SeteDias ? 6 : 29;
        if (m.quando.toLocalTime().date() < m_today.addDays(-days))
            return false;
    }
    if (m_search.isEmpty())
        return true;
    if (!m_searchDigits.isEmpty()) {
        // The number in any of its forms: with or without 55 and the ninth digit.
        if (m.destino.contains(m_searchDigits))
            return true;
        for (const QString& form : PhoneForms::accountForms(m.destino)) {
            if (form.contains(m_searchDigits))
                return true;
        }
        return false;
    }
    // Reached only when the search is not number-like. It matches a part of the name or of the raw
    // destination, ignoring case.
    return m.cliente.contains(m_search, Qt::CaseInsensitive) ||
           m.destino.contains(m_search, Qt::CaseInsensitive);
}

bool SentMessagesFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const SentMessage& a = m_source.message(left.row());
    const SentMessage& b = m_source.message(right.row());
    const int column = left.column();
    // Equal values fall back on the time, then the key, so that the order is stable.
    int order = 0;
    switch (column) {
    case SentMessagesModel::DataHora:
        break;
    // Situations order by their place in the enum, then by their text. Two NaoEnviado rows order
    // by motivo, and two Entregue rows by their time.
    case SentMessagesModel::Situacao:
        order = int(a.situacao) - int(b.situacao);
        if (order == 0)
            order = SentMessagesModel::text(a, column).compare(SentMessagesModel::text(b, column),
                                                               Qt::CaseInsensitive);
        break;
    case SentMessagesModel::Destino:
        // The raw destination, not the formatted phone text, so numbers sort by their digits.
        order = a.destino.compare(b.destino, Qt::CaseInsensitive);
        break;
    default:
        order = SentMessagesModel::text(a, column).compare(SentMessagesModel::text(b, column),
                                                           Qt::CaseInsensitive);
        break;
    }
    if (order != 0)
        return order < 0;
    if (a.quando != b.quando)
        return a.quando < b.quando;
    return a.key < b.key;
}
