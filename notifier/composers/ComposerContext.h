#pragma once

#include "notifier/composers/ComposerSettings.h"
#include "notifier/composers/Placeholders.h"
#include "notifier/core/SendHistory.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ComposerDialogs;
class Prompt;

// What a composer takes from the birthday list that opens it.
struct ComposerContext {
    QString folder; // the notifier folder, with its trailing "/"
    Prompt& prompt;
    ComposerDialogs& dialogs;
    ComposerSettings::LeSenha leSenha;
    // The ticked customers in list order, read when the composer opens.
    std::function<QList<Destinatario>()> selecionados;
    // The list's count of usable addresses (e-mail) or valid mobile numbers (SMS).
    std::function<int()> quantidade;
    // Where the walks write what they sent; none, nothing is written.
    std::optional<SendHistory> history = std::nullopt;

    QString settingsFile() const { return folder + QStringLiteral("confNotificacao.ini"); }
};
