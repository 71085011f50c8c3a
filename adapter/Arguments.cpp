/*
 * Reads a command line whose first word picks the command and whose remaining words belong to that
 * command. Each branch fills just the fields of its own command, and the others keep the defaults
 * from the struct. Nothing is thrown or printed: bad input ends in failure(), so the caller has to
 * look at error before using any other field.
 */
#include "adapter/Arguments.h"

#include <limits>

namespace velmora::adapter {
namespace {

// A plain decimal integer: digits only, no sign, no spaces, and it fits in the given bound.
bool parseDecimal(const QString& text, qint64 max, qint64& out) {
    if (text.isEmpty() || text.size() > 19) return false;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return false;
        const int digit = c.unicode() - u'0';
        // Tested before the multiplication, so that value cannot overflow. With max 5, "6" fails
        // at once (0 == 5 / 10 and 6 > 5), while "12" gets past the 1 and fails at the 2, because
        // 1 > 0.
        if (value > max / 10 || (value == max / 10 && digit > max % 10)) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

Arguments failure(QString why) {
    // command keeps its default, stream, so only error tells a failure from a valid stream
    // request.
    Arguments a;
    a.error = std::move(why);
    return a;
}

} // namespace

Arguments Arguments::parse(const QStringList& args) {
    if (args.isEmpty()) return failure(QStringLiteral("no command given"));
    const QString& command = args.first();
    Arguments a;

    if (command == u"stream") {
        a.command = Command::stream;
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString& option = args[i];
            qint64 ms = 0;
            if (option == u"--micros") {
                // Times are always written in microseconds; the option is accepted for the caller's sake.
            } else if (option.startsWith(u"--debounce=") && parseDecimal(option.mid(11), maxDebounceMs, ms)) {
                a.debounceMs = int(ms);
            } else {
                return failure(QStringLiteral("unknown stream option \"%1\"").arg(option));
            }
        }
        return a;
    }

    if (command == u"send") {
        qint64 code = 0;
        if (args.size() != 2 || !parseDecimal(args[1], 5, code))
            return failure(QStringLiteral("send takes one command number from 0 to 5"));
        a.command = Command::send;
        a.sendCode = int(code);
        return a;
    }

    if (command == u"seek") {
        qint64 micros = 0;
        if (args.size() != 2 || !parseDecimal(args[1], std::numeric_limits<qint64>::max(), micros))
            return failure(QStringLiteral("seek takes one position in whole microseconds"));
        a.command = Command::seek;
        a.seekMicros = micros;
        return a;
    }

    return failure(QStringLiteral("unknown command \"%1\"").arg(command));
}

} // namespace velmora::adapter
