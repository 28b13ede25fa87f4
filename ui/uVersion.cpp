/*
 * Builds the about / update-history dialog: a read-only memo above a 30-pixel bar holding the
 * version line and a close button. ShowText loads the memo and runs the dialog modally. Each show
 * the application makes, as opposed to one the system makes, rebuilds the version line from the
 * main window's fields.
 */
#include "ui/uVersion.h"

#include "skin/guarded.h"
#include "ui/uMain.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

// The dialog has no parent, so it is a top-level window; the main window it refers to must outlive
// it.
TVerFrm::TVerFrm(const TMainForm& mainForm) : QDialog(nullptr), MainForm(mainForm)
{
    setObjectName(QStringLiteral("VerFrm"));
    setWindowTitle(QStringLiteral("关于软件"));
    // Fixed frame with the close button only.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(505, 342);

    VerM1 = new QPlainTextEdit(this);
    VerM1->setObjectName(QStringLiteral("VerM1"));
    VerM1->setReadOnly(true);
    VerM1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    VerM1->verticalScrollBar()->setObjectName(QStringLiteral("VerSB1"));
    // One empty line until a file is loaded.
    VerM1->setPlainText(QString());

    SkinPanel3 = new QFrame(this);
    SkinPanel3->setObjectName(QStringLiteral("SkinPanel3"));
    SkinPanel3->setFrameShape(QFrame::StyledPanel);
    SkinPanel3->setFixedHeight(30);
    VerText = new QLabel(SkinPanel3);
    VerText->setObjectName(QStringLiteral("VerText"));
    VerText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SkinButton1 = new QPushButton(QStringLiteral("关 闭"), SkinPanel3);
    SkinButton1->setObjectName(QStringLiteral("SkinButton1"));
    SkinButton1->setFixedWidth(75);

    auto* bar = new QHBoxLayout(SkinPanel3);
    bar->setContentsMargins(8, 2, 3, 2);
    bar->addWidget(VerText, 1);
    bar->addWidget(SkinButton1);
    // The memo gets stretch 1, so of the fixed 342-pixel height it takes everything but the
    // 30-pixel bar.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(VerM1, 1);
    column->addWidget(SkinPanel3);

    connect(SkinButton1, &QPushButton::clicked, this, guarded(this, &TVerFrm::SkinButton1Click));
}

void TVerFrm::ShowText(const QString& caption, const std::optional<QString>& text)
{
    if (text)
        VerM1->setPlainText(*text);
    // The caption is set before exec() because FormShow, run from the show event inside exec(),
    // copies it into the memo's accessible name.
    setWindowTitle(caption);
    exec();
}

void TVerFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing;
    // they leave the version line as it is.
    if (!event->spontaneous())
        FormShow();
}

void TVerFrm::FormShow()
{
    // A line feed and a carriage return first, then the version line.
    VerText->setText(QStringLiteral("\n\r程序版本：v") + MainForm.app_version +
                     QStringLiteral("  Build ") + MainForm.app_build);
    // The memo holds the about text or the history, as the caption says.
    VerM1->setAccessibleName(windowTitle());
}

void TVerFrm::SkinButton1Click()
{
    // Closing ends the exec() in ShowText.
    close();
}
