#pragma once

#include "relay/engine/EngineApplication.h"

// An application that nothing ends: whole engine sessions in tests and benchmarks run inside the
// test program, which must outlive them.
class QuietEngineApplication final : public EngineApplication {
public:
    bool isTerminating() const override { return false; }
    QString title() const override { return QStringLiteral("Parlomat"); }
    void hideMainForm() override {}
    void requestTerminate() override {}
    void releaseRuntime() override {}
    void terminate() override {}
};
