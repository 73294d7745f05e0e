// How the process keeps memory it has freed.
#pragma once

#include <chrono>
#include <functional>

class QCoreApplication;
class QObject;

// The page work allocates and frees buffers of one to a few megabytes again and again (the back
// buffer, decoded pictures, a document's expanded payload and its compressed form). By default the
// C library maps each such block afresh and returns it on free, and every page of a fresh mapping
// costs a page fault when it is first touched, which makes up most of the time of saving, opening
// and composing a page. Blocks below 32 MB are taken from the heap instead, and up to 64 MB of
// freed memory stays with the process for the next use. Called once at start-up.
void KeepLargeBuffersInHeap();

// Gives the pages of freed heap memory back to the system (what the policy above keeps, and free
// pages between blocks still in use, which the C library never gives back by itself). About 2 ms
// for a heap of 30 MB; a page given back costs a page fault when it is used again.
void GiveBackFreedMemory();

// Runs GiveBack (by default GiveBackFreedMemory) when the event loop has nothing left to do after
// input, at most once per Interval: what a piece of work freed goes back while the user looks at
// its result, never in the middle of the work, and a burst of work pays for refaulted pages at
// most once per Interval. Gives the event filter doing it (owned by the application; deleting it
// ends the give-back). Installed once by the program's start.
QObject* GiveBackFreedMemoryWhenIdle(QCoreApplication& App, std::chrono::milliseconds Interval,
                                     std::function<void()> GiveBack = GiveBackFreedMemory);
