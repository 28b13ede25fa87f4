#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QTest>

// The user's folders of a test process (home, the XDG folders, the runtime
// and temporary folders), made afresh below one temporary folder, private
// to the user, and set in the environment: whatever the code under test
// (or the web engine) writes for the user lands there, not in the real
// ones. Made first in main, before anything asks for a folder.
class TestUserFolders
{
public:
    TestUserFolders();

    // False when the folders could not be made; the test must not run then.
    bool IsValid() const { return m_valid; }
    // The folder below which they lie: "home", "config", "data", "cache",
    // "state", "runtime" and "tmp".
    QString Root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
    bool m_valid = false;
};

// The main of a test that runs in such folders: they are made before the
// application object, and outlive it.
template <typename Application, typename Test> int ExecInUserFolders(int argc, char** argv)
{
    const TestUserFolders folders;
    if (!folders.IsValid())
        return 1;
    Application app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
