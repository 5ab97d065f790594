#include "FillWithWords.h"
#include "GuardedBuffer.h"
#include "GuardedPages.h"
#include "RoundTripFigures.h"
#include "UclBinding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <vector>

namespace {

// The compressor's whole stream for text, trimmed to its size.
std::vector<unsigned char> CompressWhole(const std::vector<unsigned char>& text)
{
    const auto size = static_cast<std::uint32_t>(text.size());
    std::vector<unsigned char> stream(UclBinding::OutputBound(size));
    std::uint32_t written = static_cast<std::uint32_t>(stream.size());
    EXPECT_EQ(UclBinding::Compress(text.data(), size, stream.data(), &written), 0);
    stream.resize(written);
    return stream;
}

class Binding : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(UclBinding::Start(), 0);
        std::uint32_t state = 0;
        Text.resize(TestSize);
        FillWithWords(Text, state);
        Stream = CompressWhole(Text);
    }

    // Decodes the first sourceSize bytes of the stream into a guarded buffer of exactly capacity
    // bytes (plus the decoder's spare bytes), reading them from a guarded buffer that ends after the
    // decoder's input slack, so any write or read beyond what the binding promises faults.
    static int DecodeInto(std::uint32_t sourceSize, std::uint32_t capacity, std::uint32_t& written,
                          std::vector<unsigned char>* decoded = nullptr)
    {
        GuardedBuffer source = MakeGuardedCopy(Stream.data(), sourceSize, UclBinding::DecoderInputSlack);
        GuardedBuffer destination = MakeGuardedBuffer(capacity + UclBinding::DecoderSpareBytes);
        written = capacity;
        const int result = UclBinding::Decompress(source.bytes.data(), sourceSize, destination.bytes.data(), &written);
        if (decoded != nullptr) {
            decoded->assign(destination.bytes.data(), destination.bytes.data() + capacity);
        }
        ReleaseGuardedBuffer(destination);
        ReleaseGuardedBuffer(source);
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
    EXPECT_EQ(
        UclBinding::Decompress(padded.data(), static_cast<std::uint32_t>(padded.size()), destination.data(), &written),
        -205);
}

// A text that ends in one long match at distance four whose length is not a multiple of four: the fast
// decoder's four-byte copies then run past the decoded data by 4 - length % 4 bytes.
std::vector<unsigned char> RepeatedQuad(std::size_t length)
{
    std::vector<unsigned char> text(length);
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<unsigned char>("abcd"[i % 4]);
    }
    return text;
}

// Decodes the stream into a guarded buffer of the text's size plus spareBytes; exits the process with 0
// only when the text comes back whole, so it can run as a death-test statement.
[[noreturn]] void DecodeWithSpareAndExit(const std::vector<unsigned char>& stream,
                                         const std::vector<unsigned char>& text, std::uint32_t spareBytes)
{
    const auto size = static_cast<std::uint32_t>(text.size());
    GuardedBuffer destination = MakeGuardedBuffer(size + spareBytes);
    std::uint32_t written = size;
    const int result = UclBinding::Decompress(stream.data(), static_cast<std::uint32_t>(stream.size()),
                                              destination.bytes.data(), &written);
    const bool whole = result == 0 && written == size && std::memcmp(destination.bytes.data(), text.data(), size) == 0;
    std::_Exit(whole ? 0 : 1);
}

TEST_F(Binding, DecodesWithinTheCapacityAndTheSpareBytes)
{
    struct Case {
        const char* name = nullptr;
        std::vector<unsigned char> text;
    };
    const std::vector<Case> cases{
        {"the test text", Text},
        {"long match ending 1 byte into a step", RepeatedQuad(1001)},
        {"long match ending 2 bytes into a step", RepeatedQuad(1002)},
        {"long match ending 3 bytes into a step", RepeatedQuad(1003)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<unsigned char> stream = CompressWhole(test.text);
        EXPECT_EXIT(DecodeWithSpareAndExit(stream, test.text, UclBinding::DecoderSpareBytes),
                    ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(Binding, FastDecoderNeedsItsSpareBytes)
{
    if (!UclBinding::UsesFastDecoder) {
        GTEST_SKIP() << "this build uses the portable safe decoder, which writes nothing past its capacity";
    }
    const std::vector<unsigned char> shortStep = RepeatedQuad(1001);
    const std::vector<unsigned char> shortStream = CompressWhole(shortStep);
    for (std::uint32_t spare = 0; spare < UclBinding::DecoderSpareBytes; ++spare) {
        SCOPED_TRACE(spare);
        EXPECT_EXIT(DecodeWithSpareAndExit(shortStream, shortStep, spare), DiedTouchingAnInaccessiblePage, "");
    }

    // The test text's stream happens to end where the fast decoder's steps do: it needs no spare byte.
    EXPECT_EXIT(DecodeWithSpareAndExit(Stream, Text, 0), ::testing::ExitedWithCode(0), "");
    std::cout << "The fast decoder writes nothing past the test text's stream; the spare bytes serve streams "
                 "like the repeated four-byte pattern above.\n";
}

TEST(BindingTexts, NameTheLibraryRelease)
{
    EXPECT_STREQ(UclBinding::VersionText(), "1.03");
    EXPECT_STREQ(UclBinding::DateText(), "Jul 20 2004");
}

} // namespace
