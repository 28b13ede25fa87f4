#include "service/byte_range.h"

#include <limits>
#include <strings.h>

namespace {

constexpr std::uint64_t beyondAnySize = std::numeric_limits<std::uint64_t>::max();

// The text without the optional white space (blanks and tabs) around it.
std::string trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// A run of decimal digits; false when empty or not all digits. A number
// too long for 64 bits stands for one beyond any body.
bool parseNumber(const std::string& text, std::uint64_t& value)
{
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        value = value > (beyondAnySize - digit) / 10 ? beyondAnySize : value * 10 + digit;
    }
    return true;
}

// The one non-empty element of a comma-separated list, or false when the
// list has none or several (empty elements do not count).
bool singleElement(const std::string& list, std::string& element)
{
    int count = 0;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = list.find(',', begin);
        std::string item = trimmed(list.substr(begin, comma - begin));
        if (!item.empty()) {
            ++count;
            element = std::move(item);
        }
        if (comma == std::string::npos)
            break;
        begin = comma + 1;
    }
    return count == 1;
}

} // namespace

ByteRange ByteRange::parse(const std::string& header, std::uint64_t size)
{
    // Whatever is not one well-formed byte range is ignored: the whole body.
    ByteRange range;
    const std::size_t equals = header.find('=');
    if (equals == std::string::npos ||
        strcasecmp(trimmed(header.substr(0, equals)).c_str(), "bytes") != 0)
        return range;
    std::string element;
    if (!singleElement(header.substr(equals + 1), element))
        return range;
    const std::size_t dash = element.find('-');
    if (dash == std::string::npos)
        return range;
    const std::string firstText = trimmed(element.substr(0, dash));
    const std::string lastText = trimmed(element.substr(dash + 1));
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    const bool hasFirst = !firstText.empty();
    const bool hasLast = !lastText.empty();
    if ((hasFirst && !parseNumber(firstText, first)) || (hasLast && !parseNumber(lastText, last)) ||
        (!hasFirst && !hasLast) || (hasFirst && hasLast && last < first))
        return range;

    // A valid range: it is served, or it cannot be.
    range.kind = Kind::Unsatisfiable;
    if (hasFirst) {
        if (first >= size)
            return range;
        range.first = first;
        range.last = hasLast && last < size ? last : size - 1;
    } else {
        // The last `last` bytes, all of them when the body is shorter.
        if (last == 0 || size == 0)
            return range;
        range.first = last >= size ? 0 : size - last;
        range.last = size - 1;
    }
    range.kind = Kind::Part;
    return range;
}
