#pragma once

#include <QString>

namespace quirn {

// One line into the application's log. Callers never pass a secret.
void accountsLog(const QString &line);

} // namespace quirn
