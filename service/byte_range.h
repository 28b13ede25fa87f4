#pragma once

#include <cstdint>
#include <string>

// The "Range" header of a request against a body of known size. One byte
// range is served: "A-B" (B may lie past the end and is cut to the last
// byte), "A-" and the suffix form "-N". Anything else is ignored, as a
// server may ignore a range it does not serve: another unit, an empty
// range set, a list of several ranges, a malformed or reversed range.
struct ByteRange
{
    enum class Kind
    {
        Whole,        // no range asked for, or one that is ignored
        Part,         // bytes first..last, both included
        Unsatisfiable // one valid byte range that lies outside the body
    };

    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    static ByteRange parse(const std::string& header, std::uint64_t size);
};
