// interruption.h - stopping the import when the user asks: every long step checks, and the
// staged folder is removed as the failure unwinds, or at once when the user asks again.
#pragma once

#include <string>
#include <vector>

// After SIGINT, SIGTERM or SIGHUP every long step stops and the import fails. A second signal
// ends the process at once (a step may be deep in a read that never checks), removing first
// whatever is staged.
void stopOnSignals();
bool interrupted();
// Throws the interruption's ImportError once a signal has come.
void throwIfInterrupted();

// What is staged (the staged folder, the report's temporary file; "" for one not made yet)
// and the folders made to hold it (innermost first), which a second signal removes, the
// folders only when empty. Replaces what was staged before; false when the paths are too
// long to keep, and then a second signal leaves them.
bool removeOnSecondSignal(const std::vector<std::string>& staged,
                          const std::vector<std::string>& parents);
// Nothing is staged any more: it was moved into place or removed.
void forgetStaging();
