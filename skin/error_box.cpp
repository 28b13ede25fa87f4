/*
 * Keeps the error box's caption and optional error-text composer in one function-local static.
 * Every Show variant ends in the message overload, which picks an owner window and presents a
 * critical box with a single button.
 */
#include "skin/error_box.h"

#include "skin/skin_message_box.h"

#include <QApplication>
#include <QWidget>

namespace {

struct ErrorBoxState
{
    QString caption;
    TErrorBox::TextOf textOf = nullptr;
};

ErrorBoxState& state()
{
    static ErrorBoxState instance;
    return instance;
}

} // namespace

void TErrorBox::Show(const QString& message, QWidget* raisedBy)
{
    // A hidden raiser is passed over. The owner then falls back to the active modal widget, then
    // to the active window, and may end up null.
    QWidget* owner = raisedBy && raisedBy->isVisible() ? raisedBy : nullptr;
    if (!owner)
        owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    TSkinMessageBox::Present(owner, QMessageBox::Critical, state().caption, message,
                             {QStringLiteral("确定")});
}

void TErrorBox::Show(const std::exception& error, QWidget* raisedBy)
{
    Show(state().textOf ? state().textOf(error) : QString::fromUtf8(error.what()), raisedBy);
}

void TErrorBox::ShowUnknown(QWidget* raisedBy)
{
    Show(QStringLiteral("发生未知错误。"), raisedBy);
}

void TErrorBox::SetCaption(const QString& caption)
{
    state().caption = caption;
}

QString TErrorBox::Caption()
{
    return state().caption;
}

void TErrorBox::SetTextOf(TextOf textOf)
{
    state().textOf = textOf;
}
