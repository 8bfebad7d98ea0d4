// exaggeration.h - the heights drawn taller or flatter than the scene's vertical= says, a step
// of 1.25 times a press of Page Up or Page Down, on every terrain path.
#pragma once

#include <cstdint>

// A press multiplies or divides the factor by exaggerationRatio. The factor is the ratio to a
// whole power, so that as many presses down as up bring it back to exactly 1; the largest power
// within 16 is the 12th (1.25^12 = 14.55, 1.25^13 = 18.19), and the bounds are 1.25^-12 = 0.069
// and 1.25^12.
inline constexpr double exaggerationRatio = 1.25;
inline constexpr int mostExaggerationSteps = 12;

// 1.25 to the power of `steps` (kept within the bounds): exact in double for every step up,
// rounded once for every step down.
double exaggerationOf(int steps);
// The steps after `up` presses up and `down` presses down, in that order, each press kept
// within the bounds.
int exaggerationStepsAfter(int steps, int up, int down);
// Makes the exaggeration `steps` (within the bounds): the Application record's factor, the
// loaded terrain's step (the scene's vertical= times the factor) and the start view, whose
// heights are the scene's start= heights times the factor, so that Home frames the taller or
// flatter model as the start view framed the scene's. Without a terrain only the record
// changes.
void setExaggeration(int steps);
// Takes the presses of Page Up and Page Down since the last tick (a key held steps on with the
// system's repeats) and, when a terrain is loaded, sets the factor they give and shows it in a
// notice from `now` on ("Vertical 1.95 x"; at a bound too, so that a press never goes
// unanswered). Called in the tick while the window has the focus.
void takeExaggerationKeys(uint32_t now);
