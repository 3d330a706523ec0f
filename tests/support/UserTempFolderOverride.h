#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// Points the user's temporary folder at `folder` while it lives: TMPDIR names it, and no
// XDG_RUNTIME_DIR takes precedence. Both variables are put back as they were, also when a test
// ends early.
class UserTempFolderOverride {
public:
    explicit UserTempFolderOverride(const QString& folder) {
        qputenv("TMPDIR", QFile::encodeName(folder));
        qunsetenv("XDG_RUNTIME_DIR");
    }
    ~UserTempFolderOverride() {
        restore("TMPDIR", m_tmp);
        restore("XDG_RUNTIME_DIR", m_runtime);
    }
    UserTempFolderOverride(const UserTempFolderOverride&) = delete;
    UserTempFolderOverride& operator=(const UserTempFolderOverride&) = delete;

private:
    static std::optional<QByteArray> saved(const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    std::optional<QByteArray> m_tmp = saved("TMPDIR");
    std::optional<QByteArray> m_runtime = saved("XDG_RUNTIME_DIR");
};
