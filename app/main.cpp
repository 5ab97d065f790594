#include "ConsoleOutput.h"
#include "RoundTripDriver.h"

// Arguments are ignored: the round trip has no options.
int main()
{
    RoundTripDriver();
    FinishOutput();
    return 0;
}
