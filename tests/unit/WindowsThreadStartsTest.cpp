#include "ThreadStarts.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Waits for the event it is given, so that the thread has started and keeps running until told.
DWORD WINAPI WaitForTheEvent(LPVOID event) noexcept
{
    return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
}

} // namespace

// A thread held before it starts is told from one that has started; GoogleTest's thread for a trace
// is counted as it starts, which the program's end waits for.
TEST(ThreadStarts, TellAThreadStillStartingFromOneStarted)
{
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    const HANDLE thread = CreateThread(nullptr, 0, WaitForTheEvent, release, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(AllThreadsStarted(100)) << "a thread held before it starts was counted as started";
    ResumeThread(thread);
    EXPECT_TRUE(AllThreadsStarted(10000)) << "a running thread was not counted as started";
    SetEvent(release);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(release);
    {
        SCOPED_TRACE("a trace, for which GoogleTest starts a thread");
        EXPECT_TRUE(AllThreadsStarted(10000)) << "GoogleTest's thread was not counted as started";
    }
}
