#pragma once

#include <QByteArray>
#include <QtGlobal>

// Skin files put together by hand, for the files the packer never writes:
// a lying length, a wrong header word, contents beyond the bound.

// The eight bytes in front of the compressed contents: the header word,
// then the length said to follow, both little-endian.
QByteArray SkinFilePrefix(quint32 header, quint32 length);

// `data` as zlib's compress() writes it (a zlib stream, default level).
QByteArray ZlibCompress(const QByteArray& data);
