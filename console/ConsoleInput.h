#pragma once

// Reads one line from standard input and discards it, returning at its line feed or at end of input and
// leaving whatever follows the line to the next reader. Memory use does not grow with the line's length.
// A failed read stops the program with a run-time error.
void ReadLineAndDiscard() noexcept;
