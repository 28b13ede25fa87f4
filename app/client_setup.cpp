/*
 * Applies the client's title and error-box text table to the application, and returns the base URL
 * compiled in as LUMO_BASE_URL.
 */
#include "app/client_setup.h"

#include "skin/error_box.h"
#include "skin/skin_application.h"
#include "ui/error_text.h"

void SetUpClientApplication()
{
    TApplication::SetTitle(QStringLiteral("Lumo网盘搜索"));
    TErrorBox::SetTextOf(&ErrorText);
}

QString CompiledBaseUrl()
{
    return QStringLiteral(LUMO_BASE_URL);
}
