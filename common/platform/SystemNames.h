#pragma once

#include <QString>

// Names of the account and the machine this program runs on.
namespace SystemNames {

// The user name of the effective account, or empty text.
QString userName();

// The computer's name, or empty text.
QString computerName();

// The computer name that a host name stands for: the text before its first dot. Windows computer
// names carry no dot, and the ERP addresses results by the short name.
QString computerNameOf(const QString& hostName);

// The account name of a user id, or empty text when it has none.
QString userNameOf(unsigned int uid);

} // namespace SystemNames
