#pragma once

#include "common/platform/RelayStateFile.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <map>

// The counts of the last 24 hours that the state file carries, from the relay's own history lines.
// Each call reads only what was appended to the files since the last one and lets the lines older
// than 24 hours drop out, so a rewrite every minute costs little however long the relay runs. A
// new run reads the day back from the files.
class DailyCounts {
public:
    // `installation` ends with "/"; `origin` is the relay's name in the history files.
    DailyCounts(QString installation, QString origin);

    // The counts of the lines whose time lies in the 24 hours before `now` (or after it).
    RelayStateFile::Contagens at(const QDateTime& now);

    static constexpr qint64 kWindowMs = 24LL * 60 * 60 * 1000;

private:
    enum class Kind { Enviado, Entregue, Lido, NaoEntregue, SemWhatsApp, Descadastrado };
    struct Line {
        Kind kind;
        // What makes two reports one delivered message: its id, or the line itself without one.
        QString mensagem;
    };

    void readNew(const QString& path, qint64 since);
    void count(const Line& line, int step);

    QString m_installation;
    QString m_origin;
    QHash<QString, qint64> m_offsets;     // by file: where the next read goes on
    std::multimap<qint64, Line> m_window; // by the line's time, in ms since the epoch
    // The messages reported delivered or read, with how many of their lines are in the window.
    QHash<QString, int> m_delivered;
    quint64 m_anonymous = 0;
    RelayStateFile::Contagens m_counts;
};
