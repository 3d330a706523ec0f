/*
 * Test doubles for the e-mail and SMS channels that record each call instead of reaching a server,
 * so tests can check what the composers handed over. RecordingEmail answers by its state, checked
 * in this order. When not connected it returns SemConexao. When the address is in failing it
 * returns Falhou with a reason. Otherwise it appends the message to sent and runs afterSend.
 * RecordingSms keeps only the last call's arguments and counts the calls. It returns the scripted
 * answer, or it fills falha with recusa and returns an empty string. Status lines handed to
 * RetornaStatus are collected in order.
 */
#pragma once

#include "notifier/composers/ComposerChannels.h"

#include <QList>
#include <QString>

#include <functional>

// Channels that record what the composers hand them.
class RecordingEmail final : public CanalEmail {
public:
    // One accepted message: the EnviaEMail arguments in call order, without motivo.
    struct Sent {
        ContaEmail conta;
        QString corpo, destinatario, assunto, nome;
    };
    ResultadoEmail EnviaEMail(const ContaEmail& conta, const QString& corpo, const QString& destinatario,
                              const QString& assunto, const QString& nome, QString* motivo) override {
        // The connection is checked first, so a disconnected channel neither fails addresses nor
        // records anything.
        if (!connected)
            return ResultadoEmail::SemConexao;
        // A refused address leaves sent untouched and reports a server-style reason naming that
        // address through motivo.
        if (failing.contains(destinatario)) {
            *motivo = u"Erro ao enviar a mensagem: 550 recusado para "_qs + destinatario;
            return ResultadoEmail::Falhou;
        }
        // The message is appended before afterSend runs, so the hook already sees it in sent.
        sent.append({conta, corpo, destinatario, assunto, nome});
        // Lets a test act between the messages of one walk, for example by changing connected or
        // failing.
        if (afterSend)
            afterSend();
        return ResultadoEmail::Enviado;
    }
    // Accepted messages only, in send order.
    QList<Sent> sent;
    bool connected = true;
    // Addresses whose message the server does not take.
    QStringList failing;
    // Empty by default, and then nothing runs after a send.
    std::function<void()> afterSend;
};

class RecordingSms final : public CanalSms {
public:
    // Decomposes to NFD, drops the non-spacing marks and turns any other non-ASCII unit into '?'.
    // For example, "João ✓" becomes "Joao ?". Iteration is by UTF-16 unit, so a character outside
    // the BMP gives two '?'.
    QString RemoveAcento(const QString& texto) override {
        QString out;
        for (const QChar c : texto.normalized(QString::NormalizationForm_D)) {
            if (c.category() != QChar::Mark_NonSpacing)
                out += c.unicode() < 128 ? c : QChar(u'?');
        }
        return out;
    }
    // Each call overwrites conta, lista and quantidade, so only the last call is visible; calls
    // tells how many there were.
    QString EnviaSMS(const ContaSms& c, const QString& mensagem, int qtdSMS, QString* falha) override {
        conta = c;
        lista = mensagem;
        quantidade = qtdSMS;
        ++calls;
        // A non-empty recusa turns every call into a refusal: falha gets the text and the result
        // is empty.
        if (!recusa.isEmpty()) {
            *falha = recusa;
            return QString();
        }
        return resposta;
    }
    void RetornaStatus(const QString& r) override { status << r; }

    ContaSms conta;
    QString lista;
    // Stays -1 until EnviaSMS has run once.
    int quantidade = -1;
    int calls = 0;
    // The body returned on every successful call.
    QString resposta = QStringLiteral("{\"answer\":1}");
    // The provider's refusal of the whole batch (an HTTP error), as the user was shown it.
    QString recusa;
    // Lines from RetornaStatus, in arrival order.
    QStringList status;
};
