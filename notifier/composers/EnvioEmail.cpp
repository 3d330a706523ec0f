#include "notifier/composers/EnvioEmail.h"

#include "notifier/composers/ComposersLog.h"
#include "notifier/composers/LetterMarkup.h"

#include "common/platform/Prompt.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

EnvioEmail::EnvioEmail(CanalEmail& canal, Prompt& prompt)
    : m_canal(canal)
    , m_prompt(prompt) {}

int EnvioEmail::envia(const QList<Destinatario>& clientes, int total, const QString& html,
                      const QString& assunto, const ContaEmail& conta) {
    const QString recusa = LetterMarkup::recusaImagens(html);
    if (!recusa.isEmpty()) {
        m_prompt.message(Prompt::Icon::Warning, QStringLiteral("Aviso"), recusa);
        return 0;
    }

    const QScopedValueRollback enviando(m_enviando, true);
    m_parar = false;
    const auto hide = qScopeGuard([this] {
        if (escondeProgresso)
            escondeProgresso();
    });
    int n = 1;
    bool semConexao = false;
    for (const Destinatario& cliente : clientes) {
        if (m_parar)
            break;
        if (mostraProgresso)
            mostraProgresso({n, total, cliente.nome, cliente.email});
        // The panel lets events run: "Parar" may have been clicked meanwhile.
        if (m_parar)
            break;
        if (cliente.email.isEmpty())
            continue;
        // Without a connection nothing was tried: the walk must not count it, nor announce success.
        if (!m_canal.EnviaEMail(conta, Placeholders::preenche(html, cliente, true), cliente.email, assunto,
                                cliente.nome)) {
            semConexao = true;
            break;
        }
        ++n;
    }
    const int enviados = n - 1;
    qCInfo(lcComposers) << "e-mails handed over:" << enviados << "of" << clientes.size()
                        << (m_parar ? "(stopped)" : "");
    if (escondeProgresso)
        escondeProgresso();
    if (semConexao)
        m_prompt.message(Prompt::Icon::Warning, QStringLiteral("ENVIO EMAIL."),
                         QStringLiteral(u"Sem conexão com a Internet: %1 de %2 email(s) enviado(s).")
                             .arg(enviados)
                             .arg(total));
    else if (m_parar)
        m_prompt.message(
            Prompt::Icon::Information, QStringLiteral("ENVIO EMAIL."),
            QStringLiteral(u"Envio interrompido: %1 de %2 email(s) enviado(s).").arg(enviados).arg(total));
    else
        m_prompt.message(Prompt::Icon::Information, QStringLiteral("ENVIO EMAIL."),
                         QStringLiteral("Email(s) enviado(s)!"));
    return enviados;
}
