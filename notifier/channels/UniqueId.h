#pragma once

#include <QString>

class Clock;

// An identifier made from the clock's current time: the day count since 30/12/1899 (the time as its
// fraction) times 100000000, in upper-case hexadecimal with at least 14 digits when `HexMode`, else
// in decimal. Before returning it waits, with the event loop running, until the clock has moved
// past the millisecond the value was made from (about a millisecond), so two calls never give the
// same value.
QString CreateUniqueID(bool HexMode, Clock& clock);
