// mpris-test-player NAME [DESKTOP_ENTRY]: an MPRIS player at org.mpris.MediaPlayer2.NAME, driven
// by lines on standard input:
//   track {"title":..,"artist":[..],"album":..,"length":µs,"artUrl":..,"trackid":"/.."}
//   status Playing|Paused|Stopped     rate R     seek µs (emits Seeked)     position µs (silent)
//   quit
// It prints "ready" once it is on the bus and "call METHOD [ARGS]" for every method a client
// calls. It exits when its standard input closes, so a test that dies leaves no player behind.
#include "TestPlayer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

void runCommand(TestPlayer& player, const QByteArray& line) {
    const qsizetype space = line.indexOf(' ');
    const QByteArray verb = space < 0 ? line : line.left(space);
    const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    if (verb == "track")
        player.setTrack(QJsonDocument::fromJson(arg).object().toVariantMap());
    else if (verb == "status")
        player.setStatus(QString::fromUtf8(arg));
    else if (verb == "rate")
        player.setRate(arg.toDouble());
    else if (verb == "seek")
        player.seekTo(arg.toLongLong());
    else if (verb == "position")
        player.setPositionSilently(arg.toLongLong());
    else if (verb == "quit")
        QCoreApplication::quit();
    else
        say(QStringLiteral("unknown ") + QString::fromUtf8(line));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: mpris-test-player NAME [DESKTOP_ENTRY]\n");
        return 2;
    }
    TestPlayer player(QDBusConnection::sessionBus(), args[1], args.value(2));
    QObject::connect(&player, &TestPlayer::called,
                     [](const QString& call) { say(QStringLiteral("call ") + call); });
    if (!player.publish()) {
        std::fprintf(stderr, "mpris-test-player: cannot publish %s\n", qPrintable(player.busName()));
        return 1;
    }

    QByteArray buffer;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            QCoreApplication::quit();
            input.setEnabled(false);
            return;
        }
        buffer.append(chunk, n);
        for (qsizetype nl; (nl = buffer.indexOf('\n')) >= 0;) {
            const QByteArray line = buffer.left(nl).trimmed();
            buffer.remove(0, nl + 1);
            if (!line.isEmpty()) runCommand(player, line);
        }
    });
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}
