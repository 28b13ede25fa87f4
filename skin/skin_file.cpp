/*
 * Packs a skin description into the skin file form and unpacks it again. The form is an eight-byte
 * little-endian prefix (a header word, then the compressed length) followed by a zlib stream.
 * UnpackSkinFile checks the prefix and inflates in bounded chunks. It refuses output past
 * kMaxSkinDescription, trailing bytes and cut streams. ReadSkinFile rejects files too large to
 * hold a capped description and attaches the path to unpacking errors.
 */
#include "skin/skin_file.h"

#include "skin/skin_error.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace {

constexpr quint32 kHeaderWord = 1;
// Header words 0 to 3 are accepted, and PackSkinFile writes 1.
constexpr quint32 kMaxHeaderWord = 3;
constexpr qsizetype kPrefixSize = 8;

[[noreturn]] void fail(const std::string& why)
{
    throw SkinError(SkinError::NotSkinFile, why);
}

} // namespace

QByteArray PackSkinFile(const QByteArray& description)
{
    // compressBound gives the worst-case size, so compress2 has room. The buffer is cut to the
    // real size afterwards.
    uLongf size = compressBound(uLong(description.size()));
    QByteArray out(kPrefixSize + qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + kPrefixSize), &size,
                  reinterpret_cast<const Bytef*>(description.constData()),
                  uLong(description.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw SkinError(SkinError::NotSkinFile, "cannot compress the description");
    out.resize(kPrefixSize + qsizetype(size));
    qToLittleEndian<quint32>(kHeaderWord, out.data());
    qToLittleEndian<quint32>(quint32(size), out.data() + 4);
    return out;
}

QByteArray UnpackSkinFile(const QByteArray& fileBytes)
{
    if (fileBytes.size() < kPrefixSize)
        fail("the file is too short");
    const quint32 header = qFromLittleEndian<quint32>(fileBytes.constData());
    const quint32 length = qFromLittleEndian<quint32>(fileBytes.constData() + 4);
    if (header > kMaxHeaderWord)
        fail("unknown header");
    // The length must cover exactly the rest of the file: a 108-byte file needs length 100.
    if (length == 0 || qsizetype(length) != fileBytes.size() - kPrefixSize)
        fail("the length does not match the file");

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw SkinError(SkinError::NotSkinFile, "cannot start decompression");
    stream.next_in =
        reinterpret_cast<Bytef*>(const_cast<char*>(fileBytes.constData()) + kPrefixSize);
    stream.avail_in = length;
    QByteArray out;
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() >= kMaxSkinDescription) {
            inflateEnd(&stream);
            fail("the description is larger than 16 MiB");
        }
        // Near the cap the chunk leaves room for one byte past it, so output beyond the cap is
        // seen at the top of the loop or after it.
        const qsizetype chunk = qMin<qsizetype>(256 * 1024, kMaxSkinDescription - out.size() + 1);
        const qsizetype used = out.size();
        out.resize(used + chunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = uInt(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(used + chunk - qsizetype(stream.avail_out));
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break; // input ran out before the end of the stream
    }
    // Z_STREAM_END with input left means bytes follow the stream. Any other ending status means
    // damaged or cut data.
    const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (status == Z_STREAM_END && stream.avail_in != 0)
        fail("data after the compressed description");
    if (!complete)
        fail("the compressed data is damaged or cut short");
    if (out.size() > kMaxSkinDescription)
        fail("the description is larger than 16 MiB");
    return out;
}

QByteArray ReadSkinFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SkinError(SkinError::CannotOpen, file.errorString().toStdString(), path);
    // The compressed form of a capped description cannot be much larger.
    if (file.size() > kMaxSkinDescription + kPrefixSize)
        throw SkinError(SkinError::NotSkinFile, "the file is too large", path);
    try {
        return UnpackSkinFile(file.readAll());
    } catch (const SkinError& e) {
        // Rethrows a copy carrying the path, so its what() starts with the quoted path.
        throw e.InFile(path);
    }
}
