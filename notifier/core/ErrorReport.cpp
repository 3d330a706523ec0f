/*
 * Runs work and turns any std::exception it throws into a logged warning and an error message;
 * QuitRequested is caught first and only logged, and other thrown types pass through.
 */
#include "notifier/core/ErrorReport.h"

#include "notifier/core/CoreLog.h"
#include "notifier/core/NotifierTitles.h"

#include "common/platform/QuitRequested.h"

#include <exception>

void runReportingErrors(Prompt& prompt, const std::function<void()>& work) {
    try {
        work();
    } catch (const QuitRequested&) {
        qCInfo(lcCore) << "work cut short: the program is quitting";
    } catch (const std::exception& e) {
        const QString text = UserError::textOf(e);
        qCWarning(lcCore) << text;
        prompt.message(Prompt::Icon::Error, NotifierTitles::application(), text);
    }
}
