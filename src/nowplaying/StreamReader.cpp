/*
 * Turns raw pipe output into now-playing updates. Chunks passed to feed are cut at newlines, with
 * an unfinished line held in m_buffer until a later chunk completes it. Each completed line is
 * parsed as JSON and its payload merged into m_state, from which the whole record is then rebuilt,
 * so a line that names one changed property still yields a full record. Artwork is decoded only
 * when a line could have altered it, and the result goes to m_deliver before the next line is
 * handled.
 */
#include "nowplaying/StreamReader.h"

#include "nowplaying/Artwork.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace velmora {
namespace {

const QString kPayload = QStringLiteral("payload");
const QString kDiff = QStringLiteral("diff");
const QString kTitle = QStringLiteral("title");
const QString kArtist = QStringLiteral("artist");
const QString kAlbum = QStringLiteral("album");
const QString kParentBundleID = QStringLiteral("parentApplicationBundleIdentifier");
const QString kBundleID = QStringLiteral("bundleIdentifier");
const QString kPlaying = QStringLiteral("playing");
const QString kDuration = QStringLiteral("durationMicros");
const QString kElapsed = QStringLiteral("elapsedTimeMicros");
const QString kTimestamp = QStringLiteral("timestampEpochMicros");
const QString kRate = QStringLiteral("playbackRate");
const QString kArtworkData = QStringLiteral("artworkData");

using State = StreamReader::State;

QJsonValue valueAt(const State& state, const QString& key) {
    const auto it = state.find(key);
    return it == state.end() ? QJsonValue(QJsonValue::Undefined) : it->second;
}

std::optional<QString> stringAt(const State& state, const QString& key) {
    const QJsonValue v = valueAt(state, key);
    if (v.isString()) return v.toString();
    return std::nullopt;
}

std::optional<double> numberAt(const State& state, const QString& key) {
    const QJsonValue v = valueAt(state, key);
    if (v.isDouble()) return v.toDouble();
    return std::nullopt;
}

// A value that owns its data. Objects and arrays already have storage of their own.
QJsonValue owned(const QJsonValue& v) {
    return v.isString() ? QJsonValue(v.toString()) : v;
}

} // namespace

StreamReader::StreamReader(Deliver deliver, Clock clock, qsizetype maxLineBytes)
    : m_deliver(std::move(deliver)), m_clock(std::move(clock)), m_maxLineBytes(maxLineBytes) {}

double StreamReader::systemClock() {
    using namespace std::chrono;
    // Counting in microseconds before the division keeps the fraction of a second: 1,500,000
    // becomes 1.5.
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1e6;
}

void StreamReader::feed(QByteArrayView chunk) {
    while (!chunk.isEmpty()) {
        const qsizetype newline = chunk.indexOf('\n');
        const QByteArrayView part = newline < 0 ? chunk : chunk.first(newline);
        chunk = newline < 0 ? QByteArrayView() : chunk.sliced(newline + 1);

        if (m_discarding) {
            // The rest of a line that was too long: dropped up to and including its newline.
            if (newline >= 0) m_discarding = false;
            continue;
        }
        // Checked before appending, so m_buffer cannot outgrow the limit. With a limit of 10, 6
        // bytes held and 5 arriving, the line is dropped. If its newline is in this chunk the next
        // line starts clean; otherwise m_discarding skips the remainder.
        if (m_buffer.size() + part.size() > m_maxLineBytes) {
            m_buffer.clear();
            m_discarding = newline < 0;
            continue;
        }
        if (newline < 0) {
            m_buffer.append(part);
            continue;
        }
        if (m_buffer.isEmpty()) {
            // The usual case: a whole line within one chunk, handled without copying it.
            if (!part.isEmpty()) handleLine(part);
            continue;
        }
        m_buffer.append(part);
        // The buffer is emptied before the line is handled, so the next line starts from nothing.
        const QByteArray line = std::exchange(m_buffer, QByteArray());
        handleLine(line);
    }
}

void StreamReader::handleLine(QByteArrayView line) {
    // The parser copies what it keeps, so the bytes need not outlive this call.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()));
    if (!doc.isObject()) return;
    const QJsonObject root = doc.object();
    const QJsonValue payloadValue = root.value(kPayload);
    if (!payloadValue.isObject()) return;
    const QJsonObject payload = payloadValue.toObject();
    const QJsonValue diff = root.value(kDiff);
    const bool isChangeSet = diff.isBool() && diff.toBool();

    // A line without a true diff is a full snapshot, so properties it leaves out must not survive
    // from earlier lines.
    if (!isChangeSet) m_state.clear();
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        // In a change set null means the property is gone. In a snapshot it is stored as null,
        // which the typed readers treat as missing.
        if (isChangeSet && it.value().isNull())
            m_state.erase(it.key());
        else
            m_state.insert_or_assign(it.key(), owned(it.value()));
    }

    Update update;
    update.info = parseNowPlaying(m_state, m_clock());
    // A change set that doesn't mention artwork leaves artworkChanged false, sparing a decode. One
    // that sets it to null, or to data that cannot be decoded, reports a change with a null image.
    if (!isChangeSet || payload.contains(kArtworkData)) {
        update.artworkChanged = true;
        const QJsonValue art = valueAt(m_state, kArtworkData);
        if (art.isString()) {
            if (auto decoded = decodeArtwork(art.toString())) {
                update.artwork = std::move(decoded->image);
                update.tint = decoded->tint;
            }
        }
    }
    m_deliver(std::move(update));
}

std::optional<NowPlaying> StreamReader::parseNowPlaying(const State& state, double nowEpochSeconds) {
    NowPlaying np;
    const auto title = stringAt(state, kTitle);
    if (!title || title->isEmpty()) return std::nullopt;
    // Every text is bounded here, once, so that nothing downstream lays out more than a notch shows.
    np.title = boundedText(*title);
    // The parent's identifier wins; the item's own is used only when the parent's is absent or not
    // a string.
    np.appBundleID = boundedText(
        stringAt(state, kParentBundleID).value_or(stringAt(state, kBundleID).value_or(QString())));
    const QJsonValue playing = valueAt(state, kPlaying);
    np.isPlaying = playing.isBool() && playing.toBool();
    const auto timestamp = numberAt(state, kTimestamp);
    // Times arrive in microseconds and are kept in seconds, so 2,500,000 becomes 2.5.
    np.timestamp = timestamp ? *timestamp / 1e6 : nowEpochSeconds;
    np.artist = boundedText(stringAt(state, kArtist).value_or(QString()));
    np.album = boundedText(stringAt(state, kAlbum).value_or(QString()));
    np.duration = numberAt(state, kDuration).value_or(0) / 1e6;
    np.elapsed = numberAt(state, kElapsed).value_or(0) / 1e6;
    // Without a reported rate the playing flag decides, so isPlaying must be set before this line.
    np.rate = numberAt(state, kRate).value_or(np.isPlaying ? 1.0 : 0.0);
    return np;
}

} // namespace velmora
