#pragma once

#include "notifier/composers/ComposerChannels.h"

#include <functional>

// Reading the composers' sections of "confNotificacao.ini". `leSenha` turns a stored password
// back into the password.
namespace ComposerSettings {

using LeSenha = std::function<QString(const QString& stored)>;

// Section "EMAIL"; a missing file leaves every value empty.
ContaEmail contaEmail(const QString& iniPath, const LeSenha& leSenha);
// Section "SMS", each value trimmed; a missing file leaves every value empty.
ContaSms contaSms(const QString& iniPath, const LeSenha& leSenha);

// What the birthday list asks before it opens a composer: the e-mail address and password, or
// the SMS account, password and campaign, all present.
bool emailConfigurado(const QString& iniPath, const LeSenha& leSenha);
bool smsConfigurado(const QString& iniPath, const LeSenha& leSenha);

} // namespace ComposerSettings
