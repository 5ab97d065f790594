/*
 * Checks that a guarded buffer allows access to its last byte and faults on the next, and that a
 * guarded copy holds its source's bytes.
 */
#include "GuardedBuffer.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Touches one byte at offset from the start of a fresh guarded buffer of size bytes.
void Touch(std::size_t size, std::size_t offset, bool write)
{
    GuardedBuffer buffer = MakeGuardedBuffer(size);
    // volatile keeps the compiler from dropping a read whose value is unused.
    volatile unsigned char* byte = buffer.bytes.data() + offset;
    if (write) {
        *byte = 1;
    } else {
        static_cast<void>(*byte);
    }
    ReleaseGuardedBuffer(buffer);
}

TEST(GuardedBufferDeathTest, FaultsOneBytePastItsEnd)
{
    // With 4096-byte pages these end short of, on and past a boundary: 1048579 is 256 pages and 3
    // bytes.
    for (const std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{1048579}}) {
        SCOPED_TRACE(size);
        Touch(size, size - 1, true);
        Touch(size, size - 1, false);
        // The fault happens in a child process, so the loop goes on.
        EXPECT_DEATH(Touch(size, size, true), "") << "a one-byte write overrun went unnoticed";
        EXPECT_DEATH(Touch(size, size, false), "") << "a one-byte read overrun went unnoticed";
    }
}

TEST(GuardedBuffer, CopiesItsSourceWhole)
{
    const unsigned char source[] = {0, 1, 2, 254, 255};
    GuardedBuffer copy = MakeGuardedCopy(source, sizeof source);
    ASSERT_EQ(copy.bytes.size(), sizeof source);
    for (std::size_t i = 0; i < sizeof source; ++i) {
        EXPECT_EQ(copy.bytes[i], source[i]);
    }
    ReleaseGuardedBuffer(copy);
}

} // namespace
