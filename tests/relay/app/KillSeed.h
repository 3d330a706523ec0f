#pragma once

#include <QRandomGenerator>
#include <QtGlobal>

#include <cstdio>

// The seed of a kill test's moments: QORVA_KILL_SEED when set, so that a failure can be replayed,
// a fresh one otherwise. Printed either way; the test also names it in its failure reports.
inline quint32 killSeed() {
    bool seedGiven = false;
    const quint32 seed = qEnvironmentVariable("QORVA_KILL_SEED").toUInt(&seedGiven);
    const quint32 usedSeed = seedGiven ? seed : QRandomGenerator::system()->generate();
    std::printf("kill moments from seed %u (replay with QORVA_KILL_SEED=%u)\n", usedSeed, usedSeed);
    std::fflush(stdout);
    return usedSeed;
}
