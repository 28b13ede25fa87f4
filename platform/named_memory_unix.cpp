#include "platform/named_memory.h"

#include "platform/safe_files.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A regular file of this user, exactly `size` bytes long: anything else
// under the name would not be the block the other processes map.
bool isOwnBlock(int fd, int size)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           st.st_size == size;
}

// Puts a zero-filled block under `path` when nothing is there. The block is
// complete before it appears, so no process ever maps a short file; when a
// start at the same moment was quicker, its block stays.
bool createBlock(const QByteArray& path, int size)
{
    QByteArray temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool made = ::ftruncate(fd, size) == 0;
    ::close(fd);
    const bool placed =
        made && (::link(temp.constData(), path.constData()) == 0 || errno == EEXIST);
    ::unlink(temp.constData());
    return placed;
}

} // namespace

bool TNamedMemory::Open(int size)
{
    Close();
    if (m_name.isEmpty() || size <= 0)
        return false;
    const QByteArray path = QFile::encodeName(m_name);
    // A second turn after putting a fresh block in place; a third in case a
    // start at the same moment replaced it again.
    for (int turn = 0; turn < 3; ++turn) {
        const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && isOwnBlock(fd, size)) {
            void* data = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            ::close(fd);
            if (data == MAP_FAILED)
                return false;
            m_data = data;
            m_size = size;
            return true;
        }
        if (fd < 0 && errno == ENOENT) {
            if (!createBlock(path, size))
                return false;
            continue;
        }
        if (fd >= 0)
            ::close(fd);
        // Not a block of ours (a link, another size or owner): a fresh one
        // is renamed over it, which never writes through a link.
        if (!TSafeFiles::Replace(m_name, QByteArray(size, '\0'), nullptr))
            return false;
    }
    return false;
}

void TNamedMemory::Close()
{
    if (m_data)
        ::munmap(m_data, size_t(m_size));
    m_data = nullptr;
    m_size = 0;
}
