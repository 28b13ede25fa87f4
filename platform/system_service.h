#pragma once

#include <QString>

// Whether the system's service manager runs here and has the unit `name`
// (such as "lumo-service.socket") installed: then the system provides the
// service, and a program does not start its own copy.
bool SystemServiceInstalled(const QString& name);
