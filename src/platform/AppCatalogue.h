#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace velmora {

// Installed applications, found by their identifier.
class AppCatalogue {
public:
    virtual ~AppCatalogue() = default;
    // Where the application with this identifier is described, or none when no installed
    // application has it.
    virtual std::optional<QString> applicationPath(const QString& appID) const = 0;
    // The icon of the application at `path` (as returned above), `pixels` square; a generic icon
    // when it names none, null when there is none either.
    virtual QImage icon(const QString& path, int pixels) const = 0;
};

} // namespace velmora
