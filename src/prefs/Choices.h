#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace velmora {

// Which screens get a notch. Stored as its raw string.
enum class DisplayChoice { builtIn, main, all };

inline constexpr std::array<DisplayChoice, 3> allDisplayChoices{DisplayChoice::builtIn, DisplayChoice::main,
                                                                 DisplayChoice::all};
QString rawValue(DisplayChoice choice);
// An exact, case-sensitive match of a raw value, else none.
std::optional<DisplayChoice> displayChoiceFromRaw(const QString& raw);

// Accent colour of the notch's controls. The raw value is the case name.
enum class AccentChoice { white, blue, purple, pink, red, orange, yellow, green, teal };

inline constexpr std::array<AccentChoice, 9> allAccentChoices{
    AccentChoice::white,  AccentChoice::blue,   AccentChoice::purple, AccentChoice::pink, AccentChoice::red,
    AccentChoice::orange, AccentChoice::yellow, AccentChoice::green,  AccentChoice::teal};
QString rawValue(AccentChoice choice);
std::optional<AccentChoice> accentChoiceFromRaw(const QString& raw);
// The raw value with its first letter capitalised ("Teal").
QString title(AccentChoice choice);
QColor color(AccentChoice choice);

} // namespace velmora

Q_DECLARE_METATYPE(velmora::DisplayChoice)
Q_DECLARE_METATYPE(velmora::AccentChoice)
