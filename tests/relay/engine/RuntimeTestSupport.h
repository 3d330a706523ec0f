#pragma once

#include "common/platform/UserError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <iterator>
#include <optional>
#include <vector>

// Qt WebEngine reads its settings from the environment once per process, and the runtime's start
// writes them; every test leaves the variables as it found them.
class EnvironmentGuard {
public:
    EnvironmentGuard() {
        for (const char* name : kNames)
            m_saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    ~EnvironmentGuard() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i])
                qputenv(kNames[i], *m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINE_DISABLE_SANDBOX",
                                             "QTWEBENGINEPROCESS_PATH", "QTWEBENGINE_RESOURCES_PATH",
                                             "QTWEBENGINE_LOCALES_PATH"};
    std::vector<std::optional<QByteArray>> m_saved;
};

// The message of the file error that `action` raises, or empty text when it raises none.
inline QString errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const UserError& e) {
        return e.text();
    }
    return {};
}
