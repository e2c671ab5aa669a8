#pragma once
// Animation: the Animator (a state machine of clips driven by parameters), the
// ClipPlayer (plays one clip by name), and the AnimationSystem that advances both.
//
// Clips pose the animated object's children -- rigid limbs -- by writing their local
// position, rotation and scale (data format in animation_data.hpp). A clip event
// calls an operation by name (with its text, integer or number argument) on every
// live component of the animated object that has that operation, as a button does:
// its behaviours, and engine components too (an AudioSource's "Play"), but not
// the Animator or ClipPlayer playing the clip.
// Events fire once per pass of a clip, in time order, even when a long frame steps
// over several of them; a looping clip fires them again on every pass.
//
// When they run: the AnimationSystem (a Service the engine adds) advances every
// live Animator and ClipPlayer of its world once per frame, right after the
// after-frame calls (lateUpdate) and before drawing. Behaviours set parameters in
// their frame or after-frame calls; the Animator evaluates its transitions with
// the values they have at the end of the frame, then advances and writes the pose,
// then fires the events of the time it advanced over. Time is the scaled game time
// (nothing moves while the game is paused), times the component's `speed`, or the
// real frame time with `unscaledTime`.
//
// A switched-off Animator (or one on a hidden object) neither advances nor writes;
// it keeps its state and parameters, and carries on where it was when switched on.
//
// The Animator writes every limb its clips animate on every frame: limbs that the
// playing clips leave alone go back to the pose they had when the Animator first
// touched them (so a limb a ragdoll threw about returns to its place when the
// Animator is switched on again).

#include "engine/anim/animation_data.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Animator : public Component {
public:
    Animator();
    ~Animator() override;

    std::string controller;    // the animation set in assets/animations/
    float speed = 1.0f;        // playback speed of everything
    bool unscaledTime = false; // run on real time (plays on while the game is paused)

    static int stringToHash(std::string_view name) { return animationHash(name); }

    // Parameters, by name or by stringToHash(name). Setting a parameter the
    // controller does not have, or of another type, changes nothing (a warning the
    // first time); so does anything before a controller is set.
    void setBool(std::string_view name, bool value) { setBool(stringToHash(name), value); }
    void setBool(int id, bool value);
    void setFloat(std::string_view name, float value) { setFloat(stringToHash(name), value); }
    void setFloat(int id, float value);
    void setInteger(std::string_view name, std::int32_t v) { setInteger(stringToHash(name), v); }
    void setInteger(int id, std::int32_t value);
    // A trigger stays set until a transition that uses it is taken, or it is reset.
    void setTrigger(std::string_view name) { setTrigger(stringToHash(name)); }
    void setTrigger(int id);
    void resetTrigger(std::string_view name) { resetTrigger(stringToHash(name)); }
    void resetTrigger(int id);

    bool getBool(std::string_view name) const { return getBool(stringToHash(name)); }
    bool getBool(int id) const; // also a trigger's state
    float getFloat(std::string_view name) const { return getFloat(stringToHash(name)); }
    float getFloat(int id) const;
    std::int32_t getInteger(std::string_view name) const { return getInteger(stringToHash(name)); }
    std::int32_t getInteger(int id) const;
    bool hasParameter(std::string_view name) const;

    // The state playing (during a cross-fade, the one faded to); empty without a
    // controller.
    std::string currentState() const;
    bool isInState(std::string_view state) const { return currentState() == state; }
    // Normalised time of the current state (1 = one pass of its clip).
    float normalizedTime() const;
    bool inTransition() const;
    // Jumps to a state at once, without a cross-fade.
    void play(std::string_view state, float normalizedTime = 0.0f);

    // Advances by `seconds` now (the animation system calls this every frame).
    void advance(float seconds);
    // Finds the animated children again (after the model under the object changed).
    void rebind();

protected:
    void becameLive() override;
    void stoppedLive() override;

private:
    struct Runtime;
    bool ready() const;
    std::unique_ptr<Runtime> rt_;
};

// Plays clips of one animation set by name, one at a time, like a classic
// "animation" component: no state machine, no blending. A clip that does not loop
// stops on its last pose.
class ClipPlayer : public Component {
public:
    ClipPlayer();
    ~ClipPlayer() override;

    std::string animations;         // the animation set holding the clips
    std::string clip;               // the default clip
    bool playAutomatically = false; // play `clip` each time the player becomes live
    bool unscaledTime = false;
    float speed = 1.0f;

    // Starts the clip from its beginning. A name the set does not have changes
    // nothing (a warning).
    void play(const std::string& name);
    void play() { play(clip); }
    // Stops where it is.
    void stop();
    bool isPlaying() const;
    bool isPlaying(std::string_view name) const;
    // The clip last played (empty before any).
    const std::string& currentClip() const;
    float time() const;

    void advance(float seconds);

    // Scene-data operations: "Play" (clip name), "Stop".
    void Play(std::string name) { play(name); }
    void Stop() { stop(); }

protected:
    void becameLive() override;
    void stoppedLive() override;

private:
    struct Runtime;
    std::unique_ptr<Runtime> rt_;
};

// Advances the world's animators and clip players once per frame (see above).
class AnimationSystem : public Service {
public:
    void afterLateUpdate(World& world) override;
};

// Registers Animator and ClipPlayer with the type registry.
void registerAnimationTypes();

} // namespace engine
