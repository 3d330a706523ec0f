#include "notifier/composers/EnvioEmail.h"

#include "notifier/composers/ComposersLog.h"
#include "notifier/composers/LetterMarkup.h"

#include "common/platform/Prompt.h"

#include <QScopeGuard>

#include <algorithm>

EnvioEmail::EnvioEmail(CanalEmail& canal, Prompt& prompt)
    : m_canal(canal)
    , m_prompt(prompt) {}

int EnvioEmail::envia(const QList<Destinatario>& clientes, int total, const QString& html,
                      const QString& assunto, const ContaEmail& conta) {
    const auto aviso = [this](const QString& text) {
        m_prompt.message(Prompt::Icon::Warning, QStringLiteral("Aviso"), text);
    };
    if (std::none_of(clientes.begin(), clientes.end(),
                     [](const Destinatario& c) { return !c.email.isEmpty(); })) {
        aviso(QStringLiteral(u"Nenhum destinatário com email: nada foi enviado."));
        return 0;
    }
    for (const QString& recusa : {LetterMarkup::recusaImagens(html), LetterMarkup::recusaAnexo(html)}) {
        if (!recusa.isEmpty()) {
            aviso(recusa);
            return 0;
        }
    }

    m_enviando = true;
    m_parar = false;
    const auto fim = qScopeGuard([this] {
        m_enviando = false;
        if (escondeProgresso)
            escondeProgresso();
    });
    int enviados = 0;
    int falhas = 0;
    bool semConexao = false;
    for (const Destinatario& cliente : clientes) {
        if (m_parar)
            break;
        if (mostraProgresso)
            mostraProgresso({enviados + falhas + 1, total, cliente.nome, cliente.email});
        // Showing the panel may let events run: "Parar" may have been clicked meanwhile.
        if (m_parar)
            break;
        if (cliente.email.isEmpty())
            continue;
        const ResultadoEmail resultado = m_canal.EnviaEMail(
            conta, Placeholders::preenche(html, cliente, true), cliente.email, assunto, cliente.nome);
        // Without a connection nothing was tried: the walk must not count it, nor announce success.
        if (resultado == ResultadoEmail::SemConexao) {
            semConexao = true;
            break;
        }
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
    if (!semConexao && !m_parar && falhas == 0) {
        m_prompt.message(Prompt::Icon::Information, titulo, QStringLiteral("Email(s) enviado(s)!"));
        return enviados;
    }
    QString texto = QStringLiteral("%1 de %2 email(s) enviado(s)").arg(enviados).arg(total);
    if (falhas > 0)
        texto += QStringLiteral(u", %1 não enviado(s)").arg(falhas);
    texto += u'.';
    if (semConexao)
        texto.prepend(QStringLiteral(u"Sem conexão com a Internet: "));
    else if (m_parar)
        texto.prepend(QStringLiteral("Envio interrompido: "));
    const bool tudoCerto = !semConexao && falhas == 0;
    m_prompt.message(tudoCerto ? Prompt::Icon::Information : Prompt::Icon::Warning, titulo, texto);
    return enviados;
}
