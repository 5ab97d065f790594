#include "FillWithWords.h"
#include "GuardedBuffer.h"
#include "RoundTripFigures.h"
#include "UclBinding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class Binding : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(UclBinding::Start(), 0);
        std::uint32_t state = 0;
        Text.resize(TestSize);
        FillWithWords(Text, state);
        Stream.resize(UclBinding::OutputBound(TestSize));
        std::uint32_t size = static_cast<std::uint32_t>(Stream.size());
        ASSERT_EQ(UclBinding::Compress(Text.data(), TestSize, Stream.data(), &size), 0);
        Stream.resize(size);
    }

    // Decodes the first sourceSize bytes of the stream into a guarded buffer of exactly capacity
    // bytes (plus the decoder's spare bytes), so any write past them faults.
    static int DecodeInto(std::uint32_t sourceSize, std::uint32_t capacity, std::uint32_t& written,
                          std::vector<unsigned char>* decoded = nullptr)
    {
        GuardedBuffer destination = MakeGuardedBuffer(capacity + UclBinding::DecoderSpareBytes);
        written = capacity;
        const int result = UclBinding::Decompress(Stream.data(), sourceSize, destination.bytes.data(), &written);
        if (decoded != nullptr) {
            decoded->assign(destination.bytes.begin(), destination.bytes.begin() + capacity);
        }
        ReleaseGuardedBuffer(destination);
        return result;
    }

    static inline std::vector<unsigned char> Text;
    static inline std::vector<unsigned char> Stream;
};

TEST_F(Binding, RoundTripRestoresTheTextByteForByte)
{
    ASSERT_LT(Stream.size(), Text.size());
    std::uint32_t written = 0;
    std::vector<unsigned char> decoded;
    ASSERT_EQ(DecodeInto(static_cast<std::uint32_t>(Stream.size()), TestSize, written, &decoded), 0);
    EXPECT_EQ(written, TestSize);
    EXPECT_TRUE(decoded == Text);
}

TEST_F(Binding, DamagedStreamsGiveTheDocumentedCodes)
{
    const auto whole = static_cast<std::uint32_t>(Stream.size());
    struct Case {
        const char* name;
        std::uint32_t sourceSize;
        std::uint32_t capacity;
        int expected;
    };
    const std::vector<Case> cases{
        {"empty stream", 0, TestSize, -201},
        {"stream cut by one byte", whole - 1, TestSize, -201},
        {"stream cut in half", whole / 2, TestSize, -201},
        {"capacity one byte short", whole, TestSize - 1, -202},
        {"capacity of one byte", whole, 1, -202},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::uint32_t written = 0;
        EXPECT_EQ(DecodeInto(test.sourceSize, test.capacity, written), test.expected);
        EXPECT_LE(written, test.capacity);
    }
}

TEST_F(Binding, TrailingBytesAreReportedAsNotConsumed)
{
    std::vector<unsigned char> padded = Stream;
    padded.push_back(0);
    std::vector<unsigned char> destination(TestSize + UclBinding::DecoderSpareBytes);
    std::uint32_t written = TestSize;
    EXPECT_EQ(UclBinding::Decompress(padded.data(), static_cast<std::uint32_t>(padded.size()),
                                     destination.data(), &written),
              -205);
}

TEST(BindingTexts, NameTheLibraryRelease)
{
    EXPECT_STREQ(UclBinding::VersionText(), "1.03");
    EXPECT_STREQ(UclBinding::DateText(), "Jul 20 2004");
}

} // namespace
