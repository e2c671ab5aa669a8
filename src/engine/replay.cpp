/*
 * Records a game from the activation of a scene, stores the recording as checksummed bytes and
 * plays it back. The recorder saves the starting state (clock, random state, prefs, screen, focus)
 * and then, in each input phase, the time passed, the events and any change of screen or focus.
 * Playback puts clock, random state and screen back, loads the scene and replaces the live input
 * frame by frame. Encoder and decoder must list the same fields in the same order, since the
 * format carries no field names.
 */
#include "engine/replay.hpp"

#include "engine/core/md5.hpp"
#include "engine/core/random.hpp"
#include "engine/engine.hpp"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine {

const char* gameVersion() {
    return MAZEWING_VERSION;
}

std::string ReplayData::note(const std::string& key, const std::string& fallback) const {
    const auto it = notes.find(key);
    return it == notes.end() ? fallback : it->second;
}

// ---------------------------------------------------------------------------
// The file format (described in the header)

namespace {

constexpr char kMagic[8] = {'M', 'Z', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr std::size_t kPreamble = 8 + 4 + 8; // magic, format, body length
constexpr std::size_t kChecksum = 32;        // MD5 as hexadecimal text
// Size of one event as writeEvent stores it, 33 bytes. The decoder uses it to judge an event count
// before reserving memory, so it has to change along with writeEvent and readEvent.
constexpr std::size_t kEventBytes = 1 + 8 + 4 + 4 + 4 + 4 + 4 + 4;
// A frame without events or changes: its time (8), its flags (1) and its event count (4), 13 bytes
// in all.
constexpr std::size_t kLeastFrameBytes = 8 + 1 + 4;
// readEvent refuses any kind above this one, so a kind placed after FocusLost in the enum needs
// this constant moved.
constexpr int kLastEventKind = static_cast<int>(InputEvent::Kind::FocusLost);

// Builds the bytes lowest first by shifting, so the result does not depend on the machine:
// 0x01020304 becomes 04 03 02 01. Floats are stored as their bit patterns and come back exactly,
// which text would not ensure.
class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
};

// Reads from a byte range; the first thing that does not fit marks it failed and
// every later read gives zeros, so a reader checks once at the end of a part.
class Reader {
public:
    // Keeps only the pointer, so the bytes must outlive the reader.
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool failed() const { return failed_; }
    const std::string& why() const { return why_; }
    std::size_t left() const { return size_ - at_; }
    // Only the first reason is kept. Later checks may therefore run on the zeros of a failed read
    // and complain again without hiding the real cause.
    void fail(std::string why) {
        if (!failed_) {
            failed_ = true;
            why_ = std::move(why);
        }
    }

    std::uint8_t u8() { return take(1) ? data_[at_ - 1] : 0; }
    std::uint32_t u32() {
        if (!take(4)) {
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(data_[at_ - 4 + static_cast<std::size_t>(i)])
                 << (8 * i);
        }
        return v;
    }
    std::uint64_t u64() {
        if (!take(8)) {
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= static_cast<std::uint64_t>(data_[at_ - 8 + static_cast<std::size_t>(i)])
                 << (8 * i);
        }
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    // The length is checked against the bytes left before the string is built, so a corrupt length
    // cannot ask for a huge allocation.
    std::string str() {
        const std::uint32_t n = u32();
        if (!take(n)) {
            return {};
        }
        return std::string(reinterpret_cast<const char*>(data_ + at_ - n), n);
    }

private:
    // at_ never passes size_, so the subtraction cannot wrap, whereas at_ + n might. On success
    // at_ has already moved, which is why the callers read backwards from it.
    bool take(std::size_t n) {
        if (failed_ || n > size_ - at_) {
            fail("the file ends early (truncated)");
            return false;
        }
        at_ += n;
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool failed_ = false;
    std::string why_;
};

// Must match readTime field by field. The clocks `time` and `realtimeSinceStartup` are left out
// because readTime works them out from the nanosecond counts.
void writeTime(Writer& w, const Time& t) {
    w.f32(t.fixedDeltaTime);
    w.f32(t.timeScale);
    w.f32(t.maximumDeltaTime);
    w.f32(t.smoothDeltaTime);
    w.f32(t.deltaTime);
    w.f32(t.unscaledDeltaTime);
    w.f64(t.unscaledTime);
    w.u64(t.frameCount);
    w.i64(t.timeNs);
    w.i64(t.realNs);
    w.i64(t.fixedAccumulatorNs);
}

Time readTime(Reader& r) {
    Time t;
    t.fixedDeltaTime = r.f32();
    t.timeScale = r.f32();
    t.maximumDeltaTime = r.f32();
    t.smoothDeltaTime = r.f32();
    t.deltaTime = r.f32();
    t.unscaledDeltaTime = r.f32();
    t.unscaledTime = r.f64();
    t.frameCount = r.u64();
    t.timeNs = r.i64();
    t.realNs = r.i64();
    t.fixedAccumulatorNs = r.i64();
    // The derived clocks follow from the exact ones.
    t.time = static_cast<double>(t.timeNs) / 1e9;
    t.realtimeSinceStartup = static_cast<double>(t.realNs) / 1e9;
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, while a plain
    // <= 0 test would let it through.
    if (!(t.fixedDeltaTime > 0.0f) || t.timeNs < 0 || t.realNs < 0 || t.fixedAccumulatorNs < 0) {
        r.fail("its starting clock is out of range (corrupt)");
    }
    return t;
}

// All fields are written whatever the kind, which keeps every event the same size.
void writeEvent(Writer& w, const InputEvent& e) {
    w.u8(static_cast<std::uint8_t>(e.kind));
    w.i64(e.finger);
    w.f32(e.position.x);
    w.f32(e.position.y);
    w.i32(e.button);
    w.i32(static_cast<std::int32_t>(e.key));
    w.i32(e.width);
    w.i32(e.height);
}

InputEvent readEvent(Reader& r) {
    InputEvent e;
    // Kind and key stay plain integers until their ranges are checked; only then are they cast to
    // the enums. On failure the event keeps its default kind and key, and the caller drops the
    // whole replay.
    const int kind = r.u8();
    e.finger = r.i64();
    e.position.x = r.f32();
    e.position.y = r.f32();
    e.button = r.i32();
    const std::int32_t key = r.i32();
    e.width = r.i32();
    e.height = r.i32();
    if (kind > kLastEventKind || key < 0 || key >= static_cast<std::int32_t>(Key::Count)) {
        r.fail("an input event is out of range (corrupt)");
        return e;
    }
    e.kind = static_cast<InputEvent::Kind>(kind);
    e.key = static_cast<Key>(key);
    return e;
}

// Accepts 0 and 1 only. After a failed read the value is 0, so the answer is false.
bool readFlag(Reader& r) {
    const std::uint8_t v = r.u8();
    if (v > 1) {
        r.fail("a yes-or-no value is neither (corrupt)");
    }
    return v == 1;
}

std::string checksumOf(const std::uint8_t* data, std::size_t size) {
    return md5Hex(std::string_view(reinterpret_cast<const char*>(data), size));
}

} // namespace

// The body is written first because its length goes in front of it: magic, format, length, body,
// checksum. Optional parts of a frame are announced by flag bits, so unchanged values take no
// room.
std::vector<std::uint8_t> encodeReplay(const ReplayData& replay) {
    Writer body;
    body.str(replay.version);
    body.u32(static_cast<std::uint32_t>(replay.notes.size()));
    // The map yields its keys in ascending order, and decodeReplay relies on that to refuse
    // repeated or shuffled notes.
    for (const auto& [key, value] : replay.notes) {
        body.str(key);
        body.str(value);
    }
    const ReplayStart& s = replay.start;
    body.i32(s.buildIndex);
    body.u8(s.activatedInFrame ? 1 : 0);
    writeTime(body, s.time);
    body.str(s.random);
    body.u32(static_cast<std::uint32_t>(s.prefs.size()));
    for (const PrefEntry& p : s.prefs) {
        body.str(p.key);
        // decodeReplay reads this byte as 0 for Int, 1 for Float and 2 for String, so reordering
        // PrefKind would change the format.
        body.u8(static_cast<std::uint8_t>(p.kind));
        switch (p.kind) {
        case PrefKind::Int:
            body.i32(std::get<std::int32_t>(p.value));
            break;
        case PrefKind::Float:
            body.f32(std::get<float>(p.value));
            break;
        case PrefKind::String:
            body.str(std::get<std::string>(p.value));
            break;
        }
    }
    body.i32(s.screen.x);
    body.i32(s.screen.y);
    body.u8(s.focusLost ? 1 : 0);
    body.u64(replay.frames.size());
    for (const ReplayFrame& f : replay.frames) {
        body.i64(f.ns);
        // Bit 1 announces a screen size and bit 2 a focus value, in that order; a frame with both
        // has flags 3.
        body.u8(static_cast<std::uint8_t>((f.screen ? 1 : 0) | (f.focusLost ? 2 : 0)));
        if (f.screen) {
            body.i32(f.screen->x);
            body.i32(f.screen->y);
        }
        if (f.focusLost) {
            body.u8(*f.focusLost ? 1 : 0);
        }
        body.u32(static_cast<std::uint32_t>(f.events.size()));
        for (const InputEvent& e : f.events) {
            writeEvent(body, e);
        }
    }

    Writer out;
    out.bytes.insert(out.bytes.end(), std::begin(kMagic), std::end(kMagic));
    out.u32(kReplayFormat);
    out.u64(body.bytes.size());
    out.bytes.insert(out.bytes.end(), body.bytes.begin(), body.bytes.end());
    // The sum covers the preamble as well as the body, so it is taken after both are in place and
    // before it is appended itself.
    const std::string sum = checksumOf(out.bytes.data(), out.bytes.size());
    out.bytes.insert(out.bytes.end(), sum.begin(), sum.end());
    return out.bytes;
}

// Checks the envelope first (magic, format, length, checksum) and only then reads the fields. The
// reader remembers its first failure, so the loops stop on it and one check at the end decides;
// the caller gets a complete replay or none.
std::optional<ReplayData> decodeReplay(const std::vector<std::uint8_t>& bytes,
                                       std::string& reason) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        // (An empty file has no bytes to compare.)
        const bool cutMagic =
            bytes.size() < sizeof kMagic &&
            (bytes.empty() || std::memcmp(bytes.data(), kMagic, bytes.size()) == 0);
        reason = cutMagic ? "the file ends early (truncated)" : "not a Mazewing replay";
        return std::nullopt;
    }
    Reader head(bytes.data(), bytes.size());
    head.u64(); // the magic
    const std::uint32_t format = head.u32();
    const std::uint64_t length = head.u64();
    if (head.failed()) {
        reason = head.why();
        return std::nullopt;
    }
    // Tested before length and checksum, so that a replay of another format is reported as such
    // and not as corrupt.
    if (format != kReplayFormat) {
        reason = "replay format " + std::to_string(format) + ", this game reads format " +
                 std::to_string(kReplayFormat);
        return std::nullopt;
    }
    // The first test guards the subtraction in the second: a length beyond the file would wrap
    // around and look like plenty of room. A file of 152 bytes with a body of 100 leaves 132 after
    // the preamble and exactly 32 for the checksum.
    if (length > bytes.size() - kPreamble || bytes.size() - kPreamble - length < kChecksum) {
        reason = "the file ends early (truncated)";
        return std::nullopt;
    }
    if (bytes.size() - kPreamble - length > kChecksum) {
        reason = "unexpected bytes after the end (corrupt)";
        return std::nullopt;
    }
    const std::size_t end = kPreamble + static_cast<std::size_t>(length);
    const std::string sum = checksumOf(bytes.data(), end);
    if (std::memcmp(bytes.data() + end, sum.data(), kChecksum) != 0) {
        reason = "its checksum does not match (corrupt)";
        return std::nullopt;
    }

    Reader r(bytes.data() + kPreamble, static_cast<std::size_t>(length));
    ReplayData replay;
    replay.version = r.str();
    const std::uint32_t notes = r.u32();
    // The count needs no limit of its own: once the bytes run out, the reader fails and the loop
    // ends.
    for (std::uint32_t i = 0; i < notes && !r.failed(); ++i) {
        std::string key = r.str();
        // Written in order, each once.
        if (!replay.notes.empty() && !(replay.notes.rbegin()->first < key)) {
            r.fail("its notes are out of order (corrupt)");
        }
        replay.notes[key] = r.str();
    }
    ReplayStart& s = replay.start;
    s.buildIndex = r.i32();
    s.activatedInFrame = readFlag(r);
    s.time = readTime(r);
    s.random = r.str();
    const std::uint32_t prefs = r.u32();
    for (std::uint32_t i = 0; i < prefs && !r.failed(); ++i) {
        PrefEntry p;
        p.key = r.str();
        const int kind = r.u8();
        if (kind == 0) {
            p.kind = PrefKind::Int;
            p.value = r.i32();
        } else if (kind == 1) {
            p.kind = PrefKind::Float;
            p.value = r.f32();
        } else if (kind == 2) {
            p.kind = PrefKind::String;
            p.value = r.str();
        } else {
            r.fail("a stored value is of no known kind (corrupt)");
        }
        s.prefs.push_back(std::move(p));
    }
    s.screen.x = r.i32();
    s.screen.y = r.i32();
    s.focusLost = readFlag(r);
    // Only the lower bound of the scene index can be judged here; ReplayPlayback::start compares
    // it with the scenes of the build.
    if (!r.failed() && (s.buildIndex < 0 || s.screen.x <= 0 || s.screen.y <= 0)) {
        r.fail("its starting scene or screen is out of range (corrupt)");
    }
    const std::uint64_t frames = r.u64();
    // Dividing avoids the overflow that multiplying a corrupt count could cause. With 130 bytes
    // left, at most 10 frames of 13 bytes can follow.
    if (!r.failed() && frames > r.left() / kLeastFrameBytes) {
        r.fail("it counts more frames than it holds (corrupt)");
    }
    for (std::uint64_t i = 0; i < frames && !r.failed(); ++i) {
        ReplayFrame f;
        f.ns = r.i64();
        const int flags = r.u8();
        if (flags & 1) {
            const int w = r.i32();
            const int h = r.i32();
            f.screen = glm::ivec2(w, h);
            if (w <= 0 || h <= 0) {
                r.fail("a screen size is out of range (corrupt)");
            }
        }
        if (flags & 2) {
            f.focusLost = readFlag(r);
        }
        const std::uint32_t events = r.u32();
        // Has to come before the reserve, which would otherwise trust the count from the file.
        // With 99 bytes left, 3 events pass and 4 are refused.
        if (f.ns < 0 || flags > 3 || events > r.left() / kEventBytes) {
            r.fail("frame " + std::to_string(i + 1) + " is out of range (corrupt)");
            break;
        }
        f.events.reserve(events);
        for (std::uint32_t k = 0; k < events && !r.failed(); ++k) {
            f.events.push_back(readEvent(r));
        }
        replay.frames.push_back(std::move(f));
    }
    // The length and checksum may be right and the counts still too small, so leftover bytes count
    // as corruption too.
    if (!r.failed() && r.left() != 0) {
        r.fail("unexpected bytes after the frames (corrupt)");
    }
    if (r.failed()) {
        reason = r.why();
        return std::nullopt;
    }
    return replay;
}

// Writes to a ".part" file beside the target and renames it when complete, so a write that fails
// halfway leaves an earlier replay of that name intact.
bool writeReplayFile(const std::filesystem::path& file, const ReplayData& replay,
                     std::string& error) {
    const std::vector<std::uint8_t> bytes = encodeReplay(replay);
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    std::filesystem::path temporary = file;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk may show up only here; the stream is
        // therefore tested after it, which also catches a failed open.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            error = file.string() + ": cannot be written";
            return false;
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        error = file.string() + ": cannot be written (" + ec.message() + ")";
        return false;
    }
    return true;
}

std::optional<ReplayData> readReplayFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    // The extra parentheses make this a variable; without them the line could be read as a
    // function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::string reason;
    std::optional<ReplayData> replay = decodeReplay(bytes, reason);
    if (!replay) {
        error = file.string() + ": " + reason;
    }
    return replay;
}

// ---------------------------------------------------------------------------
// Recording

ReplayRecorder::ReplayRecorder(Engine& engine) : engine_(engine) {
    betweenFrames_ = engine_.world().time();
    engine_.input().addTap(this);
    engine_.world().addService(this);
    engine_.scenes().setOnActivate(
        [this](int index, bool inFrame) { sceneActivating(index, inFrame); });
}

// The activation callback holds `this`, so it must be cleared before the object goes.
ReplayRecorder::~ReplayRecorder() {
    engine_.scenes().setOnActivate(nullptr);
    engine_.world().removeService(this);
    engine_.input().removeTap(this);
}

// A full copy, so the recording can go on growing while the caller saves or plays this one. Null
// when nothing is being recorded.
std::shared_ptr<ReplayData> ReplayRecorder::snapshot() const {
    if (!recording_) {
        return nullptr;
    }
    auto copy = std::make_shared<ReplayData>(*recording_);
    copy->version = gameVersion();
    return copy;
}

void ReplayRecorder::sceneActivating(int buildIndex, bool inFrame) {
    if (!enabled_) {
        return;
    }
    // Called while the old recording still exists, which is the last chance to take a snapshot of
    // it. The callback may switch recording off, hence the second look at enabled_ below.
    if (beforeChange_) {
        beforeChange_();
    }
    recording_.reset();
    if (!enabled_ || (filter_ && !filter_(buildIndex))) {
        return;
    }
    ReplayData r;
    r.version = gameVersion();
    ReplayStart& s = r.start;
    s.buildIndex = buildIndex;
    s.activatedInFrame = inFrame;
    // Inside a frame the clock has already moved on for it: the recording starts
    // from the clock between frames, and this frame is its first.
    s.time = inFrame ? betweenFrames_ : engine_.world().time();
    s.random = random().state();
    s.prefs = engine_.prefs().list();
    s.screen = glm::ivec2(engine_.input().screenWidth(), engine_.input().screenHeight());
    s.focusLost = focusProbe_ ? focusProbe_() : false;
    // The starting values are what the first frame is compared with, so that frame stores only
    // what differs from the start.
    lastRealNs_ = s.time.realNs;
    lastScreen_ = s.screen;
    lastFocus_ = s.focusLost;
    recording_ = std::move(r);
}

// Stores what this frame adds: the real time since the last one, the events, and screen or focus
// only when they changed. If realNs moves from 5,000,000,000 to 5,016,000,000, ns is 16,000,000,
// and playback asks for a frame of 0.016 seconds.
void ReplayRecorder::inputPhase(std::vector<InputEvent>& events, Input& input, World& world) {
    if (!recording_ || !enabled_) {
        return;
    }
    ReplayFrame f;
    f.ns = world.time().realNs - lastRealNs_;
    lastRealNs_ = world.time().realNs;
    f.events = events;
    const glm::ivec2 screen(input.screenWidth(), input.screenHeight());
    if (screen != lastScreen_) {
        f.screen = screen;
        lastScreen_ = screen;
    }
    const bool focus = focusProbe_ ? focusProbe_() : false;
    if (focus != lastFocus_) {
        f.focusLost = focus;
        lastFocus_ = focus;
    }
    recording_->frames.push_back(std::move(f));
}

// Keeps the clock as it stands between frames; sceneActivating needs it when a scene changes after
// the next frame has already moved the clock.
void ReplayRecorder::endFrame(World& world) {
    betweenFrames_ = world.time();
}

// ---------------------------------------------------------------------------
// Playback

ReplayPlayback::ReplayPlayback(Engine& engine) : engine_(engine) {
    engine_.input().addTap(this);
}

// Clearing the shared flag tells an inputPhase still on the stack that its object is gone.
ReplayPlayback::~ReplayPlayback() {
    *alive_ = false;
    engine_.input().removeTap(this);
}

// The checks that can refuse the replay come before clock and screen are changed. The recorded
// prefs are not applied here; makePrefsCopy builds a store from them.
bool ReplayPlayback::start(std::shared_ptr<const ReplayData> replay, std::string& error) {
    if (!replay) {
        error = "no replay";
        return false;
    }
    const ReplayStart& s = replay->start;
    if (s.buildIndex >= engine_.scenes().sceneCount()) {
        error = "its scene (build index " + std::to_string(s.buildIndex) +
                ") is not in this game's build";
        return false;
    }
    // Setting the state is also the test of whether it reads. The old one is kept so that a
    // refused scene load can put it back.
    Random& source = random();
    const std::string randomBefore = source.state();
    if (!source.setState(s.random)) {
        error = "its random state does not read (corrupt)";
        return false;
    }
    // A scene that was activated inside a frame is requested for the next frame, which is the
    // first recorded one. Otherwise it is loaded at the end, once random state, clock and screen
    // hold their recorded values, because its start may use them.
    const bool loaded =
        s.activatedInFrame ? engine_.scenes().loadSceneAtNextFrame(s.buildIndex) : true;
    if (!loaded) {
        source.setState(randomBefore);
        error = engine_.scenes().lastError();
        return false;
    }
    engine_.world().time() = s.time;
    engine_.input().setScreenSize(s.screen.x, s.screen.y);
    screen_ = s.screen;
    focus_ = s.focusLost;
    // Moving the pointer does not move the data, so `s` stays valid for the load below.
    replay_ = std::move(replay);
    next_ = 0;
    if (!s.activatedInFrame && !engine_.scenes().loadScene(s.buildIndex)) {
        error = engine_.scenes().lastError();
        replay_.reset();
        return false;
    }
    return true;
}

void ReplayPlayback::stop() {
    replay_.reset();
    next_ = 0;
}

std::optional<double> ReplayPlayback::nextFrameSeconds() const {
    if (!playing()) {
        return std::nullopt;
    }
    return static_cast<double>(replay_->frames[next_].ns) / 1e9;
}

// Runs one engine frame of the recorded length. The position is not advanced here but in
// inputPhase, once that has handed out the frame's input.
bool ReplayPlayback::step() {
    const std::optional<double> seconds = nextFrameSeconds();
    if (!seconds) {
        return false;
    }
    engine_.frame(*seconds);
    return true;
}

// Fills a separate memory store with the prefs as they were at the start, so playback can read
// them without using the player's own store.
std::unique_ptr<PrefsStore> ReplayPlayback::makePrefsCopy(const ReplayData& replay) {
    std::unique_ptr<PrefsStore> store = makeMemoryPrefs();
    for (const PrefEntry& p : replay.start.prefs) {
        switch (p.kind) {
        case PrefKind::Int:
            store->setInt(p.key, std::get<std::int32_t>(p.value));
            break;
        case PrefKind::Float:
            store->setFloat(p.key, std::get<float>(p.value));
            break;
        case PrefKind::String:
            store->setString(p.key, std::get<std::string>(p.value));
            break;
        }
    }
    store->commit();
    return store;
}

// Hands the live events to live_, if set, and then replaces them with the recorded ones, so the
// game itself sees only the recording.
void ReplayPlayback::inputPhase(std::vector<InputEvent>& events, Input& input, World&) {
    if (!playing()) {
        return;
    }
    if (live_) {
        // The player's own taps may pause, finish or end the replay, and ending it
        // destroys this playback: hold on to what the loop needs, not to members.
        const std::shared_ptr<bool> alive = alive_;
        const std::function<void(const InputEvent&)> live = live_;
        const std::vector<InputEvent> taps = events;
        for (const InputEvent& e : taps) {
            live(e);
            // The flag is tested first, because playing() reads members that no longer exist once
            // the playback is destroyed. Clearing the events keeps the remaining taps from
            // reaching the game.
            if (!*alive || !playing()) {
                events.clear();
                return;
            }
        }
    }
    const ReplayFrame& f = replay_->frames[next_];
    events = f.events;
    // Frames carry only changes, so the last size stays in force until another one comes.
    if (f.screen) {
        screen_ = *f.screen;
    }
    if (f.focusLost) {
        focus_ = *f.focusLost;
    }
    // The window may have resized the screen in its poll: the game sees the recorded one.
    input.setScreenSize(screen_.x, screen_.y);
    // Comes last, as everything above reads the current frame; from here on nextFrameSeconds
    // speaks of the following one.
    ++next_;
}

} // namespace engine
