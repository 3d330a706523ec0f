#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The files through which the notifier and the ERP hand WhatsApp messages to the relay: the
// folders, the names of the three kinds of message file, the layout of document files and the
// names under which the relay files its results. Both programs build and read names only here.
namespace HandOff {

// Folders relative to the installation folder, each with a trailing "/".
QString handOffFolder(); // "EnvioWhats/"
QString sentFolder();    // "EnvioWhats/Enviados/"
QString notSentFolder(); // "EnvioWhats/NaoEnviados/"
QString lettersFolder(); // "Cartas/WhatsAPP/"

// The file whose presence beside the programs says that the relay package is installed.
QString relayMarkerFile(); // "libcef.dll"
// Whether the relay package is installed in `programFolder` (with its trailing "/").
bool relayInstalled(const QString& programFolder);

// The relay takes them in in this order: birthday letters, receivables letters, documents.
enum class MessageKind { BirthdayLetter, ReceivablesLetter, Document };
inline constexpr MessageKind intakeOrder[] = {MessageKind::BirthdayLetter, MessageKind::ReceivablesLetter,
                                              MessageKind::Document};

// "ANIVER*.ini", "CONTAS*.ini", "ArquivoEnvio*.ini".
QString searchMask(MessageKind kind);

// Whether `fileName` matches `mask` ("*" any run, "?" one character) without regard to letter
// case, as the Windows file system matches search masks.
bool matchesMask(QStringView fileName, QStringView mask);

// The kind whose mask `fileName` matches, first in intake order, or nothing.
std::optional<MessageKind> messageKindOf(QStringView fileName);

// A letter's file name: "ANIVER" or "CONTAS", the destination as FormataTelefone gives it from
// `phone` (possibly empty), ".ini". Document files are named by the ERP and have no such rule.
QString letterFileName(MessageKind kind, QStringView phone);

// The destination the relay reads from a letter's name: the ten characters after the six-character
// prefix. A shorter number runs into the extension (ANIVER11876543.ini gives "11876543.i").
QString letterDestination(QStringView fileName);

// Document files: one INI section "WPP" with four optional keys.
inline constexpr QStringView documentSection = u"WPP";
inline constexpr QStringView keyNumeroDestino = u"NumeroDestino";
inline constexpr QStringView keyMensagem = u"Mensagem";
inline constexpr QStringView keyArquivoXML = u"ArquivoXML";
inline constexpr QStringView keyArquivoPDF = u"ArquivoPDF";

struct DocumentMessage {
    QString numeroDestino; // any layout; the relay keeps its digits
    QString mensagem;      // one line; each ";" stands for a line break
    QString arquivoXML;    // full path or empty
    QString arquivoPDF;    // full path or empty
};

// The lines of a document file as the ERP writes them.
QStringList documentFileLines(const DocumentMessage& message);

// The name a document file is filed under: the name without ".ini", ".", then the workstation
// and user part (from the fourteenth character up to the second "_" from there). With fewer than
// two "_" that part is empty: ArquivoEnvio_CAIXA01.ini gives "ArquivoEnvio_CAIXA01.".
QString documentResultName(QStringView fileName);

// The name under which the relay files, in the not-sent folder, an attachment of a document that
// did not go after the document itself was filed as sent: the document's name without ".ini",
// " anexo ", the attachment's file name, then the document's workstation and user part as in its
// result name, so that the same workstation's watcher finds it.
// ArquivoEnvio_CAIXA01_maria_004512.ini with C:\Notas\nota.pdf gives
// "ArquivoEnvio_CAIXA01_maria_004512 anexo nota.pdf.CAIXA01_maria".
QString attachmentResultName(QStringView documentFileName, QStringView attachmentPath);

// A name in the same folder under which a file can be written before it is renamed to
// `finalName`: it starts with "~" and ends with ".tmp", so no search mask ever matches it.
QString temporaryNameFor(QStringView finalName);

// Writes `bytes` to `path` so that a reader never sees a partial file: the bytes go to a temporary
// name in the same folder, which is then renamed over `path`, replacing an earlier file of that
// name. On failure nothing is left behind, `path` is untouched and `error` says why.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace HandOff
