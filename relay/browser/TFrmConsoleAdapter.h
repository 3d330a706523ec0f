#pragma once

#include "relay/engine/TWhatsEngine.h"

class Clock;
class Prompt;
class TCEFConfig;

// The console factory of the running program: a real console window on the browser, owned by the
// engine (it does not delete itself at the end of its shutdown; the engine forgets it four seconds
// later) and answering to the engine as its owner.
TWhatsEngine::ConsoleFactory makeFrmConsoleFactory(Clock& clock, TCEFConfig& runtime, Prompt& prompt);
