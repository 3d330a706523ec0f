#pragma once

#include "common/platform/Prompt.h"

#include <functional>

// Runs `work`; an error it does not handle itself is shown to the user with its text, and the
// program goes on. Work cut short by the program's quit ends without a word.
void runReportingErrors(Prompt& prompt, const std::function<void()>& work);
