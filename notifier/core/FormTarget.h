#pragma once

#include <QString>

// What a pop-up or a menu entry opens: one of the four list windows, one of the relay's two result
// folders, or the send history on one message.
enum class FormTarget {
    NiverCliente,
    ContasReceber,
    ContasPagar,
    Locacoes,
    Enviados,
    NaoEnviados,
    Historico
};

// The target's name as logs show it: the window's form name or the folder's name.
QString formName(FormTarget target);
