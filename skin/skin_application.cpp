#include "skin/skin_application.h"

#include "skin/error_box.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Every text of the program is Chinese, so Qt's own texts (context
    // menus, standard buttons, the web view's menu) are too, whatever the
    // user's locale. A catalogue that is missing leaves Qt's English.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& name :
         {QStringLiteral("qtbase_zh_CN"), QStringLiteral("qtwebengine_zh_CN")}) {
        auto* catalogue = new QTranslator(this);
        if (catalogue->load(name, folder))
            installTranslator(catalogue);
        else
            delete catalogue;
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        TErrorBox::Show(error);
    } catch (...) {
        TErrorBox::ShowUnknown();
    }
    return false;
}

void TApplication::SetTitle(const QString& title)
{
    // Kept by the error box, not as Qt's application or display name: Qt
    // puts those into window captions and into the names of temporary and
    // per-user folders.
    TErrorBox::SetCaption(title);
}

QString TApplication::Title()
{
    return TErrorBox::Caption();
}
