#pragma once

#include <QString>

// A small block of memory that every process of the user reaches by the
// same name, mapped for reading and writing. On this system the name is
// the path of a file in the user's private runtime folder: unlike a System
// V segment keyed by ftok, two names never share a block, and a process
// that is killed leaves no segment behind in the kernel. One
// implementation per system, chosen by the build (named_memory_unix.cpp).
class TNamedMemory
{
public:
    explicit TNamedMemory(const QString& name) : m_name(name) {}
    ~TNamedMemory() { Close(); }
    TNamedMemory(const TNamedMemory&) = delete;
    TNamedMemory& operator=(const TNamedMemory&) = delete;

    // Maps the block of `size` bytes by this name, creating it filled with
    // zeros when there is none. Whatever else is found under the name (a
    // link, a block of another size or owner) is replaced. False when the
    // block can be neither opened nor created.
    bool Open(int size);
    void Close();

    bool IsMapped() const { return m_data != nullptr; }
    void* Data() { return m_data; }
    const void* ConstData() const { return m_data; }
    QString Name() const { return m_name; }

private:
    QString m_name;
    void* m_data = nullptr;
    int m_size = 0;
};
