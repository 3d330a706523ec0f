#pragma once

#include "common/text/TextRoutines.h"
#include "notifier/channels/OrderedJson.h"

#include <QChar>
#include <QString>

// The provider's status texts and the summary of a batch answer.

// The Portuguese text of a detail code ("000 - Mensagem enviada"); empty for a code not known.
QString RetornoZenvia(int code);

// `S` widened with `C` up to `width` characters, then cut to exactly `width`.
QString RPad(const QString& S, QChar C, int width);

// Searches `objeto` member by member, in order; an object value is searched (depth first) before
// the walk goes on, arrays are not entered. True with `valor` set at the first member whose
// trimmed name equals `campo`, ignoring case.
bool TrataObjeto(const JsonNode& objeto, const QString& campo, QString& valor);

// The text of the first member named `campo` in the JSON object `json`, or empty text (also when
// `json` is no JSON object).
QString getCamposJsonString(const QString& json, const QString& campo);

struct ResumoStatus {
    bool ok = false;
    // The summary for the "SMS Enviado" box, or the error text when the answer could not be read.
    QString texto;
};

// The count of messages per status in the provider's batch answer, as the composer shows it.
ResumoStatus RetornaStatus(const QString& resposta);

// The detail code of each message of a batch answer, in the batch's order (empty text for an entry
// without one). Throws UserError with the reason when the answer cannot be read.
QStringList detailCodesByMessage(const QString& resposta);
