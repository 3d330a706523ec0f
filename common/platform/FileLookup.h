#pragma once

#include <QString>

// The path under which `name` is found in `folder` (with its trailing "/") when names are compared
// as Windows compares them, without regard to letter case: the name as written when such a file
// exists, otherwise the first entry, in name order, whose name differs from it only in case;
// the name as written when there is none.
QString findFileIgnoringCase(const QString& folder, const QString& name);
