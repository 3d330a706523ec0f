#include "notifier/history/MessageJoiner.h"

#include <algorithm>

namespace {

using namespace History;

bool isWhatsAppMessageLine(const Record& r) {
    return r.canal == canalWhatsApp && r.evento != eventoDescadastrado && r.evento != eventoRecadastrado;
}

bool isTakenLine(const Record& r) {
    return r.evento == eventoEnviado || r.evento == eventoNaoEnviado || r.evento == eventoSemWhatsApp;
}

// The order of events within one instant: the hand-over first, the acknowledgements last.
int eventOrder(const QString& evento) {
    static const QLatin1StringView order[] = {
        eventoEntregueAoRelay, eventoEnviado,  eventoNaoEnviado, eventoSemWhatsApp,
        eventoServidor,        eventoEntregue, eventoLido,       eventoNaoEntregue};
    for (int i = 0; i < int(std::size(order)); ++i) {
        if (evento == order[i])
            return i;
    }
    return int(std::size(order));
}

bool isOptOutReason(const QString& motivo) {
    return motivo.contains(QStringLiteral(u"pediu para não receber"), Qt::CaseInsensitive) ||
           motivo.contains(QStringLiteral("pediu para nao receber"), Qt::CaseInsensitive) ||
           motivo.contains(QStringLiteral("descadastr"), Qt::CaseInsensitive);
}

Situacao situacaoOf(const Record& r) {
    if (r.evento == eventoEntregueAoRelay)
        return Situacao::AguardandoEnvio;
    if (r.evento == eventoEnviado || r.evento == eventoServidor)
        return Situacao::Enviado;
    if (r.evento == eventoNaoEnviado)
        return isOptOutReason(r.motivo) ? Situacao::PediuParaNaoReceber : Situacao::NaoEnviado;
    if (r.evento == eventoSemWhatsApp)
        return Situacao::SemWhatsApp;
    if (r.evento == eventoNaoEntregue)
        return Situacao::NaoEntregue;
    if (r.evento == eventoEntregue)
        return Situacao::Entregue;
    if (r.evento == eventoLido)
        return Situacao::Lido;
    if (r.evento == eventoDescadastrado)
        return Situacao::PediuParaNaoReceber;
    if (r.evento == eventoRecadastrado)
        return Situacao::VoltouAReceber;
    return Situacao::AguardandoEnvio;
}

// A later state wins; of two equal ones the earlier time, when the message first got there.
void takeState(SentMessage& m, Situacao situacao, const QDateTime& when, const QString& motivo) {
    if (situacao < m.situacao ||
        (situacao == m.situacao && m.situacaoQuando.isValid() && when >= m.situacaoQuando))
        return;
    m.situacao = situacao;
    m.situacaoQuando = when;
    m.motivo = motivo;
}

void fillIfEmpty(QString& field, const QString& value) {
    if (field.isEmpty())
        field = value;
}

} // namespace

MessageJoiner::Changes MessageJoiner::add(QList<Record> records) {
    // Sorted by index, so that the records themselves stay where they are.
    struct Order {
        qint64 when;
        int evento;
        qsizetype index;
    };
    QList<Order> order;
    order.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        order.append({records[i].quando.toMSecsSinceEpoch(), eventOrder(records[i].evento), i});
    std::stable_sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        return a.when != b.when ? a.when < b.when : a.evento < b.evento;
    });
    Changes changes;
    for (const Order& o : std::as_const(order))
        changes.changed.insert(addOne(records[o.index], o.when, changes));
    for (const quint32 key : std::as_const(changes.removed))
        changes.changed.remove(key);
    return changes;
}

const SentMessage* MessageJoiner::message(quint32 key) const {
    if (key == 0 || key > quint32(m_slots.size()) || !m_slots[key - 1].alive)
        return nullptr;
    return &m_slots[key - 1].message;
}

QList<SentMessage> MessageJoiner::messages() const {
    QList<SentMessage> all;
    all.reserve(m_alive);
    for (const Slot& slot : m_slots) {
        if (slot.alive)
            all.append(slot.message);
    }
    return all;
}

QString MessageJoiner::intern(const QString& text) {
    if (text.isEmpty())
        return {};
    const auto it = m_strings.constFind(text);
    if (it != m_strings.constEnd())
        return *it;
    m_strings.insert(text);
    return text;
}

quint32 MessageJoiner::newMessage(const Record& record, qint64 when, Changes& changes) {
    Slot slot;
    slot.message.key = quint32(m_slots.size() + 1);
    slot.message.quando = record.quando;
    slot.when = when;
    m_slots.append(slot);
    ++m_alive;
    const quint32 key = slot.message.key;
    apply(key, record, when, record.evento == eventoEntregueAoRelay || !isWhatsAppMessageLine(record));
    changes.changed.insert(key);
    indexFile(key);
    return key;
}

void MessageJoiner::apply(quint32 key, const Record& r, qint64 when, bool fromNotifier) {
    Slot& slot = m_slots[key - 1];
    SentMessage& m = slot.message;
    if (when < slot.when && !slot.anchored) {
        m.quando = r.quando;
        slot.when = when;
    }
    // The notifier knows the customer and the letter, and when it was sent; the relay only what
    // it took, on its own clock.
    if (fromNotifier && r.evento == eventoEntregueAoRelay) {
        slot.anchored = true;
        m.quando = r.quando;
        slot.when = when;
        if (!r.cliente.isEmpty())
            m.cliente = intern(r.cliente);
        if (!r.assunto.isEmpty())
            m.assunto = intern(r.assunto);
        if (!r.estacao.isEmpty())
            m.estacao = intern(r.estacao);
        if (!r.usuario.isEmpty())
            m.usuario = intern(r.usuario);
        if (!r.destino.isEmpty())
            m.destino = intern(r.destino);
    }
    if (m.canal.isEmpty())
        m.canal = intern(r.canal);
    fillIfEmpty(m.cliente, intern(r.cliente));
    fillIfEmpty(m.assunto, intern(r.assunto));
    fillIfEmpty(m.estacao, intern(r.estacao));
    fillIfEmpty(m.usuario, intern(r.usuario));
    fillIfEmpty(m.destino, intern(r.destino));
    fillIfEmpty(m.arquivo, intern(r.arquivo));
    fillIfEmpty(m.id, r.id);
    if (isWhatsAppMessageLine(r) && isTakenLine(r))
        slot.taken = true;
    takeState(m, situacaoOf(r), r.quando, r.motivo);
}

void MessageJoiner::indexFile(quint32 key) {
    const SentMessage& m = m_slots[key - 1].message;
    if (m.arquivo.isEmpty())
        return;
    QList<quint32>& list = m_byFile[m.arquivo];
    if (list.contains(key))
        return;
    const auto at = std::upper_bound(list.begin(), list.end(), m_slots[key - 1].when,
                                     [this](qint64 when, quint32 k) { return when < m_slots[k - 1].when; });
    list.insert(at, key);
}

void MessageJoiner::unindexFile(quint32 key) {
    const SentMessage& m = m_slots[key - 1].message;
    if (m.arquivo.isEmpty())
        return;
    const auto it = m_byFile.find(m.arquivo);
    if (it == m_byFile.end())
        return;
    it->removeAll(key);
    if (it->isEmpty())
        m_byFile.erase(it);
}

// The letter of the record's hand-off file that a relay line belongs to: the nearest one handed
// over before it (allowing for the writers' clocks), unless the relay already took that one and
// this line is another take.
quint32 MessageJoiner::letterFor(const Record& record, qint64 when, bool takenLine) const {
    const auto it = m_byFile.constFind(record.arquivo);
    if (record.arquivo.isEmpty() || it == m_byFile.constEnd())
        return 0;
    const qint64 latest = when + clockSkewMs;
    for (auto k = it->crbegin(); k != it->crend(); ++k) {
        const Slot& slot = m_slots[*k - 1];
        if (slot.when > latest)
            continue;
        if (when - slot.when > queueLimitMs)
            return 0;
        if (takenLine && slot.taken && (record.id.isEmpty() || slot.message.id != record.id))
            return 0;
        return *k;
    }
    return 0;
}

// The relay's lines of the record's file that came before their "entregue-ao-relay" line was seen:
// the earliest message of that file not yet joined to a letter, taken after this hand-over (allowing
// for the clocks) and before the file's next letter.
quint32 MessageJoiner::unanchoredFor(const Record& record, qint64 when) const {
    const auto it = m_byFile.constFind(record.arquivo);
    if (record.arquivo.isEmpty() || it == m_byFile.constEnd())
        return 0;
    const qint64 earliest = when - clockSkewMs;
    for (const quint32 k : *it) {
        const Slot& slot = m_slots[k - 1];
        if (slot.when < earliest)
            continue;
        if (slot.anchored || slot.when - when > queueLimitMs)
            return 0;
        return k;
    }
    return 0;
}

quint32 MessageJoiner::merge(quint32 into, quint32 from, Changes& changes) {
    if (into == from)
        return into;
    // The letter the notifier handed over keeps its row.
    if (m_slots[from - 1].anchored && !m_slots[into - 1].anchored)
        std::swap(into, from);
    Slot& source = m_slots[from - 1];
    Slot& target = m_slots[into - 1];
    unindexFile(from);
    unindexFile(into);
    SentMessage& m = target.message;
    const SentMessage& s = source.message;
    if (!target.anchored && source.when < target.when) {
        m.quando = s.quando;
        target.when = source.when;
    }
    fillIfEmpty(m.canal, s.canal);
    fillIfEmpty(m.cliente, s.cliente);
    fillIfEmpty(m.assunto, s.assunto);
    fillIfEmpty(m.estacao, s.estacao);
    fillIfEmpty(m.usuario, s.usuario);
    fillIfEmpty(m.destino, s.destino);
    fillIfEmpty(m.arquivo, s.arquivo);
    fillIfEmpty(m.id, s.id);
    takeState(m, s.situacao, s.situacaoQuando, s.motivo);
    target.anchored = target.anchored || source.anchored;
    target.taken = target.taken || source.taken;
    if (!s.id.isEmpty())
        m_byId.insert(s.id, into);
    source.alive = false;
    source.message = SentMessage{};
    --m_alive;
    indexFile(into);
    changes.removed.insert(from);
    changes.changed.insert(into);
    return into;
}

quint32 MessageJoiner::addOne(const Record& record, qint64 when, Changes& changes) {
    if (!isWhatsAppMessageLine(record))
        return newMessage(record, when, changes);

    if (record.evento == eventoEntregueAoRelay) {
        if (const quint32 early = unanchoredFor(record, when)) {
            unindexFile(early);
            apply(early, record, when, true);
            indexFile(early);
            return early;
        }
        return newMessage(record, when, changes);
    }

    const bool takenLine = isTakenLine(record);
    const quint32 byId = record.id.isEmpty() ? 0 : m_byId.value(record.id);
    quint32 key = 0;
    if (byId && m_slots[byId - 1].anchored) {
        // The id decides: a later letter of the same file is another message.
        key = byId;
    } else {
        key = letterFor(record, when, takenLine);
        // A letter the relay sent under another id is another message.
        if (key && !record.id.isEmpty() && !m_slots[key - 1].message.id.isEmpty() &&
            m_slots[key - 1].message.id != record.id)
            key = 0;
        if (key && byId)
            key = merge(key, byId, changes);
        else if (!key)
            key = byId;
    }
    if (!key)
        key = newMessage(record, when, changes);
    else {
        const qint64 before = m_slots[key - 1].when;
        if (when < before && !m_slots[key - 1].anchored) {
            unindexFile(key);
            apply(key, record, when, false);
            indexFile(key);
        } else {
            apply(key, record, when, false);
            indexFile(key); // an acknowledgement's message may learn its file only now
        }
    }
    if (!record.id.isEmpty() && m_slots[key - 1].message.id == record.id)
        m_byId.insert(record.id, key);
    return key;
}
