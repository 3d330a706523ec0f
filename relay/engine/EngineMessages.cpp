/*
 * Holds the engine's user-facing texts, built once in Portuguese on the first call to portugues,
 * and that one catalogue is returned for every language passed to forLanguage. The %1, %2 and %3
 * marks are filled by callers with QString::arg; readFileForSend, for example, puts the file name
 * into the invalid-path and file-error texts. The status texts are copied by position, so their
 * order here is the order of the status indices.
 */
#include "relay/engine/EngineMessages.h"

namespace {

EngineMessages buildPortugues() {
    EngineMessages m;
    m.NumeroInvalido = u"Número inválido"_qs;
    m.SemConteudo = u"Não existe nenhum conteúdo a ser enviado na mensagem"_qs;
    m.CaminhoInvalido = u"O caminho %1 é inválido"_qs;
    m.ErroArquivo = u"Erro no arquivo repassado (%1)"_qs;
    m.ErroDesconhecido = u"Erro Desconhecido"_qs;
    m.ConsoleSemInject = u"Console ainda não obteve os comandos de INJECT JS"_qs;
    m.SessaoAnteriorFinalizando =
        u"A sessão anterior ainda está sendo finalizada, tente novamente mais tarde"_qs;
    m.AguardeFinalizando = u"Aguarde... Finalizando aplicação"_qs;
    m.OperacaoAposInicializacao =
        u"Não é possível realizar essa operação após a inicialização do componente"_qs;
    m.NaoConectado = u"Não Conectado ao Servidor de serviço e WhatsEngine"_qs;
    m.DesejaFinalizar = u"Deseja Finalizar a aplicação?"_qs;
    m.AguardeFinalizandoServico = u"Aguarde.. Finalizando o serviço.."_qs;
    m.FinalizandoThreads = u"Finalizando todas as threads com segurança"_qs;
    m.GlobalCefIndefinido = u"A classe GLOBALCEF não foi definida no arquivo de inicialização do programa"_qs;
    m.DllsAusentes = u"Seu computador não possui as DLLs \"libeay32.dll\" e \"ssleay32.dll\". Para continuar "
                     u"coloque as DLL na pasta system ou dentro do diretório da aplicação."_qs;
    m.VersaoComponente = u"Sua versão do componente WhatsEngine não é compatível com o novo JavaScript, por "
                         u"favor, atualize suas biblioteca em "_qs;
    m.VersaoRuntime = u"Sua versão do CEF4 não é compatível, por favor, atualize suas biblioteca em "
                      u"%1\nVersão requerida: %2\nVersão identificada: %3"_qs;
    // Text i becomes StatusTexts[i]; any index the list does not reach stays an empty string.
    const QString status[kStatusCount] = {
        u"Conectado com sucesso ao Servidor de serviço"_qs,
        u"Inicializando Servidor de serviço"_qs,
        u"Destruindo e fechando WhatsEngine"_qs,
        u"WhatsEngine finalizado"_qs,
        u"Não Conectado ao Servidor de serviço e WhatsEngine"_qs,
        u"Desconectado do Servidor de serviço e WhatsEngine "_qs,
        u"Servidor de serviço Conectado"_qs,
        u"Sessão finalizada via Celular"_qs,
        u"Aguarde, Conectando ao Servidor de serviço"_qs,
        u"Erro ao conectar, Telefone desligado"_qs,
        u"Aguardando leitura QR Code"_qs,
        u"Erro ao conectar (TimeOut)"_qs,
    };
    for (int i = 0; i < kStatusCount; ++i)
        m.StatusTexts[i] = status[i];
    return m;
}

} // namespace

const EngineMessages& EngineMessages::portugues() {
    // A function-local static is built on first use and only once, even when first reached from
    // several threads; later calls return the same object.
    static const EngineMessages catalogue = buildPortugues();
    return catalogue;
}

// Returns a copy of the Portuguese catalogue whatever language is passed.
EngineMessages EngineMessages::forLanguage(TLanguageInject) {
    // No translation is shipped: English and Spanish would overwrite the Portuguese texts here.
    return portugues();
}
