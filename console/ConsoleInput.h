#pragma once

// Reads one line from standard input and discards it, returning at its line feed or at end of input and
// leaving whatever follows the line to the next reader, but for the rest of the message that holds it on
// a datagram or sequenced-packet socket. Memory use grows with no line's length, only there with the
// longest message's. A failed read stops the program with a run-time error.
void ReadLineAndDiscard() noexcept;
