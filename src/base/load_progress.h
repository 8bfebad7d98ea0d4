// load_progress.h - how far a long load has come, told by the loaders to whoever shows it (the
// start-up shows it in the window's title). Reports come on the thread that called the loader
// (the main thread: the title is set from there); with no sink set, a report costs a test.
#pragma once

// Takes the share of the whole load done, from 0 to 1.
using LoadProgressSink = void (*)(double done);

// The sink from now on, or none (null).
void setLoadProgressSink(LoadProgressSink sink);

// Tells the sink, if there is one, that `done` (0 to 1) of the current part is done.
void reportLoadProgress(double done);

// While it lives, the reports of the loaders called count for [from, to] of the part around
// it (at first the whole load): a loader of several steps says how its time divides.
class LoadProgressPart {
public:
    LoadProgressPart(double from, double to);
    ~LoadProgressPart();
    LoadProgressPart(const LoadProgressPart&) = delete;
    LoadProgressPart& operator=(const LoadProgressPart&) = delete;

private:
    double outerFrom;
    double outerTo;
};
