#include "platform/system_service.h"

#include <QFileInfo>

bool SystemServiceInstalled(const QString& name)
{
    // systemd's own sign that it runs; a container or a chroot where the
    // package is installed has the unit without it.
    if (!QFileInfo::exists(QStringLiteral("/run/systemd/system")))
        return false;
    for (const char* folder :
         {"/etc/systemd/system/", "/usr/lib/systemd/system/", "/lib/systemd/system/"}) {
        if (QFileInfo::exists(QString::fromLatin1(folder) + name))
            return true;
    }
    return false;
}
