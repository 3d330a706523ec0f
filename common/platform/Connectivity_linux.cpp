/*
 * Reports a connection when at least one interface is up, running and not loopback, and the
 * kernel's route tables hold a default route. IPv4 is checked before IPv6, and both tables are
 * parsed by simplifying each line and splitting it on spaces.
 */
#include "common/platform/Connectivity.h"

#include <QFile>
#include <QNetworkInterface>

namespace {

// /proc/net/route: "Iface Destination Gateway ..." with the destination in hexadecimal;
// /proc/net/ipv6_route: destination (32 hex digits) and its prefix length first.
bool hasDefaultRoute() {
    QFile ipv4(QStringLiteral("/proc/net/route"));
    if (ipv4.open(QIODevice::ReadOnly)) {
        // Skips the column header line.
        ipv4.readLine();
        while (!ipv4.atEnd()) {
            const QList<QByteArray> fields = ipv4.readLine().simplified().split(' ');
            // Field 1 is the destination and field 7 the mask; both zero mean the IPv4 default
            // route.
            if (fields.size() > 7 && fields[1] == "00000000" && fields[7] == "00000000")
                return true;
        }
    }
    QFile ipv6(QStringLiteral("/proc/net/ipv6_route"));
    if (ipv6.open(QIODevice::ReadOnly)) {
        while (!ipv6.atEnd()) {
            const QList<QByteArray> fields = ipv6.readLine().simplified().split(' ');
            // An all-zero destination with prefix length 00 is the IPv6 default route; routes
            // whose interface (field 9) is "lo" are ignored.
            if (fields.size() > 9 && fields[0] == QByteArray(32, '0') && fields[1] == "00" &&
                fields[9] != "lo")
                return true;
        }
    }
    return false;
}

} // namespace

bool IsConnected() {
    bool interfaceUp = false;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack)) {
            interfaceUp = true;
            break;
        }
    }
    return interfaceUp && hasDefaultRoute();
}
