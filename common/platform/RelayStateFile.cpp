/*
 * Converts the relay's state to and from its INI text and judges how current that state is.
 * toBytes writes the keys in a fixed order, adding the six count keys from a table of member
 * pointers when counts exist. parse reads the keys back through IniFile::valueIn, so section and
 * key names match without regard to case. read caps how much of the file it accepts and tells a
 * missing file from a bad one. Observer judges staleness on the reader's own clock.
 */
#include "common/platform/RelayStateFile.h"

#include "common/platform/IniFile.h"
#include "common/text/AnsiCodec.h"
#include "common/text/HandOffFiles.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace RelayStateFile {

namespace {

const QString section = QStringLiteral("PARLOMAT");
const QString dateTimeFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");

// An invalid time is written as empty text, which reads back as invalid; in parse only UltimoEnvio
// may be invalid.
QString dateTimeText(const QDateTime& at) {
    return at.isValid() ? at.toString(dateTimeFormat) : QString();
}

QDateTime dateTimeOf(const QString& text) {
    return QDateTime::fromString(text, dateTimeFormat);
}

// A reason may carry line breaks (a program's output); the file keeps one line per key.
QString oneLine(QString text) {
    // CR LF is replaced first so that one line break becomes one space: "a\r\nb" becomes "a b".
    text.replace(u"\r\n"_qs, u" "_qs);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.trimmed();
}

// The keys of the counts, and where each goes.
struct CountKey {
    const char16_t* key;
    int Contagens::*field;
};
// The first entry is the key whose presence tells parse that counts were written at all.
constexpr CountKey countKeys[] = {
    {u"Enviados24h", &Contagens::enviados},
    {u"Entregues24h", &Contagens::entregues},
    {u"Lidos24h", &Contagens::lidos},
    {u"NaoEntregues24h", &Contagens::naoEntregues},
    {u"SemWhatsApp24h", &Contagens::semWhatsApp},
    {u"Descadastrados24h", &Contagens::descadastrados},
};

// The largest file a reader takes: a state is a few hundred bytes.
constexpr qint64 maxFileSize = 64 * 1024;

} // namespace

QString fileName() {
    return HandOff::handOffFolder() + QStringLiteral("estado.ini");
}

QString erroText(const State& state) {
    return state.erro.isEmpty() ? QString() : QStringLiteral("Erro: ") + state.erro;
}

QString estadoText(Estado estado) {
    switch (estado) {
    case Estado::Iniciando:
        return QStringLiteral("Iniciando");
    case Estado::AguardandoLogin:
        return QStringLiteral("AguardandoLogin");
    case Estado::Conectado:
        return QStringLiteral("Conectado");
    case Estado::Desconectado:
        return QStringLiteral("Desconectado");
    case Estado::Encerrado:
        return QStringLiteral("Encerrado");
    case Estado::Reconectando:
        return QStringLiteral("Reconectando");
    }
    return {};
}

std::optional<Estado> estadoOf(const QString& text) {
    for (Estado estado : {Estado::Iniciando, Estado::AguardandoLogin, Estado::Conectado, Estado::Desconectado,
                          Estado::Encerrado, Estado::Reconectando}) {
        // Letter case is ignored, so "conectado" reads as Conectado.
        if (text.compare(estadoText(estado), Qt::CaseInsensitive) == 0)
            return estado;
    }
    return std::nullopt;
}

QByteArray toBytes(const State& state) {
    QStringList lines{u'[' + section + u']',
                      u"Estado="_qs + estadoText(state.estado),
                      u"Desde="_qs + dateTimeText(state.desde),
                      u"Atualizado="_qs + dateTimeText(state.atualizado),
                      u"Computador="_qs + state.computador,
                      u"UltimoEnvio="_qs + dateTimeText(state.ultimoEnvio),
                      u"FilaPendente="_qs + QString::number(state.filaPendente),
                      u"Sessao="_qs + state.sessao,
                      u"Erro="_qs + oneLine(state.erro)};
    if (state.contagens24h) {
        for (const CountKey& count : countKeys)
            lines.append(QString::fromUtf16(count.key) + u'=' +
                         QString::number((*state.contagens24h).*count.field));
    }
    return Ansi::encode(QString(lines.join(u"\r\n"_qs) + u"\r\n"_qs));
}

std::optional<State> parse(QByteArrayView bytes) {
    QString text = Ansi::decode(bytes);
    text.remove(u'\r');
    const QStringList lines = text.split(u'\n');
    const auto value = [&lines](const QString& key) { return IniFile::valueIn(lines, section, key); };

    State state;
    const auto estado = estadoOf(value(u"Estado"_qs));
    state.desde = dateTimeOf(value(u"Desde"_qs));
    state.atualizado = dateTimeOf(value(u"Atualizado"_qs));
    // Estado, Desde and Atualizado are required; any other missing key takes its empty or zero
    // value.
    if (!estado || !state.desde.isValid() || !state.atualizado.isValid())
        return std::nullopt;
    state.estado = *estado;
    state.computador = value(u"Computador"_qs);
    state.ultimoEnvio = dateTimeOf(value(u"UltimoEnvio"_qs));
    bool counted = false;
    state.filaPendente = value(u"FilaPendente"_qs).toInt(&counted);
    if (!counted || state.filaPendente < 0)
        state.filaPendente = 0;
    state.sessao = value(u"Sessao"_qs);
    state.erro = value(u"Erro"_qs);
    // Counts are there when the relay wrote the first of their keys; one that does not read is 0.
    if (IniFile::hasKeyIn(lines, section, QString::fromUtf16(countKeys[0].key))) {
        Contagens contagens;
        for (const CountKey& count : countKeys) {
            bool ok = false;
            const int n = value(QString::fromUtf16(count.key)).toInt(&ok);
            // A count that does not read or is below 1, such as "x" or "-3", becomes 0.
            contagens.*count.field = ok && n > 0 ? n : 0;
        }
        state.contagens24h = contagens;
    }
    return state;
}

ReadResult read(const QString& path) {
    QFile file(path);
    ReadResult result;
    // A file that cannot be opened is Missing when it does not exist and Unreadable when it does.
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            result.kind = ReadResult::Kind::Unreadable;
        return result;
    }
    // From here on Unreadable is the result unless parsing succeeds; that covers a file over 64
    // KiB and one that parse rejects.
    result.kind = ReadResult::Kind::Unreadable;
    if (file.size() > maxFileSize)
        return result;
    if (const auto state = parse(file.read(maxFileSize))) {
        result.kind = ReadResult::Kind::Read;
        result.state = *state;
    }
    return result;
}

bool write(const QString& path, const State& state, QString* error) {
    return HandOff::writeFileAtomically(path, toBytes(state), error);
}

bool holdsLease(const State& state) {
    return state.estado != Estado::Encerrado && state.estado != Estado::Desconectado;
}

bool sameComputer(const QString& a, const QString& b) {
    // Only the text before the first dot counts: "PC1.local" and "pc1" match.
    return a.section(u'.', 0, 0).compare(b.section(u'.', 0, 0), Qt::CaseInsensitive) == 0;
}

namespace {
// A function, not a static text: other files' statics are built from it.
QString browserFailurePrefix() {
    return QStringLiteral(u"o navegador não inicia: ");
}
} // namespace

QString browserFailure(const QString& reason) {
    return browserFailurePrefix() + reason;
}

bool isBrowserFailure(const State& state) {
    return state.erro.startsWith(browserFailurePrefix());
}

bool isStale(const State& state, const QDateTime& now) {
    // True after more than 180 s; an invalid time on either side gives 0 seconds, which is not
    // stale.
    return state.atualizado.secsTo(now) > staleSeconds;
}

void Observer::saw(const State& state, const QDateTime& now) {
    // The first state is always noted; after that only a new atualizado resets the time it was
    // seen, so a relay that keeps writing the same time grows stale.
    if (m_seenAt.isValid() && state.atualizado == m_atualizado)
        return;
    m_atualizado = state.atualizado;
    m_seenAt = now;
}

bool Observer::isStale(const QDateTime& now) const {
    return m_seenAt.isValid() && m_seenAt.secsTo(now) > staleSeconds;
}

QDateTime Observer::relayNow(const QDateTime& now) const {
    if (!m_seenAt.isValid())
        return {};
    // Time that runs backwards on the reader's clock counts as 0. Example: atualizado 10:00:00
    // first seen at 14:00:00 gives 10:00:30 at a reader time of 14:00:30.
    return m_atualizado.addSecs(std::max<qint64>(0, m_seenAt.secsTo(now)));
}

} // namespace RelayStateFile
