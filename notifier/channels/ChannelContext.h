#pragma once

#include <QString>

#include <functional>

class Clock;
class Prompt;

// What the outbound channels take from the window that calls them.
struct ChannelContext {
    Prompt& prompt;
    Clock& clock;
    // The program folder, with its trailing "/": "enderecos.ini" and "confNotificacao.ini" lie there.
    QString folder;
    // Whether the machine is online; empty for the system's answer (IsConnected).
    std::function<bool()> isConnected = {};
    // A connection that is not up after this long fails.
    int connectTimeoutSeconds = 30;
    // An exchange that moves no data for this long fails, so no call can hang the program.
    int stallSeconds = 60;
};
