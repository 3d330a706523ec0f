/*
 * Holds the six letters that a new installation starts with, each as a file name and its lines,
 * and writes the ones a folder lacks. Each missing letter has its lines joined with CR LF, encoded
 * in the ANSI code page and written through QSaveFile; the $$PRIM_NOME and [nomemp] markers stay
 * as literal text. Letters are written in list order, and writing stops at the first letter that
 * cannot be created or saved.
 */
#include "notifier/core/DefaultLetters.h"

#include "common/text/AnsiCodec.h"
#include "common/text/TextEncoding.h"

#include <QFile>
#include <QSaveFile>

// A fresh list is built on each call; an empty QString entry stands for a blank line in the
// letter.
QList<DefaultLetter> defaultLetters() {
    // U+008D is a control character that the shipped texts have always carried at these places.
    const QString c = QStringLiteral(u"\u008D");
    return {
        {QStringLiteral("Modelo1Cob.txt"),
         {QStringLiteral(
              u"$$PRIM_NOME! comunicamos a V. Sa. que se encontra vencido em nosso arquivo valores em "
              u"referencia. V. Sa. com seus múltiplos afazeres, "),
          QStringLiteral(
              u"provavelmente esqueceu-se ou não teve tempo de liquidá-los. Mas com este nosso aviso "
              u"certamente tomará as providencias necessárias."),
          QStringLiteral(
              u"Favor entrar em contato com [nomemp], o mais breve possível para que as mesmas sejam "
              u"revistas. Se este Debito já foi quitado anteriormente, "),
          QStringLiteral(u"o presente aviso fica sem efeito."), QString()}},
        {QStringLiteral("Modelo2Cob.txt"),
         {QStringLiteral(
              u"$$PRIM_NOME! diante das inúmeras tentativas sem êxito, de V.Sa saldar seu debito, "
              u"vimos obrigados a tomar atitudes mais enérgicas enviando sua divida para a competente "
              u"ACAO DE COBRANCA."),
          QStringLiteral(
              u"Outro sim informamos, que V. Sa., ainda poderá evitar possíveis problemas se dentro de "
              u"10 dias comparecer em nosso estabelecimento comercial a fim de saldar seu debito."),
          QStringLiteral(u"Favor entrar em contato com máxima urgência Sem mais subscrevemo-nos"), QString(),
          QStringLiteral("Atenciosamente"), QStringLiteral("[nomemp]")}},
        {QStringLiteral("Modelo3Cob.txt"),
         {QStringLiteral(u"$$PRIM_NOME! V. Sa. esta com seu debito vencido há meses. Já o(a) cobramos varias "
                         u"vezes, sem resultado.Diante da falta de liquidação de ") +
              c + QStringLiteral(u"sua(s)prestacao(s), muito a "),
          QStringLiteral(u"contragosto vamos ser obrigados a enviar ") + c +
              QStringLiteral(u"seu nome ao S.P.C. (SERVICO DE PROTECAO AO CREDITO) que informa a todo o ") +
              c + QStringLiteral(u"comercio os clientes que não pagam pontualmente."),
          QStringLiteral(u"Damos a V. Sa. o prazo de 15 (quinze) dias ") + c +
              QStringLiteral(u"antes de tomarmos essa atitude. Esperando que V. Sa. atenda a esse nosso ") +
              c + QStringLiteral(u"apelo, firmamo-nos."),
          QString(), QStringLiteral("Atenciosamente"), QStringLiteral("[nomemp]")}},
        {QStringLiteral("Modelo4Cob.txt"),
         {QStringLiteral(u"$$PRIM_NOME! Comunicamos a V. Sa., que se encontra(m)vencida(s) a(s) DUPLICATA(S) "
                         u"em referencia."),
          QStringLiteral(u"Sem mais no aguardo de sua liquidação dentro do prazo de 24 horas."),
          QStringLiteral(
              u"Será enviada a CARTORIO DE PROTESTO e ao S.P.C. (SERVICO DE PROTECAO AO CREDITO)."),
          QStringLiteral(u"Sem mais para o momento, "), QStringLiteral(u"subscrevemo-nos."), QString(),
          QStringLiteral("Atenciosamente"), QStringLiteral("[nomemp]")}},
        {QStringLiteral("ANIVER 1.txt"), {QStringLiteral(u"Feliz Aniversário! Muitos anos de vida.")}},
        {QStringLiteral("ANIVER 2.txt"),
         {QStringLiteral(u"PARABÉNS $$PRIM_NOME! Que todos os seus sonhos sejam realizados e todos os seus "
                         u"desejos alcançados.Feliz Aniversario!")}},
    };
}

QString writeMissingDefaultLetters(const QString& folder) {
    for (const DefaultLetter& letter : defaultLetters()) {
        // Plain concatenation, so folder must end with a separator: "/app/" gives
        // "/app/Modelo1Cob.txt".
        const QString path = folder + letter.fileName;
        // Any existing file is kept as it is, whatever its content, so the user's edits survive.
        if (QFile::exists(path))
            continue;
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial letter behind.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return u"Não foi possível criar " + path + u": " + file.errorString();
        file.write(Ansi::encode(joinLinesCrLf(letter.lines)));
        if (!file.commit())
            return u"Não foi possível gravar " + path + u": " + file.errorString();
    }
    // Empty when every letter was already present or has now been written.
    return {};
}
