// Prints the stored form of a password for "Senha" in confNotificacao.ini, as the settings dialog
// writes it; the demo prepares its settings with it:
//   notificacao-senha < password-file
// The password is read from the first line of standard input, never from the command line.
#include "common/platform/UserError.h"
#include "notifier/channels/StoredPassword.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTime>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    const QString senha = in.readLine();
    try {
        QTextStream(stdout) << gravaSenha(senha, QTime::currentTime()) << '\n';
    } catch (const UserError& e) {
        QTextStream(stderr) << e.text() << '\n';
        return 1;
    }
    return 0;
}
