#pragma once

#include <QString>

#include <functional>
#include <memory>

class Clock;
class Prompt;
class TlsAuthorities;

// A new keeper of the authorities that a context and its copies trust.
std::shared_ptr<TlsAuthorities> newTlsAuthorities();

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
    // The authorities read for one connection serve the next ones of this context and its copies.
    std::shared_ptr<TlsAuthorities> authorities = newTlsAuthorities();
};
