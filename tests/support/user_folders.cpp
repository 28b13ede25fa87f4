/*
 * Makes each user folder below the temporary root, readable only by its owner, and points its
 * environment variable at it. Any failure leaves the object invalid.
 */
#include "tests/support/user_folders.h"

#include <QDir>
#include <QFile>

TestUserFolders::TestUserFolders()
{
    // Without the root nothing is made, and IsValid stays false.
    if (!m_root.isValid())
        return;
    const struct
    {
        const char* variable;
        const char* folder;
    } folders[] = {{"HOME", "home"},
                   {"XDG_CONFIG_HOME", "config"},
                   {"XDG_DATA_HOME", "data"},
                   {"XDG_CACHE_HOME", "cache"},
                   {"XDG_STATE_HOME", "state"},
                   {"XDG_RUNTIME_DIR", "runtime"},
                   {"TMPDIR", "tmp"}};
    for (const auto& entry : folders) {
        const QString path = m_root.filePath(QLatin1String(entry.folder));
        // The loop stops at the first folder that fails. Variables already set stay set, and
        // m_valid stays false.
        if (!QDir().mkdir(path) ||
            !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return;
        qputenv(entry.variable, QFile::encodeName(path));
    }
    m_valid = true;
}
