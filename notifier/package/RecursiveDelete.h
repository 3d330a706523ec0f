#pragma once

#include <QString>

// Empties and removes `folder`, hidden entries and sub-folders included; read-only entries are made
// writable first. A link inside is removed, never followed. False when the folder does not exist
// or could not be removed.
bool RecursiveDelete(const QString& folder);
