#pragma once

#include "relay/engine/ConsoleRecordHandlers.h"
#include "relay/engine/EngineTypes.h"
#include "relay/engine/TypeHeader.h"

#include <QString>

#include <functional>
#include <memory>

class CommandCatalogue;
class ConsoleNotices;
class TChatList;
class TQrCodeClass;
class TResponseConsoleMessage;

// What the page's lines change in the console itself, one concern each: its log, the engine's
// error relay and settings, the QR window, the timers of the script injection and the monitor.
// The browser session fills them in; each is called only when set, on the user-interface thread.
struct ConsoleProtocolHandlers {
    // The console log (only the label "CONSOLE" is written to the file).
    std::function<void(const QString& text, const QString& label)> WriteConsoleLog;
    TOnErroInternal OnErrorInternal;            // the engine's error relay (FOnErrorInternal)
    std::function<bool()> processGroupMessages; // Config.ProcessGroupMessages
    std::function<bool()> multiDevice;          // InjectJS.MultiDevice
    std::function<void()> hideQrWindow;
    // Shows a captured code (or hides the window for links and image paths) and raises the
    // engine's OnGetQrCode. The record lives until the call returns.
    std::function<void(TQrCodeClass& record)> ProcessQrCode;
    std::function<void(bool on)> setTimerConnect;    // FTimerConnect: script injection
    std::function<void(bool on)> setTimerMonitoring; // FTimerMonitoring: the monitor tick
    std::function<void()> ClearBrowserEvents;
    std::function<void(bool on)> setCanUpdate; // FCanUpdate: inject the script again, after ten seconds
};

// The return channel of the page: the lines that the injected script writes to the browser console,
// sorted into kinds and records. Each kind of record goes to its own callback of the engine's
// subscription; the rest is announced through the console's notices or changes the console itself.
class ConsoleProtocol {
public:
    // The catalogue is where the chats request is released and the version request sent from.
    ConsoleProtocol(ConsoleProtocolHandlers console, ConsoleNotices& notices, CommandCatalogue& catalogue);
    ~ConsoleProtocol();

    // The engine's callbacks for the records; an empty set drops every record after reading it.
    void subscribe(ConsoleRecordHandlers records) { m_records = std::move(records); }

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
    void log(const QString& text, const QString& label);
    template <class Record>
    void notify(TTypeHeader kind, const std::function<void(const Record&)>& handler, const Record& record);

    ConsoleProtocolHandlers m_console;
    ConsoleNotices& m_notices;
    CommandCatalogue& m_catalogue;
    ConsoleRecordHandlers m_records;
    std::shared_ptr<const TChatList> FChatList;
    QString m_lastQrCode;
};
