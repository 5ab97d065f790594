#pragma once

// Decides what a console read or write that failed with error should do next: 0 means try the same
// call again, because it was interrupted, or because the non-blocking descriptor fd had nothing to give
// or no room to take and is now ready for events (POLLIN or POLLOUT); anything else is the errno to
// report. The wait uses no processor time, restarts when a signal interrupts it, and also ends when the
// descriptor hangs up or has an error pending, which the repeated call then reports.
[[nodiscard]] int RetryAfterFailure(int fd, short events, int error) noexcept;
