#include "notifier/core/ErrorReport.h"

#include "notifier/core/CoreLog.h"

#include "common/platform/FileError.h"

#include <exception>

void runReportingErrors(Prompt& prompt, const std::function<void()>& work) {
    try {
        work();
    } catch (const FileError& e) {
        qCWarning(lcCore) << e.text();
        prompt.message(Prompt::Icon::Error, QStringLiteral("Notificacao"), e.text());
    } catch (const std::exception& e) {
        qCWarning(lcCore) << e.what();
        prompt.message(Prompt::Icon::Error, QStringLiteral("Notificacao"), QString::fromLocal8Bit(e.what()));
    }
}
