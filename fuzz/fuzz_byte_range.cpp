// Feeds arbitrary Range headers to the service's range parser. The first
// eight bytes are the body size (little-endian), the rest the header. A
// part it grants always lies inside the body; whether a header is ignored
// depends on its text alone, never on the size of the body.
#include "service/byte_range.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    std::uint64_t bodySize = 0;
    for (int i = 7; i >= 0; --i)
        bodySize = bodySize << 8 | data[i];
    const std::string header(reinterpret_cast<const char*>(data + 8), size - 8);
    const ByteRange range = ByteRange::parse(header, bodySize);
    if (header.empty() && range.kind != ByteRange::Kind::Whole)
        std::abort();
    if (range.kind == ByteRange::Kind::Part && (range.first > range.last || range.last >= bodySize))
        std::abort();
    const bool ignored = range.kind == ByteRange::Kind::Whole;
    for (std::uint64_t other : {std::uint64_t(0), std::uint64_t(1), ~std::uint64_t(0)}) {
        if ((ByteRange::parse(header, other).kind == ByteRange::Kind::Whole) != ignored)
            std::abort();
    }
    return 0;
}
