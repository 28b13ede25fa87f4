/*
 * Builds skin file bytes by hand for tests: an eight-byte little-endian prefix of header word and
 * length, and contents compressed with zlib.
 */
#include "tests/support/skin_file_bytes.h"

#include <QtEndian>

#include <zlib.h>

QByteArray SkinFilePrefix(quint32 header, quint32 length)
{
    QByteArray out(8, '\0');
    qToLittleEndian<quint32>(header, out.data());
    qToLittleEndian<quint32>(length, out.data() + 4);
    return out;
}

QByteArray ZlibCompress(const QByteArray& data)
{
    // compressBound is the most compress() can write; compress() then puts the real size into
    // size, to which out is cut.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()));
    out.resize(qsizetype(size));
    return out;
}
