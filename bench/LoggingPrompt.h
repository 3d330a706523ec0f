#pragma once

#include "common/platform/Prompt.h"

#include <QLoggingCategory>

// Benchmarks run unattended: a message box is logged instead of shown, and a question is answered No.
class LoggingPrompt final : public Prompt {
public:
    explicit LoggingPrompt(const QLoggingCategory& category)
        : m_category(category) {}

    void message(Icon, const QString& title, const QString& text) override {
        qCWarning(m_category) << "message box:" << title << text;
    }
    bool ask(const QString& title, const QString& text, Icon, Answer) override {
        qCWarning(m_category) << "question (answered No):" << title << text;
        return false;
    }

private:
    const QLoggingCategory& m_category;
};
