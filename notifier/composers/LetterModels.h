#pragma once

#include <QString>
#include <QStringList>

class Prompt;

// Where the composers keep their letters, and how model names and file names meet.
namespace LetterModels {

// "Cartas/Email/" and "Cartas/SMS/" below the notifier folder (given with its trailing "/").
QString pastaEmail(const QString& folder);
QString pastaSms(const QString& folder);

// `ListarModelos`: the files of `pasta` that match "*" + `suffix`, each shown with every
// occurrence of `suffix` removed, in name order. A missing folder lists nothing.
QStringList listarModelos(const QString& pasta, const QString& suffix);

// The default letter of a folder: "Padrão" + `suffix` when it exists, else "Padrao" + `suffix`,
// else empty text.
QString modeloPadrao(const QString& pasta, const QString& suffix);

// The SMS model file of `nome`: the last of nome, nome.txt, nome.txt.txt, ... (four ".txt" at
// most) that exists, or empty text. A name listed with its ".txt" removed finds its file again
// however many ".txt" it had.
QString arquivoModeloSms(const QString& pasta, const QString& nome);

// `path` with `suffix` appended unless it already contains one of `known` (case-sensitive, as
// the file names have always been compared).
QString comSufixo(const QString& path, const QStringList& known, const QString& suffix);

// "Salvar como" appends the suffix after the save dialog has checked the name it gave: when that
// makes `arquivo` (from `escolhido`) the name of a file that exists, the user is asked before it is
// replaced ("Não" preselected). True when the save may go on.
bool podeGravar(Prompt& prompt, const QString& escolhido, const QString& arquivo);

} // namespace LetterModels
