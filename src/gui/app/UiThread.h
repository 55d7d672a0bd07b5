#pragma once

#include <functional>

// Runs `fn` on the UI thread and returns when it has run: directly when called there,
// otherwise through a blocking hand-over, so a worker stands still until the UI thread
// has taken its call. Without a running application object `fn` is dropped: the windows
// it would touch are gone.
void RunOnGuiThread(const std::function<void()>& fn);
