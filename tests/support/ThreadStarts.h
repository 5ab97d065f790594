#pragma once

// Whether every thread of this Windows test program has started, counted as each runs the program's
// thread-attach callback once Wine has set it up, waiting for that up to the given milliseconds.
[[nodiscard]] bool AllThreadsStarted(unsigned long timeoutMilliseconds) noexcept;
