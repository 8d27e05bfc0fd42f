#pragma once

namespace quirn {

// The program's entry: opens the store and the account list in the
// application's data folder, then answers requests on stdin until it ends.
int runServer();

} // namespace quirn
