/*
 * Passes each line on to the application's log function unchanged.
 */
#include "accounts/accounts_log.h"

#include "model/app_folder.h"

namespace quirn {

void accountsLog(const QString &line) { log(line); }

} // namespace quirn
