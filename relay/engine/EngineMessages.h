#pragma once

#include "relay/engine/EngineTypes.h"

#include <QString>

// The texts the engine shows or reports. Only the Portuguese catalogue exists: the relay runs with
// it, and every other language falls back to it.
struct EngineMessages {
    QString NumeroInvalido;
    QString SemConteudo;
    QString CaminhoInvalido; // %1: the file name
    QString ErroArquivo;     // %1: the file name
    QString ErroDesconhecido;
    QString ConsoleSemInject;
    QString SessaoAnteriorFinalizando;
    QString AguardeFinalizando;
    QString OperacaoAposInicializacao;
    QString NaoConectado;
    QString DesejaFinalizar;
    QString AguardeFinalizandoServico;
    QString FinalizandoThreads;
    QString GlobalCefIndefinido;
    QString DllsAusentes;              // complete text
    QString VersaoComponente;          // followed by the component's site address
    QString VersaoRuntime;             // %1: site address, %2: required, %3: identified version
    QString StatusTexts[kStatusCount]; // by TStatusType value

    static EngineMessages forLanguage(TLanguageInject language);
    static const EngineMessages& portugues();
};
