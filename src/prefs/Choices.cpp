/*
 * Maps each choice to its stored text and back, and an accent to its label and colour. The reverse
 * lookups try rawValue on every entry of the header's arrays, so the names are spelled out only in
 * the switches. A new case needs both a switch entry and an array entry: without the latter it
 * could be written but not read back.
 */
#include "prefs/Choices.h"

namespace velmora {

QString rawValue(DisplayChoice choice) {
    switch (choice) {
    case DisplayChoice::builtIn: return QStringLiteral("builtIn");
    case DisplayChoice::main: return QStringLiteral("main");
    case DisplayChoice::all: return QStringLiteral("all");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<DisplayChoice> displayChoiceFromRaw(const QString& raw) {
    // No listed case has an empty name, so empty text finds nothing, and neither does "Main".
    for (auto c : allDisplayChoices)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

QString rawValue(AccentChoice choice) {
    switch (choice) {
    case AccentChoice::white: return QStringLiteral("white");
    case AccentChoice::blue: return QStringLiteral("blue");
    case AccentChoice::purple: return QStringLiteral("purple");
    case AccentChoice::pink: return QStringLiteral("pink");
    case AccentChoice::red: return QStringLiteral("red");
    case AccentChoice::orange: return QStringLiteral("orange");
    case AccentChoice::yellow: return QStringLiteral("yellow");
    case AccentChoice::green: return QStringLiteral("green");
    case AccentChoice::teal: return QStringLiteral("teal");
    }
    return {};
}

std::optional<AccentChoice> accentChoiceFromRaw(const QString& raw) {
    for (auto c : allAccentChoices)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

QString title(AccentChoice choice) {
    QString t = rawValue(choice);
    // Indexing an empty string would be out of range.
    if (!t.isEmpty()) t[0] = t[0].toUpper();
    return t;
}

QColor color(AccentChoice choice) {
    switch (choice) {
    case AccentChoice::white: return QColor::fromRgbF(0.94f, 0.94f, 0.94f, 1.0f);
    case AccentChoice::blue: return QColor::fromRgbF(0.35f, 0.62f, 1.0f);
    case AccentChoice::purple: return QColor::fromRgbF(0.69f, 0.45f, 1.0f);
    case AccentChoice::pink: return QColor::fromRgbF(1.0f, 0.42f, 0.72f);
    case AccentChoice::red: return QColor::fromRgbF(1.0f, 0.38f, 0.36f);
    case AccentChoice::orange: return QColor::fromRgbF(1.0f, 0.62f, 0.25f);
    case AccentChoice::yellow: return QColor::fromRgbF(1.0f, 0.84f, 0.27f);
    case AccentChoice::green: return QColor::fromRgbF(0.35f, 0.86f, 0.47f);
    case AccentChoice::teal: return QColor::fromRgbF(0.3f, 0.84f, 0.86f);
    }
    // A default QColor is an invalid colour, not black by choice.
    return {};
}

} // namespace velmora
