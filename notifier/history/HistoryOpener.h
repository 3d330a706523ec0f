#pragma once

#include "notifier/history/HistoryCustomer.h"

#include <QString>

// A message the history window opens on: the customer's number and what tells the message apart
// (its id, else its hand-off file).
struct HistoryFocus {
    HistoryCustomer customer;
    QString id;
    QString arquivo;
};

// Opens the window "Histórico de envios". It lives in its own module; the program hands the main
// window and the lists an implementation.
class HistoryOpener {
public:
    virtual ~HistoryOpener() = default;

    virtual void openAll() = 0;
    virtual void openCustomer(const HistoryCustomer& customer) = 0;
    virtual void openMessage(const HistoryFocus& focus) = 0;
};
