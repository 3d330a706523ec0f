// Tells a running notifier that a document was sent, as the ERP does:
//   notificacao-aviso <notifier folder> <status> <document> [user]
// Prints the notifier's answer (999 when it took the message) and exits 0 when it answered.
#include "common/platform/CopyDataChannel.h"
#include "common/platform/SystemNames.h"
#include "notifier/core/CopyDataMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() < 4) {
        err << "uso: notificacao-aviso <pasta do Notificacao> <status> <documento> [usuario]\n";
        return 2;
    }
    QString folder = QDir(args[1]).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString user = args.size() > 4 ? args[4] : SystemNames::userName();
    qint32 result = 0;
    if (!CopyDataChannel::send(CopyDataChannel::nameFor(user, folder), buildCopyDataMessage(args[2], args[3]),
                               result)) {
        err << "o Notificacao desta pasta e deste usuario nao respondeu\n";
        return 1;
    }
    QTextStream(stdout) << result << '\n';
    return 0;
}
