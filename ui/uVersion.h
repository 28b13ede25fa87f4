#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TMainForm;

// The about / update-history window: shows the text of one file beside the
// executable and the client's version line. Shown modally from the main
// menu; its memo keeps the text of the last file loaded into it.
class TVerFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TVerFrm(const TMainForm& mainForm);

    // Shows the window modally under `caption`; `text` replaces the text of
    // the memo, none keeps the text it has. Returns when it is closed.
    void ShowText(const QString& caption, const std::optional<QString>& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void SkinButton1Click();

    const TMainForm& MainForm;

    // Controls.
    QPlainTextEdit* VerM1;
    QFrame* SkinPanel3;
    QLabel* VerText;
    QPushButton* SkinButton1;
};
