#pragma once

#include <QString>

// Titles that the notifier shows in more than one place.
namespace NotifierTitles {

// Pop-ups about due items and relay results.
inline QString popup() {
    return QStringLiteral(u"Veltrana Informática");
}
// The main window and the tray icon's tooltip.
inline QString window() {
    return QStringLiteral(u"Notificação");
}
// The application's name and the title of its error reports.
inline QString application() {
    return QStringLiteral("Notificacao");
}

} // namespace NotifierTitles
