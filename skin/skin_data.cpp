#include "skin/skin_data.h"

#include "skin/skin_accessibility.h"
#include "skin/skin_file.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Keyboard focus shows in every skin, downloaded ones included. The first
// rules make room for a focus frame and come before the skin's own, which
// may change them; the focus rules come after, so that no rule of a skin
// hides the focus by accident. Speed buttons and link labels take focus
// from the keyboard only.
const QLatin1String
    kFocusRoom("TSkinSpeedButton, TSkinLinkLabel { border: 1px solid transparent; }\n");
const QLatin1String
    kFocusFrames("\nTSkinSpeedButton:focus, TSkinLinkLabel:focus, QAbstractItemView:focus {\n"
                 "    border: 1px solid palette(highlight);\n"
                 "}\n"
                 "QPushButton:focus { outline: 1px dotted palette(highlight); }\n"
                 "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus {\n"
                 "    border-color: palette(highlight);\n"
                 "}\n");

} // namespace

TSkinData::TSkinData(QObject* owner) : QObject(owner)
{
    // Every window draws from the holder: it is there before any of them.
    InstallSkinAccessibility();
    Apply(TSkinDescription::Charm());
}

void TSkinData::Apply(const TSkinDescription& skin)
{
    // Fusion draws every control from the palette and honours style sheets
    // fully, so one description gives the same look on every platform.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    QApplication::setPalette(skin.Palette());
    QApplication::setFont(skin.Font(QApplication::font()));
    // Setting the application style sheet re-polishes every existing widget.
    qApp->setStyleSheet(kFocusRoom + skin.StyleSheet() + kFocusFrames);
    m_current = skin;
    emit skinChanged();
}

void TSkinData::LoadFromText(const QString& text)
{
    Apply(TSkinDescription::FromText(text));
}

void TSkinData::LoadFromFile(const QString& path)
{
    LoadFromText(QString::fromUtf8(ReadSkinFile(path)));
}
