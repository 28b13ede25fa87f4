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
#include <QAccessibleWidget>
#include <QApplication>

#include <algorithm>

namespace {

// A window class built right on QWidget, as the preview window is: Qt would
// present it as a filler of no kind, screen readers expect a window. Such
// a class is answered when it is asked for first, with its own name. Only
// the application's windows are looked at: the factory is asked about every
// kind of object, some of which cannot be touched yet or any more.
bool IsPlainWindow(const QString& className, QObject* object)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto window = std::find(windows.cbegin(), windows.cend(), object);
    if (window == windows.cend())
        return false;
    const QMetaObject* type = (*window)->metaObject();
    return className == QLatin1String(type->className()) &&
           type->superClass() == &QWidget::staticMetaObject;
}

// Asked with the class name of the object and then of each of its base
// classes, so a class is answered by its own name, before Qt answers for
// the class it is built on. Nothing is asked of the object until its class
// is known.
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
    if (IsPlainWindow(className, object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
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
