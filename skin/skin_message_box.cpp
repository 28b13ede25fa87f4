#include "skin/skin_message_box.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QQueue>
#include <QWidget>

#include <utility>

namespace {

struct TestHooks
{
    QQueue<TSkinMessageBox::Answer> next;
    std::optional<TSkinMessageBox::Answer> automatic;
    QList<TShownMessage> shown;
};

TestHooks& hooks()
{
    static TestHooks instance;
    return instance;
}

} // namespace

TSkinMessageBox::TSkinMessageBox(QWidget* home) : QObject(home), m_home(home)
{
    setObjectName(QStringLiteral("MsgDlg"));
}

QWidget* TSkinMessageBox::OwnerFor(QWidget* raisedBy) const
{
    // A window that has gone from the screen since (a dialog closed while
    // its request ran) hands its box to the main window.
    return raisedBy && raisedBy->isVisible() ? raisedBy : m_home;
}

void TSkinMessageBox::ShowInfo(const QString& text, QWidget* raisedBy)
{
    Present(OwnerFor(raisedBy), QMessageBox::Information, QStringLiteral("提示信息"), text,
            {QStringLiteral("确定")});
}

TSkinMessageBox::Answer TSkinMessageBox::AskOkCancel(const QString& text, QWidget* raisedBy)
{
    const int chosen =
        Present(OwnerFor(raisedBy), QMessageBox::Question, QStringLiteral("提示信息"), text,
                {QStringLiteral("确定"), QStringLiteral("取消")});
    return chosen == 0 ? Answer::Ok : Answer::Cancel;
}

int TSkinMessageBox::Present(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                             const QString& text, const QStringList& buttons)
{
    // The box's parent window: the window manager keeps the box above it,
    // centres it there and gives that window back its activation, and no
    // other window of the client comes forward for it.
    QWidget* window = owner && owner->isVisible() ? owner->window() : nullptr;
    const int escape = static_cast<int>(buttons.size()) - 1;
    TestHooks& h = hooks();
    if (!h.next.isEmpty() || h.automatic) {
        const Answer answer = h.next.isEmpty() ? *h.automatic : h.next.dequeue();
        h.shown.append({caption, text, buttons, window});
        return answer == Answer::Ok ? 0 : escape;
    }

    QMessageBox box(icon, caption, text, QMessageBox::NoButton, window);
    box.setObjectName(QStringLiteral("MsgDlg"));
    QList<QPointer<QAbstractButton>> added;
    for (int i = 0; i < buttons.size(); ++i) {
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        added.append(box.addButton(buttons[i], role));
    }
    if (!added.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(added.first().data()));
        box.setEscapeButton(added.last().data());
    }
    const QPointer<QWidget> back = window;
    box.exec();
    const int chosen = static_cast<int>(added.indexOf(box.clickedButton()));
    // Back to the window the user was working in, even where the window
    // system would pick another.
    if (back && back->isVisible())
        back->activateWindow();
    return chosen >= 0 ? chosen : escape;
}

void TSkinMessageBox::setNextAnswer(Answer answer)
{
    hooks().next.enqueue(answer);
}

void TSkinMessageBox::setAutoAnswer(std::optional<Answer> answer)
{
    hooks().automatic = answer;
}

QList<TShownMessage> TSkinMessageBox::takeShownMessages()
{
    return std::exchange(hooks().shown, {});
}

void TSkinMessageBox::resetTestHooks()
{
    hooks() = TestHooks{};
}
