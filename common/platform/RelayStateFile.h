#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

// "EnvioWhats/estado.ini": what the relay tells every workstation about itself. The relay rewrites
// it on every change of state and at least once a minute while it runs; a notifier on any
// workstation reads it to tell its user whether WhatsApp messages go out. Windows-1252, CR LF,
// one section "PARLOMAT", written under a temporary name and renamed like every hand-off file.
namespace RelayStateFile {

// `Reconectando`: the browser went away and the relay is bringing it back; nothing is sent meanwhile.
enum class Estado { Iniciando, AguardandoLogin, Conectado, Desconectado, Encerrado, Reconectando };

// What the relay's history says of the last 24 hours, counted from its own lines.
struct Contagens {
    int enviados = 0;       // taken by the page
    int entregues = 0;      // delivered to the phone (read ones included)
    int lidos = 0;          // read
    int naoEntregues = 0;   // still not delivered 24 h after they were taken
    int semWhatsApp = 0;    // numbers with no account
    int descadastrados = 0; // customers who asked not to receive messages

    bool operator==(const Contagens&) const = default;
};

struct State {
    Estado estado = Estado::Iniciando;
    QDateTime desde;       // when `estado` last changed
    QDateTime atualizado;  // when the relay last wrote the file
    QString computador;    // the computer the relay runs on
    QDateTime ultimoEnvio; // when a text or file last went to the page; invalid before the first
    int filaPendente = 0;  // queue rows waiting
    QString sessao;        // this run of the relay: the lease that one relay per installation keeps
    QString
        erro; // why the relay cannot do its work ("o navegador não inicia: ..."); empty when nothing is wrong
    // Nothing in the file of a relay that does not count (an older one).
    std::optional<Contagens> contagens24h;
};

// The line a workstation shows for a state with an error: "Erro: " and the error.
QString erroText(const State& state);

// Relative to the installation folder.
QString fileName(); // "EnvioWhats/estado.ini"

// A state older than this is a relay that stopped without saying so.
inline constexpr qint64 staleSeconds = 180;
// The relay rewrites the file at least this often.
inline constexpr int refreshMs = 60000;

QString estadoText(Estado estado); // "Iniciando", "AguardandoLogin", ...
std::optional<Estado> estadoOf(const QString& text);

QByteArray toBytes(const State& state);
// Nothing when the bytes are not a whole state (garbage, a section or key missing, a date that
// does not read).
std::optional<State> parse(QByteArrayView bytes);

// What a reader found at the path.
struct ReadResult {
    enum class Kind { Missing, Unreadable, Read } kind = Kind::Missing;
    State state;
};
ReadResult read(const QString& path);
bool write(const QString& path, const State& state, QString* error = nullptr);

// The relay that wrote `state` has not said that it ended (an orderly stop or a lost session): its
// lease on the installation holds for as long as it keeps rewriting the file.
bool holdsLease(const State& state);

// Whether two computer names stand for the same computer (a host name's first label, letter case
// ignored).
bool sameComputer(const QString& a, const QString& b);

// The error of a relay whose browser does not start, and whether a state says so.
QString browserFailure(const QString& reason); // "o navegador não inicia: " + reason
bool isBrowserFailure(const State& state);

// Whether the relay that wrote `state` has stopped without an orderly stop: its last rewrite is
// older than three minutes at `now`. Only for a `now` on the relay's own clock.
bool isStale(const State& state, const QDateTime& now);

// What a reader on another computer makes of the states it reads, on its own clock alone: the two
// clocks may be minutes apart, so the times in a state are compared only with each other, and a
// state's age is how long the reader has seen the same `atualizado`.
class Observer {
public:
    // Notes a state read at the reader's `now`.
    void saw(const State& state, const QDateTime& now);

    // No rewrite seen for longer than `staleSeconds` by `now`. A state seen for the first time
    // counts as rewritten then.
    bool isStale(const QDateTime& now) const;

    // The relay's clock at the reader's `now`, as far as the reader can tell: the last `atualizado`
    // plus the time since it was first seen. Invalid before any state.
    QDateTime relayNow(const QDateTime& now) const;

private:
    QDateTime m_atualizado;
    QDateTime m_seenAt;
};

} // namespace RelayStateFile
