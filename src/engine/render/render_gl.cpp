#include "engine/render/render_gl.hpp"

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/internal/render_mesh.hpp"
#include "engine/render/render.hpp"
#include "engine/render/shader.hpp"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <tuple>
#include <unordered_map>

namespace engine {

std::string glslHeader(bool gles) {
    return gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                  "precision highp sampler2D;\nprecision highp sampler2DShadow;\n"
                : "#version 330 core\n";
}

GLuint compileProgram(bool gles, const char* vs, const char* fs, const char* what,
                      std::string& error) {
    auto stage = [&](GLenum type, const char* src) -> GLuint {
        const std::string text = glslHeader(gles) + src;
        const char* p = text.c_str();
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &p, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char logText[2048] = {};
            glGetShaderInfoLog(s, sizeof logText, nullptr, logText);
            error = std::string(what) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                    " shader does not compile: " + logText;
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint v = stage(GL_VERTEX_SHADER, vs);
    if (!v) {
        return 0;
    }
    GLuint f = stage(GL_FRAGMENT_SHADER, fs);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, v);
    glAttachShader(prog, f);
    glLinkProgram(prog);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char logText[2048] = {};
        glGetProgramInfoLog(prog, sizeof logText, nullptr, logText);
        error = std::string(what) + " shaders do not link: " + logText;
        glDeleteProgram(prog);
        return 0;
    }
    return prog;
}

namespace {

constexpr int kMaxPointLights = 8;

// The scene shaders (assets/shaders/scene.vert and scene.frag, each after
// scene_common.glsl) come in variants, one per set of features a draw needs, chosen
// by these values (always defined, 0 or 1 unless noted):
//   SHADER           0 lit, 1 unlit, 2 glow, 3 effect, 4 silhouette
//   DISSOLVE         the dissolve's holes (the only variant that may discard, so the
//                    others keep early depth tests)
//   VERTEX_LIGHTING  sky and sun per vertex (lamps and shadows stay per pixel)
//   SHADOWS          0 none, 1 one filtered comparison, 2 soft (nine of them)
//   POINTS           lamps in reach of the draw: 0, 1, 2, 4 or 8 (the unused ones
//                    black); a constant count, as a loop cut short by a uniform
//                    count still runs every turn in a software rasteriser
//   RIM              the edge light of maze pieces
//   FOG
// A software rasteriser runs both sides of a branch, so features a draw does not use
// are left out of its variant altogether instead of being switched off by uniforms.

// The GLSL sources, read from the assets when the renderer starts, so that a broken
// or missing file is found then rather than at the first draw that needs it.
struct ShaderSources {
    std::string sceneCommon, sceneVs, sceneFs, depthVs, depthFs;
};

std::filesystem::path shaderFile(const char* name) {
    return paths::assets() / "shaders" / name;
}

// The text of a shader file; false with `error` naming the file when it cannot be read.
bool readShaderFile(const char* name, std::string& text, std::string& error) {
    const std::filesystem::path file = shaderFile(name);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    if (in) {
        out << in.rdbuf();
    }
    if (!in || in.bad()) {
        error = "shader file " + file.string() + " is missing or cannot be read";
        return false;
    }
    text = out.str();
    return true;
}

bool readShaderSources(ShaderSources& s, std::string& error) {
    return readShaderFile("scene_common.glsl", s.sceneCommon, error) &&
           readShaderFile("scene.vert", s.sceneVs, error) &&
           readShaderFile("scene.frag", s.sceneFs, error) &&
           readShaderFile("depth.vert", s.depthVs, error) &&
           readShaderFile("depth.frag", s.depthFs, error);
}

// The features of one scene shader variant (see above), as a key.
struct ProgramKey {
    int shader = 0; // 0 lit, 1 unlit, 2 glow, 3 effect, 4 silhouette
    bool dissolve = false;
    bool vertexLighting = false;
    int shadows = 0; // 0 none, 1 hard, 2 soft
    int points = 0;  // lamp slots: 0, 1, 2, 4 or 8
    bool rim = false;
    bool fog = false;

    // Features a shader does not use are dropped, so equal programs get equal keys.
    ProgramKey normalised() const {
        ProgramKey k = *this;
        if (k.shader != 0) {
            k.vertexLighting = false;
            k.shadows = 0;
            k.points = 0;
        }
        if (k.shader == 3 || k.shader == 4) {
            k.fog = false;
        }
        if (k.shader == 4) {
            k.rim = false;
        }
        return k;
    }
    std::uint32_t code() const {
        return static_cast<std::uint32_t>(shader) | (dissolve ? 8u : 0u) |
               (vertexLighting ? 16u : 0u) | (static_cast<std::uint32_t>(shadows) << 5) |
               (rim ? 128u : 0u) | (fog ? 256u : 0u) | (static_cast<std::uint32_t>(points) << 9);
    }
    std::string defines() const {
        auto line = [](const char* name, int value) {
            return "#define " + std::string(name) + " " + std::to_string(value) + "\n";
        };
        return line("SHADER", shader) + line("DISSOLVE", dissolve) +
               line("VERTEX_LIGHTING", vertexLighting) + line("SHADOWS", shadows) +
               line("POINTS", points) + line("RIM", rim) + line("FOG", fog);
    }
    std::string describe() const {
        const char* names[] = {"lit", "unlit", "glow", "effect", "silhouette"};
        return std::string("scene (") + names[shader] + (dissolve ? ", dissolve" : "") +
               (vertexLighting ? ", per vertex" : "") +
               (shadows == 1   ? ", hard shadows"
                : shadows == 2 ? ", soft shadows"
                               : "") +
               (points ? ", " + std::to_string(points) + " lamps" : "") + (rim ? ", rim" : "") +
               (fog ? ", fog" : "") + ")";
    }
};

// The lamp slots of a variant for `lamps` lamps in reach.
int lampSlots(int lamps) {
    return lamps <= 0 ? 0 : lamps == 1 ? 1 : lamps == 2 ? 2 : lamps <= 4 ? 4 : 8;
}

// Every distinct variant.
std::vector<ProgramKey> allProgramKeys() {
    std::vector<ProgramKey> keys;
    std::vector<std::uint32_t> seen;
    for (int shader = 0; shader <= 4; ++shader) {
        for (int bits = 0; bits < 16; ++bits) {
            for (int shadows = 0; shadows <= 2; ++shadows) {
                for (int points : {0, 1, 2, 4, 8}) {
                    ProgramKey k;
                    k.shader = shader;
                    k.dissolve = bits & 1;
                    k.vertexLighting = bits & 2;
                    k.rim = bits & 4;
                    k.fog = bits & 8;
                    k.shadows = shadows;
                    k.points = points;
                    k = k.normalised();
                    if (std::find(seen.begin(), seen.end(), k.code()) == seen.end()) {
                        seen.push_back(k.code());
                        keys.push_back(k);
                    }
                }
            }
        }
    }
    return keys;
}

// Uniform locations of a variant (-1 for the ones it leaves out).
struct SceneUniforms {
    GLint viewProj, lightViewProj, baseColor, emission, tint, opacity, rim, rimColor, dissolve,
        dissolveEdge, pulse, time, lightDir, lightColor, sky, ground, pointPos, pointColor,
        cameraPos, fogColor, fogDensity, shadowMap, shadowTexel;
};

// One mesh in buffers.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    GLsizei vertexCount = 0;
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
    // The first `closedIndices` indices are triangles of closed outward-facing
    // surfaces, whose back faces may be culled (see closedSurfacesFirst).
    GLsizei closedIndices = 0;
};

constexpr int kVertexFloats = 12;   // position 3, normal 3, colour 4, uv 2
constexpr int kInstanceFloats = 25; // model 16, normal matrix 9

void fillVertices(const MeshData& m, const std::vector<glm::vec3>* positions,
                  const std::vector<glm::vec3>* normals, std::vector<float>& out) {
    const auto& pos = positions ? *positions : m.positions;
    const auto& nor = normals ? *normals : m.normals;
    out.resize(pos.size() * kVertexFloats);
    for (std::size_t i = 0; i < pos.size(); ++i) {
        float* v = out.data() + i * kVertexFloats;
        const glm::vec3 n = i < nor.size() ? nor[i] : glm::vec3(0, 1, 0);
        const glm::vec4 c = i < m.colors.size() ? m.colors[i] : glm::vec4(1.0f);
        const glm::vec2 uv = i < m.uvs.size() ? m.uvs[i] : glm::vec2(0.5f);
        const float vals[kVertexFloats] = {pos[i].x, pos[i].y, pos[i].z, n.x, n.y,  n.z,
                                           c.x,      c.y,      c.z,      c.w, uv.x, uv.y};
        std::memcpy(v, vals, sizeof vals);
    }
}

// Uploads a mesh; `ordered` (with `closed` of its indices on closed surfaces) replaces
// the mesh's own triangle order, which is otherwise worked out here.
void uploadMesh(GpuMesh& g, const MeshData& m, const std::vector<glm::vec3>* positions,
                const std::vector<glm::vec3>* normals, bool dynamic,
                const std::vector<std::uint32_t>* ordered = nullptr, std::size_t closed = 0) {
    std::vector<float> verts;
    fillVertices(m, positions, normals, verts);
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        const GLsizei stride = kVertexFloats * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(6 * sizeof(float)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(10 * sizeof(float)));
        // Blend shapes may turn a surface inside out: those meshes are never culled.
        std::vector<std::uint32_t> own;
        if (!ordered) {
            own = m.indices;
            closed = m.blendShapes.empty() ? closedSurfacesFirst(m.positions, own) : 0;
            ordered = &own;
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(ordered->size() * sizeof(std::uint32_t)),
                     ordered->data(), GL_STATIC_DRAW);
        g.closedIndices = static_cast<GLsizei>(closed);
        for (int a = 4; a <= 10; ++a) {
            glEnableVertexAttribArray(static_cast<GLuint>(a));
            glVertexAttribDivisor(static_cast<GLuint>(a), 1);
        }
        g.indexCount = static_cast<GLsizei>(ordered->size());
        glm::vec3 lo(1e30f), hi(-1e30f);
        for (const auto& p : m.positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        if (m.positions.empty()) {
            lo = hi = glm::vec3(0.0f);
        }
        g.centre = (lo + hi) * 0.5f;
        g.radius = glm::length(hi - lo) * 0.5f;
        if (dynamic) {
            // Blend shapes move vertices anywhere between their ends: grow the bound.
            float extra = 0.0f;
            for (const auto& s : m.blendShapes) {
                for (const auto& d : s.positionDeltas) {
                    extra = std::max(extra, glm::length(d));
                }
            }
            g.radius += extra;
        }
    } else {
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)),
                 verts.data(), dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    g.vertexCount = static_cast<GLsizei>(verts.size() / kVertexFloats);
    glBindVertexArray(0);
}

void freeMesh(GpuMesh& g) {
    if (g.vao) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    g = GpuMesh{};
}

int shaderCode(const std::string& s) {
    if (s == "unlit") {
        return 1;
    }
    if (s == "glow") {
        return 2;
    }
    if (s == "effect") {
        return 3;
    }
    return 0;
}

// What a material asks of a draw, read once per frame per material.
struct MaterialState {
    int shader = 0;
    glm::vec4 base{1.0f};
    glm::vec3 emission{0.0f};
    glm::vec4 tint{0.0f};
    float opacity = 1.0f;
    float rim = 0.0f;
    glm::vec3 rimColor{0.55f, 0.95f, 1.0f};
    float dissolve = 0.0f;
    glm::vec3 dissolveEdge{1.0f, 0.6f, 0.15f};
    float pulse = 1.0f;
    bool transparent = false;
};

glm::vec4 toVec(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

MaterialState readMaterial(const Material& m, const RenderFeatures& f) {
    MaterialState s;
    s.shader = shaderCode(m.shader());
    if (m.hasColor("_Color")) {
        s.base = toVec(m.getColor("_Color"));
    }
    if (m.hasColor("_Emission")) {
        s.emission = glm::vec3(toVec(m.getColor("_Emission")));
    }
    if (!f.tint.empty() && m.hasColor(f.tint)) {
        s.tint = toVec(m.getColor(f.tint));
    }
    if (!f.opacity.empty() && m.hasFloat(f.opacity)) {
        const float g = std::clamp(m.getFloat(f.opacity), 0.0f, 1.0f);
        // 1 is solid; 0.7 leaves the surface about 40% opaque.
        s.opacity = g >= 0.999f ? 1.0f : 0.12f + 0.6f * g * g;
    }
    if (!f.edgeLight.empty()) {
        s.rim = std::clamp(m.getFloat(f.edgeLight), 0.0f, 1.0f);
    }
    if (m.hasColor("_RimColor")) {
        s.rimColor = glm::vec3(toVec(m.getColor("_RimColor")));
    }
    for (const std::string& name : f.dissolve) {
        s.dissolve = std::max(s.dissolve, m.getFloat(name));
    }
    s.dissolve = std::clamp(s.dissolve, 0.0f, 1.0f);
    if (m.hasColor("_DissolveEdge")) {
        s.dissolveEdge = glm::vec3(toVec(m.getColor("_DissolveEdge")));
    }
    if (m.hasFloat("_Pulse")) {
        s.pulse = m.getFloat("_Pulse");
    }
    s.transparent = s.shader == 3 || s.opacity < 1.0f || s.base.w < 0.999f;
    return s;
}

// The inverse transpose of a placement; for turned and scaled ones without shear (the
// usual case) that is each axis divided by its squared length.
glm::mat3 normalMatrix(const glm::mat3& m) {
    const float d01 = glm::dot(m[0], m[1]), d02 = glm::dot(m[0], m[2]), d12 = glm::dot(m[1], m[2]);
    const float l0 = glm::dot(m[0], m[0]), l1 = glm::dot(m[1], m[1]), l2 = glm::dot(m[2], m[2]);
    const float eps = 1e-5f * std::max({l0, l1, l2});
    if (std::abs(d01) < eps && std::abs(d02) < eps && std::abs(d12) < eps && l0 > 0.0f &&
        l1 > 0.0f && l2 > 0.0f) {
        return glm::mat3(m[0] / l0, m[1] / l1, m[2] / l2);
    }
    return glm::inverseTranspose(m);
}

struct DrawItem {
    const Renderer* renderer;
    GpuMesh* mesh;
    const Material* material;
    int matIndex;
    bool transparent;
    bool xray;
    bool mirrored; // a placement that turns the mesh inside out (negative scale)
    float distance;
    std::uint32_t model; // index into the frame's model matrices
    glm::vec3 centre;    // world bounds
    float radius;
};

struct Batch {
    GpuMesh* mesh;
    int matIndex;
    std::size_t firstInstance; // in the instance buffer, in instances
    GLsizei count;
    bool mirrored;
    float nearest = 0.0f;    // distance from the camera to its nearest bounds
    std::uint32_t lamps = 0; // the frame's lamps in reach of any of it, as bits
};

// Framebuffer with colour and depth render buffers.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
    void release() {
        if (fbo) {
            glDeleteFramebuffers(1, &fbo);
            glDeleteRenderbuffers(1, &color);
            glDeleteRenderbuffers(1, &depth);
        }
        *this = Target{};
    }
    void ensure(int w, int h, int s, bool withDepth) {
        if (fbo && w == width && h == height && s == samples) {
            return;
        }
        release();
        width = w;
        height = h;
        samples = s;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        if (withDepth) {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH24_STENCIL8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      depth);
        }
    }
};

class GlSceneRenderer final : public SceneRenderer {
public:
    bool init(bool gles, std::string& error) {
        gles_ = gles;
        if (!readShaderSources(sources_, error)) {
            return false;
        }
        // The fullest variant of each shader now, so a driver that cannot build them
        // is found at start. They are seldom drawn and a software driver keeps about a
        // megabyte for every program, so they go again: each variant is built on
        // first use.
        for (int shader = 0; shader <= 4; ++shader) {
            ProgramKey k;
            k.shader = shader;
            k.dissolve = k.rim = k.fog = true;
            k.points = kMaxPointLights;
            k.shadows = 2;
            const GLuint check = compileVariant(k.normalised(), error);
            if (!check) {
                return false;
            }
            glDeleteProgram(check);
        }
        const std::string depthWhat = "shadow (" + shaderFile("depth.vert").string() + ", " +
                                      shaderFile("depth.frag").string() + ")";
        depthProg_ = compileProgram(gles, sources_.depthVs.c_str(), sources_.depthFs.c_str(),
                                    depthWhat.c_str(), error);
        if (!depthProg_) {
            return false;
        }
        depthViewProj_ = glGetUniformLocation(depthProg_, "uViewProj");
        glGenBuffers(1, &instanceVbo_);
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        software_ = name && isSoftwareRasteriser(name);
        return true;
    }

    ~GlSceneRenderer() override {
        for (auto& [k, m] : meshes_) {
            freeMesh(m.gpu);
        }
        for (auto& [k, m] : dynamicMeshes_) {
            freeMesh(m.gpu);
        }
        for (auto& [k, g] : groups_) {
            freeMesh(g.gpu);
        }
        sceneTarget_.release();
        resolveTarget_.release();
        releaseShadow();
        glDeleteBuffers(1, &instanceVbo_);
        for (auto& [code, prog] : programs_) {
            glDeleteProgram(prog.id);
        }
        glDeleteProgram(depthProg_);
    }

    const RenderStats& stats() const override { return stats_; }

    void forget(const Component& c) override {
        auto it = dynamicMeshes_.find(&c);
        if (it != dynamicMeshes_.end()) {
            freeMesh(it->second.gpu);
            dynamicMeshes_.erase(it);
        }
        if (auto st = statics_.find(&c); st != statics_.end()) {
            leaveGroup(st->second);
            dropStatic(st);
        }
    }

    Bitmap readPixels(unsigned target, int width, int height) override {
        Bitmap img(width, height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<std::uint8_t> raw(img.rgba.size());
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        const std::size_t stride = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(img.rgba.data() + stride * static_cast<std::size_t>(y),
                        raw.data() + stride * static_cast<std::size_t>(height - 1 - y), stride);
        }
        return img;
    }

    void draw(World& world, int width, int height, unsigned target) override {
        stats_ = RenderStats{};
        ++frame_;
        width = std::max(width, 1);
        height = std::max(height, 1);
        const QualitySettings q = qualitySettings(quality());
        const float scale =
            software_ && viewScaling() == ViewScaling::WhereItPays ? 1.0f : q.resolutionScale;
        const int sw =
            std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
        const int sh =
            std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        const int samples = std::min(q.msaaSamples, static_cast<int>(maxSamples));
        stats_.sceneWidth = sw;
        stats_.sceneHeight = sh;
        stats_.msaaSamples = samples;
        stats_.softwareRasteriser = software_;
        const bool direct = samples == 0 && sw == width && sh == height;

        GLuint sceneFbo = target;
        if (!direct) {
            sceneTarget_.ensure(sw, sh, samples, true);
            sceneFbo = sceneTarget_.fbo;
        }

        Camera* cam = Camera::active(world);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        glViewport(0, 0, sw, sh);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const Color clear = cam ? cam->clearColor : Color::black();
        glClearColor(clear.r, clear.g, clear.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (cam) {
            drawScene(world, *cam, sw, sh, sceneFbo, q, clear);
        }

        if (!direct) {
            GLuint from = sceneTarget_.fbo;
            if (samples > 0 && (sw != width || sh != height)) {
                resolveTarget_.ensure(sw, sh, 0, false);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneTarget_.fbo);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveTarget_.fbo);
                glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                from = resolveTarget_.fbo;
            }
            glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
            glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                              sw == width && sh == height ? GL_NEAREST : GL_LINEAR);
        }

        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, width, height);
        sweepDynamicMeshes();
    }

private:
    struct CachedMesh {
        std::shared_ptr<const MeshData> data;
        std::vector<std::uint32_t> indices; // closed surfaces first
        std::size_t closedIndices = 0;
        GpuMesh gpu;
        bool farLooked = false; // "<name>.far" was looked for
        std::shared_ptr<const MeshData> far;
    };

    // A model only this many pixels in radius on screen is drawn in its far look.
    static constexpr float kFarPixels = 10.0f;

    // The far look of a model ("<name>.far" in the mesh library), if it has one.
    GpuMesh* farMeshOf(const std::shared_ptr<const MeshData>& data) {
        CachedMesh& c = cached(data);
        if (!c.farLooked) {
            c.farLooked = true;
            c.far = MeshLibrary::get().find(data->name + ".far");
        }
        return c.far ? &cached(c.far).gpu : nullptr;
    }
    struct DynamicMesh {
        std::shared_ptr<const MeshData> data;
        std::uint64_t version = 0;
        std::uint64_t lastFrame = 0;
        GpuMesh gpu;
    };

    // `data` is the renderer's mesh, `skinned` the renderer itself when it is a skin.
    GpuMesh* meshFor(const Renderer& r, const std::shared_ptr<const MeshData>& data,
                     const SkinnedMeshRenderer* skinned) {
        if (!data || data->indices.empty()) {
            return nullptr;
        }
        if (const SkinnedMeshRenderer* skin = skinned) {
            bool shaped = false;
            for (std::size_t i = 0;
                 i < skin->blendShapeWeights.size() && i < data->blendShapes.size(); ++i) {
                shaped = shaped || skin->blendShapeWeights[i] != 0.0f;
            }
            if (shaped) {
                DynamicMesh& d = dynamicMeshes_[&r];
                d.lastFrame = frame_;
                if (d.data != data || d.version != skin->shapeVersion()) {
                    if (d.data != data) {
                        freeMesh(d.gpu);
                    }
                    skin->blendedVertices(blendPos_, blendNor_);
                    uploadMesh(d.gpu, *data, &blendPos_, &blendNor_, true);
                    d.data = data;
                    d.version = skin->shapeVersion();
                }
                return &d.gpu;
            }
        }
        return &cached(data).gpu;
    }

    CachedMesh& cached(const std::shared_ptr<const MeshData>& data) {
        CachedMesh& c = meshes_[data.get()];
        if (!c.gpu.vao) {
            c.data = data;
            c.indices = data->indices;
            c.closedIndices =
                data->blendShapes.empty() ? closedSurfacesFirst(data->positions, c.indices) : 0;
            uploadMesh(c.gpu, *data, nullptr, nullptr, false, &c.indices, c.closedIndices);
        }
        return c;
    }

    // --- Static groups -------------------------------------------------------
    // Small opaque meshes that have not moved for a while are drawn merged, per
    // material and 32 x 32 unit patch of ground, as one mesh in world space without
    // the faces that lie against other solid boxes (maze walls standing on the floor
    // and against each other). A member that moves, changes mesh or material, turns
    // see-through or dissolving, or stops being drawn leaves its group, and the
    // groups around it are built again.
    // The patch size weighs draws against culling and rebuilds: each group in view is
    // a draw of its own, which costs a software driver far more than the triangles of
    // a patch partly out of view; a 32-unit patch of the largest maze holds about 50
    // walls and is built again in under a millisecond.

    static constexpr int kSettleFrames = 10;
    static constexpr std::size_t kMaxStaticVertices = 256;
    static constexpr float kPatch = 32.0f;

    struct StaticGroup;
    struct StaticEntry {
        const Component* owner = nullptr;
        std::shared_ptr<const MeshData> mesh;
        std::shared_ptr<Material> material;
        glm::mat4 model{0.0f};
        int stable = 0;
        std::uint64_t seen = 0;
        StaticGroup* group = nullptr;
        std::optional<std::size_t> box; // in boxes_, when a solid box
        std::uint64_t placed = 0;       // the object's transform version for `model`
    };
    struct StaticGroup {
        std::shared_ptr<Material> material;
        std::vector<const Component*> members;
        bool dirty = true;
        GpuMesh gpu;
    };
    struct GroupKey {
        const Material* material;
        int x, z;
        bool operator<(const GroupKey& o) const {
            return std::tie(material, x, z) < std::tie(o.material, o.x, o.z);
        }
    };

    static bool staysStill(const MaterialState& ms, bool xray) {
        return !xray && !ms.transparent && ms.dissolve <= 0.0f && ms.shader != 3;
    }

    // Whether the renderer is drawn with a static group this frame (it may join
    // one now); bookkeeping of how long it has kept still. `at` is its place in the
    // frame's list of live renderers.
    bool keepStatic(const Renderer& r, std::size_t at, const std::shared_ptr<const MeshData>& data,
                    bool skinnedOrLimb, const std::shared_ptr<Material>& mat,
                    const MaterialState& ms, bool xray, const glm::mat4& model) {
        const bool eligible = staysStill(ms, xray) && data && data->blendShapes.empty() &&
                              data->positions.size() <= kMaxStaticVertices && !skinnedOrLimb;
        auto it = statics_.find(&r);
        if (!eligible) {
            if (it != statics_.end()) {
                leaveGroup(it->second);
                dropStatic(it);
            }
            return false;
        }
        if (it == statics_.end()) {
            it = statics_.emplace(&r, StaticEntry{}).first;
            it->second.owner = &r;
        }
        StaticEntry& e = it->second;
        markSeen(e);
        if (e.mesh != data || e.material != mat ||
            std::memcmp(&e.model, &model, sizeof model) != 0) {
            leaveGroup(e);
            e.mesh = data;
            e.material = mat;
            e.model = model;
            e.stable = 0;
            return false;
        }
        if (!e.group) {
            if (++e.stable < kSettleFrames) {
                return false;
            }
            joinGroup(e);
        }
        e.placed = r.gameObject().transformVersion();
        if (members_.size() <= at) {
            members_.resize(at + 1);
        }
        members_[at] = {&r, &e};
        return true;
    }

    // The quick check for a member of a static group that was one last frame at the
    // same place in the list of live renderers: when its object has not moved and it
    // draws the same mesh with the same material, still solid and not see-through,
    // it stays (the full check would come to the same). Its material takes its slot
    // in the frame in the same order as the full check would give it.
    bool standsInGroup(const Renderer& r, std::size_t at, int outChar,
                       const RenderFeatures& features) {
        if (at >= members_.size() || members_[at].first != &r) {
            return false;
        }
        StaticEntry& e = *members_[at].second;
        if (!e.group || e.placed != r.gameObject().transformVersion() || e.mesh != r.sharedMesh()) {
            return false;
        }
        const std::shared_ptr<Material>& mat = r.drawnMaterial();
        if (mat != e.material) {
            return false;
        }
        const MaterialState& ms =
            materials_[static_cast<std::size_t>(materialSlot(mat.get(), features))];
        const bool xray = outChar >= 0 && r.drawnLayer() == outChar;
        if (!staysStill(ms, xray) || r.skin()) {
            return false;
        }
        markSeen(e);
        return true;
    }

    void markSeen(StaticEntry& e) {
        if (e.seen != frame_) {
            e.seen = frame_;
            ++seenStatics_;
        }
    }

    // Forgets a renderer's static entry (and every quick check's pointer to one).
    void dropStatic(std::unordered_map<const Component*, StaticEntry>::iterator it) {
        statics_.erase(it);
        members_.clear();
    }

    // Where a static mesh lies (its bounding sphere's box).
    WorldBox regionOf(const StaticEntry& e) {
        const GpuMesh& g = cached(e.mesh).gpu;
        const glm::vec3 c = glm::vec3(e.model * glm::vec4(g.centre, 1.0f));
        const float scale =
            std::max({glm::length(glm::vec3(e.model[0])), glm::length(glm::vec3(e.model[1])),
                      glm::length(glm::vec3(e.model[2]))});
        const float r = g.radius * scale;
        return {c - glm::vec3(r), c + glm::vec3(r)};
    }

    void joinGroup(StaticEntry& e) {
        const WorldBox region = regionOf(e);
        const glm::vec3 c = (region.lo + region.hi) * 0.5f;
        const GroupKey key{e.material.get(), static_cast<int>(std::floor(c.x / kPatch)),
                           static_cast<int>(std::floor(c.z / kPatch))};
        StaticGroup& g = groups_[key];
        if (!g.material) {
            g.material = e.material;
        }
        g.members.push_back(e.owner);
        g.dirty = true;
        e.group = &g;
        changedRegions_.push_back(region);
    }

    void leaveGroup(StaticEntry& e) {
        e.stable = 0;
        if (!e.group) {
            return;
        }
        auto& members = e.group->members;
        members.erase(std::remove(members.begin(), members.end(), e.owner), members.end());
        e.group->dirty = true;
        e.group = nullptr;
        changedRegions_.push_back(regionOf(e));
    }

    // After every renderer has been seen: drops the ones no longer drawn, then
    // builds the groups that changed or border on a change.
    void updateStaticGroups() {
        // Every entry erased goes unseen, so once as many are left as were seen, the
        // rest were all seen.
        for (auto it = statics_.begin(); seenStatics_ != statics_.size() && it != statics_.end();) {
            if (it->second.seen != frame_) {
                leaveGroup(it->second);
                it = statics_.erase(it);
                members_.clear();
            } else {
                ++it;
            }
        }
        if (changedRegions_.empty()) {
            return;
        }
        boxes_.clear();
        boxOwners_.clear();
        for (auto& [owner, e] : statics_) {
            e.box.reset();
            if (!e.group) {
                continue;
            }
            const CachedMesh& c = cached(e.mesh);
            if (auto box = solidBoxOf(*e.mesh, c.closedIndices, e.model)) {
                e.box = boxes_.add(*box);
                boxOwners_.push_back(&e);
            }
        }
        // Faces of the neighbours of what changed may be hidden or open now.
        for (const WorldBox& region : changedRegions_) {
            for (std::size_t id : boxes_.near(region)) {
                boxOwners_[id]->group->dirty = true;
            }
        }
        changedRegions_.clear();
        for (auto it = groups_.begin(); it != groups_.end();) {
            StaticGroup& g = it->second;
            if (g.members.empty()) {
                freeMesh(g.gpu);
                it = groups_.erase(it);
                continue;
            }
            if (g.dirty) {
                buildGroup(g);
            }
            ++it;
        }
    }

    void buildGroup(StaticGroup& g) {
        std::vector<PlacedMesh> pieces;
        pieces.reserve(g.members.size());
        for (const Component* m : g.members) {
            const StaticEntry& e = statics_.at(m);
            const CachedMesh& c = cached(e.mesh);
            pieces.push_back(PlacedMesh{e.mesh.get(), &c.indices, c.closedIndices, e.model, e.box});
        }
        const MergedMesh merged = mergeStaticMeshes(pieces, boxes_, "static group");
        freeMesh(g.gpu);
        if (!merged.data->indices.empty()) {
            uploadMesh(g.gpu, *merged.data, nullptr, nullptr, false, &merged.data->indices,
                       merged.closedIndices);
        }
        g.dirty = false;
    }

    void sweepDynamicMeshes() {
        for (auto it = dynamicMeshes_.begin(); it != dynamicMeshes_.end();) {
            if (it->second.lastFrame + 120 < frame_) {
                freeMesh(it->second.gpu);
                it = dynamicMeshes_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void releaseShadow() {
        if (shadowFbo_) {
            glDeleteFramebuffers(1, &shadowFbo_);
            glDeleteTextures(1, &shadowTex_);
        }
        shadowFbo_ = shadowTex_ = 0;
        shadowSize_ = 0;
    }

    void ensureShadow(int size, bool soft) {
        if (shadowSize_ == size && shadowSoft_ == soft && shadowFbo_) {
            return;
        }
        releaseShadow();
        shadowSize_ = size;
        shadowSoft_ = soft;
        glGenTextures(1, &shadowTex_);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        // Each comparison is filtered over four texels, so shadow edges are soft
        // ramps rather than texel steps; soft shadows take nine such comparisons.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }

    void bindInstances(const Batch& b) {
        glBindVertexArray(b.mesh->vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        const GLsizei stride = kInstanceFloats * sizeof(float);
        const std::size_t base = b.firstInstance * kInstanceFloats * sizeof(float);
        for (int i = 0; i < 4; ++i) {
            glVertexAttribPointer(
                static_cast<GLuint>(4 + i), 4, GL_FLOAT, GL_FALSE, stride,
                reinterpret_cast<void*>(base + static_cast<std::size_t>(i) * 4 * sizeof(float)));
        }
        for (int i = 0; i < 3; ++i) {
            glVertexAttribPointer(static_cast<GLuint>(8 + i), 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(
                                      base + static_cast<std::size_t>(16 + i * 3) * sizeof(float)));
        }
    }

    // Draws a batch; with `cull`, the closed part of its mesh without back faces.
    void drawBatch(const Batch& b, bool cull) {
        bindInstances(b);
        const GLsizei closed = cull && !b.mirrored ? b.mesh->closedIndices : 0;
        auto range = [&](GLsizei first, GLsizei count) {
            if (count <= 0) {
                return;
            }
            glDrawElementsInstanced(
                GL_TRIANGLES, count, GL_UNSIGNED_INT,
                reinterpret_cast<void*>(static_cast<std::size_t>(first) * sizeof(std::uint32_t)),
                b.count);
            ++stats_.drawCalls;
            stats_.triangles += count / 3 * b.count;
        };
        if (closed > 0) {
            setCulling(true);
            range(0, closed);
        }
        if (b.mesh->indexCount > closed) {
            setCulling(false);
            range(closed, b.mesh->indexCount - closed);
        }
    }

    // Back-face culling on or off, switched only when it changes: most batches are
    // closed surfaces one after another, and each switch costs the driver a new
    // rasteriser state.
    void setCulling(bool on) {
        if (on != culling_) {
            if (on) {
                glEnable(GL_CULL_FACE);
            } else {
                glDisable(GL_CULL_FACE);
            }
            culling_ = on;
        }
    }

    bool buildAllPrograms(std::string& error) override {
        for (const ProgramKey& k : allProgramKeys()) {
            if (!program(k, error)) {
                return false;
            }
        }
        return true;
    }

    struct SceneProgram {
        GLuint id = 0;
        SceneUniforms u{};
        std::uint64_t frameSet = 0; // the frame its per-frame values were last set
        std::uint64_t lampsFrame = 0;
        std::uint32_t lamps = 0; // the lamps last given to it (in lampsFrame)
    };

    // Builds the variant for `key`: its program, or 0 with `error` set.
    GLuint compileVariant(const ProgramKey& key, std::string& error) const {
        const std::string defs = key.defines();
        const std::string vs = defs + sources_.sceneCommon + sources_.sceneVs;
        const std::string fs = defs + sources_.sceneCommon + sources_.sceneFs;
        const std::string what = key.describe() + " (" + shaderFile("scene.vert").string() + ", " +
                                 shaderFile("scene.frag").string() + ")";
        return compileProgram(gles_, vs.c_str(), fs.c_str(), what.c_str(), error);
    }

    // The variant for `key`, built on first use; nullptr with `error` set when it
    // does not build.
    SceneProgram* program(const ProgramKey& key, std::string& error) {
        const std::uint32_t code = key.code();
        auto it = programs_.find(code);
        if (it != programs_.end()) {
            return &it->second;
        }
        SceneProgram prog;
        prog.id = compileVariant(key, error);
        if (!prog.id) {
            return nullptr;
        }
        auto loc = [&](const char* n) { return glGetUniformLocation(prog.id, n); };
        prog.u = SceneUniforms{
            loc("uViewProj"),   loc("uLightViewProj"), loc("uBaseColor"),  loc("uEmission"),
            loc("uTint"),       loc("uOpacity"),       loc("uRim"),        loc("uRimColor"),
            loc("uDissolve"),   loc("uDissolveEdge"),  loc("uPulse"),      loc("uTime"),
            loc("uLightDir"),   loc("uLightColor"),    loc("uSky"),        loc("uGround"),
            loc("uPointPos"),   loc("uPointColor"),    loc("uCameraPos"),  loc("uFogColor"),
            loc("uFogDensity"), loc("uShadowMap"),     loc("uShadowTexel")};
        return &programs_.emplace(code, prog).first->second;
    }

    void setMaterial(const MaterialState& m) {
        glUniform4fv(u_.baseColor, 1, glm::value_ptr(m.base));
        glUniform3fv(u_.emission, 1, glm::value_ptr(m.emission));
        glUniform4fv(u_.tint, 1, glm::value_ptr(m.tint));
        glUniform1f(u_.opacity, m.opacity);
        glUniform1f(u_.rim, m.rim);
        glUniform3fv(u_.rimColor, 1, glm::value_ptr(m.rimColor));
        glUniform1f(u_.dissolve, m.dissolve);
        glUniform3fv(u_.dissolveEdge, 1, glm::value_ptr(m.dissolveEdge));
        glUniform1f(u_.pulse, m.pulse);
    }

    // What the passes of one frame share: the view, the lights, the shadow and the
    // shader variant in use.
    struct FrameContext {
        FrameContext(World& w, Camera& c, int width, int height, GLuint fbo,
                     const QualitySettings& quality, const Color& clearColor)
            : world(w), cam(c), sw(width), sh(height), sceneFbo(fbo), q(quality),
              clear(clearColor) {}

        World& world;
        Camera& cam;
        int sw, sh;
        GLuint sceneFbo;
        const QualitySettings& q;
        const Color& clear;
        // The view.
        float aspect = 1.0f;
        glm::mat4 viewProj{1.0f};
        glm::vec3 camPos{0.0f};
        std::array<glm::vec4, 6> planes{}; // for culling
        std::size_t firstTransparent = 0;  // the first see-through item
        // The lights.
        glm::vec3 lightDir{0.3f, 0.8f, 0.5f};
        glm::vec3 lightColor{0.0f};
        const Light* sun = nullptr;
        int pointCount = 0;
        std::array<glm::vec4, kMaxPointLights> pointPos{};
        std::array<glm::vec3, kMaxPointLights> pointColor{};
        // The shadow.
        bool shadows = false;
        glm::mat4 lightViewProj{1.0f};
        // Drawing: the frame's part of every variant's key, and the variant in use.
        ProgramKey frameKey;
        const SceneProgram* current = nullptr;
    };

    void drawScene(World& world, Camera& cam, int sw, int sh, GLuint sceneFbo,
                   const QualitySettings& q, const Color& clear) {
        FrameContext f(world, cam, sw, sh, sceneFbo, q, clear);
        f.aspect = static_cast<float>(sw) / static_cast<float>(sh);
        f.viewProj = cam.projectionMatrix(f.aspect) * cam.viewMatrix();
        f.camPos = cam.gameObject().position();
        const glm::mat4 t = glm::transpose(f.viewProj);
        f.planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
        for (auto& p : f.planes) {
            p /= glm::length(glm::vec3(p));
        }

        cullPass(f);
        batchPass(f);
        lightPass(f);
        collectShadowCasters(f);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)),
                     instanceData_.data(), GL_STREAM_DRAW);
        shadowPass(f);

        f.frameKey.vertexLighting = !q.perPixelLighting;
        f.frameKey.shadows = f.shadows ? (q.softShadows ? 2 : 1) : 0;
        f.frameKey.fog = q.fog;
        assignLamps(f);
        solidPass(f);
        transparentPass(f);
        silhouettePass(f);

        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glFrontFace(GL_CCW);
        glBindVertexArray(0);
        keepAlive_.clear();
    }

    // Whether a sphere touches the view.
    static bool inView(const FrameContext& f, const glm::vec3& centre, float radius) {
        for (const auto& p : f.planes) {
            if (glm::dot(glm::vec3(p), centre) + p.w < -radius) {
                return false;
            }
        }
        return true;
    }

    // The frame's slot for a material, read the first time it is used this frame.
    int materialSlot(const Material* m, const RenderFeatures& features) {
        // Renderers come in runs of one material (a maze's walls).
        if (m == lastSlotMaterial_) {
            return lastSlot_;
        }
        lastSlotMaterial_ = m;
        auto it = materialIndex_.find(m);
        if (it != materialIndex_.end()) {
            return lastSlot_ = it->second;
        }
        const int i = static_cast<int>(materials_.size());
        materials_.push_back(readMaterial(*m, features));
        materialIndex_.emplace(m, i);
        return lastSlot_ = i;
    }

    // Cull: the renderers and static groups in view become the frame's draw items.
    void cullPass(FrameContext& f) {
        materials_.clear();
        materialIndex_.clear();
        lastSlotMaterial_ = nullptr;
        const RenderFeatures& features = MaterialLibrary::get().features();
        const int outChar =
            features.silhouetteLayer.empty() ? -1 : layers::fromName(features.silhouetteLayer);
        items_.clear();
        models_.clear();
        keepAlive_.clear();
        int drawnObjects = 0;
        // Pixels on screen per unit of size at one unit of distance.
        const float focalPixels =
            static_cast<float>(f.sh) * 0.5f /
            std::tan(glm::radians(f.cam.verticalFieldOfView(f.aspect)) * 0.5f);
        seenStatics_ = 0;
        const std::span<Renderer* const> renderers = liveRendererView(f.world);
        if (members_.size() > renderers.size()) {
            members_.resize(renderers.size());
        }
        for (std::size_t at = 0; at < renderers.size(); ++at) {
            Renderer* r = renderers[at];
            if (standsInGroup(*r, at, outChar, features)) {
                continue; // drawn with its group
            }
            if (at < members_.size()) {
                members_[at] = {};
            }
            const std::shared_ptr<const MeshData>& data = r->sharedMesh();
            const SkinnedMeshRenderer* skinned = r->asSkin();
            GpuMesh* mesh = meshFor(*r, data, skinned);
            if (!mesh) {
                continue;
            }
            const std::shared_ptr<Material>& mat = r->drawnMaterial();
            const glm::mat4 model = r->gameObject().localToWorld();
            const int mi = materialSlot(mat.get(), features);
            const MaterialState& ms = materials_[static_cast<std::size_t>(mi)];
            const bool xray = outChar >= 0 && r->drawnLayer() == outChar;
            const bool skinnedOrLimb = skinned || r->skin();
            if (keepStatic(*r, at, data, skinnedOrLimb, mat, ms, xray, model)) {
                continue; // drawn with its group
            }
            const glm::vec3 centre = glm::vec3(model * glm::vec4(mesh->centre, 1.0f));
            const float scale =
                std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                          glm::length(glm::vec3(model[2]))});
            const float radius = mesh->radius * scale;
            if (!inView(f, centre, radius)) {
                ++stats_.culledObjects;
                continue;
            }
            const float distance = glm::length(centre - f.camPos);
            if (radius * focalPixels < kFarPixels * std::max(distance, f.cam.nearClip) &&
                !skinnedOrLimb) {
                if (GpuMesh* far = farMeshOf(data)) {
                    mesh = far;
                }
            }
            keepAlive_.push_back(mat);
            items_.push_back(DrawItem{r, mesh, mat.get(), mi, ms.transparent, xray,
                                      glm::determinant(glm::mat3(model)) < 0.0f, distance,
                                      static_cast<std::uint32_t>(models_.size()), centre, radius});
            models_.push_back(model);
            ++drawnObjects;
        }
        // The static groups, each as one mesh in world space.
        updateStaticGroups();
        for (auto& [key, g] : groups_) {
            const int members = static_cast<int>(g.members.size());
            if (members == 0 || !g.gpu.vao) {
                continue;
            }
            if (!inView(f, g.gpu.centre, g.gpu.radius)) {
                stats_.culledObjects += members;
                continue;
            }
            const int mi = materialSlot(g.material.get(), features);
            items_.push_back(DrawItem{nullptr, &g.gpu, g.material.get(), mi, false, false, false,
                                      glm::length(g.gpu.centre - f.camPos),
                                      static_cast<std::uint32_t>(models_.size()), g.gpu.centre,
                                      g.gpu.radius});
            models_.push_back(glm::mat4(1.0f));
            drawnObjects += members;
        }
        stats_.drawnObjects = drawnObjects;
    }

    // Batch: the items in draw order, their instance data, and the batches over it.
    void batchPass(FrameContext& f) {
        // Opaque first grouped by material and mesh; see-through ones far to near.
        std::stable_sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.transparent != b.transparent) {
                return !a.transparent;
            }
            if (!a.transparent) {
                if (a.matIndex != b.matIndex) {
                    return a.matIndex < b.matIndex;
                }
                if (a.mesh != b.mesh) {
                    return a.mesh < b.mesh;
                }
                if (a.mirrored != b.mirrored) {
                    return b.mirrored;
                }
                return a.distance < b.distance; // near first: hidden pixels skip shading
            }
            return a.distance > b.distance;
        });

        instanceData_.resize(items_.size() * kInstanceFloats);
        batches_.clear();
        std::size_t firstTransparent = items_.size();
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const DrawItem& it = items_[i];
            float* d = instanceData_.data() + i * kInstanceFloats;
            const glm::mat4& model = models_[it.model];
            std::memcpy(d, glm::value_ptr(model), 16 * sizeof(float));
            const glm::mat3 nm = normalMatrix(glm::mat3(model));
            std::memcpy(d + 16, glm::value_ptr(nm), 9 * sizeof(float));
            if (it.transparent && firstTransparent == items_.size()) {
                firstTransparent = i;
            }
            if (!batches_.empty() && batches_.back().mesh == it.mesh &&
                batches_.back().matIndex == it.matIndex &&
                batches_.back().mirrored == it.mirrored &&
                batches_.back().firstInstance + static_cast<std::size_t>(batches_.back().count) ==
                    i &&
                (i != firstTransparent)) {
                ++batches_.back().count;
            } else {
                batches_.push_back(
                    Batch{it.mesh, it.matIndex, i, 1, it.mirrored, it.distance - it.radius});
            }
            batches_.back().nearest = std::min(batches_.back().nearest, it.distance - it.radius);
        }
        // Solid batches nearest first, whatever their material, so that what is hidden
        // fails the depth test before it is shaded.
        const auto solidEnd = std::find_if(batches_.begin(), batches_.end(), [&](const Batch& b) {
            return b.firstInstance >= firstTransparent;
        });
        std::stable_sort(batches_.begin(), solidEnd,
                         [](const Batch& a, const Batch& b) { return a.nearest < b.nearest; });
        f.firstTransparent = firstTransparent;
    }

    // Lights: the strongest sun, and the nearest lamps whose reach touches the view.
    void lightPass(FrameContext& f) {
        std::vector<const Light*>& points = points_;
        points.clear();
        for (Light* l : liveLightView(f.world)) {
            if (l->type == Light::Type::Directional) {
                if (!f.sun || l->intensity > f.sun->intensity) {
                    f.sun = l;
                }
            } else if (l->range > 0.0f && l->intensity > 0.0f &&
                       inView(f, l->gameObject().position(), l->range)) {
                points.push_back(l);
            }
        }
        if (f.sun) {
            f.lightDir = -glm::normalize(f.sun->gameObject().forward());
            f.lightColor =
                glm::vec3(f.sun->color.r, f.sun->color.g, f.sun->color.b) * f.sun->intensity * 0.7f;
        }
        f.lightDir = glm::normalize(f.lightDir);
        std::sort(points.begin(), points.end(), [&f](const Light* a, const Light* b) {
            return glm::length(a->gameObject().position() - f.camPos) <
                   glm::length(b->gameObject().position() - f.camPos);
        });
        f.pointCount =
            std::min({static_cast<int>(points.size()), f.q.maxPointLights, kMaxPointLights});
        stats_.pointLights = f.pointCount;
        for (int i = 0; i < f.pointCount; ++i) {
            const Light& l = *points[static_cast<std::size_t>(i)];
            f.pointPos[static_cast<std::size_t>(i)] = glm::vec4(l.gameObject().position(), l.range);
            f.pointColor[static_cast<std::size_t>(i)] =
                glm::vec3(l.color.r, l.color.g, l.color.b) * l.intensity;
        }
    }

    // Shadow, first half: the sun's view over the area in front of the camera, and
    // the solid things inside it as batches after the main ones.
    void collectShadowCasters(FrameContext& f) {
        f.shadows = f.q.shadowMapSize > 0 && f.sun != nullptr && f.firstTransparent > 0;
        shadowBatches_.clear();
        if (!f.shadows) {
            return;
        }
        ensureShadow(f.q.shadowMapSize, f.q.softShadows);
        // The shadowed area: a square around where the view meets the ground.
        const float half = 22.0f;
        const glm::vec3 fwd = f.cam.gameObject().forward();
        float reach = half * 0.8f;
        if (fwd.y < -0.05f && f.camPos.y > 0.0f) {
            reach = std::clamp(-f.camPos.y / fwd.y, 0.0f, 60.0f);
        }
        const glm::vec3 focus = f.camPos + fwd * reach;
        const glm::vec3 up =
            std::abs(f.lightDir.y) > 0.95f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        const glm::mat4 lview = glm::lookAt(focus + f.lightDir * 60.0f, focus, up);
        const glm::mat4 lproj = glm::ortho(-half, half, -half, half, 1.0f, 140.0f);
        f.lightViewProj = lproj * lview;
        for (std::size_t i = 0; i < f.firstTransparent; ++i) {
            const DrawItem& it = items_[i];
            const MaterialState& ms = materials_[static_cast<std::size_t>(it.matIndex)];
            if (ms.shader == 3 || ms.dissolve > 0.0f) {
                continue;
            }
            const glm::vec3 lc = glm::vec3(lview * glm::vec4(it.centre, 1.0f));
            if (std::abs(lc.x) > half + it.radius || std::abs(lc.y) > half + it.radius ||
                -lc.z + it.radius < 1.0f || -lc.z - it.radius > 140.0f) {
                continue;
            }
            const std::size_t at = instanceData_.size() / kInstanceFloats;
            instanceData_.insert(
                instanceData_.end(),
                instanceData_.begin() + static_cast<std::ptrdiff_t>(i * kInstanceFloats),
                instanceData_.begin() + static_cast<std::ptrdiff_t>((i + 1) * kInstanceFloats));
            if (!shadowBatches_.empty() && shadowBatches_.back().mesh == it.mesh &&
                shadowBatches_.back().mirrored == it.mirrored &&
                shadowBatches_.back().firstInstance +
                        static_cast<std::size_t>(shadowBatches_.back().count) ==
                    at) {
                ++shadowBatches_.back().count;
            } else {
                shadowBatches_.push_back(Batch{it.mesh, it.matIndex, at, 1, it.mirrored});
            }
        }
    }

    // Shadow, second half: the casters' depth from the sun, once the instance
    // buffer holds them.
    void shadowPass(FrameContext& f) {
        if (!f.shadows) {
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, shadowSize_, shadowSize_);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_BLEND);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        glDisable(GL_CULL_FACE);
        culling_ = false;
        glFrontFace(GL_CCW); // the light's view is not mirrored
        glUseProgram(depthProg_);
        glUniformMatrix4fv(depthViewProj_, 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
        for (const Batch& b : shadowBatches_) {
            drawBatch(b, true);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, f.sceneFbo);
        glViewport(0, 0, f.sw, f.sh);
        stats_.shadows = true;
    }

    // The lamps of each batch: the frame's lamps whose reach touches any of it.
    void assignLamps(const FrameContext& f) {
        for (Batch& b : batches_) {
            b.lamps = 0;
            for (std::size_t i = b.firstInstance;
                 i < b.firstInstance + static_cast<std::size_t>(b.count); ++i) {
                for (int l = 0; l < f.pointCount; ++l) {
                    const glm::vec4& lp = f.pointPos[static_cast<std::size_t>(l)];
                    if (glm::length(glm::vec3(lp) - items_[i].centre) < lp.w + items_[i].radius) {
                        b.lamps |= 1u << l;
                    }
                }
            }
        }
    }

    // Gives a variant the lamps of `lamps` (bits), as many as it has slots, the
    // spare ones black.
    void giveLamps(const FrameContext& f, SceneProgram& prog, int slots, std::uint32_t lamps) {
        if (slots == 0 || (prog.lampsFrame == frame_ && prog.lamps == lamps)) {
            return;
        }
        prog.lampsFrame = frame_;
        prog.lamps = lamps;
        std::array<glm::vec4, kMaxPointLights> pos{};
        std::array<glm::vec3, kMaxPointLights> color{};
        int n = 0;
        for (int l = 0; l < f.pointCount && n < slots; ++l) {
            if (lamps & (1u << l)) {
                pos[static_cast<std::size_t>(n)] = f.pointPos[static_cast<std::size_t>(l)];
                color[static_cast<std::size_t>(n)] = f.pointColor[static_cast<std::size_t>(l)];
                ++n;
            }
        }
        for (; n < slots; ++n) {
            pos[static_cast<std::size_t>(n)] = glm::vec4(0.0f, -1e6f, 0.0f, 1.0f);
        }
        glUniform4fv(prog.u.pointPos, slots, glm::value_ptr(pos[0]));
        glUniform3fv(prog.u.pointColor, slots, glm::value_ptr(color[0]));
    }

    // Switches to the variant a material and its lamps need; true when it changed
    // (the material's values must then be set again).
    bool selectProgram(FrameContext& f, const MaterialState& ms, bool xray, std::uint32_t lamps) {
        ProgramKey k = f.frameKey;
        k.shader = xray ? 4 : ms.shader;
        k.dissolve = ms.dissolve > 0.0f;
        k.rim = ms.rim > 0.0f;
        k.points = lampSlots(std::popcount(lamps));
        k = k.normalised();
        std::string error;
        SceneProgram* prog = program(k, error);
        if (!prog) {
            if (!shaderFailed_) {
                log::warning("drawing: " + error);
                shaderFailed_ = true;
            }
            return false;
        }
        if (prog == f.current) {
            giveLamps(f, *prog, k.points, lamps);
            return false;
        }
        f.current = prog;
        glUseProgram(prog->id);
        u_ = prog->u;
        if (prog->frameSet != frame_) {
            prog->frameSet = frame_;
            glUniformMatrix4fv(u_.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
            glUniformMatrix4fv(u_.lightViewProj, 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
            glUniform1f(u_.time, static_cast<float>(f.world.time().unscaledTime));
            glUniform3fv(u_.lightDir, 1, glm::value_ptr(f.lightDir));
            glUniform3fv(u_.lightColor, 1, glm::value_ptr(f.lightColor));
            const glm::vec3 sky(0.44f, 0.47f, 0.55f), ground(0.24f, 0.22f, 0.20f);
            glUniform3fv(u_.sky, 1, glm::value_ptr(sky));
            glUniform3fv(u_.ground, 1, glm::value_ptr(ground));
            glUniform3fv(u_.cameraPos, 1, glm::value_ptr(f.camPos));
            const glm::vec3 fog(f.clear.r, f.clear.g, f.clear.b);
            glUniform3fv(u_.fogColor, 1, glm::value_ptr(fog));
            glUniform1f(u_.fogDensity, 1.0f / std::max(f.cam.farClip * 0.25f, 60.0f));
            glUniform1f(u_.shadowTexel, f.shadows ? 1.0f / static_cast<float>(shadowSize_) : 0.0f);
            glUniform1i(u_.shadowMap, 0);
        }
        giveLamps(f, *prog, k.points, lamps);
        return true;
    }

    // The solid batches, writing depth.
    void solidPass(FrameContext& f) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, f.shadows ? shadowTex_ : 0);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);
        culling_ = false;
        glFrontFace(GL_CW); // the mirrored view (see Camera::viewMatrix)
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        int lastMat = -1;
        const int handoff = software_ ? softwareHandoff() : 0;
        int sinceHandoff = 0;
        for (const Batch& b : batches_) {
            if (b.firstInstance >= f.firstTransparent) {
                break; // the solid ones come first
            }
            if (handoff > 0 && sinceHandoff >= handoff) {
                // The drawing threads take what is queued while this thread goes on.
                glFlush();
                ++stats_.handoffs;
                sinceHandoff = 0;
            }
            const int trianglesBefore = stats_.triangles;
            const MaterialState& ms = materials_[static_cast<std::size_t>(b.matIndex)];
            if (selectProgram(f, ms, false, b.lamps)) {
                lastMat = -1;
            }
            if (b.matIndex != lastMat) {
                setMaterial(ms);
                lastMat = b.matIndex;
            }
            drawBatch(b, true);
            sinceHandoff += stats_.triangles - trianglesBefore;
        }
        setCulling(false);
    }

    // See-through and additive batches, far to near, without writing depth.
    void transparentPass(FrameContext& f) {
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        int lastMat = -1;
        for (const Batch& b : batches_) {
            if (b.firstInstance < f.firstTransparent) {
                continue;
            }
            const MaterialState& ms = materials_[static_cast<std::size_t>(b.matIndex)];
            if (ms.shader == 3) {
                glBlendFunc(GL_ONE, GL_ONE);
            } else {
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
            if (selectProgram(f, ms, false, b.lamps)) {
                lastMat = -1;
            }
            if (b.matIndex != lastMat) {
                setMaterial(ms);
                lastMat = b.matIndex;
            }
            drawBatch(b, false);
        }
    }

    // The silhouette layer: silhouettes where the object is hidden behind something.
    void silhouettePass(FrameContext& f) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthFunc(GL_GREATER);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (!items_[i].xray) {
                continue;
            }
            const MaterialState& ms = materials_[static_cast<std::size_t>(items_[i].matIndex)];
            selectProgram(f, ms, true, 0);
            setMaterial(ms);
            drawBatch(Batch{items_[i].mesh, items_[i].matIndex, i, 1, items_[i].mirrored}, false);
        }
    }

    bool gles_ = false;
    bool software_ = false; // the driver draws on the processor
    ShaderSources sources_;
    std::unordered_map<std::uint32_t, SceneProgram> programs_; // by ProgramKey::code
    GLuint depthProg_ = 0, instanceVbo_ = 0;
    GLint depthViewProj_ = -1;
    SceneUniforms u_{};
    bool shaderFailed_ = false;
    bool culling_ = false; // GL_CULL_FACE, while drawing batches
    GLuint shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;
    bool shadowSoft_ = false;
    Target sceneTarget_, resolveTarget_;
    std::unordered_map<const MeshData*, CachedMesh> meshes_;
    std::unordered_map<const Component*, DynamicMesh> dynamicMeshes_;
    std::unordered_map<const Component*, StaticEntry> statics_;
    // Last frame's static group members by their place in the list of live renderers
    // (empty pairs for the others), for the quick check.
    std::vector<std::pair<const Renderer*, StaticEntry*>> members_;
    std::size_t seenStatics_ = 0; // static entries seen this frame
    std::map<GroupKey, StaticGroup> groups_;
    std::vector<WorldBox> changedRegions_;
    BoxIndex boxes_;
    std::vector<StaticEntry*> boxOwners_;
    std::vector<glm::vec3> blendPos_, blendNor_;
    std::vector<MaterialState> materials_;
    std::unordered_map<const Material*, int> materialIndex_;
    const Material* lastSlotMaterial_ = nullptr; // materialSlot's last answer, this frame
    int lastSlot_ = 0;
    std::vector<std::shared_ptr<Material>> keepAlive_;
    std::vector<const Light*> points_; // the lamps in view, this frame
    std::vector<DrawItem> items_;
    std::vector<glm::mat4> models_;
    std::vector<Batch> batches_;
    std::vector<Batch> shadowBatches_;
    std::vector<float> instanceData_;
    RenderStats stats_;
    std::uint64_t frame_ = 0;
};

} // namespace

std::unique_ptr<SceneRenderer> SceneRenderer::create(bool gles, std::string& error) {
    auto r = std::make_unique<GlSceneRenderer>();
    if (!r->init(gles, error)) {
        return nullptr;
    }
    return r;
}

} // namespace engine
