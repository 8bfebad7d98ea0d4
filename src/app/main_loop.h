// main_loop.h - the message loop and the frame it draws whenever the queue is empty.
#pragma once

// Runs until a quit message, then shuts down; returns the quit message's code.
int runMessageLoop();
void drawFrame();
void applyDisplayFlags();
// The green reference grid on y = 0, from -50 to 50 along both axes.
void drawGrid();
