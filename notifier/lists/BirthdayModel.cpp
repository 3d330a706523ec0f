/*
 * Supplies the cells of the birthday grid. The constructor hands TickedListModel the seven column
 * titles and widths, and data() maps each role of a cell to a field of the row's record, its tick
 * state, the opt-out mark on the name, or red text when the birthday is today. Any role not
 * handled here falls through to the column settings given in the constructor.
 */
#include "notifier/lists/BirthdayModel.h"

#include "notifier/lists/DueDates.h"

#include "common/platform/Clock.h"

#include <QColor>

BirthdayModel::BirthdayModel(Clock& clock, QObject* parent)
    : TickedListModel({{QStringLiteral("     "), 20, true},
                       {QStringLiteral("Nome"), 200},
                       {QStringLiteral(u"Dia/Mês"), 60, {}, u"00/00/0000"_qs},
                       {QStringLiteral("Celular"), 70, {}, u"00000000000"_qs},
                       {QStringLiteral("Telefone"), 70},
                       {QStringLiteral("Fone Comercial"), 75},
                       {QStringLiteral("Email"), 170}},
                      parent)
    , m_clock(clock) {}

QVariant BirthdayModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes and any index with a parent, since the list is flat, so
    // m_records[index.row()] below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BirthdayRecord& r = m_records[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Nome:
            return r.nome;
        case Data:
            return r.data;
        case Celular:
            return r.celular;
        case FonePes:
            return r.fonePes;
        case FoneCom:
            return r.foneCom;
        case Email:
            return r.email;
        default:
            return {}; // the tick column shows only its check box
        }
    case Qt::CheckStateRole:
        return tickState(r, index.column());
    case Qt::DecorationRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        // Only the name column carries the opt-out mark, looked up by the mobile number; m_optOut
        // gives the icon, the tooltip and the accessible text.
        return index.column() == Nome ? m_optOut.role(r.celular, role) : QVariant();
    case Qt::ForegroundRole:
        // Only day and month are compared with the clock's date, so "15/03/1980" is red on every
        // 15 March.
        if (isBirthdayToday(r.data, m_clock.today()))
            return QColor(Qt::red);
        return {};
    default:
        // Any other role comes from the column settings passed in the constructor.
        return columnRole(index.column(), role);
    }
}
