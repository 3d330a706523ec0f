/*
 * Loads the WhatsApp opt-out list from the notifier folder and answers, per phone, whether and on
 * which day that customer opted out. For the name cell it gives the list models a drawn mark and a
 * tooltip. A phone is tried as written and then in its hand-off form, so either spelling matches.
 */
#include "notifier/lists/OptOutMarks.h"

#include "notifier/lists/ListsLog.h"

#include "common/history/HistoryFiles.h"
#include "common/text/TextRoutines.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A red disc crossed by a white bar: "does not want these messages".
QIcon markPicture() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7, 13, 18, 6), 2, 2);
    return QIcon(pixmap);
}

} // namespace

OptOutMarks OptOutMarks::read(const QString& folder) {
    OptOutMarks marks;
    int unreadable = 0;
    // Unreadable lines are counted and skipped; the rest of the list still loads.
    marks.m_list = OptOut::List::read(folder + History::optOutFile(), &unreadable);
    if (unreadable > 0)
        qCWarning(lcLists) << "opt-out list:" << unreadable << "unreadable lines skipped";
    // The mark is drawn only when somebody opted out; otherwise role() returns before it ever
    // needs the picture.
    if (!marks.m_list.isEmpty())
        marks.m_mark = markPicture();
    return marks;
}

std::optional<QDate> OptOutMarks::optedOut(const QString& phone) const {
    // A blank phone never matches, and an empty list answers without a lookup.
    if (m_list.isEmpty() || phone.trimmed().isEmpty())
        return std::nullopt;
    auto entry = m_list.optedOut(phone);
    // The number as it is handed to the relay (a trunk "0" or a mask gone).
    if (!entry) {
        // The formatted form is tried only when the raw number is not found, and only when
        // formatting gives something.
        const QString handOff = FormataTelefone(phone);
        if (!handOff.isEmpty())
            entry = m_list.optedOut(handOff);
    }
    if (!entry)
        return std::nullopt;
    // Only the date of the request is kept; its time of day is dropped.
    return entry->quando.date();
}

QVariant OptOutMarks::role(const QString& phone, int role) const {
    // Other roles leave at once, so display requests for every cell cost no list lookup.
    if (role != Qt::DecorationRole && role != Qt::ToolTipRole && role != Qt::AccessibleDescriptionRole)
        return {};
    const std::optional<QDate> day = optedOut(phone);
    if (!day)
        return {};
    if (role == Qt::DecorationRole)
        return m_mark;
    // The tooltip text also serves as the accessible description.
    return tooltip(*day);
}

QString OptOutMarks::tooltip(const QDate& day) {
    return QStringLiteral(u"Pediu para não receber mensagens pelo WhatsApp em ") +
           day.toString(QStringLiteral("dd/MM/yyyy"));
}
