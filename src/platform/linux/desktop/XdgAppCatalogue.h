#pragma once

#include "platform/AppCatalogue.h"

namespace velmora {

// AppCatalogue over XDG desktop entries: the application "ID" is described by
// applications/ID.desktop in the XDG data directories, and its icon is the entry's Icon= through
// the icon theme.
class XdgAppCatalogue final : public AppCatalogue {
public:
    // Identifiers containing "/" or ".." (which could leave the applications folders) find nothing.
    std::optional<QString> applicationPath(const QString& appID) const override;
    QImage icon(const QString& path, int pixels) const override;

    // The Icon= value of a desktop entry's main group, unescaped; "" when there is none.
    static QString iconName(const QByteArray& desktopEntry);
};

} // namespace velmora
