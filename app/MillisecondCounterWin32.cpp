/*
 * Takes the Windows count from timeGetTime; timeapi.h needs windows.h first.
 */
#include "MillisecondCounter.h"

#include <windows.h>

#include <timeapi.h>

std::uint32_t MillisecondCounter() noexcept
{
    // Already 32 bits, wrapping after about 49.7 days.
    return timeGetTime();
}
