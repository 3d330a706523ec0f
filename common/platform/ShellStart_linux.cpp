#include "common/platform/ShellStart.h"

#include <QFileInfo>
#include <QProcess>

bool startDetachedProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    // startDetached puts the program in a session of its own.
    return process.startDetached();
}
