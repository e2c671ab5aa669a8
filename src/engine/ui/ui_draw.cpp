// Interface drawing: every live image and text of the world's canvases, in their
// draw order, as textured quads in screen pixels over the 3D view.
//
// Images: the named picture (or a plain rectangle without one) in the image's colour
// times the tint of a button, toggle or slider on the same object; fills cut the
// rectangle (Horizontal, Vertical) or a pie out of it (Radial360).
// Texts: DejaVu Sans (Bold for bold runs, slanted for italic ones) rasterised with
// FreeType at the on-screen size into a glyph atlas, wrapped at spaces to the
// rectangle's width, placed by the text's alignment; rich text runs keep their own
// colour, size and weight.

#include "engine/ui/ui_draw.hpp"

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/pictures.hpp"
#include "engine/render/shader.hpp"
#include "engine/ui/ui.hpp"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace engine {
namespace {

// Three variants (KIND): 0 a picture, 1 glyphs (the atlas holds coverage only),
// 2 a picture cut to a pie. A software rasteriser runs every branch of a shader for
// every pixel, so each draw gets the variant with only what it needs.
const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aFill;
layout(location = 4) in vec2 aLocal;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
#if KIND == 2
out vec4 vFill;
out vec2 vLocal;
#endif
void main() {
    vUv = aUv;
    vColor = aColor;
#if KIND == 2
    vFill = aFill;
    vLocal = aLocal;
#endif
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The pie variant measures each pixel's angle with atan(d.x, d.y), which is 0 at the top and grows
// clockwise because local y points up. For a clockwise quarter starting at the right, vFill.z is
// pi/2 and vFill.y is 0.25, so angles from pi/2 to pi survive: the lower right quarter. A negative
// vFill.w mirrors the sweep. The glyph variant takes the texture's red channel as alpha, so the
// colour comes from the vertex alone.
const char* kUiFs = R"(
in vec2 vUv;
in vec4 vColor;
#if KIND == 2
in vec4 vFill;
in vec2 vLocal;
#endif
uniform sampler2D uTex;
layout(location = 0) out vec4 fragColor;
void main() {
#if KIND == 2
    // A pie of vFill.y turns from the origin angle vFill.z (clockwise from the top).
    vec2 d = vLocal - vec2(0.5);
    float a = atan(d.x, d.y);
    if (a < 0.0) a += 6.2831853;
    float rel = mod(a - vFill.z + 6.2831853, 6.2831853);
    if (vFill.w < 0.0) rel = mod(6.2831853 - rel, 6.2831853);
    if (rel > vFill.y * 6.2831853) discard;
#endif
#if KIND == 1
    fragColor = vec4(1.0, 1.0, 1.0, texture(uTex, vUv).r) * vColor;
#else
    fragColor = texture(uTex, vUv) * vColor;
#endif
}
)";

// The values serve both as the KIND define compiled into the shader and as the index into progs_
// and uScreen_, so they must stay consecutive from 0, with kKinds last as the count.
enum Kind { kPicture = 0, kGlyphs = 1, kPie = 2, kKinds = 3 };

// Must equal the sum of the attribute sizes in init() and the number of values push() writes.
// submit() also divides by it to turn float offsets into vertex numbers.
constexpr int kFloats = 14; // pos 2, uv 2, colour 4, fill 4, local 2
// Side of the square atlas in texels. A glyph needs one free texel on both sides, so the largest
// that fits is 1022 wide or high.
constexpr int kAtlas = 1024;

// A staging form that push() flattens into floats, so the GPU layout follows the order written
// there and not the memory layout of this struct.
struct Vertex {
    glm::vec2 pos, uv;
    glm::vec4 color;
    glm::vec4 fill{0.0f};
    glm::vec2 local{0.0f};
};

// ---------------------------------------------------------------------------
// Fonts and the glyph atlas

struct Glyph {
    glm::vec2 uvMin{0.0f}, uvMax{0.0f};
    // A width of 0 means there is nothing to draw: a space, a glyph that failed to load or one too
    // large for the atlas. drawText() skips these and treats them as blanks at a line's end.
    int width = 0, height = 0; // bitmap pixels
    // left runs from the pen to the bitmap's left edge, top from the baseline up to its first row.
    // With top 10 and height 13 the glyph reaches 3 pixels below the baseline.
    int left = 0, top = 0;     // bearing in pixels
    float advance = 0.0f;      // pixels
};

// Opens faces on demand and rasterises glyphs into one shared texture. References returned by
// glyph() point into glyphs_ and stay valid until emptyAtlas(), so a caller that sees full() must
// submit its recorded quads, empty the atlas and drop the glyphs it holds. A GL context must be
// current for init(), glyph() and destruction.
class Fonts {
public:
    // Faces go before the library that owns them, because FT_Done_FreeType would release them
    // itself and leave these handles dangling. Null entries from failed lookups are rejected by
    // FT_Done_Face without effect.
    ~Fonts() {
        for (auto& [k, f] : faces_) {
            FT_Done_Face(f);
        }
        if (lib_) {
            FT_Done_FreeType(lib_);
        }
        if (tex_) {
            glDeleteTextures(1, &tex_);
        }
    }

    bool init() {
        // On failure the texture is not created and tex_ stays 0, which the destructor takes as
        // nothing to delete.
        if (FT_Init_FreeType(&lib_) != 0) {
            return false;
        }
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        // A null pointer would leave the texels undefined; zeros make the unwritten ones fully
        // transparent.
        std::vector<std::uint8_t> zero(static_cast<std::size_t>(kAtlas) * kAtlas, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlas, kAtlas, 0, GL_RED, GL_UNSIGNED_BYTE,
                     zero.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return true;
    }

    GLuint texture() const { return tex_; }
    // Set when a glyph did not fit: the quads placed so far must be drawn before
    // emptyAtlas() makes room.
    bool full() const { return full_; }
    // Forgets the placements and restarts packing one texel in from the corner. Every Glyph
    // reference or pointer handed out earlier dangles after this.
    void emptyAtlas() {
        glyphs_.clear();
        penX_ = penY_ = 1;
        rowH_ = 0;
        full_ = false;
    }

    // Face for a font name and weight; nullptr when no file can be read.
    FT_Face face(const std::string& font, bool bold) {
        // Every text asks for its face every frame, nearly always the one asked before.
        if (lastAsked_ && bold == lastBold_ && font == lastFont_) {
            // May be nullptr: a failed lookup is remembered like a successful one.
            return lastFace_;
        }
        // Weight is part of the key because bold and regular are separate files and so separate
        // faces, for example "DejaVuSans|b" and "DejaVuSans|r".
        const std::string key = font + (bold ? "|b" : "|r");
        if (auto it = faces_.find(key); it != faces_.end()) {
            remember(font, bold, it->second);
            return it->second;
        }
        // Candidates in order of preference. For a bold "Foo" a directory gives Foo-Bold.ttf,
        // Foo.ttf, DejaVuSans-Bold.ttf and DejaVuSans.ttf, so a font without a bold file falls
        // back to its regular one before another family is tried.
        std::vector<std::string> files;
        // The game's own copies first (the build takes them into its assets, so an
        // installed game carries them), then the system's.
        for (const std::string& dir : {paths::generatedOrAsset("fonts").string() + "/",
                                       std::string("/usr/share/fonts/truetype/dejavu/")}) {
            if (!font.empty() && font.find('/') == std::string::npos) {
                if (bold) {
                    files.push_back(dir + font + "-Bold.ttf");
                }
                files.push_back(dir + font + ".ttf");
            }
            files.push_back(dir + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"));
            files.push_back(dir + "DejaVuSans.ttf");
        }
        // A name with a slash is a path to a file and is tried first as it stands, whatever the
        // weight. The DejaVu files remain behind it as a fallback.
        if (font.find('/') != std::string::npos) {
            files.insert(files.begin(), font);
        }
        FT_Face f = nullptr;
        for (const auto& file : files) {
            // Non-zero covers both a missing file and one FreeType can't parse, so either moves on
            // to the next candidate. Index 0 picks the first face in the file.
            if (FT_New_Face(lib_, file.c_str(), 0, &f) == 0) {
                break;
            }
            f = nullptr;
        }
        // One warning for the whole run of the program, whichever font fails first; texts ask
        // again each frame and would flood the log.
        if (!f && !warned_) {
            warned_ = true;
            log::warning("no font for interface text (install fonts-dejavu-core)");
        }
        // Stored even when null, so a font that can't be found does not cost a round of file opens
        // per frame. A file installed later is therefore not noticed by this object.
        faces_[key] = f;
        remember(font, bold, f);
        return f;
    }

    // descender is normally negative, as it lies below the baseline. height is the distance from
    // one baseline to the next and can exceed ascender minus descender.
    struct Metrics {
        float ascender = 0, descender = 0, height = 0; // pixels
    };
    // The face holds metrics for one size at a time, so the size is set before reading. FreeType
    // gives them in 64ths of a pixel: 1216 becomes 19.
    Metrics metrics(FT_Face f, int px) {
        setSize(f, px);
        Metrics m;
        m.ascender = static_cast<float>(f->size->metrics.ascender) / 64.0f;
        m.descender = static_cast<float>(f->size->metrics.descender) / 64.0f;
        m.height = static_cast<float>(f->size->metrics.height) / 64.0f;
        return m;
    }

    // Looks up face, size and code together, and rasterises and uploads on a miss. When the atlas
    // has no room it returns the blank empty_ and sets full_, so the caller must check full()
    // after the call and before using the result.
    const Glyph& glyph(FT_Face f, int px, char32_t code) {
        const GlyphKey key{f, px, code};
        if (auto it = glyphs_.find(key); it != glyphs_.end()) {
            return it->second;
        }
        setSize(f, px);
        Glyph g;
        // Loads and renders in one step to 8-bit coverage, one byte per pixel, which is what the
        // GL_RED upload below takes. A failed load leaves g blank with no advance, and that blank
        // is cached too.
        if (FT_Load_Char(f, code, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = f->glyph;
            g.width = static_cast<int>(slot->bitmap.width);
            g.height = static_cast<int>(slot->bitmap.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.advance = static_cast<float>(slot->advance.x) / 64.0f;
            if (g.width > 0 && g.height > 0) {
                // Too large even for an empty atlas. It keeps its advance but draws nothing;
                // reporting full instead would empty the atlas again and again without ever making
                // it fit.
                if (g.width + 2 > kAtlas || g.height + 2 > kAtlas) {
                    g.width = g.height = 0;
                } else {
                    // Glyphs are packed left to right in rows with a one-texel gap. At penX_ 1000
                    // a glyph 30 wide would end at 1031, past 1024, so a new row starts; after a
                    // first row 20 high, penY_ goes from 1 to 22.
                    if (penX_ + g.width + 1 > kAtlas) {
                        penX_ = 1;
                        penY_ += rowH_ + 1;
                        rowH_ = 0;
                    }
                    if (penY_ + g.height + 1 > kAtlas) {
                        // Full (rarely: many sizes at once). Not kept, so the caller
                        // asks again once the atlas is emptied.
                        full_ = true;
                        return empty_;
                    }
                    // FreeType's rows may be padded, with pitch larger than width, so they are
                    // copied into a tight buffer that matches the upload.
                    std::vector<std::uint8_t> rows(static_cast<std::size_t>(g.width) *
                                                   static_cast<std::size_t>(g.height));
                    for (int y = 0; y < g.height; ++y) {
                        std::memcpy(rows.data() + static_cast<std::size_t>(y) *
                                                      static_cast<std::size_t>(g.width),
                                    slot->bitmap.buffer +
                                        static_cast<std::ptrdiff_t>(y) * slot->bitmap.pitch,
                                    static_cast<std::size_t>(g.width));
                    }
                    glBindTexture(GL_TEXTURE_2D, tex_);
                    // The default alignment of 4 would make GL expect padding after rows whose
                    // width is not a multiple of 4 and skew the glyph.
                    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                    glTexSubImage2D(GL_TEXTURE_2D, 0, penX_, penY_, g.width, g.height, GL_RED,
                                    GL_UNSIGNED_BYTE, rows.data());
                    // Texels to texture coordinates: a glyph 12 wide placed at penX_ 1 spans
                    // 1/1024 to 13/1024.
                    g.uvMin = glm::vec2(penX_, penY_) / static_cast<float>(kAtlas);
                    g.uvMax =
                        glm::vec2(penX_ + g.width, penY_ + g.height) / static_cast<float>(kAtlas);
                    penX_ += g.width + 1;
                    rowH_ = std::max(rowH_, g.height);
                }
            }
        }
        // Blank glyphs are kept as well, so a space is loaded once per face and size and still
        // supplies its advance.
        return glyphs_[key] = g;
    }

private:
    void remember(const std::string& font, bool bold, FT_Face f) {
        lastAsked_ = true;
        lastFont_ = font;
        lastBold_ = bold;
        lastFace_ = f;
    }
    // A face not seen before reads as size 0 here, and drawText() asks for at least 1 pixel, so
    // the first call does set the size. Width 0 tells FreeType to use the height for both.
    void setSize(FT_Face f, int px) {
        if (sizes_[f] != px) {
            FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px));
            sizes_[f] = px;
        }
    }
    // Orders the cache by face, then size, then character: the same letter in bold or at another
    // size is a separate bitmap in the atlas.
    struct GlyphKey {
        FT_Face face;
        int px;
        char32_t code;
        bool operator<(const GlyphKey& o) const {
            return std::tie(face, px, code) < std::tie(o.face, o.px, o.code);
        }
    };
    FT_Library lib_ = nullptr;
    std::map<std::string, FT_Face> faces_;
    // The pixel size last set on each face. It must change only together with FT_Set_Pixel_Sizes,
    // or glyphs would be rasterised at a stale size.
    std::map<FT_Face, int> sizes_;
    // A std::map keeps its elements in place when others are added, which the pointers in
    // PlacedGlyph depend on while a text is laid out.
    std::map<GlyphKey, Glyph> glyphs_;
    GLuint tex_ = 0;
    // Top left texel of the next free place, and the height of the tallest glyph in the current
    // row, which decides where the next row starts.
    int penX_ = 1, penY_ = 1, rowH_ = 0;
    bool full_ = false;
    bool warned_ = false;
    Glyph empty_;
    // The face last asked for (faces once found are kept to the end).
    bool lastAsked_ = false;
    std::string lastFont_;
    bool lastBold_ = false;
    FT_Face lastFace_ = nullptr;
};

// Into `out` (emptied first), which keeps its room from one text to the next.
void decodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Used for a stray continuation byte or a sequence cut off by the end of the string. One
        // byte is consumed then, so the loop moves on and decoding picks up at the next byte.
        char32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            // Bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            n = 2;
        } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            // Bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC.
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            n = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            n = 4;
        }
        out.push_back(cp);
        i += n;
    }
}

glm::vec4 toVec(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

// ---------------------------------------------------------------------------

class GlUiDrawer final : public UiDrawer {
public:
    // Needs a current GL context. A shader that does not build is fatal, while missing FreeType is
    // not: images are drawn without texts.
    bool init(bool gles, std::string& error) {
        for (int k = 0; k < kKinds; ++k) {
            // The define precedes the whole source, so the #if KIND lines choose the variant when
            // it is compiled.
            const std::string define = "#define KIND " + std::to_string(k) + "\n";
            const std::string vs = define + kUiVs, fs = define + kUiFs;
            progs_[k] = compileProgram(gles, vs.c_str(), fs.c_str(), "interface", error);
            if (!progs_[k]) {
                return false;
            }
            uScreen_[k] = glGetUniformLocation(progs_[k], "uScreen");
            // glUniform1i acts on the program in use. The sampler keeps texture unit 0 from here
            // on, which matches the glActiveTexture call in draw().
            glUseProgram(progs_[k]);
            glUniform1i(glGetUniformLocation(progs_[k], "uTex"), 0);
        }
        glUseProgram(0);
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        const GLsizei stride = kFloats * sizeof(float);
        // Floats per attribute, indexed by shader location. They give the offsets 0, 2, 4, 8 and
        // 12 within a vertex of 14 floats.
        const int sizes[] = {2, 2, 4, 4, 2};
        std::size_t offset = 0;
        for (int a = 0; a < 5; ++a) {
            glEnableVertexAttribArray(static_cast<GLuint>(a));
            // This also ties vbo_ to the attribute inside vao_, so later draws need just the
            // vertex array bound even though submit() refills the buffer.
            glVertexAttribPointer(static_cast<GLuint>(a), sizes[a], GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offset * sizeof(float)));
            offset += static_cast<std::size_t>(sizes[a]);
        }
        glBindVertexArray(0);
        // One white texel lets a plain rectangle go through the picture shader and come out in
        // exactly its vertex colour.
        const std::uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete and not sample as white.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (!fonts_.init()) {
            log::warning("FreeType does not start: interface texts are not drawn");
            fontsOk_ = false;
        }
        return true;
    }

    // Needs the GL context current, also for fonts_, whose destructor runs after this body. GL
    // ignores the name 0, so a drawer whose init() stopped halfway can be destroyed as well.
    ~GlUiDrawer() override {
        for (auto& [k, t] : textures_) {
            glDeleteTextures(1, &t.tex);
        }
        glDeleteTextures(1, &white_);
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        for (GLuint p : progs_) {
            glDeleteProgram(p);
        }
    }

    // Walks the graphics in draw order, recording quads, and sends them to GL at the end. With
    // nothing to draw it returns before touching GL state or the frame count. Blending is switched
    // off again afterwards, while depth testing and culling stay off for the caller to restore.
    void draw(World& world, int width, int height) override {
        const std::vector<Graphic*>& graphics = ui::drawOrder(world);
        if (graphics.empty()) {
            return;
        }
        glDisable(GL_DEPTH_TEST);
        // A negative scale reverses a quad's winding, and culling could then drop it.
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // Alpha has its own factors so that an opaque target stays opaque. Half transparent over
        // alpha 1 gives 0.5 + 1 * 0.5 = 1; the colour factors would give 0.5 * 0.5 + 0.5 = 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Set before the loop because drawText() may call submit() in the middle of it.
        screen_ = {static_cast<float>(width), static_cast<float>(height)};
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(vao_);
        for (Graphic* g : graphics) {
            if (auto* img = dynamic_cast<Image*>(g)) {
                drawImage(*img);
            } else if (auto* text = dynamic_cast<Text*>(g)) {
                drawText(*text);
            }
        }
        // Must come while vao_ is still bound and blending is on, since the recorded quads reach
        // GL here.
        submit();
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        ++frame_;
        sweepTextures();
    }

private:
    struct PictureTexture {
        // Holding the picture keeps its address from being reused by another one, which matters
        // because that address is the key in textures_.
        std::shared_ptr<const Picture> image;
        GLuint tex = 0;
        std::uint64_t lastFrame = 0;
    };

    // `image` is what the library holds under `sprite` (nullptr: nothing).
    GLuint textureFor(const std::string& sprite, const std::shared_ptr<const Picture>& image) {
        if (!image) {
            // insert() reports success for a name just once, so a missing picture is logged a
            // single time. An empty name is an ordinary plain rectangle and gives no warning.
            if (!sprite.empty() && warnedSprites_.insert(sprite).second) {
                log::warning("picture '" + sprite + "' does not exist");
            }
            return white_;
        }
        // Creates an entry with tex 0 on first sight. The key is the picture object, not its name,
        // so a picture replaced under the same name gets a texture of its own.
        PictureTexture& t = textures_[image.get()];
        t.lastFrame = frame_;
        if (!t.tex) {
            t.image = image;
            glGenTextures(1, &t.tex);
            // Changes the bound texture while quads are being recorded, which does no harm because
            // submit() binds what its runs need.
            glBindTexture(GL_TEXTURE_2D, t.tex);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            const Bitmap pixels = image->pixels();
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width, pixels.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, pixels.rgba.data());
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        return t.tex;
    }

    void sweepTextures() {
        for (auto it = textures_.begin(); it != textures_.end();) {
            // Pictures replaced in the library are dropped once no longer drawn.
            if (it->second.lastFrame + 600 < frame_) {
                glDeleteTextures(1, &it->second.tex);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Quads are recorded as runs of one texture and drawn together by submit(), from
    // one upload of the frame's vertices: a software rasteriser finishes every draw
    // queued from a buffer before that buffer may change, so uploading between draws
    // would make each wait for the one before.
    struct Run {
        GLuint tex;
        Kind kind;
        // Index into verts_ where the run starts. Its end is the start of the next run or the end
        // of verts_, so runs must stay in recording order.
        std::size_t firstFloat;
    };

    // Must be called before the quads it applies to. Neighbouring graphics with the same texture
    // and kind share one run and thus one draw call, without changing the draw order.
    void use(GLuint tex, Kind kind) {
        if (!runs_.empty() && runs_.back().tex == tex && runs_.back().kind == kind) {
            return;
        }
        if (!runs_.empty() && runs_.back().firstFloat == verts_.size()) {
            runs_.back() = Run{tex, kind, verts_.size()}; // the last one drew nothing
            return;
        }
        runs_.push_back(Run{tex, kind, verts_.size()});
    }

    // Draws what was recorded.
    void submit() {
        // Without vertices there may still be an empty run from a graphic that was clipped away;
        // it is dropped below without a GL call.
        if (!verts_.empty()) {
            glBindBuffer(GL_ARRAY_BUFFER, vbo_);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(float)),
                         verts_.data(), GL_STREAM_DRAW);
            int boundKind = -1;
            // Starting at 0 forces the first bind, as uploads made while recording have left some
            // other texture bound.
            GLuint boundTex = 0;
            for (std::size_t i = 0; i < runs_.size(); ++i) {
                const Run& r = runs_[i];
                const std::size_t end =
                    i + 1 < runs_.size() ? runs_[i + 1].firstFloat : verts_.size();
                if (end <= r.firstFloat) {
                    continue;
                }
                if (r.kind != boundKind) {
                    glUseProgram(progs_[r.kind]);
                    glUniform2f(uScreen_[r.kind], screen_.x, screen_.y);
                    boundKind = r.kind;
                }
                if (r.tex != boundTex) {
                    glBindTexture(GL_TEXTURE_2D, r.tex);
                    boundTex = r.tex;
                }
                // Float offsets become vertex numbers: the second quad starts at float 84, which
                // is vertex 84 / 14 = 6.
                glDrawArrays(GL_TRIANGLES, static_cast<GLint>(r.firstFloat / kFloats),
                             static_cast<GLsizei>((end - r.firstFloat) / kFloats));
            }
        }
        // Both lists keep their capacity for the next frame. After a submit() in mid-frame there
        // is no run left, so use() has to come before the next quad.
        verts_.clear();
        runs_.clear();
    }

    // The order here must match the attribute order set up in init().
    void push(const Vertex& v) {
        const float f[kFloats] = {v.pos.x,   v.pos.y,   v.uv.x,    v.uv.y,   v.color.x,
                                  v.color.y, v.color.z, v.color.w, v.fill.x, v.fill.y,
                                  v.fill.z,  v.fill.w,  v.local.x, v.local.y};
        verts_.insert(verts_.end(), f, f + kFloats);
    }

    // A quad from local corners (min/max) with texture and rect-relative coordinates.
    void quad(const UiTransform& toScreen, glm::vec2 lo, glm::vec2 hi, glm::vec2 uvLo,
              glm::vec2 uvHi, glm::vec4 color, glm::vec4 fill, glm::vec2 localLo, glm::vec2 localHi,
              float shear = 0.0f, float shearBase = 0.0f) {
        auto corner = [&](float x, float y, float u, float v, float lx, float ly) {
            Vertex vx;
            // Slants by moving a point sideways in proportion to its height above shearBase. With
            // shear 0.2 a point 10 units above moves 2 to the right and one 5 below moves 1 to the
            // left, while the base line stays put.
            const float sx = x + (y - shearBase) * shear;
            vx.pos = toScreen.apply({sx, y});
            vx.uv = {u, v};
            vx.color = color;
            vx.fill = fill;
            vx.local = {lx, ly};
            return vx;
        };
        const Vertex a = corner(lo.x, lo.y, uvLo.x, uvLo.y, localLo.x, localLo.y);
        const Vertex b = corner(hi.x, lo.y, uvHi.x, uvLo.y, localHi.x, localLo.y);
        const Vertex c = corner(hi.x, hi.y, uvHi.x, uvHi.y, localHi.x, localHi.y);
        const Vertex d = corner(lo.x, hi.y, uvLo.x, uvHi.y, localLo.x, localHi.y);
        // An element scaled to nothing on screen (a menu folded shut) covers no pixel,
        // but would still cost a draw of its own.
        if (a.pos == b.pos || a.pos == d.pos) {
            return;
        }
        // Two triangles, a b c and a c d, sharing the diagonal from the lower left to the upper
        // right.
        push(a);
        push(b);
        push(c);
        push(a);
        push(c);
        push(d);
    }

    // The tint multiplies alpha as well, so a faded control fades its image. drawText() applies
    // the tint itself because rich text runs bring their own colours.
    static glm::vec4 tinted(const Graphic& g) {
        glm::vec4 c = toVec(g.color);
        if (const auto* s = g.gameObject().getComponent<Selectable>()) {
            c *= toVec(s->tint());
        }
        return c;
    }

    void drawImage(const Image& img) {
        const ui::Layout l = ui::keptLayoutOf(img.gameObject());
        glm::vec2 lo = l.localMin(), hi = l.localMax();
        // Also keeps the aspect calculation below from dividing by a zero height.
        if (hi.x <= lo.x || hi.y <= lo.y) {
            return;
        }
        const glm::vec4 color = tinted(img);
        // Leaving before the lookup means a fully transparent image neither loads its texture nor
        // warns about a missing one.
        if (color.w <= 0.0f) {
            return;
        }
        const std::shared_ptr<const Picture> pic = PictureLibrary::get().find(img.sprite);
        const GLuint tex = textureFor(img.sprite, pic);
        if (img.preserveAspect && tex != white_) {
            if (pic && pic->height() > 0) {
                const float aspect =
                    static_cast<float>(pic->width()) / static_cast<float>(pic->height());
                const glm::vec2 size = hi - lo, centre = (lo + hi) * 0.5f;
                glm::vec2 fit = size;
                // Shrinks the side that is too long and keeps the centre. A square picture in a
                // 200 by 100 rectangle has 2 > 1, so it becomes 100 by 100 with 50 free on either
                // side.
                if (size.x / size.y > aspect) {
                    fit.x = size.y * aspect;
                } else {
                    fit.y = size.x / aspect;
                }
                lo = centre - fit * 0.5f;
                hi = centre + fit * 0.5f;
            }
        }
        use(tex, kPicture);
        // Pictures are stored top row first: v = 0 at the top.
        glm::vec2 uvLo{0.0f, 1.0f}, uvHi{1.0f, 0.0f};
        // Position within the whole rectangle from 0 to 1, which the pie shader uses to find a
        // pixel's angle around the centre.
        glm::vec2 localLo{0.0f}, localHi{1.0f};
        glm::vec4 fill{0.0f};
        const float amount = std::clamp(img.fillAmount, 0.0f, 1.0f);
        switch (img.fillMethod) {
        case FillMethod::None:
            break;
        case FillMethod::Horizontal:
            if (amount <= 0.0f) {
                return;
            }
            // Origin 1 fills from the right. With amount 0.25 on a rectangle from 0 to 200, lo.x
            // becomes 150 and u starts at 0.75, so the picture is cropped and not squeezed.
            if (img.fillOrigin == 1) {
                lo.x = hi.x - (hi.x - lo.x) * amount;
                uvLo.x = localLo.x = 1.0f - amount;
            } else {
                hi.x = lo.x + (hi.x - lo.x) * amount;
                uvHi.x = localHi.x = amount;
            }
            break;
        case FillMethod::Vertical:
            if (amount <= 0.0f) {
                return;
            }
            // Origin 1 fills from the top. v runs against y, so with amount 0.25 the piece goes
            // from v = 0.25 at its lower edge to 0 at the top; filled from the bottom it goes from
            // 1 to 0.75.
            if (img.fillOrigin == 1) {
                lo.y = hi.y - (hi.y - lo.y) * amount;
                uvLo.y = amount;
                localLo.y = 1.0f - amount;
            } else {
                hi.y = lo.y + (hi.y - lo.y) * amount;
                uvHi.y = 1.0f - amount;
                localHi.y = amount;
            }
            break;
        case FillMethod::Radial360: {
            if (amount <= 0.0f) {
                return;
            }
            // Origin 0 bottom, 1 right, 2 top, 3 left, as angles clockwise from the top.
            const float origins[4] = {glm::pi<float>(), glm::half_pi<float>(), 0.0f,
                                      1.5f * glm::pi<float>()};
            // Amount, start angle and direction in the form the pie shader reads them. The clamp
            // keeps an origin out of range from reading past the table.
            fill = {amount >= 1.0f ? 0.0f : 1.0f, amount, origins[std::clamp(img.fillOrigin, 0, 3)],
                    img.fillClockwise ? 1.0f : -1.0f};
            // A full circle needs no cutting and stays with the cheaper picture variant. Otherwise
            // this replaces the still empty kPicture run begun above.
            if (amount < 1.0f) {
                use(tex, kPie);
            }
            break;
        }
        }
        // Slicing applies to unfilled images; with a fill method the picture is stretched over the
        // rectangle even if it has a border.
        if (img.fillMethod == FillMethod::None && tex != white_) {
            if (pic && pic->border() > 0) {
                sliced(l.toScreen, lo, hi, *pic, color);
                return;
            }
        }
        quad(l.toScreen, lo, hi, uvLo, uvHi, color, fill, localLo, localHi);
    }

    // Nine pieces: corners keep `border` canvas units, edges and middle stretch.
    void sliced(const UiTransform& toScreen, glm::vec2 lo, glm::vec2 hi, const Picture& pic,
                glm::vec4 color) {
        const glm::vec2 size = hi - lo;
        // Capped at half the rectangle so that opposite corners meet instead of overlapping: a
        // border of 16 in a rectangle 20 wide becomes 10.
        const float b = std::min({static_cast<float>(pic.border()), size.x * 0.5f, size.y * 0.5f});
        // The border as a share of the picture, 16 of 64 pixels being 0.25. It is not capped like
        // b, so in a small rectangle the corners show their full art scaled down.
        const glm::vec2 ub{static_cast<float>(pic.border()) / static_cast<float>(pic.width()),
                           static_cast<float>(pic.border()) / static_cast<float>(pic.height())};
        const float xs[4] = {lo.x, lo.x + b, hi.x - b, hi.x};
        const float ys[4] = {lo.y, lo.y + b, hi.y - b, hi.y};
        // v runs from 1 at the bottom to 0 at the top.
        const float us[4] = {0.0f, ub.x, 1.0f - ub.x, 1.0f};
        const float vs[4] = {1.0f, 1.0f - ub.y, ub.y, 0.0f};
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                // Where the cap has made the corners meet, the strip between them has no size and
                // is left out.
                if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) {
                    continue;
                }
                quad(toScreen, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]},
                     {us[i + 1], vs[j + 1]}, color, glm::vec4(0.0f), {0, 0}, {1, 1});
            }
        }
    }

    struct PlacedGlyph {
        // Points into the cache of fonts_, so it is dead once emptyAtlas() has run.
        const Glyph* glyph;
        float x;     // pen position, local units
        float scale; // local units per pixel
        glm::vec4 color;
        bool italic;
    };
    struct Line {
        std::vector<PlacedGlyph> glyphs;
        float width = 0.0f;
        // descent is zero or negative, being measured upwards from the baseline.
        float ascent = 0.0f, descent = 0.0f, height = 0.0f; // local units
    };

    // Lays the text out into lines_ in local units, then finds the top edge from the total height,
    // then records one quad per visible glyph. Quads are recorded after the layout has succeeded,
    // so a text that stops early leaves nothing half drawn.
    void drawText(const Text& text) {
        if (!fontsOk_ || text.text.empty()) {
            return;
        }
        const ui::Layout l = ui::keptLayoutOf(text.gameObject());
        const glm::vec2 lo = l.localMin(), hi = l.localMax();
        const float boxW = hi.x - lo.x;
        // The square root of the determinant is the mean scale of the transform, whatever its
        // rotation. A scale of 2 both ways gives sqrt(4) = 2, so size 18 is rasterised at 36
        // pixels. It is 0 when the element is folded flat.
        const float pixelsPerUnit = std::sqrt(std::abs(l.toScreen.m[0][0] * l.toScreen.m[1][1] -
                                                       l.toScreen.m[0][1] * l.toScreen.m[1][0]));
        if (pixelsPerUnit <= 0.0f) {
            return;
        }
        glm::vec4 selTint(1.0f);
        if (const auto* sel = text.gameObject().getComponent<Selectable>()) {
            selTint = toVec(sel->tint());
        }

        // The lines are kept from text to text with their room: a frame draws every
        // text again.
        std::size_t lineCount = 0;
        auto addLine = [&]() -> Line& {
            if (lineCount == lines_.size()) {
                // May move the whole vector, so a Line reference taken before addLine() must be
                // fetched again by index.
                lines_.emplace_back();
            }
            Line& ln = lines_[lineCount++];
            ln.glyphs.clear();
            ln.width = ln.ascent = ln.descent = ln.height = 0.0f;
            return ln;
        };
        // Guarantees that lines_[lineCount - 1] exists before the first character.
        addLine();
        std::size_t lastSpaceGlyph = 0;
        // -1 means the current line has no space to break at. The position outlives a run, so a
        // line can be broken at a space from an earlier run.
        float lastSpaceX = -1.0f;
        auto newLine = [&] {
            addLine();
            lastSpaceX = -1.0f;
        };
        auto placeRun = [&](std::string_view runText, const Color& runColor, int runSize,
                            bool runBold, bool runItalic) {
            const bool bold = runBold || text.bold;
            FT_Face face = fonts_.face(text.font, bold);
            if (!face) {
                return false;
            }
            // Rounded to whole pixels, which keeps the number of cached sizes down, and at least 1
            // so that tiny text still has a valid font size.
            const int px = std::max(
                1, static_cast<int>(std::lround(static_cast<float>(runSize) * pixelsPerUnit)));
            const float unit = 1.0f / pixelsPerUnit;
            const auto m = fonts_.metrics(face, px);
            const glm::vec4 color = toVec(runColor) * selTint;
            decodeUtf8(runText, codes_);
            for (char32_t cp : codes_) {
                Line* line = &lines_[lineCount - 1];
                // Done before the test for a line break, so an empty line between two breaks still
                // takes the height of the run. Mixed sizes grow the line to the largest.
                line->ascent = std::max(line->ascent, m.ascender * unit);
                line->descent = std::min(line->descent, m.descender * unit);
                line->height = std::max(line->height, m.height * unit);
                if (cp == '\n') {
                    newLine();
                    continue;
                }
                // Skipped so that a "\r\n" pair breaks the line once.
                if (cp == '\r') {
                    continue;
                }
                const Glyph& g = fonts_.glyph(face, px, cp);
                if (fonts_.full()) {
                    // Draw what uses the atlas now, then start it over; this text is
                    // drawn again next frame.
                    submit();
                    fonts_.emptyAtlas();
                    // Has to abandon the whole text: glyphs already placed in lines_ point into
                    // the cache that was just cleared.
                    return false;
                }
                const float adv = g.advance * unit;
                if (cp == ' ') {
                    // Index the space is about to get in this line, since it is pushed further
                    // down.
                    lastSpaceGlyph = line->glyphs.size();
                    lastSpaceX = line->width;
                }
                // Wrap at the last space when the line runs past the rectangle.
                if (line->width + adv > boxW + 0.01f && lastSpaceX > 0.0f && cp != ' ') {
                    const std::size_t at = lineCount - 1;
                    Line& next = addLine();
                    line = &lines_[at];
                    // The moved glyphs may come from an earlier, larger run, so the new line
                    // starts with the old one's metrics and not just those of the current run.
                    next.ascent = line->ascent;
                    next.descent = line->descent;
                    next.height = line->height;
                    const float shift = line->glyphs[lastSpaceGlyph].x +
                                        line->glyphs[lastSpaceGlyph].glyph->advance *
                                            line->glyphs[lastSpaceGlyph].scale;
                    for (std::size_t i = lastSpaceGlyph + 1; i < line->glyphs.size(); ++i) {
                        PlacedGlyph pg = line->glyphs[i];
                        pg.x -= shift;
                        next.glyphs.push_back(pg);
                    }
                    next.width = line->width - shift;
                    // Removes the space itself along with the glyphs moved to the next line.
                    line->glyphs.resize(lastSpaceGlyph);
                    line->width = lastSpaceX;
                    line = &next;
                    lastSpaceX = -1.0f;
                }
                line->glyphs.push_back(
                    PlacedGlyph{&g, line->width, unit, color, runItalic || text.italic});
                line->width += adv;
            }
            return true;
        };
        if (!text.richText) {
            if (!placeRun(text.text, text.color, text.fontSize, text.bold, text.italic)) {
                return;
            }
        } else {
            for (const ui::TextRun& run : ui::runsOf(text)) {
                if (!placeRun(run.text, run.color, run.size, run.bold, run.italic)) {
                    return;
                }
            }
        }
        // lines_ may still hold lines of longer texts from before, so only the first lineCount
        // belong to this one.
        const std::span<const Line> lines(lines_.data(), lineCount);

        float total = 0.0f;
        for (const Line& ln : lines) {
            total += ln.height;
        }
        // Alignments count row by row, three to a row: 5 gives row 1 and column 2, middle right.
        const int a = static_cast<int>(text.alignment);
        const int row = a / 3, col = a % 3; // row 0 upper, 1 middle, 2 lower
        float top = hi.y;
        if (row == 1) {
            // Local y points up, so the block starts half its height above the centre: 40 of text
            // in a box from 0 to 100 starts at 70.
            top = (lo.y + hi.y) * 0.5f + total * 0.5f;
        } else if (row == 2) {
            top = lo.y + total;
        }
        // Comes after the layout because a submit() during it would have discarded the run.
        use(fonts_.texture(), kGlyphs);
        for (const Line& ln : lines) {
            // Spare line height is split evenly above and below. With ascent 15, descent -4 and
            // height 21 there are 2 units to spare, so the baseline lies 16 below the top.
            const float baseline = top - ln.ascent - (ln.height - (ln.ascent - ln.descent)) * 0.5f;
            top -= ln.height;
            // Trailing spaces do not count for alignment.
            float width = ln.width;
            // Steps back over the blank glyphs at the end and takes the pen position of the first
            // of them as the visible width.
            for (auto it = ln.glyphs.rbegin(); it != ln.glyphs.rend() && it->glyph->width == 0;
                 ++it) {
                width = it->x;
            }
            float x0 = lo.x;
            if (col == 1) {
                x0 = (lo.x + hi.x) * 0.5f - width * 0.5f;
            } else if (col == 2) {
                x0 = hi.x - width;
            }
            for (const PlacedGlyph& pg : ln.glyphs) {
                const Glyph& g = *pg.glyph;
                if (g.width == 0 || g.height == 0) {
                    continue;
                }
                // Lower left corner: the bearing shifts it from the pen, and top minus height
                // places it relative to the baseline, negative for letters that reach below it.
                const glm::vec2 gLo{x0 + pg.x + static_cast<float>(g.left) * pg.scale,
                                    baseline + static_cast<float>(g.top - g.height) * pg.scale};
                const glm::vec2 gHi{gLo.x + static_cast<float>(g.width) * pg.scale,
                                    baseline + static_cast<float>(g.top) * pg.scale};
                // Atlas rows run top to bottom: the glyph's top row is uvMin.y.
                quad(l.toScreen, gLo, gHi, {g.uvMin.x, g.uvMax.y}, {g.uvMax.x, g.uvMin.y}, pg.color,
                     glm::vec4(0.0f), {0, 0}, {1, 1}, pg.italic ? 0.2f : 0.0f, baseline);
            }
        }
    }

    GLuint progs_[kKinds] = {0, 0, 0};
    // -1 is the location GL ignores, so an unset one has no effect.
    GLint uScreen_[kKinds] = {-1, -1, -1};
    glm::vec2 screen_{1.0f};
    GLuint vao_ = 0, vbo_ = 0, white_ = 0;
    Fonts fonts_;
    bool fontsOk_ = true;
    std::unordered_map<const Picture*, PictureTexture> textures_;
    // Names already reported as missing; they stay here for the drawer's lifetime.
    std::set<std::string> warnedSprites_;
    std::vector<float> verts_;
    std::vector<Run> runs_;
    std::vector<Line> lines_;
    std::u32string codes_;
    // Counts the frames that had something to draw and serves as the clock for dropping textures.
    std::uint64_t frame_ = 0;
};

} // namespace

// Returns nullptr when init() fails, after destroying the half-built drawer. The GL context must
// be current here and must outlive the returned object.
std::unique_ptr<UiDrawer> UiDrawer::create(bool gles, std::string& error) {
    auto d = std::make_unique<GlUiDrawer>();
    if (!d->init(gles, error)) {
        return nullptr;
    }
    return d;
}

} // namespace engine
