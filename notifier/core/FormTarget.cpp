/*
 * Maps each of the seven FormTarget values to the name that logs show; a value outside the
 * enumerators gives an empty string.
 */
#include "notifier/core/FormTarget.h"

QString formName(FormTarget target) {
    switch (target) {
    case FormTarget::NiverCliente:
        return QStringLiteral("frmNiverCliente");
    case FormTarget::ContasReceber:
        return QStringLiteral("frmContasReceber");
    case FormTarget::ContasPagar:
        return QStringLiteral("frmContasPagar");
    case FormTarget::Locacoes:
        return QStringLiteral("formLocacoes");
    case FormTarget::Enviados:
        return QStringLiteral("Enviados");
    case FormTarget::NaoEnviados:
        return QStringLiteral("NaoEnviados");
    case FormTarget::Historico:
        return QStringLiteral("Historico");
    }
    return {};
}
