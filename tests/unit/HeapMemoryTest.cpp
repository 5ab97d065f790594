#include "HeapMemory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t MappedPages = 8;

// A buffer from a page boundary plus a nudge in bytes to another boundary plus a nudge.
struct SupplyCase {
    std::size_t startPage = 0;
    std::ptrdiff_t startNudge = 0;
    std::size_t endPage = 0;
    std::ptrdiff_t endNudge = 0;
    std::string resident; // one mark per mapped page: '#' supplied, '.' left alone
};

// Which pages of a fresh eight-page mapping are resident after supplying the case's buffer in it.
std::string ResidentAfterSupplying(const SupplyCase& test)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, MappedPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        ADD_FAILURE() << "cannot map the test pages";
        return {};
    }
    const auto signedPage = static_cast<std::ptrdiff_t>(page);
    const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(test.startPage) * signedPage + test.startNudge;
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(test.endPage) * signedPage + test.endNudge;
    // cppcheck-suppress nullPointerArithmeticOutOfMemory ; mmap fails with MAP_FAILED, tested above, never null
    SupplyPagesForWriting(static_cast<unsigned char*>(mapping) + start, static_cast<std::size_t>(end - start));
    std::vector<unsigned char> residency(MappedPages);
    std::string marks;
    if (mincore(mapping, MappedPages * page, residency.data()) == 0) {
        for (const unsigned char flags : residency) {
            marks += (flags & 1U) != 0 ? '#' : '.';
        }
    }
    munmap(mapping, MappedPages * page);
    return marks;
}

// Why this system does not act on the page-supplying advice, or an empty text when it does. Kernels
// before 5.14 refuse it; qemu-user accepts it without passing it on, so the page stays absent.
std::string WhyPagesAreNotSupplied()
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) {
        return "cannot map a probe page";
    }
    std::string why;
    unsigned char resident = 0;
    if (madvise(probe, page, MADV_POPULATE_WRITE) != 0) {
        why = "this kernel refuses MADV_POPULATE_WRITE (errno " + std::to_string(errno) + ")";
    } else if (mincore(probe, page, &resident) != 0 || (resident & 1U) == 0) {
        why = "MADV_POPULATE_WRITE is accepted but supplies no page here (as under qemu-user)";
    }
    munmap(probe, page);
    return why;
}

TEST(SupplyPagesForWriting, SuppliesOnlyThePagesWhollyInsideTheBuffer)
{
    if (const std::string why = WhyPagesAreNotSupplied(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const SupplyCase cases[] = {
        {0, 0, 0, 0, "........"},     // empty
        {0, 0, 3, 0, "###....."},     // on boundaries at both ends
        {0, 100, 1, 100, "........"}, // one page long but across a boundary
        {0, 100, 5, 100, ".####..."}, // partial pages at both ends left alone
        {2, 0, 5, 17, "..###..."},    // a few bytes into the next page
        {1, -1, 2, 1, ".#......"},    // one byte either side of a whole page
        {1, 1, 2, -1, "........"},    // inside one page, short of both its ends
        {0, 0, 8, 0, "########"},     // the whole mapping
    };
    for (const SupplyCase& test : cases) {
        SCOPED_TRACE(testing::Message() << "pages " << test.startPage << "+" << test.startNudge << " to "
                                        << test.endPage << "+" << test.endNudge);
        EXPECT_EQ(ResidentAfterSupplying(test), test.resident);
    }
}

} // namespace
