#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// What a box showed, as recorded while tests answer boxes ahead of time.
struct TShownMessage
{
    QString caption;
    QString text;
    QStringList buttons;
    // The window the box would have belonged to, or null.
    QPointer<QWidget> owner;
};

// The skinned message box (the main window's MsgDlg): modal, drawn with the
// current skin. Every box of the client, the default error box included,
// goes through Present, so tests can answer any of them ahead of time.
class TSkinMessageBox : public QObject
{
    Q_OBJECT

public:
    enum class Answer
    {
        Ok,
        Cancel
    };

    // `home`: the window the box belongs to when the window that raised it
    // is not on the screen (the main window).
    explicit TSkinMessageBox(QWidget* home);

    // A box belongs to the window whose action raised it, `raisedBy` (any
    // widget of it): modal, transient for it and centred on it, and that
    // window is active again once the box closes.
    // Caption "提示信息", one button "确定".
    void ShowInfo(const QString& text, QWidget* raisedBy);
    // Caption "提示信息", buttons "确定" and "取消"; closing the box answers Cancel.
    Answer AskOkCancel(const QString& text, QWidget* raisedBy);

    // Shows a modal box over `owner`'s window (none: over no window) and
    // returns the index of the button chosen; Escape and the frame's close
    // button choose the last button.
    static int Present(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                       const QString& text, const QStringList& buttons);

    // Test hooks. A queued answer is used by the next box, which is then
    // recorded and not shown; with an automatic answer every box is
    // answered that way. Ok chooses the first button, Cancel the last.
    static void setNextAnswer(Answer answer);
    static void setAutoAnswer(std::optional<Answer> answer);
    static QList<TShownMessage> takeShownMessages();
    static void resetTestHooks();

private:
    QWidget* OwnerFor(QWidget* raisedBy) const;

    QWidget* m_home;
};
