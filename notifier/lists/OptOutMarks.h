#pragma once

#include "common/history/OptOutList.h"

#include <QDate>
#include <QIcon>
#include <QString>
#include <QVariant>

#include <optional>

// The customers who asked not to get messages by WhatsApp, as the birthday and receivables lists
// show them: a mark on the customer's name with the day they asked. Read from the relay's opt-out
// list whenever a list loads; a number matches in any of its forms.
class OptOutMarks {
public:
    OptOutMarks() = default;
    // Reads "Historico/descadastros.jsonl" of the notifier folder `folder` (with its trailing "/");
    // a missing or unreadable file marks nobody.
    static OptOutMarks read(const QString& folder);

    // The day the customer with phone `phone` asked not to get WhatsApp messages, or nothing.
    std::optional<QDate> optedOut(const QString& phone) const;

    // For the marked cell: the mark's picture (decoration), the tooltip and the text for assistive
    // tools; nothing for other roles or customers who did not ask.
    QVariant role(const QString& phone, int role) const;

    // "Pediu para não receber mensagens pelo WhatsApp em dd/mm/aaaa"
    static QString tooltip(const QDate& day);

private:
    OptOut::List m_list;
    QIcon m_mark;
};
