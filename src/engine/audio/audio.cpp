/*
 * Keeps named sound clips and plays them through OpenAL, or merely keeps time for them when there
 * is no output. The clip library holds 16-bit samples that can be made on demand and dropped again
 * once a service has copied them into an AL buffer; a small info object stays behind and
 * identifies that version of the clip. Sources and listeners tie themselves to a service when they
 * go live and let go when they stop. Playing binds a clip to the source's voice; endFrame() then
 * passes on changed settings, places the listener, takes over newly made clips and, except on a
 * real device, renders the elapsed time.
 */
#include "engine/audio/audio.hpp"

#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <unordered_map>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace engine {

// ---------------------------------------------------------------------------
// Clips

void* allocatePages(std::size_t bytes) {
    // mmap() refuses a length of zero, so an empty request still maps one byte's page. The pages
    // arrive zero-filled.
    void* p = ::mmap(nullptr, std::max<std::size_t>(bytes, 1), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return p;
}

// `bytes` must be the count given to allocatePages(): the same minimum of 1 is applied here, so an
// empty block is unmapped with the length it was mapped with.
void freePages(void* pages, std::size_t bytes) noexcept {
    if (pages) {
        ::munmap(pages, std::max<std::size_t>(bytes, 1));
    }
}

// Out-of-range levels are clipped and NaN becomes silence, since clamp() would let NaN through to
// the integer conversion. The scale is 32767 both ways, so 1.0 gives 32767, -1.0 gives -32767 and
// -32768 is not produced.
std::int16_t AudioClip::toSample(float level) {
    const float v = std::isnan(level) ? 0.0f : std::clamp(level, -1.0f, 1.0f);
    return static_cast<std::int16_t>(std::lrint(v * 32767.0f));
}

void AudioClip::setLevels(std::span<const float> levels) {
    samples.resize(levels.size());
    std::transform(levels.begin(), levels.end(), samples.begin(), toSample);
}

std::vector<float> AudioClip::levels() const {
    std::vector<float> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), toLevel);
    return out;
}

// ---------------------------------------------------------------------------
// Clip library

AudioClipLibrary& AudioClipLibrary::get() {
    static AudioClipLibrary lib;
    return lib;
}

namespace {
// Each call makes a new object, and its address matters as much as its contents: buffers and
// voices compare info pointers to tell whether a clip of the same name has been replaced.
std::shared_ptr<const AudioClipInfo> infoOf(const AudioClip& clip) {
    auto info = std::make_shared<AudioClipInfo>();
    info->sampleRate = clip.sampleRate;
    info->sampleCount = clip.samples.size();
    info->loop = clip.loop;
    return info;
}
} // namespace

// Replaces an entry of the same name. The clip must not be null, and such an entry has no maker,
// so release() leaves its samples in place.
void AudioClipLibrary::add(std::shared_ptr<const AudioClip> clip) {
    auto e = std::make_shared<Entry>();
    // Copied out before the clip pointer is moved away below.
    std::string name = clip->name;
    e->info = infoOf(*clip);
    e->clip = std::move(clip);
    {
        std::lock_guard lock(mutex_);
        clips_[std::move(name)] = std::move(e);
    }
    // Raised after the map holds the entry, so a reader that sees the new count also finds the
    // clip.
    changes_.fetch_add(1, std::memory_order_acq_rel);
}

// Nothing is made here. The entry has neither clip nor info until the first find() or info() asks
// for it, and that caller pays for the making.
void AudioClipLibrary::addLazy(std::string name, Maker make) {
    auto e = std::make_shared<Entry>();
    e->make = std::move(make);
    {
        std::lock_guard lock(mutex_);
        clips_[std::move(name)] = std::move(e);
    }
    changes_.fetch_add(1, std::memory_order_acq_rel);
}

// The map lock covers just the lookup. The returned pointer keeps the entry alive even if add()
// replaces it in the map a moment later.
std::shared_ptr<AudioClipLibrary::Entry> AudioClipLibrary::entry(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = clips_.find(std::string(name));
    return it == clips_.end() ? nullptr : it->second;
}

// Call with the entry's mutex held. Returns true when the maker ran, even if it produced no clip;
// in that case the next request runs it again.
bool AudioClipLibrary::make(Entry& e) {
    if (e.clip || !e.make) {
        return false;
    }
    e.clip = e.make();
    // An info from an earlier making is kept. A clip that is released and made again therefore
    // keeps its identity, and AL buffers filled from it still match.
    if (!e.info && e.clip) {
        e.info = infoOf(*e.clip);
    }
    return true;
}

// Shared path of find() and info(). With `samples` false the clip is made only if its info is
// still unknown, so asking about a released clip doesn't bring its samples back.
AudioClipLibrary::Held AudioClipLibrary::hold(std::string_view name, bool samples) const {
    const std::shared_ptr<Entry> e = entry(name);
    if (!e) {
        return {};
    }
    Held held;
    bool madeNow = false;
    {
        // Making a clip holds this entry's mutex and not the library's, so a slow maker delays
        // only those who want the same clip.
        std::lock_guard lock(e->mutex);
        if (samples || !e->info) {
            madeNow = make(*e);
        }
        held = {e->clip, e->info};
    }
    if (madeNow) {
        // Counted once the entry is free again, so whoever sees the count can look.
        changes_.fetch_add(1, std::memory_order_acq_rel);
    }
    return held;
}

std::shared_ptr<const AudioClip> AudioClipLibrary::find(std::string_view name) const {
    return hold(name, true).clip;
}

std::shared_ptr<const AudioClipInfo> AudioClipLibrary::info(std::string_view name) const {
    return hold(name, false).info;
}

// Drops the library's samples but keeps the info. Others who hold the clip pointer keep their
// samples.
void AudioClipLibrary::release(std::string_view name,
                               const std::shared_ptr<const AudioClipInfo>& which) {
    const std::shared_ptr<Entry> e = entry(name);
    if (!e) {
        return;
    }
    std::shared_ptr<const AudioClip> dropped; // freed after the lock
    std::lock_guard lock(e->mutex);
    // Without a maker the samples could not be had again, so they stay. The info check protects a
    // newer clip that took the name after the caller got `which`.
    if (e->make && e->info == which) {
        dropped = std::move(e->clip);
    }
}

// Lists the clips whose samples are in memory and could be made again, each with the info that
// release() expects.
std::vector<std::pair<std::string, std::shared_ptr<const AudioClipInfo>>>
AudioClipLibrary::releasable() const {
    std::vector<std::pair<std::string, std::shared_ptr<Entry>>> all;
    {
        // The map is copied so that no entry's mutex is taken while the library's is held.
        std::lock_guard lock(mutex_);
        all.assign(clips_.begin(), clips_.end());
    }
    std::vector<std::pair<std::string, std::shared_ptr<const AudioClipInfo>>> out;
    for (auto& [name, e] : all) {
        // One being made is left for the next look: its making counts as a change
        // only once it is done, and no frame should wait for it.
        std::unique_lock lock(e->mutex, std::try_to_lock);
        if (lock.owns_lock() && e->clip && e->make) {
            out.emplace_back(std::move(name), e->info);
        }
    }
    // Sorted so that callers handle clips in the same order whatever order the map gives.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

bool AudioClipLibrary::contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return clips_.count(std::string(name)) != 0;
}

std::vector<std::string> AudioClipLibrary::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(clips_.size());
    for (const auto& [name, entry] : clips_) {
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t AudioClipLibrary::size() const {
    std::lock_guard lock(mutex_);
    return clips_.size();
}

// ---------------------------------------------------------------------------
// Service

namespace {
// Services in order of creation. The newest is the current one, and when it is destroyed the one
// before it takes over again.
std::vector<Audio*>& liveServices() {
    static std::vector<Audio*> list;
    return list;
}
// Starts at 1 because a voice id of 0 means "no voice". All services draw from this one counter,
// so an id from one does not turn up in another.
std::uint32_t nextVoiceId = 1;

// Infinity and NaN both give 0, so a broken volume is silent rather than full.
float clamp01(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Our world is +Z forward; OpenAL looks down -Z.
void toAl(const glm::vec3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}
} // namespace

// One attached source as the service sees it. `clip` is null until a play() binds one and again
// after the source's clip name changes, and isPlaying() and time() treat that as not playing.
struct Audio::Voice {
    AudioSource* source = nullptr;
    ALuint al = 0;
    std::string clipName;                      // clip bound to the AL source
    std::shared_ptr<const AudioClipInfo> clip; // what is bound
    bool playing = false;                      // Null back-end
    double position = 0.0;                     // Null back-end, seconds into the clip
    // What the AL source was last told: most sources stand still with the same
    // settings for their whole life, and each AL call takes the context's lock.
    struct Sent {
        // False until the first apply(), which then sends all the basic settings whatever the
        // defaults here say.
        bool valid = false;
        float gain = 0.0f, pitch = 0.0f;
        bool loop = false, spatial = false;
        ALfloat position[3] = {0.0f, 0.0f, 0.0f};
        float reference = 0.0f, maxDistance = 0.0f;
    } sent;
};

// State kept out of the header. Unlike the clip library it has no lock of its own, so calls into
// one service must not overlap.
struct Audio::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    struct Buffer {
        std::shared_ptr<const AudioClipInfo> clip;
        ALuint al = 0;
    };
    std::unordered_map<std::string, Buffer> buffers;
    // A replaced buffer may still be bound to a source, and OpenAL refuses to delete a buffer in
    // use, so it waits here until the sources are gone.
    std::vector<ALuint> retired; // replaced clips' buffers, freed at shutdown
    std::unordered_map<std::uint32_t, Voice> voices;
    // `historyHead` is the next slot to write and `historyFill` counts the valid samples, at most
    // the ring's size.
    std::vector<float> history; // ring of the last output
    std::size_t historyHead = 0;
    std::size_t historyFill = 0;
    std::vector<float> scratch;
    std::vector<std::string> missingWarned;
    std::uint64_t libraryChanges = 0; // the library's count when last looked at

    bool al() const { return context != nullptr; }
    // OpenAL's current context belongs to the whole process, so another service may have changed
    // it. Each method calls this before its AL calls.
    void makeCurrent() const {
        if (context && alcGetCurrentContext() != context) {
            alcMakeContextCurrent(context);
        }
    }
    // The clip's buffer, filled now when it has none yet (or an older clip's); 0 when
    // the clip cannot be had. The buffer holds the samples from then on, so the
    // library is let go of its copy.
    ALuint buffer(const std::string& name, const std::shared_ptr<const AudioClipInfo>& info,
                  bool letGo) {
        auto it = buffers.find(name);
        // Pointer comparison: a clip added again under this name has a new info and gets a new
        // buffer, even if its contents are equal.
        if (it != buffers.end() && it->second.clip == info) {
            return it->second.al;
        }
        auto& lib = AudioClipLibrary::get();
        const std::shared_ptr<const AudioClip> clip = lib.find(name);
        if (!clip) {
            return 0;
        }
        if (it != buffers.end()) {
            retired.push_back(it->second.al);
        }
        static_assert(sizeof(ALshort) == sizeof(std::int16_t));
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, AL_FORMAT_MONO16, clip->samples.data(),
                     static_cast<ALsizei>(clip->samples.size() * sizeof(std::int16_t)),
                     clip->sampleRate);
        buffers[name] = Buffer{info, b};
        if (letGo) {
            lib.release(name, info);
        }
        return b;
    }
};

namespace {

// Runs `probe` with the process's standard error sent nowhere.
template <typename Probe> void quietly(Probe probe) {
    // Text already waiting goes to the real standard error first; the flush after the probe sends
    // its leftovers to the sink. The switch is made on the file descriptor, so it silences other
    // threads as well while it lasts.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If either descriptor could not be had, the probe still runs, just not quietly.
    if (saved >= 0 && sink >= 0) {
        ::dup2(sink, STDERR_FILENO);
    }
    probe();
    if (saved >= 0 && sink >= 0) {
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
    }
    if (sink >= 0) {
        ::close(sink);
    }
    if (saved >= 0) {
        ::close(saved);
    }
}

} // namespace

Audio::Audio(AudioBackend backend, int sampleRate)
    : impl_(std::make_unique<Impl>()), backend_(backend), sampleRate_(sampleRate) {
    // Follows the back-end asked for, not the one ended up with: a Device service that falls back
    // to Null still lets the library drop samples, while a Loopback one leaves them there.
    letsClipsGo_ = backend != AudioBackend::Loopback;
    if (backend == AudioBackend::Device) {
        // Looking for a device, OpenAL and ALSA write a page of their own errors when
        // there is none; the one line below says all a player needs.
        quietly([&] {
            impl_->device = alcOpenDevice(nullptr);
            if (impl_->device) {
                impl_->context = alcCreateContext(impl_->device, nullptr);
            }
        });
        if (!impl_->context) {
            log::warning("no audio output device could be opened; the game runs without sound");
            backend_ = AudioBackend::Null;
        } else {
            // The device may run at another rate than the one asked for; its own rate replaces it
            // when it reports one.
            ALCint rate = 0;
            alcGetIntegerv(impl_->device, ALC_FREQUENCY, 1, &rate);
            if (rate > 0) {
                sampleRate_ = rate;
            }
            const ALCchar* name = alcGetString(impl_->device, ALC_DEVICE_SPECIFIER);
            log::note("audio: " + std::string(name ? name : "?") + ", " +
                      std::to_string(sampleRate_) + " Hz");
        }
    } else if (backend == AudioBackend::Loopback) {
        // The loopback functions are an OpenAL Soft extension, so they are looked up at run time;
        // if one is absent no device is opened and the service falls back to Null.
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        impl_->renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (open && supported && impl_->renderSamples) {
            impl_->device = open(nullptr);
        }
        if (impl_->device &&
            supported(impl_->device, sampleRate_, ALC_MONO_SOFT, ALC_FLOAT_SOFT) == ALC_TRUE) {
            // Mono float at exactly our rate, as render() passes a plain float array with one
            // value per sample. The limiter is off so that it doesn't alter the levels that rms()
            // measures.
            const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                    ALC_FLOAT_SOFT,           ALC_FREQUENCY, sampleRate_,
                                    ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,     0};
            impl_->context = alcCreateContext(impl_->device, attrs);
        }
        if (!impl_->context) {
            log::warning("the audio loopback device could not be opened; sounds are not rendered");
            backend_ = AudioBackend::Null;
        }
        // Needed before the first render(), which wraps its write position by the ring's size. At
        // 48000 Hz this is 480000 samples.
        setHistorySeconds(10.0);
    }
    // Reached with a device when it opened but its context could not be created.
    if (backend_ == AudioBackend::Null && impl_->device) {
        alcCloseDevice(impl_->device);
        impl_->device = nullptr;
    }
    if (impl_->context) {
        alcMakeContextCurrent(impl_->context);
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alListenerf(AL_GAIN, master_);
    }
    liveServices().push_back(this);
}

// Sources and listeners may outlive the service, so their pointers to it are cleared first; their
// own destructors then do nothing. The AL objects follow in the order OpenAL demands: sources
// before the buffers they use, the context before its device.
Audio::~Audio() {
    for (auto& [id, v] : impl_->voices) {
        if (v.source) {
            v.source->voice_ = 0;
            v.source->service_ = nullptr;
        }
    }
    for (AudioListener* l : listeners_) {
        l->service_ = nullptr;
    }
    if (impl_->context) {
        impl_->makeCurrent();
        for (auto& [id, v] : impl_->voices) {
            alSourceStop(v.al);
            alDeleteSources(1, &v.al);
        }
        for (auto& [name, b] : impl_->buffers) {
            alDeleteBuffers(1, &b.al);
        }
        for (ALuint b : impl_->retired) {
            alDeleteBuffers(1, &b);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(impl_->context);
    }
    if (impl_->device) {
        alcCloseDevice(impl_->device);
    }
    auto& list = liveServices();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Audio* Audio::current() {
    auto& list = liveServices();
    return list.empty() ? nullptr : list.back();
}

void Audio::setMasterVolume(float v) {
    master_ = clamp01(v);
    if (impl_->al()) {
        impl_->makeCurrent();
        alListenerf(AL_GAIN, master_);
    }
}

// Finds the voice only if it was made for this very object. An id that belongs to another source,
// or to another service, counts as none.
Audio::Voice* Audio::voice(const AudioSource& s) const {
    if (s.voice_ == 0) {
        return nullptr;
    }
    auto it = impl_->voices.find(s.voice_);
    return it == impl_->voices.end() || it->second.source != &s ? nullptr : &it->second;
}

// Does nothing for a source that already has a voice here. Otherwise it makes one, with an AL
// source if there is a context, and sends the current settings; no clip is bound yet.
void Audio::attach(AudioSource& s) {
    if (voice(s)) {
        return;
    }
    Voice v;
    v.source = &s;
    if (impl_->al()) {
        impl_->makeCurrent();
        alGenSources(1, &v.al);
    }
    const std::uint32_t id = nextVoiceId++;
    s.voice_ = id;
    s.service_ = this;
    auto& stored = impl_->voices.emplace(id, std::move(v)).first->second;
    apply(stored, s);
}

// Ends the sound at once and forgets its position. The voice is destroyed here, so pointers to it
// must not be used afterwards.
void Audio::detach(AudioSource& s) {
    Voice* v = voice(s);
    if (!v) {
        return;
    }
    if (impl_->al()) {
        impl_->makeCurrent();
        alSourceStop(v->al);
        alDeleteSources(1, &v->al);
    }
    impl_->voices.erase(s.voice_);
    s.voice_ = 0;
    s.service_ = nullptr;
}

// Brings the voice in line with the source's fields. It runs for every voice in endFrame(), so
// changes to the fields take effect there without setters.
void Audio::apply(Voice& v, AudioSource& s) {
    if (s.clip != v.clipName && v.clip) {
        // A new clip stops the old one; it is bound at the next play().
        stop(s);
        if (impl_->al()) {
            alSourcei(v.al, AL_BUFFER, 0);
        }
        v.clip.reset();
    }
    if (!impl_->al()) {
        return;
    }
    // Muting only sets the gain to 0; the clip runs on and is heard further along when unmuted.
    // Pitch is held between 0.05 and 8, so 0 becomes 0.05 and 20 becomes 8.
    const float gain = s.mute ? 0.0f : clamp01(s.volume);
    const float pitch = std::isfinite(s.pitch) ? std::clamp(s.pitch, 0.05f, 8.0f) : 1.0f;
    Voice::Sent want;
    want.valid = true;
    want.gain = gain;
    want.pitch = pitch;
    want.loop = s.loop;
    want.spatial = s.spatial;
    if (s.spatial) {
        toAl(s.gameObject().position(), want.position);
        // The far distance is never below the near one: a minimum of 10 with a maximum of 3 gives
        // 10 for both.
        want.reference = std::max(0.01f, s.minDistance);
        want.maxDistance = std::max(s.minDistance, s.maxDistance);
    }
    Voice::Sent& had = v.sent;
    const bool fresh = !had.valid;
    if (!fresh && had.gain == want.gain && had.pitch == want.pitch && had.loop == want.loop &&
        had.spatial == want.spatial && had.reference == want.reference &&
        had.maxDistance == want.maxDistance &&
        std::equal(std::begin(had.position), std::end(had.position), std::begin(want.position))) {
        return;
    }
    impl_->makeCurrent();
    if (fresh || had.gain != gain) {
        alSourcef(v.al, AL_GAIN, gain);
    }
    if (fresh || had.pitch != pitch) {
        alSourcef(v.al, AL_PITCH, pitch);
    }
    if (fresh || had.loop != want.loop) {
        alSourcei(v.al, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
    }
    if (fresh || had.spatial != want.spatial) {
        // A source that isn't spatial sits at the origin relative to the listener with no rolloff,
        // so it sounds the same wherever the listener goes.
        alSourcei(v.al, AL_SOURCE_RELATIVE, want.spatial ? AL_FALSE : AL_TRUE);
        alSourcef(v.al, AL_ROLLOFF_FACTOR, want.spatial ? 1.0f : 0.0f);
    }
    if (fresh ||
        !std::equal(std::begin(had.position), std::end(had.position), std::begin(want.position))) {
        alSourcefv(v.al, AL_POSITION, want.position);
    }
    if (want.spatial && (fresh || had.reference != want.reference ||
                         had.maxDistance != want.maxDistance || !had.spatial)) {
        alSourcef(v.al, AL_REFERENCE_DISTANCE, want.reference);
        alSourcef(v.al, AL_MAX_DISTANCE, want.maxDistance);
    }
    // Recorded only after the calls above, which need the old values to see what changed.
    had = want;
}

// Starts the clip from its beginning, even if it is already playing. An unknown clip is logged
// once per name and leaves the voice as it was.
void Audio::play(AudioSource& s) {
    if (!voice(s)) {
        attach(s);
    }
    Voice* v = voice(s);
    // For a lazy clip not yet made this runs its maker, so a first play can take that long.
    auto clip = AudioClipLibrary::get().info(s.clip);
    if (!clip) {
        auto& warned = impl_->missingWarned;
        if (std::find(warned.begin(), warned.end(), s.clip) == warned.end()) {
            warned.push_back(s.clip);
            log::warning("audio clip '" + s.clip + "' doesn't exist (source on '" +
                         s.gameObject().name() + "')");
        }
        return;
    }
    // Set before apply() below, which would otherwise take the new name for a change of clip and
    // unbind it again.
    v->clipName = s.clip;
    if (impl_->al()) {
        impl_->makeCurrent();
        // A source must be stopped before its buffer can be changed.
        alSourceStop(v->al);
        if (v->clip != clip) {
            alSourcei(v->al, AL_BUFFER,
                      static_cast<ALint>(impl_->buffer(s.clip, clip, letsClipsGo_)));
        }
    }
    v->clip = clip;
    apply(*v, s);
    v->playing = true;
    v->position = 0.0;
    if (impl_->al()) {
        // Back to the initial state, so that playback begins at offset 0.
        alSourceRewind(v->al);
        alSourcePlay(v->al);
    }
}

// The clip stays bound, so the next play() of the same clip needs no new buffer.
void Audio::stop(AudioSource& s) {
    Voice* v = voice(s);
    if (!v) {
        return;
    }
    v->playing = false;
    v->position = 0.0;
    if (impl_->al()) {
        impl_->makeCurrent();
        alSourceStop(v->al);
    }
}

bool Audio::isPlaying(const AudioSource& s) const {
    const Voice* v = voice(s);
    if (!v || !v->clip) {
        return false;
    }
    // With a context the AL source is asked, because a clip that runs out stops there without
    // anything here being told; `playing` is kept up to date only for Null.
    if (!impl_->al()) {
        return v->playing;
    }
    impl_->makeCurrent();
    ALint state = AL_STOPPED;
    alGetSourcei(v->al, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

float Audio::time(const AudioSource& s) const {
    const Voice* v = voice(s);
    if (!v || !v->clip) {
        return 0.0f;
    }
    if (!impl_->al()) {
        return v->playing ? static_cast<float>(v->position) : 0.0f;
    }
    impl_->makeCurrent();
    ALfloat t = 0.0f;
    alGetSourcef(v->al, AL_SEC_OFFSET, &t);
    return t;
}

// Removing first keeps a listener from being listed twice. A newly live one goes to the end, and
// applyListener() uses the front, so the one that has been live longest is heard.
void Audio::listenerChanged(AudioListener* l, bool live) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
    l->service_ = nullptr;
    if (live) {
        listeners_.push_back(l);
        l->service_ = this;
    }
}

void Audio::applyListener() {
    if (!impl_->al()) {
        return;
    }
    impl_->makeCurrent();
    ALfloat pos[3] = {0.0f, 0.0f, 0.0f};
    // Forward, then up, already in OpenAL's axes: without a listener we stand at the origin
    // looking along the world's +Z.
    ALfloat orient[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    if (!listeners_.empty()) {
        const GameObject& o = listeners_.front()->gameObject();
        toAl(o.position(), pos);
        toAl(o.forward(), orient);
        toAl(o.up(), orient + 3);
    }
    alListenerfv(AL_POSITION, pos);
    alListenerfv(AL_ORIENTATION, orient);
}

// Stands in for the device's clock, so that clips still end and loop without sound.
void Audio::advanceNull(double seconds) {
    for (auto& [id, v] : impl_->voices) {
        if (!v.playing || !v.clip || !v.source) {
            continue;
        }
        const double len = v.clip->length();
        v.position += seconds * std::clamp(v.source->pitch, 0.05f, 8.0f);
        if (v.position >= len) {
            // fmod() copes with steps longer than the clip. With a 2 s loop at 1.9 s, a step of
            // 0.3 s gives 2.2 and so 0.2 s. An empty clip stops even when looping, as there is no
            // length to wrap by.
            if (v.source->loop && len > 0.0) {
                v.position = std::fmod(v.position, len);
            } else {
                v.playing = false;
                v.position = 0.0;
            }
        }
    }
}

// Discards what was recorded. At least one sample is kept, so wrapping by the ring's size never
// divides by zero.
void Audio::setHistorySeconds(double seconds) {
    const auto n = static_cast<std::size_t>(std::max(0.0, seconds) * sampleRate_);
    impl_->history.assign(std::max<std::size_t>(n, 1), 0.0f);
    impl_->historyHead = 0;
    impl_->historyFill = 0;
}

void Audio::render(double seconds) {
    // Written this way round so that NaN is turned away too.
    if (!(seconds > 0.0)) {
        return;
    }
    // The fraction of a sample is carried over so that short frames don't lose time. At 44100 Hz,
    // 0.016 s is 705.6 samples: 705 now, and with the remaining 0.6 the next such frame makes 706.
    pendingSamples_ += seconds * sampleRate_;
    auto count = static_cast<std::size_t>(pendingSamples_);
    pendingSamples_ -= static_cast<double>(count);
    if (backend_ != AudioBackend::Loopback) {
        if (backend_ == AudioBackend::Null) {
            advanceNull(static_cast<double>(count) / sampleRate_);
        }
        rendered_ += count;
        return;
    }
    impl_->makeCurrent();
    auto& h = impl_->history;
    constexpr std::size_t kChunk = 4096;
    impl_->scratch.resize(kChunk);
    while (count > 0) {
        const std::size_t n = std::min(count, kChunk);
        impl_->renderSamples(impl_->device, impl_->scratch.data(), static_cast<ALCsizei>(n));
        // Into the ring in runs up to its end.
        for (std::size_t done = 0; done < n;) {
            // In a ring of 10 with the head at 8, five samples go in as a run of 2 at the end and
            // a run of 3 at the start, leaving the head at 3.
            const std::size_t run = std::min(n - done, h.size() - impl_->historyHead);
            std::copy_n(impl_->scratch.begin() + static_cast<std::ptrdiff_t>(done), run,
                        h.begin() + static_cast<std::ptrdiff_t>(impl_->historyHead));
            impl_->historyHead = (impl_->historyHead + run) % h.size();
            done += run;
        }
        impl_->historyFill = std::min(h.size(), impl_->historyFill + n);
        rendered_ += n;
        count -= n;
    }
}

// The last samples rendered, oldest first; fewer than asked for when less has been recorded, and
// none on back-ends without a history.
std::vector<float> Audio::recent(double seconds) const {
    const auto& h = impl_->history;
    const std::size_t want = std::min(
        impl_->historyFill, static_cast<std::size_t>(std::max(0.0, seconds) * sampleRate_));
    std::vector<float> out(want);
    // The size is added before subtracting because the values are unsigned. With size 10, head 3
    // and 5 wanted, it starts at 8 and reads 8, 9, 0, 1, 2.
    const std::size_t start =
        (impl_->historyHead + h.size() - want) % std::max<std::size_t>(1, h.size());
    for (std::size_t i = 0; i < want; ++i) {
        out[i] = h[(start + i) % h.size()];
    }
    return out;
}

// Root mean square of recent(): 0 for silence or no history, 1 for a steady full-scale level.
double Audio::rms(double seconds) const {
    const std::vector<float> x = recent(seconds);
    if (x.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (float v : x) {
        sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / static_cast<double>(x.size()));
}

void Audio::endFrame(World& world) {
    const Time& t = world.time();
    // Real time between calls is preferred. The frame's unscaled delta serves when there is no
    // earlier time to measure from or the clock has gone backwards.
    double seconds = t.unscaledDeltaTime;
    if (lastRealNs_ >= 0 && t.realNs >= lastRealNs_) {
        seconds = static_cast<double>(t.realNs - lastRealNs_) / 1e9;
    }
    lastRealNs_ = t.realNs;
    for (auto& [id, v] : impl_->voices) {
        if (v.source) {
            // May stop a voice whose clip changed, but doesn't add or remove any, so the loop over
            // the map stays valid.
            apply(v, *v.source);
        }
    }
    applyListener();
    takeMadeClips();
    if (backend_ == AudioBackend::Device) {
        return; // the device plays in real time by itself
    }
    render(seconds);
}

void Audio::takeMadeClips() {
    if (!letsClipsGo_) {
        return;
    }
    auto& lib = AudioClipLibrary::get();
    const std::uint64_t changes = lib.changes();
    if (changes == impl_->libraryChanges) {
        return;
    }
    // The count was read before the list is taken, so a clip finished in between raises it again
    // and is looked for next frame.
    impl_->libraryChanges = changes;
    // Clips made ahead of their first play (or for anyone else) go to their buffers
    // now, so the library need not hold a second copy until then. Playing nothing,
    // Null needs only what the library keeps without the samples.
    if (impl_->al()) {
        impl_->makeCurrent();
    }
    for (const auto& [name, info] : lib.releasable()) {
        if (impl_->al()) {
            (void)impl_->buffer(name, info, true);
        } else {
            lib.release(name, info);
        }
    }
}

// ---------------------------------------------------------------------------
// Components

Audio* AudioSource::service() const {
    // A source stays with the service it is attached to, even after a newer one becomes current.
    return service_ ? service_ : Audio::current();
}

AudioSource::~AudioSource() {
    if (service_) {
        service_->detach(*this);
    }
}

// Attaches even without playOnAwake, so the voice exists before the first play().
void AudioSource::becameLive() {
    if (Audio* a = service()) {
        a->attach(*this);
        if (playOnAwake) {
            a->play(*this);
        }
    }
}

// Detaching stops the sound and clears `service_`, so a later removed() or the destructor finds
// nothing left to do. Going live again starts with a new voice.
void AudioSource::stoppedLive() {
    if (service_) {
        service_->detach(*this);
    }
}

void AudioSource::removed() {
    if (service_) {
        service_->detach(*this);
    }
}

// Ignored while the source is inactive or disabled, so such a source gets no voice through this
// call.
void AudioSource::play() {
    if (!isActiveAndEnabled()) {
        return;
    }
    if (Audio* a = service()) {
        a->play(*this);
    }
}

void AudioSource::stop() {
    if (service_) {
        service_->stop(*this);
    }
}

bool AudioSource::isPlaying() const {
    return service_ && service_->isPlaying(*this);
}

float AudioSource::time() const {
    return service_ ? service_->time(*this) : 0.0f;
}

AudioListener::~AudioListener() {
    if (service_) {
        service_->listenerChanged(this, false);
    }
}

// Joins the service that is current at this moment and stays with it until it stops being live or
// that service is destroyed.
void AudioListener::becameLive() {
    if (Audio* a = Audio::current()) {
        a->listenerChanged(this, true);
    }
}

void AudioListener::stoppedLive() {
    if (service_) {
        service_->listenerChanged(this, false);
    }
}

// The strings are separate from the C++ names: renaming a member leaves its registered name as it
// was.
void registerAudioTypes() {
    Registry& r = Registry::get();
    r.add<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("mute", &AudioSource::mute)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("spatial", &AudioSource::spatial)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .method("Play", &AudioSource::Play)
        .method("Stop", &AudioSource::Stop);
    r.add<AudioListener>("AudioListener");
}

} // namespace engine
