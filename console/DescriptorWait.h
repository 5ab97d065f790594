#pragma once

// Waits, using no processor time, until fd is ready for events (POLLIN or POLLOUT), after a read or
// write on a non-blocking descriptor answered that it would block; retries an interrupted wait. Returns
// 0 once the descriptor is ready, has hung up or has an error pending (the next call reports which), or
// the errno of a failing wait.
[[nodiscard]] int WaitUntilReady(int fd, short events) noexcept;

// True when errno says a non-blocking descriptor had nothing to give or no room to take.
[[nodiscard]] bool WouldBlock(int error) noexcept;
