#pragma once

// Runs the whole round trip once and writes its report: library check and version, test text,
// timed compression, decompression back into the text, the closing prompt and the wait for Enter.
void RoundTripDriver() noexcept;
