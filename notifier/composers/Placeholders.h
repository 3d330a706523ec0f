#pragma once

#include <QList>
#include <QString>

// A customer ticked in the birthday list, as the composers read it.
struct Destinatario {
    QString nome;
    QString data; // "dd/mm/yyyy": the first five characters are day and month
    QString email;
    QString celular;
};

// An entry of the "Variáveis" list: what the user picks and what lands in the letter.
struct Variavel {
    QString entrada;
    QString texto;
};

namespace Placeholders {

// "Variáveis" of the e-mail composer: the empty entry first, then the three placeholders.
QList<Variavel> variaveisEmail();
// The SMS composer's entries insert the placeholder followed by a blank.
QList<Variavel> variaveisSms();

// The letter `text` with "$$PRIM_NOME", "$$NOME_COMPLETO" and "$$DATA" filled for `cliente`.
// An HTML letter gets the values as text (markup characters escaped), so that a name cannot
// change the letter around it.
QString preenche(const QString& text, const Destinatario& cliente, bool html);

} // namespace Placeholders
