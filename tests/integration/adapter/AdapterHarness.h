/*
 * Wraps the processes an adapter test needs: a single adapter run to completion, a test player
 * driven by text lines, and a long-running stream whose JSON lines are merged into one state. A
 * test describes a track to a player and reads the effect from the stream, or runs a command and
 * looks for the call in the player's output. The stream takes in lines through a signal, so its
 * state moves on only while events are processed, as in the QTRY macros. The paths come from
 * VELMORA_STAGE, which must be set beforehand.
 */
#pragma once

// Runs the real adapter (through perl and the staged script, as the service does) and test players
// on the private session bus, and merges the stream's lines the way the stream reader does.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace adapter_test {

inline QString stage() {
    return qEnvironmentVariable("VELMORA_STAGE");
}
inline QString scriptPath() {
    return stage() + QStringLiteral("/share/velmora/mediaremote-adapter.pl");
}
inline QString frameworkPath() {
    return stage() + QStringLiteral("/lib/velmora/MediaRemoteAdapter.framework");
}
inline QString bridgePath() {
    return frameworkPath() + QStringLiteral("/mpris-bridge");
}

// The framework path always comes before the command: {"send", "0"} becomes script, framework,
// send, 0.
inline QStringList adapterArguments(const QStringList& rest) {
    return QStringList{scriptPath(), frameworkPath()} + rest;
}

// One run of the adapter with some arguments, to completion.
struct Finished {
    // Stays -1 when the run did not end normally, which keeps a crash or a timeout apart from the
    // adapter's own exit codes.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Finished runAdapter(const QStringList& rest, int timeoutMs = 10000,
                           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/usr/bin/perl"), adapterArguments(rest));
    Finished f;
    // Covers a failed start, a timeout and a crash alike. The process is ended and reaped before
    // the QProcess goes out of scope, and the output is left empty.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return f;
    }
    f.exitCode = p.exitCode();
    f.out = p.readAllStandardOutput();
    f.err = p.readAllStandardError();
    return f;
}

// A test MPRIS player process, driven through its standard input.
class Player {
public:
    explicit Player(QString suffix, QString desktopEntry = {})
        : m_suffix(std::move(suffix)), m_desktopEntry(std::move(desktopEntry)) {}
    ~Player() { quit(); }

    QString busName() const { return QStringLiteral("org.mpris.MediaPlayer2.") + m_suffix; }

    // Returns only after the player has printed "ready", so a test can send it commands straight
    // away.
    bool start() {
        QStringList args{m_suffix};
        if (!m_desktopEntry.isEmpty()) args << m_desktopEntry;
        m_process.start(QStringLiteral(MPRIS_TEST_PLAYER), args);
        if (!m_process.waitForStarted(5000)) return false;
        return waitForOutput("ready");
    }
    // Returns once the line is written, not once the player has acted on it. Where order between
    // two players matters, wait for the effect of the first command before sending the second.
    void command(const QByteArray& line) {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(1000);
    }
    void track(const QJsonObject& description) {
        // Compact form, because a command is one line and indented JSON would break it into
        // several.
        command("track " + QJsonDocument(description).toJson(QJsonDocument::Compact));
    }
    // The output is never cleared, so text from an earlier call matches at once; count occurrences
    // to wait for a repeat. End the text with a newline where one call is the beginning of
    // another, as "call Play" is of "call PlayPause".
    bool waitForOutput(const QByteArray& text, int timeoutMs = 5000) {
        QElapsedTimer t;
        t.start();
        while (!m_output.contains(text)) {
            if (t.elapsed() > timeoutMs) return false;
            m_process.waitForReadyRead(50);
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }
    QByteArray output() {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    // Does nothing when the process is not running, so calling it before the destructor does is
    // fine.
    void quit() {
        if (m_process.state() == QProcess::NotRunning) return;
        command("quit");
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QString m_suffix;
    QString m_desktopEntry;
    QProcess m_process;
    QByteArray m_output;
};

// The adapter's stream, run exactly as the service runs it, with every line kept and merged.
class Stream {
public:
    // Ends the process while the buffer and the state still exist: they are destroyed before
    // m_process, whose signal calls read().
    ~Stream() { stop(); }

    bool start(int debounceMs = 30,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        m_process.setProcessEnvironment(env);
        // Connected before the start, so the first line cannot be missed.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.start(QStringLiteral("/usr/bin/perl"),
                        adapterArguments({QStringLiteral("stream"), QStringLiteral("--micros"),
                                          QStringLiteral("--debounce=%1").arg(debounceMs)}));
        return m_process.waitForStarted(5000);
    }
    // Ends it with SIGTERM; its exit status, or -1 when it did not end normally in time.
    int stop() {
        if (m_process.state() == QProcess::NotRunning) return m_process.exitCode();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        // A process that SIGTERM itself kills counts as crashed and gives -1. To get 0, the bridge
        // has to handle the signal and exit by itself.
        if (!m_process.waitForFinished(5000) || m_process.exitStatus() != QProcess::NormalExit) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        return m_process.exitCode();
    }
    QProcess& process() { return m_process; }

    const QList<QJsonObject>& lines() const { return m_lines; }
    // Needs at least one line; wait for lines() to fill first.
    const QJsonObject& lastLine() const { return m_lines.last(); }
    // The payload as the reader has it after every line so far.
    const QJsonObject& state() const { return m_state; }
    QJsonValue value(const QString& key) const { return m_state.value(key); }

private:
    void read() {
        m_buffer += m_process.readAllStandardOutput();
        // A chunk may end in the middle of a line. Complete lines are taken off the front and the
        // rest waits for the next chunk.
        for (qsizetype nl; (nl = m_buffer.indexOf('\n')) >= 0;) {
            const QByteArray line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 1);
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.isEmpty())
                qWarning("unparsable line from the adapter: %s", line.left(200).constData());
            // An unparsable line is kept too, as an empty object, and then empties the state below
            // because it has no diff flag.
            m_lines.append(object);
            const QJsonObject payload = object.value(QStringLiteral("payload")).toObject();
            if (object.value(QStringLiteral("diff")).toBool()) {
                // Null removes a key, another value replaces it, and a key left out stays. {title:
                // A, artworkData: x} with the diff {title: B, artworkData: null} becomes {title:
                // B}.
                for (auto it = payload.begin(); it != payload.end(); ++it) {
                    if (it.value().isNull())
                        m_state.remove(it.key());
                    else
                        m_state.insert(it.key(), it.value());
                }
            } else {
                m_state = payload;
            }
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QList<QJsonObject> m_lines;
    QJsonObject m_state;
};

// Compares with a real false, so a line without the flag counts as neither full nor diff.
inline bool isFull(const QJsonObject& line) {
    return line.value(QStringLiteral("diff")) == QJsonValue(false);
}
inline bool isDiff(const QJsonObject& line) {
    return line.value(QStringLiteral("diff")) == QJsonValue(true);
}
inline QJsonObject payloadOf(const QJsonObject& line) {
    return line.value(QStringLiteral("payload")).toObject();
}

} // namespace adapter_test
