#pragma once

#include <QtGlobal>

#include <vector>

namespace velmora {

// The window-server functions that keep windows visible above the lock screen, looked up by name
// at run time. Arrays of window numbers and space ids are passed as number arrays.
namespace lockspace {
using Numbers = std::vector<qint64>;
using Function = void (*)(); // what a lookup yields; cast to the function's own type below

using MainConnectionID = qint32 (*)();
using SpaceCreate = qint32 (*)(qint32 connection, qint32 type, qint32 options);
using SpaceSetAbsoluteLevel = void (*)(qint32 connection, qint32 space, qint32 level);
using ShowSpaces = void (*)(qint32 connection, const Numbers& spaces);
using SpaceAddWindowsAndRemoveFromSpaces = void (*)(qint32 connection, qint32 space, const Numbers& windows,
                                                    qint32 flags);
using RemoveWindowsFromSpaces = void (*)(qint32 connection, const Numbers& windows, const Numbers& spaces);
} // namespace lockspace

class LockSpaceResolver {
public:
    virtual ~LockSpaceResolver() = default;

    // Loads the library that holds the functions, binding every symbol at once; false when it
    // cannot be loaded. Called once; the library stays loaded for the life of the process.
    virtual bool load() = 0;
    // The named function of the loaded library, or nullptr when it has none by that name.
    virtual lockspace::Function resolve(const char* name) = 0;
};

} // namespace velmora
