/*
 * Provides the program's text helpers: a keyed hex scrambler and its inverse, a base64 codec, an
 * MD5 hex digest, a settings codec built from these, a delimited-field splitter, a pattern counter
 * and a line writer. settings_encode runs text through scramble_text and base64_encode twice, then
 * wraps the result as 'A', payload, 28 digest characters and 'Z'. settings_decode strips that
 * frame and undoes the four steps in reverse order. Bad hex, bad base64 characters, out-of-range
 * field indices and failed writes all throw UtilError.
 */
#include "util/uFunctions.h"

#include "platform/safe_files.h"
#include "util/hex_digit.h"
#include "util/util_error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <vector>

namespace {

const QByteArray kCodecKey = "MossLight";
const QByteArray kFallbackKey = "PaleRiverSong";
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const QByteArray& effectiveKey(const QByteArray& key)
{
    // An empty key is replaced by the fallback constant, so the scramble loops always have at
    // least one key byte to cycle through.
    return key.isEmpty() ? kFallbackKey : key;
}

void appendHexByte(QByteArray& out, int value)
{
    // Writes value as two hex digits, high nibble first; for example, 167 gives the digits for 10
    // and then 7.
    out.append(HexDigitChar(value >> 4));
    out.append(HexDigitChar(value));
}

// Reads one or two hex digits; anything else (including nothing) fails.
int parseHex(const QByteArray& digits)
{
    if (digits.isEmpty())
        throw UtilError(UtilError::BadText, "'' is not a valid hexadecimal value");
    int value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            throw UtilError(UtilError::BadText,
                            "'" + digits.toStdString() + "' is not a valid hexadecimal value");
        // Digits accumulate big-endian: '7F' gives 7*16+15 = 127.
        value = value * 16 + d;
    }
    return value;
}

// The key is used cyclically from its first byte: position 1..length.
int nextKeyPosition(int k, int keyLength)
{
    // With a key of length 3, positions run 1, 2, 3, 1, 2 and so on. Callers start from 0, so the
    // first byte used is position 1, read as k.at(pos - 1).
    return k < keyLength ? k + 1 : 1;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Marks '=' in base64_decode; it is one past the largest alphabet value, 63, so it can never be
// taken for data.
constexpr int kFillMark = 64;

bool isBlankOrControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // NUL is left out because splitFields has already ended the text at the first NUL byte.
    return u >= 1 && u <= 32;
}

// Splits like a delimited text list: blanks and control characters also
// separate fields, a quoted field runs to its closing quote with doubled
// quotes standing for one, and a delimiter at the very end adds an empty
// field. A NUL byte ends the text.
std::vector<QByteArray> splitFields(char delimiter, const QByteArray& text)
{
    std::vector<QByteArray> fields;
    const char* p = text.constData();
    // qstrnlen stops at the first NUL within the array, so bytes after it are never split.
    const char* const end = p + qstrnlen(p, text.size());
    auto skipBlanks = [&] {
        while (p < end && isBlankOrControl(*p))
            ++p;
    };
    skipBlanks();
    while (p < end) {
        QByteArray field;
        if (*p == '"') {
            ++p;
            while (p < end) {
                if (*p == '"') {
                    // Inside quotes a doubled quote is one literal quote and a single quote closes
                    // the field; an unclosed quote runs to the end of the text.
                    if (p + 1 < end && p[1] == '"') {
                        field.append('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field.append(*p++);
            }
        } else {
            const char* start = p;
            // An unquoted field stops at the delimiter or at any byte up to and including space;
            // bytes above 127 count as field text because the comparison is unsigned.
            while (p<end&& static_cast<unsigned char>(*p)> ' ' && *p != delimiter)
                ++p;
            field = QByteArray(start, p - start);
        }
        fields.push_back(field);
        skipBlanks();
        if (p < end && *p == delimiter) {
            // With ',' the text a, "b""c", yields a, b"c and a final empty field. A trailing
            // delimiter followed by blanks adds no empty field, since p + 1 is then not the end.
            if (p + 1 == end)
                fields.emplace_back();
            do {
                ++p;
            } while (p < end && isBlankOrControl(*p));
        }
    }
    return fields;
}

QByteArray doubleScramble(const QByteArray& plain)
{
    return base64_encode(scramble_text(base64_encode(scramble_text(plain, kCodecKey)), kCodecKey));
}

} // namespace

QByteArray scramble_text(const QByteArray& text, const QByteArray& key)
{
    const QByteArray& k = effectiveKey(key);
    // The random starting byte makes each call's output differ for the same text and key; it is
    // written first so unscramble_text can start the chain from it.
    int v = static_cast<int>(QRandomGenerator::global()->bounded(256));
    QByteArray out;
    out.reserve(2 + 2 * text.size());
    appendHexByte(out, v);
    int pos = 0;
    for (char c : text) {
        // Each output byte chains on the previous one: the running value adds the plain byte
        // modulo 255, then is XORed with the next key byte. For example, start 16 and plain 'A'
        // (65) give 81 before the XOR; the output is 2 + 2n hex characters.
        v = (v + static_cast<unsigned char>(c)) % 255;
        pos = nextKeyPosition(pos, k.size());
        v ^= static_cast<unsigned char>(k.at(pos - 1));
        appendHexByte(out, v);
    }
    return out;
}

QByteArray unscramble_text(const QByteArray& scrambled, const QByteArray& key)
{
    const QByteArray& k = effectiveKey(key);
    // The first pair is the random seed; each later pair is undone against the pair before it, not
    // against the recovered text.
    int prev = parseHex(scrambled.mid(0, 2));
    QByteArray out;
    out.reserve(scrambled.size() / 2);
    int pos = 0;
    qsizetype read = 2; // 0-based read position: character 3
    do {
        const int cur = parseHex(scrambled.mid(read, 2));
        pos = nextKeyPosition(pos, k.size());
        const int x = cur ^ static_cast<unsigned char>(k.at(pos - 1));
        // Inverts the modulo-255 addition: x 81 and prev 16 give 65. When x is not above prev, 255
        // is added back, so a difference of zero yields 255.
        out.append(static_cast<char>(x > prev ? x - prev : x - prev + 255));
        prev = cur;
        read += 2;
    } while (scrambled.size() > read + 1);
    return out;
}

QByteArray base64_encode(const QByteArray& bytes)
{
    QByteArray out;
    // Reserves four characters per started group of three bytes, so 5 bytes reserve 8.
    out.reserve(4 * ((bytes.size() + 2) / 3));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; i += 3) {
        const unsigned b0 = data[i];
        const unsigned b1 = i + 1 < n ? data[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? data[i + 2] : 0;
        out.append(kBase64Alphabet[b0 >> 2]);
        out.append(kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        // Missing bytes read as zero and their output positions become '='; for example, "Ma"
        // encodes to TWE=.
        out.append(i + 1 < n ? kBase64Alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=');
        out.append(i + 2 < n ? kBase64Alphabet[b2 & 63] : '=');
    }
    return out;
}

QByteArray base64_decode(const QByteArray& text)
{
    QByteArray out;
    // Only whole groups of four are read, so a trailing partial group is dropped; any character
    // outside the alphabet and '=' throws.
    const qsizetype groups = text.size() / 4;
    out.reserve(3 * groups);
    for (qsizetype g = 0; g < groups; ++g) {
        int s[4];
        for (int j = 0; j < 4; ++j) {
            const char c = text.at(4 * g + j);
            s[j] = c == '=' ? kFillMark : base64Value(c);
            if (s[j] < 0)
                throw UtilError(UtilError::BadText,
                                "'" + std::string(1, c) + "' is not a base64 character");
        }
        // A fill mark in the first two places carries no data bits.
        const int s0 = s[0] & 63, s1 = s[1] & 63;
        out.append(static_cast<char>((s0 * 4 + s1 / 16) & 0xFF));
        // A '=' in the third place ends the group after one byte and one in the fourth place after
        // two, so "TWE=" decodes back to Ma.
        if (s[2] != kFillMark)
            out.append(static_cast<char>((s1 * 16 + s[2] / 4) & 0xFF));
        if (s[2] != kFillMark && s[3] != kFillMark)
            out.append(static_cast<char>((s[2] * 64 + s[3]) & 0xFF));
    }
    return out;
}

QByteArray md5_hex(const QByteArray& text)
{
    // Uppercase hex of the 16-byte digest, 32 characters.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper();
}

QByteArray settings_encode(const QByteArray& plain)
{
    // Ten characters, from index 1, of a separate doubleScramble run feed the digest;
    // settings_decode only strips the digest and never reads it.
    const QByteArray slice = doubleScramble(plain).mid(1, 10);
    const QByteArray payload = doubleScramble(plain);
    // The output is 30 characters longer than the payload: one 'A', 28 digest characters and one
    // 'Z'.
    return "A" + payload + md5_hex(slice).left(28) + "Z";
}

QByteArray settings_decode(const QByteArray& encoded)
{
    // mid(1, size - 30) removes the leading character and the 29 trailing ones that
    // settings_encode adds. Input of 30 characters or fewer leaves an empty payload, which makes
    // the first unscramble_text throw on its missing seed.
    const QByteArray payload =
        encoded.size() > 30 ? encoded.mid(1, encoded.size() - 30) : QByteArray();
    return unscramble_text(base64_decode(unscramble_text(base64_decode(payload), kCodecKey)),
                           kCodecKey);
}

QByteArray split_field(char delimiter, const QByteArray& text, int index)
{
    if (text.isEmpty())
        return {};
    const std::vector<QByteArray> fields = splitFields(delimiter, text);
    // With fewer than two fields the whole text is returned whatever the index, e.g. "abc" for any
    // index; only past this check is the index tested against the field count.
    if (fields.size() < 2)
        return text;
    if (index < 0 || static_cast<size_t>(index) >= fields.size())
        throw UtilError(UtilError::BadText, "field index " + std::to_string(index) +
                                                " out of bounds (" + std::to_string(fields.size()) +
                                                " fields)");
    return fields[index];
}

int count_occurrences(const QByteArray& text, const QByteArray& pattern)
{
    if (pattern.isEmpty())
        return 0;
    int removed = 0;
    // Searching resumes after each match, so matches don't overlap: "aa" in "aaaa" matches twice
    // and the result is 4, the matched character count.
    for (qsizetype at = text.indexOf(pattern); at >= 0;
         at = text.indexOf(pattern, at + pattern.size()))
        removed += static_cast<int>(pattern.size());
    return removed;
}

void write_text_line(const QString& path, const QByteArray& text, bool replace)
{
    // Every line ends with CR LF regardless of platform.
    const QByteArray line = text + "\r\n";
    auto fail = [&](const QString& reason) {
        throw UtilError(UtilError::CannotWrite, reason.toStdString(), path);
    };
    if (replace) {
        // A new file renamed into place: a link there is replaced, never
        // written through, and a failed write keeps the old content.
        QString reason;
        if (!TSafeFiles::Replace(path, line, &reason))
            fail(reason);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(file.errorString());
    // A short write or a failed flush throws with the file's error text; the file closes when it
    // leaves scope.
    if (file.write(line) != line.size() || !file.flush())
        fail(file.errorString());
}
