/*
 * Builds the placeholder entries the composers offer, and fills a letter's placeholders with a
 * customer's name and birthday.
 */
#include "notifier/composers/Placeholders.h"

#include "common/text/TextRoutines.h"

namespace Placeholders {

namespace {

QList<Variavel> variaveis(const QString& after) {
    // Picking the empty first entry inserts nothing.
    return {{QString(), QString()},
            {QStringLiteral("Primeiro Nome"), u"$$PRIM_NOME"_qs + after},
            {QStringLiteral("Nome Completo"), u"$$NOME_COMPLETO"_qs + after},
            {QStringLiteral(u"Data Aniversário"), u"$$DATA"_qs + after}};
}

QString asText(const QString& value, bool html) {
    return html ? value.toHtmlEscaped() : value;
}

} // namespace

QList<Variavel> variaveisEmail() {
    return variaveis(QString());
}

QList<Variavel> variaveisSms() {
    return variaveis(QStringLiteral(" "));
}

QString preenche(const QString& text, const Destinatario& cliente, bool html) {
    QString out = text;
    out.replace(u"$$PRIM_NOME"_qs, asText(trimBlanks(PrimeiroNome(cliente.nome)), html));
    out.replace(u"$$NOME_COMPLETO"_qs, asText(trimBlanks(cliente.nome), html));
    // Only day and month go in: "05/03/1990" gives "** 05/03 **".
    out.replace(u"$$DATA"_qs,
                asText(u"** "_qs + trimBlanks(QStringView(cliente.data).left(5)) + u" **", html));
    return out;
}

} // namespace Placeholders
