#include "RoundTripDriver.h"

#include "ConsoleInput.h"
#include "ConsoleOutput.h"
#include "FillWithWords.h"
#include "HeapMemory.h"
#include "MillisecondCounter.h"
#include "RoundTripFigures.h"
#include "UclBinding.h"

#include <cstdlib>
#include <memory>
#include <span>

namespace {

struct FreeBytes {
    void operator()(unsigned char* bytes) const noexcept { std::free(bytes); }
};

// A heap buffer that lives until the driver returns; its contents start undefined.
using HeapBytes = std::unique_ptr<unsigned char[], FreeBytes>;

// Always inlined, so that a failed allocation's stop names the driver's line that asked for that buffer.
[[nodiscard]] [[gnu::always_inline]] inline HeapBytes AllocateBytes(std::uint32_t size) noexcept
{
    return HeapBytes(static_cast<unsigned char*>(AllocateOrStop(size)));
}

void WriteLine(std::string_view text) noexcept
{
    WriteText(text);
    EndLine();
}

void WriteSizeLine(std::string_view label, std::uint32_t size) noexcept
{
    WriteText(label);
    WriteUnsigned(size);
    EndLine();
}

void WriteErrorLine(std::string_view label, int result) noexcept
{
    WriteText(label);
    WriteSigned(result);
    EndLine();
}

// Compresses and decompresses the text, writing the timing, size and ratio lines or the error line.
void CompressAndDecompress(std::span<unsigned char> testText) noexcept
{
    std::uint32_t compressedSize = UclBinding::OutputBound(TestSize);
    // The slack lets the decoder's read past a damaged stream stay inside the buffer.
    const HeapBytes compressed = AllocateBytes(compressedSize + UclBinding::DecoderInputSlack);

    const std::uint32_t startReading = MillisecondCounter();
    int result = UclBinding::Compress(testText.data(), TestSize, compressed.get(), &compressedSize);
    const std::uint32_t endReading = MillisecondCounter();

    WriteUnsigned(ElapsedMilliseconds(startReading, endReading));
    EndLine();
    if (result != 0) {
        WriteErrorLine("Compression Error: ", result);
        return;
    }
    WriteLine("");
    WriteSizeLine("Compressed Size:    ", compressedSize);
    WriteText("Compression Ratio:  ");
    WriteUnsigned(SavingPercent(compressedSize));
    WriteLine(" %");

    // The compressed buffer is trimmed to compressedSize in place: only that many bytes are read.
    std::uint32_t decompressedSize = TestSize;
    result = UclBinding::Decompress(compressed.get(), compressedSize, testText.data(), &decompressedSize);
    if (result != 0) {
        WriteErrorLine("Decompression Error: ", result);
        return;
    }
    WriteLine("");
    WriteSizeLine("Decompressed Size:  ", decompressedSize);
}

} // namespace

void RoundTripDriver() noexcept
{
    if (UclBinding::Start() != 0) {
        WriteLine("ucl_init failed");
        return;
    }
    WriteText("UCL-Version:        ");
    WriteLine(UclBinding::VersionText());
    WriteText("UCL-Date:           ");
    WriteLine(UclBinding::DateText());

    const HeapBytes testText = AllocateBytes(TestSize + UclBinding::DecoderSpareBytes);
    SupplyPagesForWriting(testText.get(), TestSize);
    FillWithWords({testText.get(), TestSize});

    WriteLine("");
    WriteSizeLine("Original Size:      ", TestSize);

    CompressAndDecompress({testText.get(), TestSize});

    WriteLine("");
    WriteLine("Press Enter to exit");
    ReadLineAndDiscard();
}
