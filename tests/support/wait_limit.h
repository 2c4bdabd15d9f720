#pragma once

// How long a test waits for something that takes a moment when all is well: a window, a file, a
// child's answer, a background task. The waits end as soon as the thing happens, so only a fault
// waits this long; it is long enough that a busy machine running the sanitizers never reaches it.
constexpr int WaitLimitMs = 120000;
