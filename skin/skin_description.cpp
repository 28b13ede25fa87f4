/*
 * Parses the text form of a skin into a description, and derives a palette, a font and a style
 * sheet from it. FromText reads [skin], [colors] and [style] sections line by line. It keeps skin
 * values as text, colours as an ordered list of key and colour pairs, and everything after the
 * [style] header verbatim as the template. It then replaces each @name in the template with that
 * colour's CSS text, so the stored sheet holds no references. Every fault goes through fail, which
 * throws a SkinError with the fault, line and item.
 */
#include "skin/skin_description.h"

#include "skin/skin_error.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

struct PaletteRole
{
    const char* key;
    QPalette::ColorRole role;
};

// Colour keys not listed here are still kept and can be used as @ references in the style sheet.
const PaletteRole kPaletteRoles[] = {
    {"window", QPalette::Window},
    {"windowText", QPalette::WindowText},
    {"base", QPalette::Base},
    {"alternateBase", QPalette::AlternateBase},
    {"text", QPalette::Text},
    {"button", QPalette::Button},
    {"buttonText", QPalette::ButtonText},
    {"brightText", QPalette::BrightText},
    {"highlight", QPalette::Highlight},
    {"highlightedText", QPalette::HighlightedText},
    {"toolTipBase", QPalette::ToolTipBase},
    {"toolTipText", QPalette::ToolTipText},
    {"link", QPalette::Link},
    {"linkVisited", QPalette::LinkVisited},
    {"placeholderText", QPalette::PlaceholderText},
    {"light", QPalette::Light},
    {"midlight", QPalette::Midlight},
    {"mid", QPalette::Mid},
    {"dark", QPalette::Dark},
    {"shadow", QPalette::Shadow},
};

// Bounds keep a hostile skin file from costing much before it is rejected.
constexpr int kMaxColors = 256;
constexpr int kMaxTextLength = 1 << 20;

[[noreturn]] void fail(SkinError::DescriptionFault fault, int line, const QString& item = QString())
{
    std::string what;
    switch (fault) {
    case SkinError::TooLong:
        what = "the text is longer than " + std::to_string(kMaxTextLength) + " characters";
        break;
    case SkinError::UnknownSection:
        what = "unknown section [" + item.toStdString() + "]";
        break;
    case SkinError::NotKeyValue:
        what = "expected key=value";
        break;
    case SkinError::BadKey:
        what = "invalid key \"" + item.toStdString() + "\"";
        break;
    case SkinError::BadColor:
        what = "invalid colour \"" + item.toStdString() + "\"";
        break;
    case SkinError::TooManyColors:
        what = "more than " + std::to_string(kMaxColors) + " colours";
        break;
    case SkinError::NoName:
        what = "no skin name";
        break;
    case SkinError::NoStyle:
        what = "no [style] section";
        break;
    case SkinError::UndefinedColor:
        what = "the style uses the undefined colour @" + item.toStdString();
        break;
    case SkinError::NoFault:
        break;
    }
    if (line > 0)
        what = "line " + std::to_string(line) + ": " + what;
    throw SkinError::InDescription(fault, line, item, "skin description: " + what);
}

// Uses the same identifier pattern as the @ references below, so every stored colour key can be
// referenced.
bool validKey(const QString& key)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(key).hasMatch();
}

} // namespace

TSkinDescription TSkinDescription::FromText(const QString& text)
{
    if (text.size() > kMaxTextLength)
        fail(SkinError::TooLong, 0);

    TSkinDescription skin;
    enum class Section
    {
        None,
        Skin,
        Colors,
        Style
    } section = Section::None;
    // Kept apart from section because a [style] header on the last line still counts, leaving an
    // empty template.
    bool sawStyle = false;
    // Splitting on '\n' alone leaves '\r' on CRLF lines. trimmed() drops it from key=value lines,
    // while the style template keeps it.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        // Tested before trimming, so the sheet keeps its blank lines, comment-like lines and
        // indentation from the line after the header on.
        if (section == Section::Style) {
            // The style sheet runs to the end, taken as it is.
            skin.m_styleTemplate = lines.mid(i).join(QLatin1Char('\n'));
            break;
        }
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed().toLower();
            if (name == QLatin1String("skin"))
                section = Section::Skin;
            else if (name == QLatin1String("colors"))
                section = Section::Colors;
            else if (name == QLatin1String("style")) {
                section = Section::Style;
                sawStyle = true;
            } else
                fail(SkinError::UnknownSection, lineNo, name);
            // Headers may repeat, so later [skin] or [colors] lines add to the earlier ones.
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 refuses both a line with no '=' (-1) and one starting with '=' (0). Any
        // key=value line before the first header is refused too.
        if (eq <= 0 || section == Section::None)
            fail(SkinError::NotKeyValue, lineNo);
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (!validKey(key))
            fail(SkinError::BadKey, lineNo, key);
        if (section == Section::Skin) {
            skin.m_values.insert(key, value);
        } else {
            const QColor color = QColor::fromString(value);
            static const QRegularExpression hex(
                QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
            // Only #RRGGBB or #AARRGGBB is accepted, so named colours and #RGB fail even though
            // QColor would parse them. Alpha comes first: #80FF0000 is red at alpha 128.
            if (!hex.match(value).hasMatch() || !color.isValid())
                fail(SkinError::BadColor, lineNo, value);
            auto it = std::find_if(skin.m_colors.begin(), skin.m_colors.end(),
                                   [&](const auto& c) { return c.first == key; });
            // A repeated key keeps its first position, takes the new colour, and does not count
            // against kMaxColors.
            if (it != skin.m_colors.end())
                it->second = color;
            else if (skin.m_colors.size() >= kMaxColors)
                fail(SkinError::TooManyColors, lineNo);
            else
                skin.m_colors.append({key, color});
        }
    }
    // Nothing after [style] is parsed as keys, so the name has to appear in a section before it.
    if (skin.Name().isEmpty())
        fail(SkinError::NoName, 0);
    if (!sawStyle)
        fail(SkinError::NoStyle, 0);

    // Resolve @colour references once, so applying the skin is cheap.
    static const QRegularExpression ref(QStringLiteral("@([A-Za-z_][A-Za-z0-9_]*)"));
    QString resolved;
    qsizetype last = 0;
    // Copies the text between matches and substitutes each colour. For example, "color: @text;"
    // with text=#202020 gives "color: #202020;", and text=#80FF0000 gives "rgba(255, 0, 0, 128)".
    auto matches = ref.globalMatch(skin.m_styleTemplate);
    while (matches.hasNext()) {
        const auto m = matches.next();
        const QColor color = skin.Color(m.captured(1));
        if (!color.isValid())
            fail(SkinError::UndefinedColor, 0, m.captured(1));
        resolved += QStringView(skin.m_styleTemplate).mid(last, m.capturedStart() - last);
        resolved += color.alpha() == 255 ? color.name(QColor::HexRgb)
                                         : QStringLiteral("rgba(%1, %2, %3, %4)")
                                               .arg(color.red())
                                               .arg(color.green())
                                               .arg(color.blue())
                                               .arg(color.alpha());
        last = m.capturedEnd();
    }
    resolved += QStringView(skin.m_styleTemplate).mid(last);
    // m_styleTemplate keeps the @ references for ToText and operator==, while m_styleSheet holds
    // the resolved text.
    skin.m_styleSheet = resolved;
    return skin;
}

// If opening or parsing throws, the static is left uninitialised and the next call tries again.
TSkinDescription TSkinDescription::Charm()
{
    // Parsed once through the same path as any skin file.
    static const TSkinDescription charm = [] {
        QFile file(QStringLiteral(":/lumo/skins/charm.skin"));
        if (!file.open(QIODevice::ReadOnly))
            throw SkinError(SkinError::NoBuiltinSkin, file.errorString().toStdString(),
                            file.fileName());
        return FromText(QString::fromUtf8(file.readAll()));
    }();
    return charm;
}

// Colours with alpha below 255 are written as #AARRGGBB, which FromText reads back as the same
// colour. The template follows the [style] header unchanged.
QString TSkinDescription::ToText() const
{
    QString text = QStringLiteral("[skin]\n");
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    text += QStringLiteral("[colors]\n");
    for (const auto& c : m_colors)
        text += c.first + QLatin1Char('=') +
                c.second.name(c.second.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb) +
                QLatin1Char('\n');
    text += QStringLiteral("[style]\n") + m_styleTemplate;
    return text;
}

int TSkinDescription::Metric(const QString& key, int fallback) const
{
    bool ok = false;
    const int value = m_values.value(key).toInt(&ok);
    return ok ? value : fallback;
}

// An invalid QColor means the key is undefined, which is what FromText tests for unresolved
// references.
QColor TSkinDescription::Color(const QString& key) const
{
    for (const auto& c : m_colors)
        if (c.first == key)
            return c.second;
    return {};
}

// Roles the skin omits keep the default palette's colours. disabledText overrides the three text
// roles in the Disabled group only.
QPalette TSkinDescription::Palette() const
{
    QPalette palette;
    for (const auto& role : kPaletteRoles) {
        const QColor color = Color(QLatin1String(role.key));
        if (color.isValid())
            palette.setColor(role.role, color);
    }
    const QColor disabled = Color(QStringLiteral("disabledText"));
    if (disabled.isValid()) {
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, disabled);
    }
    return palette;
}

// A font value such as "Sans, Serif ," becomes the list Sans, Serif. An empty list keeps base's
// families, and a fontSize outside 1 to 72 or not a number keeps base's size.
QFont TSkinDescription::Font(const QFont& base) const
{
    QFont font = base;
    QStringList families;
    for (const QString& family : Value(QStringLiteral("font")).split(QLatin1Char(','))) {
        if (!family.trimmed().isEmpty())
            families << family.trimmed();
    }
    if (!families.isEmpty())
        font.setFamilies(families);
    const int size = Metric(QStringLiteral("fontSize"), 0);
    if (size > 0 && size <= 72)
        font.setPointSize(size);
    return font;
}

bool TSkinDescription::operator==(const TSkinDescription& other) const
{
    return m_values == other.m_values && m_colors == other.m_colors &&
           m_styleTemplate == other.m_styleTemplate;
}
