#pragma once

#include <QString>

// The folder of the running program's file, with a trailing "/"; usable before any application
// object exists.
QString programFolder();
