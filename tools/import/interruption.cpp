// interruption.cpp - the signals that stop an import.
#include "interruption.h"

#include <csignal>

#include "import_error.h"

namespace {

volatile std::sig_atomic_t signalled = 0;

// The first signal asks the import to stop and clean up; a second one ends it at once.
void noteSignal(int number) {
    if (signalled != 0) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    signalled = 1;
}

}  // namespace

void stopOnSignals() {
    std::signal(SIGINT, noteSignal);
    std::signal(SIGTERM, noteSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, noteSignal);
#endif
}

bool interrupted() { return signalled != 0; }

void throwIfInterrupted() {
    if (interrupted()) throw ImportError("interrupted; nothing written");
}
