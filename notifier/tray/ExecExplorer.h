#pragma once

#include <QString>

// Opens a folder in the desktop's file manager; true when the desktop accepted the request.
// `explore` and `root` ask for the tree view rooted at the folder where the file manager knows
// such a mode; the desktop's default view is used elsewhere.
bool ExecExplorer(const QString& path, bool explore, bool root);
