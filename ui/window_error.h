#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// The one exception type of the window layer: a file a window cannot read,
// create, use or delete. It carries what failed, the file and the
// technical reason, such as the system's error text; the user's text is
// composed where the error is shown. what() is the technical text.
class WindowError : public std::runtime_error
{
public:
    enum Failure
    {
        CannotRead,        // a text file of the installation
        CannotReadPicture, // a picture the skin manager shows
        CannotCreate,      // a download's temporary file
        HeldByDownload,    // a temporary file that a running download writes
        NotRegularFile,    // something else in the place of a skin file
        CannotDelete,      // a downloaded skin file
    };

    WindowError(Failure failure, const std::string& detail, const QString& path)
        : std::runtime_error("\"" + path.toStdString() + "\": " + detail), m_failure(failure),
          m_detail(detail), m_path(path)
    {
    }

    Failure What() const { return m_failure; }
    const std::string& Detail() const { return m_detail; }
    const QString& Path() const { return m_path; }

private:
    Failure m_failure;
    std::string m_detail;
    QString m_path;
};
