/*
 * Runs one e-mail send walk. It first checks the recipients and the letter's pictures and
 * attachment. It then sends one filled-in message through the channel to each customer with an
 * address, records each try in a history walk, and ends with a summary message. m_enviando and
 * m_parar are shared with the window: parar() may be called from events handled while progress is
 * shown, and enviando() stays true until the progress panel is hidden.
 */
#include "notifier/composers/EnvioEmail.h"

#include "notifier/composers/ComposerHistory.h"
#include "notifier/composers/ComposersLog.h"
#include "notifier/composers/LetterMarkup.h"

#include "common/platform/Prompt.h"
#include "common/platform/QuitRequested.h"

#include <QScopeGuard>

#include <algorithm>

EnvioEmail::EnvioEmail(CanalEmail& canal, Prompt& prompt, std::optional<SendHistory> history)
    : m_canal(canal)
    , m_prompt(prompt)
    , m_history(std::move(history)) {}

int EnvioEmail::envia(const QList<Destinatario>& clientes, int total, const QString& html,
                      const QString& assunto, const ContaEmail& conta) {
    const auto aviso = [this](const QString& text) {
        m_prompt.message(Prompt::Icon::Warning, QStringLiteral("Aviso"), text);
    };
    // This check comes first, so no history walk is opened and no progress is shown when nobody
    // would receive the letter.
    if (std::none_of(clientes.begin(), clientes.end(),
                     [](const Destinatario& c) { return !c.email.isEmpty(); })) {
        aviso(QStringLiteral(u"Nenhum destinatário com email: nada foi enviado."));
        return 0;
    }
    // The first non-empty refusal, pictures before attachment, is shown and ends the send with
    // zero.
    for (const QString& recusa : {LetterMarkup::recusaImagens(html), LetterMarkup::recusaAnexo(html)}) {
        if (!recusa.isEmpty()) {
            aviso(recusa);
            return 0;
        }
    }

    m_enviando = true;
    m_parar = false;
    // The guard also runs when an exception leaves the loop. On every exit the panel is hidden and
    // the walk stops counting as running.
    const auto fim = qScopeGuard([this] {
        m_enviando = false;
        if (escondeProgresso)
            escondeProgresso();
    });
    // Each send opens a fresh walk of the configured history. Without a history, registra does
    // nothing.
    std::optional<SendHistory> history;
    if (m_history)
        history = m_history->walk();
    const auto registra = [&](const Destinatario& cliente, bool enviado, const QString& motivo) {
        if (history)
            ComposerHistory::email(*history, cliente, assunto, enviado, motivo);
    };
    int enviados = 0;
    int falhas = 0;
    bool semConexao = false;
    for (const Destinatario& cliente : clientes) {
        if (m_parar)
            break;
        // n counts the tries so far plus one. A customer without an address still gets the panel
        // shown but is then skipped, so n does not advance for them.
        if (mostraProgresso)
            mostraProgresso({enviados + falhas + 1, total, cliente.nome, cliente.email});
        // Showing the panel may let events run: "Parar" may have been clicked meanwhile.
        if (m_parar)
            break;
        if (cliente.email.isEmpty())
            continue;
        QString motivo;
        ResultadoEmail resultado = ResultadoEmail::Falhou;
        try {
            resultado = m_canal.EnviaEMail(conta, Placeholders::preenche(html, cliente, true), cliente.email,
                                           assunto, cliente.nome, &motivo);
        } catch (const QuitRequested&) {
            // A quit request passes straight through and records nothing.
            throw;
        } catch (const std::exception& e) {
            // A setting the channel cannot use: this message did not go, and the walk stops.
            registra(cliente, false, UserError::textOf(e));
            if (history)
                history->rethrowNamingFailure();
            throw;
        }
        // Without a connection nothing was tried: the walk must not count it, nor announce success.
        if (resultado == ResultadoEmail::SemConexao) {
            registra(cliente, false, QStringLiteral(u"Sem conexão com a Internet"));
            semConexao = true;
            break;
        }
        registra(cliente, resultado == ResultadoEmail::Enviado, motivo);
        if (resultado == ResultadoEmail::Enviado)
            ++enviados;
        else
            ++falhas;
    }
    qCInfo(lcComposers) << "e-mails sent:" << enviados << "failed:" << falhas << "of" << clientes.size()
                        << (m_parar ? "(stopped)" : "");
    // The walk has ended: the window may close while its closing message is up.
    m_enviando = false;
    if (escondeProgresso)
        escondeProgresso();

    const QString titulo = QStringLiteral("ENVIO EMAIL.");
    const bool historicoGravado = !history || !history->failed();
    const auto fecho = [&](const QString& text) { return history ? history->closing(text) : text; };
    // Full success needs no lost connection, no stop and no failure. enviados may still be below
    // total when some customers had no address.
    if (!semConexao && !m_parar && falhas == 0) {
        m_prompt.message(historicoGravado ? Prompt::Icon::Information : Prompt::Icon::Warning, titulo,
                         fecho(QStringLiteral("Email(s) enviado(s)!")));
        return enviados;
    }
    // Example: 3 sent and 1 failed out of a total of 5 gives "3 de 5 email(s) enviado(s), 1 não
    // enviado(s).".
    QString texto = QStringLiteral("%1 de %2 email(s) enviado(s)").arg(enviados).arg(total);
    if (falhas > 0)
        texto += QStringLiteral(u", %1 não enviado(s)").arg(falhas);
    texto += u'.';
    if (semConexao)
        texto.prepend(QStringLiteral(u"Sem conexão com a Internet: "));
    else if (m_parar)
        texto.prepend(QStringLiteral("Envio interrompido: "));
    // A stop with no failures and a written history still gets the information icon. A lost
    // connection or any failure gets the warning icon.
    const bool tudoCerto = !semConexao && falhas == 0 && historicoGravado;
    m_prompt.message(tudoCerto ? Prompt::Icon::Information : Prompt::Icon::Warning, titulo, fecho(texto));
    return enviados;
}
