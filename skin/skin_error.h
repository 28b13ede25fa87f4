#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// The one exception type of the skin layer: a skin file, a skin
// description or a preview picture that cannot be used. It carries what
// failed, the file (empty while only bytes or text are known) and the
// technical reason; a description's fault also names its line (0: the
// text as a whole) and the item at fault. The user's text is composed
// where the error is shown. what() is the technical text.
class SkinError : public std::runtime_error
{
public:
    enum Failure
    {
        CannotOpen,     // the file cannot be opened or read
        NotSkinFile,    // the bytes hold no skin
        NotPicture,     // the bytes hold no JPEG picture that may be shown
        BadDescription, // the description holds no valid skin: Fault(), Line(), Item()
        NoBuiltinSkin,  // the program's own skin is missing from it
    };

    // What is wrong with a description.
    enum DescriptionFault
    {
        NoFault,
        TooLong,
        UnknownSection, // Item(): the section's name
        NotKeyValue,
        BadKey,   // Item(): the key
        BadColor, // Item(): the value
        TooManyColors,
        NoName,
        NoStyle,
        UndefinedColor, // Item(): the colour's name
    };

    SkinError(Failure failure, const std::string& detail, const QString& path = QString())
        : SkinError(failure, detail, path, NoFault, 0, QString())
    {
    }

    static SkinError InDescription(DescriptionFault fault, int line, const QString& item,
                                   const std::string& detail)
    {
        return {BadDescription, detail, QString(), fault, line, item};
    }

    // The same failure, now tied to the file it came from.
    SkinError InFile(const QString& path) const
    {
        return {m_failure, m_detail, path, m_fault, m_line, m_item};
    }

    Failure What() const { return m_failure; }
    const std::string& Detail() const { return m_detail; }
    const QString& Path() const { return m_path; }
    DescriptionFault Fault() const { return m_fault; }
    int Line() const { return m_line; }
    const QString& Item() const { return m_item; }

private:
    SkinError(Failure failure, const std::string& detail, const QString& path,
              DescriptionFault fault, int line, const QString& item)
        : std::runtime_error(path.isEmpty() ? detail : "\"" + path.toStdString() + "\": " + detail),
          m_failure(failure), m_detail(detail), m_path(path), m_fault(fault), m_line(line),
          m_item(item)
    {
    }

    Failure m_failure;
    std::string m_detail;
    QString m_path;
    DescriptionFault m_fault;
    int m_line;
    QString m_item;
};
