#include "notifier/core/ErrorReport.h"

#include "common/platform/FileError.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcErrors, "qorva.notifier.core")

void runReportingErrors(Prompt& prompt, const std::function<void()>& work)
{
    try {
        work();
    } catch (const FileError& e) {
        qCWarning(lcErrors) << e.text();
        prompt.message(Prompt::Icon::Error, QStringLiteral("Notificacao"), e.text());
    } catch (const std::exception& e) {
        qCWarning(lcErrors) << e.what();
        prompt.message(Prompt::Icon::Error, QStringLiteral("Notificacao"), QString::fromLocal8Bit(e.what()));
    }
}
