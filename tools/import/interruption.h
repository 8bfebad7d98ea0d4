// interruption.h - stopping the import when the user asks: every long step checks, and the
// staged folder is removed as the failure unwinds.
#pragma once

// After SIGINT, SIGTERM or SIGHUP every long step stops and the import fails.
void stopOnSignals();
bool interrupted();
// Throws the interruption's ImportError once a signal has come.
void throwIfInterrupted();
