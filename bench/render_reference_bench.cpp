// The bare program the drawing benchmarks are measured against: the triangles of the
// largest level's views (BM_LevelFollowView, BM_LevelViewFromAbove) in straight
// OpenGL, with nothing of ours in between.
//
// It takes what the game's frame would draw once, culled by the same view: every
// live renderer's mesh whose bounds touch the view, placed in world space with its
// material's colour, in one vertex buffer drawn with one call; and the interface's
// pictures as plain rectangles, blended, in a second. Each measured frame clears a
// 1280 x 720 colour and depth framebuffer of the same kind as the window's on the
// same context, draws both and waits for the driver. Lighting is the game's at that
// quality: sky and sun per vertex at 0; at 2 also the sun's 512-texel shadow map of
// the same area, one filtered comparison per pixel, and fog; the edge light of the
// pieces whose material has it on (the maze seen from above).
// Closed and open surfaces alike are drawn without their back faces (the game keeps
// the back faces of open ones), so the bare program never draws more than the game.
//   BM_BareFollowView, BM_BareViewFromAbove: quality 2 and 0, as the level ones.
// With MAZEWING_BARE_PICTURES=DIR set, each writes its picture to DIR/<name>.png.

#include "largest_level.hpp"

#include "engine/render/render.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/ui/ui.hpp"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace engine;

// Compiled in four forms by init(), which puts SHADOWS and RIM in front as 0 or 1. The outputs
// under each #if must match the inputs of kFs under the same one, or the program won't link. Sky
// light depends on the normal's height: n.y = 1 gives uSky, -1 gives uGround, and a vertical wall
// (0) gets half of each. Positions are already in world space, so there is no model matrix.
const char* kVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 aRim;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
out vec4 vColor;
out vec3 vLight;
out vec3 vSun;
#if SHADOWS
out vec4 vShadow;
out vec3 vWorld;
#endif
#if RIM
out vec2 vUv;
out vec4 vRim;
out vec3 vNormal;
#endif
void main() {
    vColor = aColor;
    vec3 n = normalize(aNormal);
    vLight = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vSun = uLightColor * max(dot(n, uLightDir), 0.0);
#if RIM
    vUv = aUv;
    vRim = aRim;
    vNormal = aNormal;
#endif
#if SHADOWS
    vShadow = uLightViewProj * vec4(aPos, 1.0);
    vWorld = aPos;
#endif
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// The shadow lookup subtracts 0.002 from the depth so that a surface doesn't shade itself; across
// the light's 139 units of depth that is about 0.28 units. Edge light is full at a uv border and
// gone 0.08 inside it, while faces with n.y of at least 0.7 keep 0.3 throughout. Fog leaves exp(-f
// * f) of the surface's own colour: at f = 1 that is about 37 percent.
const char* kFs = R"(
in vec4 vColor;
in vec3 vLight;
in vec3 vSun;
#if RIM
in vec2 vUv;
in vec4 vRim;
in vec3 vNormal;
#endif
#if SHADOWS
in vec4 vShadow;
in vec3 vWorld;
uniform sampler2DShadow uShadowMap;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform float uFogDensity;
#endif
layout(location = 0) out vec4 fragColor;
void main() {
    float sun = 1.0;
#if SHADOWS
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    p.z -= 0.002;
    sun = texture(uShadowMap, p);
#endif
    vec3 c = vColor.rgb * (vLight + vSun * sun);
#if RIM
    // The edge light of maze pieces, as the game's.
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float e = min(min(vUv.x, 1.0 - vUv.x), min(vUv.y, 1.0 - vUv.y));
    float r = 1.0 - smoothstep(0.0, 0.08, e);
    float top = step(0.7, n.y) * 0.3;
    c = mix(c, vRim.rgb, vRim.a * max(r, top));
#endif
#if SHADOWS
    float f = length(vWorld - uCameraPos) * uFogDensity;
    c = mix(uFogColor, c, exp(-f * f));
#endif
    fragColor = vec4(c, vColor.a);
}
)";

// Reads only location 0, the position, so the shadow pass can use the same vertex array as the lit
// pass.
const char* kDepthVs = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * vec4(aPos, 1.0); }
)";
// Writes no colour, because the shadow framebuffer has only a depth attachment; the depth itself
// is written without any shader code.
const char* kDepthFs = R"(
void main() {}
)";

// Takes positions in pixels with y going up: (0, 0) lands on the lower left corner at (-1, -1),
// (640, 360) on the centre and (1280, 720) on the upper right at (1, 1).
const char* kRectVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
uniform vec2 uScreen;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";
const char* kRectFs = R"(
in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Compiles and links one program from two sources. A stage that fails to compile puts its log in
// error, which is otherwise left alone, so the caller can build several programs and look at error
// once at the end.
GLuint build(bool gles, const std::string& defines, const char* vs, const char* fs,
             std::string& error) {
    // The #version line has to come before everything else in a shader, so the defines follow it.
    // GLSL ES has no default precision for sampler2DShadow, nor for floats in fragment shaders,
    // hence the extra lines there.
    const std::string head =
        std::string(gles ? "#version 300 es\nprecision highp float;\nprecision highp "
                           "sampler2DShadow;\n"
                         : "#version 330 core\n") +
        defines;
    auto stage = [&](GLenum type, const char* src) {
        // text has to stay alive until glShaderSource returns, which copies the characters; the
        // null length array means the string ends at its zero byte.
        const std::string text = head + src;
        const char* p = text.c_str();
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &p, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            error = std::string("bare shader: ") + log;
        }
        return s;
    };
    GLuint v = stage(GL_VERTEX_SHADER, vs), f = stage(GL_FRAGMENT_SHADER, fs);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

// CPU time of the whole process (the driver's drawing threads included), in ms.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // The absolute value means little; callers subtract two readings. For example, 2 s and
    // 500,000,000 ns give 2500 ms.
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Draws a frozen copy of one view. init() runs once with a GL context current, capture() turns the
// world into buffers and uniform values, and frame() replays those without looking at the world
// again, so the measured time holds no scene work. Nothing here deletes the GL objects: the one
// instance is kept to the end of the process.
class BareProgram {
public:
    static constexpr int kWidth = 1280, kHeight = 720, kShadow = 512;
    // The count has to agree with the insert in capture(), with the attribute offsets there and
    // with the shader's locations: 3 + 3 + 4 + 2 + 4 = 16 floats, or 64 bytes a vertex.
    static constexpr int kVertexFloats = 16; // position, normal, colour, uv, rim colour and amount

    // error must be empty on entry, since any text in it after the builds counts as a failure.
    bool init(bool gles, std::string& error) {
        // Bit 0 of v turns on shadows and bit 1 the edge light, so v = 3 has both. frame() works
        // out its index into lit_ the same way.
        for (int v = 0; v < 4; ++v) {
            const std::string defines = "#define SHADOWS " + std::to_string(v & 1) +
                                        "\n#define RIM " + std::to_string(v >> 1) + "\n";
            lit_[v] = build(gles, defines, kVs, kFs, error);
        }
        depth_ = build(gles, "", kDepthVs, kDepthFs, error);
        rect_ = build(gles, "", kRectVs, kRectFs, error);
        if (!error.empty()) {
            return false;
        }
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        // Renderbuffers are enough for colour and depth because no shader samples them;
        // writePicture() reads the colour back through the framebuffer.
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        glGenRenderbuffers(1, &depthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthRb_);
        glGenTextures(1, &shadowTex_);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        // The null data pointer only reserves the storage; the shadow pass in frame() fills it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadow, kShadow, 0,
                     GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Comparison mode is what makes sampler2DShadow work: a lookup returns 1 where the pixel's
        // depth is at most the stored one, meaning lit, and 0 behind it. With the linear filter
        // above, results between the two can come out at shadow borders.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
        // Without colour attachments, drawing and reading of colour have to be switched off, or
        // desktop OpenGL may call the framebuffer incomplete. The list form glDrawBuffers is used
        // because OpenGL ES 3 lacks glDrawBuffer.
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGenVertexArrays(2, vao_);
        glGenBuffers(4, buffers_);
        return true;
    }

    // What the world's active camera shows now, as the game would draw it.
    bool capture(World& world, bool shadows, std::string& error) {
        // Can be called again for another view or quality: the buffers are filled anew and the
        // stored values overwritten. The one failure, a missing camera, returns before anything is
        // changed.
        Camera* cam = Camera::active(world);
        if (!cam) {
            error = "no active camera";
            return false;
        }
        shadows_ = shadows;
        const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
        viewProj_ = cam->projectionMatrix(aspect) * cam->viewMatrix();
        camPos_ = cam->gameObject().position();
        clear_ = cam->clearColor;
        // The fog distance is a quarter of the far clip but at least 60 units: a far clip of 100
        // gives 1/60, one of 1000 gives 1/250.
        fogDensity_ = 1.0f / std::max(cam->farClip * 0.25f, 60.0f);
        // glm stores columns, so after the transpose t[i] is row i of the matrix. The fourth row
        // plus or minus each of the others gives the left, right, bottom, top, near and far
        // planes, with normals pointing into the view.
        const glm::mat4 t = glm::transpose(viewProj_);
        std::array<glm::vec4, 6> planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                                           t[3] - t[1], t[3] + t[2], t[3] - t[2]};
        for (auto& p : planes) {
            // Dividing all four parts by the normal's length makes dot(normal, point) + w a
            // distance in world units, which the test against the radius below needs.
            p /= glm::length(glm::vec3(p));
        }
        const Light* sun = nullptr;
        for (Light* l : liveLights(world)) {
            // The strongest directional light becomes the sun; of two equally strong ones the
            // first stays.
            if (l->type == Light::Type::Directional && (!sun || l->intensity > sun->intensity)) {
                sun = l;
            }
        }
        // Without a sun the direction is only a valid placeholder for the shader and the shadow
        // matrix, and the black colour makes its light nothing.
        lightDir_ = glm::normalize(glm::vec3(0.3f, 0.8f, 0.5f));
        lightColor_ = glm::vec3(0.0f);
        if (sun) {
            // Negated because the shader wants the direction towards the light, while forward() is
            // the way the light shines.
            lightDir_ = glm::normalize(-sun->gameObject().forward());
            lightColor_ =
                glm::vec3(sun->color.r, sun->color.g, sun->color.b) * sun->intensity * 0.7f;
        }
        // The shadowed square around where the view meets the ground, as the game's.
        const float half = 22.0f;
        const glm::vec3 fwd = cam->gameObject().forward();
        float reach = half * 0.8f;
        // When the camera is above the ground and looks down, -y / fwd.y is the distance along the
        // view to y = 0: height 4.5 with fwd.y = -0.3 gives 15. From height 70 with -0.9 it would
        // be about 78, held to 60. A nearly level view would meet the ground far away or not at
        // all, so it keeps 22 * 0.8 = 17.6.
        if (fwd.y < -0.05f && camPos_.y > 0.0f) {
            reach = std::clamp(-camPos_.y / fwd.y, 0.0f, 60.0f);
        }
        const glm::vec3 focus = camPos_ + fwd * reach;
        // lookAt needs an up vector that isn't parallel to the view direction, so a light from
        // nearly straight above takes z instead of y.
        const glm::vec3 up =
            std::abs(lightDir_.y) > 0.95f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        // The light's eye sits 60 units from the focus towards the light. With depths from 1 to
        // 140 the box reaches 59 units to the light's side of the focus and 80 beyond it. It is 44
        // units wide, so one of the 512 texels covers about 0.086 units.
        const glm::mat4 lview = glm::lookAt(focus + lightDir_ * 60.0f, focus, up);
        lightViewProj_ = glm::ortho(-half, half, -half, half, 1.0f, 140.0f) * lview;

        std::vector<float> verts;
        std::vector<std::uint32_t> indices, casters;
        const std::string& edgeLight = MaterialLibrary::get().features().edgeLight;
        rim_ = false;
        for (Renderer* r : liveRenderers(world)) {
            auto mesh = r->sharedMesh();
            if (!mesh || mesh->indices.empty()) {
                continue;
            }
            const glm::mat4 model = r->gameObject().localToWorld();
            // Bounds start inside out so that the first vertex sets both corners. They are taken
            // from the transformed vertices, so rotation and scale are already in them.
            glm::vec3 lo(1e30f), hi(-1e30f);
            for (const glm::vec3& p : mesh->positions) {
                const glm::vec3 w = glm::vec3(model * glm::vec4(p, 1.0f));
                lo = glm::min(lo, w);
                hi = glm::max(hi, w);
            }
            const glm::vec3 centre = (lo + hi) * 0.5f;
            const float radius = glm::length(hi - lo) * 0.5f;
            bool visible = true;
            for (const auto& p : planes) {
                // A mesh is dropped only when its bounding sphere lies wholly behind one plane.
                // The test is generous: near a corner of the view, a sphere can pass all six
                // planes and still be outside.
                visible = visible && glm::dot(glm::vec3(p), centre) + p.w >= -radius;
            }
            if (!visible) {
                continue;
            }
            glm::vec4 base(1.0f);
            // The amount starts at 0, so a mesh has edge light only when the material library
            // names a property for it and the material's value is above 0. Reading _RimColor
            // resets the amount, so the property has to be read after it.
            glm::vec4 rim(0.55f, 0.95f, 1.0f, 0.0f); // colour, amount
            if (auto mat = r->drawnMaterial()) {
                if (mat->hasColor("_Color")) {
                    const Color c = mat->getColor("_Color");
                    base = {c.r, c.g, c.b, c.a};
                }
                if (mat->hasColor("_RimColor")) {
                    const Color c = mat->getColor("_RimColor");
                    rim = {c.r, c.g, c.b, 0.0f};
                }
                if (!edgeLight.empty()) {
                    rim.w = std::clamp(mat->getFloat(edgeLight), 0.0f, 1.0f);
                }
            }
            // One kept mesh with edge light switches the whole draw call to the RIM program. The
            // others carry an amount of 0, which leaves their colour unchanged in the shader's
            // mix.
            rim_ = rim_ || rim.w > 0.0f;
            // Under uneven scale, such as a cube flattened into a wall, the model matrix would
            // tilt normals off their surface; the inverse transpose keeps them at right angles.
            // Their length may change, so the vertex shader normalizes them.
            const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(model)));
            // The number of vertices already stored, added to this mesh's indices because all
            // meshes share one buffer: after a first mesh of 24 vertices, index 0 of the next
            // becomes 24.
            const auto first = static_cast<std::uint32_t>(verts.size() / kVertexFloats);
            for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
                const glm::vec3 w = glm::vec3(model * glm::vec4(mesh->positions[i], 1.0f));
                const glm::vec3 n =
                    nm * (i < mesh->normals.size() ? mesh->normals[i] : glm::vec3(0, 1, 0));
                const glm::vec4 c =
                    base * (i < mesh->colors.size() ? mesh->colors[i] : glm::vec4(1.0f));
                const glm::vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : glm::vec2(0.5f);
                verts.insert(verts.end(), {w.x, w.y, w.z, n.x, n.y, n.z, c.x, c.y, c.z, c.w, uv.x,
                                           uv.y, rim.x, rim.y, rim.z, rim.w});
            }
            // The light looks along -z in its own space, so -lc.z is the distance in front of it.
            // A mesh casts when its sphere touches the shadow box in x, y and depth. Only meshes
            // that passed the view test get this far.
            const glm::vec3 lc = glm::vec3(lview * glm::vec4(centre, 1.0f));
            const bool caster = std::abs(lc.x) <= half + radius &&
                                std::abs(lc.y) <= half + radius && -lc.z + radius >= 1.0f &&
                                -lc.z - radius <= 140.0f;
            for (std::uint32_t i : mesh->indices) {
                indices.push_back(first + i);
                if (caster) {
                    casters.push_back(first + i);
                }
            }
        }
        // Both counts are in indices, not triangles, and must be taken before the casters are
        // appended. triangles_ then also marks where the casters start in the shared index buffer.
        triangles_ = static_cast<GLsizei>(indices.size());
        casterIndices_ = static_cast<GLsizei>(casters.size());
        indices.insert(indices.end(), casters.begin(), casters.end());
        glBindVertexArray(vao_[0]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)),
                     verts.data(), GL_STATIC_DRAW);
        const GLsizei stride = kVertexFloats * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        // Offsets are counted in floats from the start of a vertex, in the order of the insert
        // above: normal at 3, colour at 6, uv at 10, edge light at 12.
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(6 * sizeof(float)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(10 * sizeof(float)));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(12 * sizeof(float)));
        // The vertex array remembers this index buffer, so it must be bound while vao_[0] is;
        // frame() then binds only the vertex array before glDrawElements.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);

        // The interface's pictures, in draw order, as rectangles of their colour.
        std::vector<float> rects;
        for (Graphic* g : ui::graphicsInDrawOrder(world)) {
            const auto* rt = g->gameObject().getComponent<RectTransform>();
            // Only images with a rectangle and some opacity are kept; other kinds of graphic are
            // left out.
            if (!dynamic_cast<Image*>(g) || !rt || g->color.a <= 0.0f) {
                continue;
            }
            const auto c = rt->screenCorners();
            // Corners 0, 1, 2 and 0, 2, 3 split the rectangle along its diagonal. The order of the
            // pictures is kept too, since they are blended over each other without a depth test.
            for (int k : {0, 1, 2, 0, 2, 3}) {
                const glm::vec2 p = c[static_cast<std::size_t>(k)];
                rects.insert(rects.end(),
                             {p.x, p.y, g->color.r, g->color.g, g->color.b, g->color.a});
            }
        }
        // Each vertex has 2 floats of position and 4 of colour, so one rectangle adds 36 floats
        // and counts as 6 vertices.
        rectVertices_ = static_cast<GLsizei>(rects.size() / 6);
        glBindVertexArray(vao_[1]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[2]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(rects.size() * sizeof(float)),
                     rects.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<void*>(2 * sizeof(float)));
        glBindVertexArray(0);
        return true;
    }

    void frame() {
        glBindVertexArray(vao_[0]);
        if (shadows_) {
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
            glViewport(0, 0, kShadow, kShadow);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            // glClear obeys the depth mask, which the game's own drawing on this context may have
            // changed, so it is set ahead of the main pass's clear as well.
            glDepthMask(GL_TRUE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Pushes the stored depths slightly away from the light, more on steep surfaces, which
            // together with the shader's 0.002 keeps lit faces from being striped by their own
            // shadow.
            glPolygonOffset(1.5f, 2.0f);
            glUseProgram(depth_);
            glUniformMatrix4fv(glGetUniformLocation(depth_, "uLightViewProj"), 1, GL_FALSE,
                               glm::value_ptr(lightViewProj_));
            // The last argument is a byte offset into the bound index buffer: with 36,000 visible
            // indices the casters begin at byte 144,000.
            glDrawElements(GL_TRIANGLES, casterIndices_, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<std::size_t>(triangles_) *
                                                   sizeof(std::uint32_t)));
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        // Leaving the shadow framebuffer before the lit pass matters, since its texture is sampled
        // there and must not be a render target at the same time.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kWidth, kHeight);
        glDepthMask(GL_TRUE);
        glClearColor(clear_.r, clear_.g, clear_.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW); // the game's view is mirrored (see Camera::viewMatrix)
        const GLuint p = lit_[(shadows_ ? 1 : 0) + (rim_ ? 2 : 0)];
        glUseProgram(p);
        // Names that a variant doesn't use give location -1, and GL ignores uniforms set there.
        // That lets the same calls serve all four programs.
        auto loc = [p](const char* n) { return glGetUniformLocation(p, n); };
        glUniformMatrix4fv(loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj_));
        glUniformMatrix4fv(loc("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj_));
        glUniform3fv(loc("uLightDir"), 1, glm::value_ptr(lightDir_));
        glUniform3fv(loc("uLightColor"), 1, glm::value_ptr(lightColor_));
        glUniform3f(loc("uSky"), 0.44f, 0.47f, 0.55f);
        glUniform3f(loc("uGround"), 0.24f, 0.22f, 0.20f);
        glUniform3fv(loc("uCameraPos"), 1, glm::value_ptr(camPos_));
        glUniform3f(loc("uFogColor"), clear_.r, clear_.g, clear_.b);
        glUniform1f(loc("uFogDensity"), fogDensity_);
        glUniform1i(loc("uShadowMap"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shadows_ ? shadowTex_ : 0);
        glDrawElements(GL_TRIANGLES, triangles_, GL_UNSIGNED_INT, nullptr);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        // The rectangles lie at depth 0 and must cover the scene whatever is in front, so the
        // depth test is off and they blend in the order capture() stored them.
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(rect_);
        glUniform2f(glGetUniformLocation(rect_, "uScreen"), static_cast<float>(kWidth),
                    static_cast<float>(kHeight));
        glBindVertexArray(vao_[1]);
        glDrawArrays(GL_TRIANGLES, 0, rectVertices_);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        // Waits until the driver has finished drawing; otherwise the benchmark would time little
        // more than the queueing of commands.
        glFinish();
    }

    // Counts the view's triangles only, without the casters of the shadow pass or the interface's
    // rectangles.
    GLsizei triangles() const { return triangles_ / 3; }

    // The last frame's pixels as a PNG.
    bool writePicture(const std::string& file, std::string& error) {
        // Needs a frame() before it, as it reads what that left in the framebuffer.
        Bitmap img(kWidth, kHeight);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<std::uint8_t> raw(img.rgba.size());
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        const std::size_t stride = static_cast<std::size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y) {
            // GL's first row is the bottom one and the picture's is the top one, so row 0 of the
            // picture comes from row 719 of the pixels read.
            std::copy_n(raw.data() + stride * static_cast<std::size_t>(kHeight - 1 - y), stride,
                        img.rgba.data() + stride * static_cast<std::size_t>(y));
        }
        return writePng(file, img, error);
    }

private:
    GLuint lit_[4] = {0, 0, 0, 0}, depth_ = 0, rect_ = 0; // by shadows + 2 * rim
    bool rim_ = false;
    GLuint fbo_ = 0, color_ = 0, depthRb_ = 0, shadowFbo_ = 0, shadowTex_ = 0;
    // vao_[0] holds the scene, with its vertices in buffers_[0] and its indices in buffers_[1];
    // vao_[1] holds the rectangles from buffers_[2].
    GLuint vao_[2] = {0, 0}, buffers_[4] = {0, 0, 0, 0};
    GLsizei triangles_ = 0, casterIndices_ = 0, rectVertices_ = 0;
    bool shadows_ = false;
    glm::mat4 viewProj_{1.0f}, lightViewProj_{1.0f};
    glm::vec3 camPos_{0.0f}, lightDir_{0.0f}, lightColor_{0.0f};
    Color clear_ = Color::black();
    float fogDensity_ = 0.0f;
};

// The steps depend on each other: the level shows the view, a game frame makes the context
// current, init() and capture() make GL calls in that context, and only then are bare frames
// timed. what is the start of the picture's file name.
void runBare(benchmark::State& state, mazebench::LargestLevel::View view, const char* what) {
    std::string error;
    mazebench::LargestLevel* level = mazebench::sharedLargestLevel(error);
    if (!level || !level->show(view, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // One drawn frame of the game makes the window's context current.
    level->eng->addService(level->window.get());
    level->eng->frame();
    level->window->waitForDrawing();
    // The window is a service for that one frame only, and is taken out again so that the level,
    // which is shared between runs, is left as it was found.
    level->eng->world().removeService(level->window.get());
    static BareProgram* bare = nullptr;
    if (!bare) {
        bare = new BareProgram; // kept to the end, like the window's context
        if (!bare->init(level->window->isGles(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    // Quality 2 is captured with shadows and fog, quality 0 without them.
    if (!bare->capture(level->eng->world(), state.range(0) >= 2, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // One frame outside the measurement takes the first-use costs, such as the driver's work on
    // freshly filled buffers.
    bare->frame();
    const double cpu0 = processCpuMs();
    for (auto _ : state) {
        bare->frame();
    }
    // Average CPU time per frame over all threads. It can exceed the frame's real time: four
    // threads busy for 5 ms each count as 20 ms. The max avoids dividing by zero when no iteration
    // ran.
    state.counters["allThreadsCpuMs"] =
        (processCpuMs() - cpu0) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["triangles"] = bare->triangles();
    // Written after the timing so that reading pixels and packing the PNG cost the result nothing.
    // The name is, for example, follow-quality2.png, and each repetition overwrites the one
    // before.
    if (const char* dir = std::getenv("MAZEWING_BARE_PICTURES")) {
        std::string why;
        const std::string name = what + std::string("-quality") + std::to_string(state.range(0));
        if (!bare->writePicture(std::string(dir) + "/" + name + ".png", why)) {
            state.SkipWithError(why.c_str());
        }
    }
}

void BM_BareFollowView(benchmark::State& state) {
    runBare(state, mazebench::LargestLevel::View::Follow, "follow");
}
void BM_BareViewFromAbove(benchmark::State& state) {
    runBare(state, mazebench::LargestLevel::View::Bird, "above");
}

// Settings equal those of the level benchmarks, so the results can be set side by side. Real time
// is used because the drawing may run on the driver's threads, which the default CPU time of the
// calling thread would miss.
#define MAZEWING_BARE_BENCHMARK(fn)                                                                \
    BENCHMARK(fn)                                                                                  \
        ->Arg(2)                                                                                   \
        ->Arg(0)                                                                                   \
        ->ArgName("quality")                                                                       \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->Repetitions(3)                                                                           \
        ->ReportAggregatesOnly(true)

MAZEWING_BARE_BENCHMARK(BM_BareFollowView);
MAZEWING_BARE_BENCHMARK(BM_BareViewFromAbove);

} // namespace
