#pragma once

#include <functional>

// Work whose results must be taken in order although it may run side by side: the pages
// of a list, the preview pictures of a catalogue. A task runs on a pool thread and returns
// its report; the reports run on the calling thread in index order, whatever order the
// tasks end in.
using OrderedReport = std::function<bool()>;  // false: no later index is wanted
using OrderedTask = std::function<OrderedReport()>;

// Asks `next` on the calling thread for the tasks of index 0, 1, 2, ... until it gives an
// empty one, and runs them with at most `jobs` at once. Every task starts as soon as
// `next` gives it, and no more than 2 x `jobs` tasks are started and not yet reported, so
// neither the threads nor the results waiting for an earlier index grow with the count. A
// report that returns false ends the run: no further task is asked for, those still
// running are waited for and their reports dropped. With one job (or fewer) every task and
// its report run on the calling thread, one after the other. `threadStart` runs first on
// every pool thread.
void RunInOrder(int jobs, const std::function<void()>& threadStart,
                const std::function<OrderedTask(int index)>& next);
