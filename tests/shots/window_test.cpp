// The game in a real desktop window on a virtual X display (Xvfb): a real mouse
// (xdotool's XTest events, through SDL's event queue) closes the skill shop and
// drags on the touch stick's half of the screen, and the scene dump written when the
// window is asked to close shows that the character ran. Skips when Xvfb or xdotool
// is not installed.

#include "shot_harness.hpp"
#include "support/run_mazewing.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace shots {
namespace {

constexpr int kWidth = 540, kHeight = 960;
constexpr int kScene = 3, kLevel = 5;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// A program started in the background; ended (SIGTERM, then SIGKILL) when dropped.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // `fdFrom` >= 0: that descriptor becomes the child's descriptor `fdTo`.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
               const std::filesystem::path& output, int fdFrom = -1, int fdTo = -1) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            env.emplace_back(*e);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv, envp;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        for (const auto& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (fdFrom >= 0) {
            posix_spawn_file_actions_adddup2(&actions, fdFrom, fdTo);
        }
        const int rc =
            posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
        }
        return rc == 0;
    }

    // Asks it to end (SIGTERM) and waits up to `seconds`; its exit code, or -1.
    int stop(double seconds = 10.0) {
        if (pid_ <= 0) {
            return code_;
        }
        ::kill(pid_, SIGTERM);
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return code_;
    }
    bool running() const {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
    int code_ = -1;
};

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Where things are on a kWidth x kHeight screen of the level scene, worked out by
// the same layout in a headless engine.
struct Layout {
    glm::ivec2 closeButton; // window pixels, rows from the top
    glm::ivec2 stickPoint;  // a free point of the stick's area
    glm::vec3 start{0.0f};  // the character's start
    std::string underClose; // what a click there hits once playing
};

class WindowPlay : public LevelShot {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (!onPath(tool)) {
                GTEST_SKIP() << tool
                             << " is not installed (Debian packages xvfb and xdotool): the "
                                "window test needs a virtual X display and a mouse";
            }
        }
        dir = std::filesystem::path(testing::TempDir()) /
              ("mazewing-window-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        game_.stop();
        display_.stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    Layout layout() {
        Layout l;
        eng.input().setScreenSize(kWidth, kHeight);
        game::SecurePrefs::SetInt(game::keys::CurrentLevel, kLevel);
        std::string error;
        EXPECT_TRUE(eng.scenes().loadBuildList(error)) << error;
        EXPECT_TRUE(eng.scenes().loadScene(kScene)) << eng.scenes().lastError();
        hub = game::Objects::instance.get();
        if (!hub) {
            ADD_FAILURE() << "the level scene has no Objects";
            return l;
        }
        frame();
        l.start = hub->_character ? hub->_character->position() : glm::vec3(0.0f);
        auto pixel = [](glm::vec2 p) {
            return glm::ivec2(static_cast<int>(p.x), kHeight - 1 - static_cast<int>(p.y));
        };
        hub->InGameSkillMenu->setActive(true);
        if (engine::GameObject* close = hub->InGameSkillMenu->find("Shop/CloseButton")) {
            const glm::vec2 c = close->getComponent<engine::RectTransform>()->screenRect().center();
            l.closeButton = pixel(c);
            hub->InGameSkillMenu->setActive(false);
            hub->InGameCanvas->setActive(true);
            const engine::GameObject* hit = engine::ui::elementAt(c);
            l.underClose = hit ? hit->name() : "";
        } else {
            ADD_FAILURE() << "the skill shop has no Shop/CloseButton";
        }
        auto* stick = game::FloatingJoystick::_instance.get();
        if (!stick) {
            ADD_FAILURE() << "no FloatingJoystick";
            return l;
        }
        const engine::ScreenRect area =
            stick->gameObject().getComponent<engine::RectTransform>()->screenRect();
        l.stickPoint = pixel(area.min + area.size() * glm::vec2(0.3f, 0.25f));
        return l;
    }

    // A virtual display of its own; its name (":N").
    std::string openDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) {
            return "";
        }
        const bool started = display_.start(
            {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
            dir / "xvfb.log", fds[1], 3);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started && std::chrono::steady_clock::now() < until &&
               number.find('\n') == std::string::npos) {
            if (::poll(&p, 1, 200) > 0) {
                char buf[32];
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                number.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            return "";
        }
        return ":" + number.substr(0, number.find('\n'));
    }

    // xdotool on our display; its output.
    std::string xdo(const std::string& args) {
        const std::string cmd = "DISPLAY=" + display + " timeout 30 xdotool " + args + " 2>&1";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) {
                out += buf;
            }
            ::pclose(p);
        }
        return out;
    }

    std::filesystem::path dir;
    std::string display;
    Child display_, game_;
};

TEST_F(WindowPlay, AMouseDragOnTheStickRunsTheCharacter) {
    const Layout where = layout();
    ASSERT_FALSE(HasFailure());
    // Clicks that miss the shop (it is not open yet, or closed already) land on the
    // camera's drag field: harmless.
    ASSERT_EQ(where.underClose, "TouchField");

    display = openDisplay();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << readFile(dir / "xvfb.log");
    const std::filesystem::path data = dir / "data";
    const auto set =
        testsupport::runMazewing("--data-dir " + data.string() + " prefs set CurrentLevel " +
                                     std::to_string(kLevel) + " --int",
                                 dir / "prefs.err");
    ASSERT_EQ(set.code, 0) << set.all;

    const std::filesystem::path dump = dir / "scene.json";
    ASSERT_TRUE(game_.start({MAZEWING_BINARY, "--data-dir", data.string(), "--scene",
                             std::to_string(kScene), "--size",
                             std::to_string(kWidth) + "x" + std::to_string(kHeight), "--quality",
                             "0", "--dump-scene", dump.string()},
                            {"DISPLAY=" + display}, dir / "game.log"));
    const std::string found = xdo("search --sync --name '^Mazewing( - Level [0-9]+)?$'");
    std::istringstream ids(found);
    std::string windowId;
    ids >> windowId;
    ASSERT_FALSE(windowId.empty() || !std::isdigit(static_cast<unsigned char>(windowId[0])))
        << "no Mazewing window: " << found << readFile(dir / "game.log");
    const std::string geometry = xdo("getwindowgeometry " + windowId);
    EXPECT_NE(geometry.find(std::to_string(kWidth) + "x" + std::to_string(kHeight)),
              std::string::npos)
        << geometry;
    // The title names the level played, once the level scene runs.
    const std::string title = "Mazewing - Level " + std::to_string(kLevel);
    for (int i = 0; i < 100 && xdo("getwindowname " + windowId).find(title) == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(xdo("getwindowname " + windowId), title + "\n");
    // The window can be mapped before its log line is written: give the game a moment.
    for (int i = 0;
         i < 100 && readFile(dir / "game.log").find("window: OpenGL") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(readFile(dir / "game.log").find("window: OpenGL"), std::string::npos)
        << readFile(dir / "game.log");

    // Through the fly-over: click where the shop's Close button will be, then push
    // the stick up for a moment, over and over. Until the shop has closed, the stick
    // does nothing (the fly-over has the camera, then the shop covers the screen).
    const auto moveTo = [&](glm::ivec2 p) {
        return "mousemove --window " + windowId + " " + std::to_string(p.x) + " " +
               std::to_string(p.y);
    };
    const glm::ivec2 s = where.stickPoint;
    for (int round = 0; round < 24 && game_.running(); ++round) {
        xdo(moveTo(where.closeButton) + " click 1");
        xdo(moveTo(s) + " mousedown 1");
        xdo(moveTo(s + glm::ivec2(0, -40)));
        xdo(moveTo(s + glm::ivec2(0, -80)));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        xdo("mouseup 1");
    }
    ASSERT_TRUE(game_.running()) << "the game ended early: " << readFile(dir / "game.log");
    // Closing the window's process the way a desktop does: SDL turns SIGTERM into a
    // quit event, and the game writes its dump on the way out.
    EXPECT_EQ(game_.stop(20.0), 0) << readFile(dir / "game.log");

    const auto scene = nlohmann::json::parse(readFile(dump), nullptr, false);
    ASSERT_FALSE(scene.is_discarded()) << "no scene dump at " << dump;
    std::optional<glm::vec3> at;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
        if (o.value("name", "") == "Character" && o.contains("position")) {
            const auto& p = o["position"];
            at = glm::vec3(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
        }
        for (const auto& c : o.value("children", nlohmann::json::array())) {
            walk(c);
        }
    };
    for (const auto& o : scene["objects"]) {
        walk(o);
    }
    ASSERT_TRUE(at.has_value()) << "no Character in the scene dump";
    // Up on the screen is the camera's forward (-z at the start): the character ran
    // up the corridor ahead of its start.
    EXPECT_LT(at->z, where.start.z - 2.0f)
        << "the character stayed at its start (" << at->z << " against " << where.start.z << ")";
    EXPECT_NEAR(at->x, where.start.x, 1.0f);
}

} // namespace
} // namespace shots
