#pragma once

#include "relay/engine/ConsoleHost.h"
#include "relay/engine/TypeHeader.h"

#include <QString>

#include <memory>

class CommandCatalogue;
class TChatList;
class TResponseConsoleMessage;

// The return channel of the page: the lines that the injected script writes to the browser console,
// sorted into kinds and records and passed on to the engine through the console's host.
class ConsoleProtocol {
public:
    // The catalogue is where the chats request is released and the version request sent from.
    ConsoleProtocol(ConsoleHost& host, CommandCatalogue& catalogue);
    ~ConsoleProtocol();

    // One line of the page's console (Chromium1ConsoleMessage): logged, read and acted on, or
    // dropped. Never throws.
    void Chromium1ConsoleMessage(const QString& line);

    // Acts on one accepted line. Never throws: an error while acting loses the line.
    void ExecuteCommandConsole(const TResponseConsoleMessage& record);

    // The last complete chat list (FChatList), kept until the next one arrives. Shared so that a
    // handler still reading the previous list while a newer one arrives keeps it alive.
    std::shared_ptr<const TChatList> ChatList() const { return FChatList; }

    // The console forgets the last QR code when it disconnects, so the next capture counts as new.
    void forgetLastQrCode() { m_lastQrCode.clear(); }
    const QString& lastQrCode() const { return m_lastQrCode; }

private:
    void dispatch(const TResponseConsoleMessage& record);

    ConsoleHost& m_host;
    CommandCatalogue& m_catalogue;
    std::shared_ptr<const TChatList> FChatList;
    QString m_lastQrCode;
};
