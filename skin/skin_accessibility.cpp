#include "skin/skin_accessibility.h"

#include "skin/skin_link_label.h"
#include "skin/skin_link_label_accessible.h"
#include "skin/skin_panel.h"
#include "skin/skin_panel_accessible.h"
#include "skin/skin_status_bar.h"
#include "skin/skin_status_bar_accessible.h"
#include "skin/skin_status_label.h"
#include "skin/skin_status_label_accessible.h"

#include <QAccessible>

namespace {

// Asked with the class name of the object and then of each of its base
// classes, so only the skinned classes themselves are answered here.
QAccessibleInterface* SkinAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(TSkinLinkLabel::staticMetaObject.className()))
        return new TSkinLinkLabelAccessible(static_cast<TSkinLinkLabel*>(object));
    if (className == QLatin1String(TSkinPanel::staticMetaObject.className()))
        return new TSkinPanelAccessible(static_cast<TSkinPanel*>(object));
    if (className == QLatin1String(TSkinStatusBar::staticMetaObject.className()))
        return new TSkinStatusBarAccessible(static_cast<TSkinStatusBar*>(object));
    if (className == QLatin1String(TSkinStatusLabel::staticMetaObject.className()))
        return new TSkinStatusLabelAccessible(static_cast<TSkinStatusLabel*>(object));
    return nullptr;
}

} // namespace

void InstallSkinAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&SkinAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
