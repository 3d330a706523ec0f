/*
 * Counts processes named Notificacao.exe whose folder equals `folder` and whose user equals the
 * Windows user field.
 */
#include "notifier/core/SingleInstance.h"

int notifierInstances(const ProcessTable& processos, const QString& folder) {
    int count = 0;
    for (const ProcessRow& row : processos) {
        const QString runningFrom = row.caminho.left(row.caminho.lastIndexOf(u'/') + 1);
        if (row.exe == u"Notificacao.exe" && runningFrom == folder && row.usuario == row.usuwindows)
            ++count;
    }
    return count;
}
