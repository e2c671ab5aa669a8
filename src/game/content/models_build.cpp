/*
 * Turns simple solids into flat-shaded triangle meshes with a colour per vertex. The shape methods
 * compute corner points in local space and hand them to triangle() or quad(), which apply the
 * current transform, work out the face normal and append to the shared mesh. Shape methods must
 * therefore pass untransformed points, or the transform would count twice. Corners run
 * anticlockwise seen from outside, since their order decides where the normal points. Blend shapes
 * address vertices by index, so a part has to be added before the shape that moves it, and
 * finish() comes last.
 */
#include "game/content/models_build.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <cmath>

namespace game::content {

// Reads 0xRRGGBB and ignores higher bits; alpha is always 1. For example 0xF5C542 becomes about
// (0.96, 0.77, 0.26, 1).
glm::vec4 palette::hex(unsigned rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
            1.0f};
}

MeshBuilder::MeshBuilder(std::string name) : mesh_(std::make_shared<MeshData>()) {
    mesh_->name = std::move(name);
}

// Keeps the four arrays the same length, so one index fits them all. The point and normal are
// stored as given: callers have already applied the transform.
void MeshBuilder::vertex(glm::vec3 p, glm::vec3 n, glm::vec2 uv, glm::vec4 c) {
    mesh_->positions.push_back(p);
    mesh_->normals.push_back(n);
    mesh_->uvs.push_back(uv);
    mesh_->colors.push_back(c);
}

void MeshBuilder::triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color) {
    a = glm::vec3(transform_ * glm::vec4(a, 1.0f));
    b = glm::vec3(transform_ * glm::vec4(b, 1.0f));
    c = glm::vec3(transform_ * glm::vec4(c, 1.0f));
    // Taken from the transformed corners, so the normal stays perpendicular to the face even under
    // uneven scaling.
    glm::vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    // A triangle without area has no direction to normalise and would divide by zero. It adds no
    // vertices, so vertex counts can be lower than the segment numbers suggest.
    if (len < 1e-9f) {
        return;
    }
    n /= len;
    // Must be read before the vertices are appended, as the indices count from here. Faces share
    // no vertices, which gives hard edges.
    const auto base = static_cast<std::uint32_t>(mesh_->positions.size());
    vertex(a, n, {0.5f, 0.5f}, color);
    vertex(b, n, {0.5f, 0.5f}, color);
    vertex(c, n, {0.5f, 0.5f}, color);
    mesh_->indices.insert(mesh_->indices.end(), {base, base + 1, base + 2});
}

void MeshBuilder::quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color) {
    a = glm::vec3(transform_ * glm::vec4(a, 1.0f));
    b = glm::vec3(transform_ * glm::vec4(b, 1.0f));
    c = glm::vec3(transform_ * glm::vec4(c, 1.0f));
    d = glm::vec3(transform_ * glm::vec4(d, 1.0f));
    glm::vec3 n = glm::cross(b - a, c - a);
    // When a, b and c lie on one line, for instance because two of them coincide, the other half
    // of the quad can still supply a normal. The quad is dropped only if both halves have no area.
    if (glm::length(n) < 1e-9f) {
        n = glm::cross(c - a, d - a);
    }
    const float len = glm::length(n);
    if (len < 1e-9f) {
        return;
    }
    n /= len;
    const auto base = static_cast<std::uint32_t>(mesh_->positions.size());
    vertex(a, n, {0, 0}, color);
    vertex(b, n, {1, 0}, color);
    vertex(c, n, {1, 1}, color);
    vertex(d, n, {0, 1}, color);
    // Splits along the diagonal a-c. All four corners carry the one normal, so they should lie in
    // a plane.
    mesh_->indices.insert(mesh_->indices.end(),
                          {base, base + 1, base + 2, base, base + 2, base + 3});
}

void MeshBuilder::box(glm::vec3 c, glm::vec3 s, glm::vec4 color) {
    box(c, s, color, color);
}

// c is the centre and s the full size, not the half size. Corners 0 to 3 are the -Z face and 4 to
// 7 the +Z face, both starting at low x, low y and going anticlockwise as seen from +Z.
void MeshBuilder::box(glm::vec3 c, glm::vec3 s, glm::vec4 sides, glm::vec4 top) {
    const glm::vec3 h = s * 0.5f;
    const glm::vec3 p[8] = {
        c + glm::vec3(-h.x, -h.y, -h.z), c + glm::vec3(h.x, -h.y, -h.z),
        c + glm::vec3(h.x, h.y, -h.z),   c + glm::vec3(-h.x, h.y, -h.z),
        c + glm::vec3(-h.x, -h.y, h.z),  c + glm::vec3(h.x, -h.y, h.z),
        c + glm::vec3(h.x, h.y, h.z),    c + glm::vec3(-h.x, h.y, h.z),
    };
    const glm::vec4 bottom = sides * glm::vec4(0.8f, 0.8f, 0.8f, 1.0f);
    quad(p[4], p[5], p[6], p[7], sides);  // +Z
    quad(p[1], p[0], p[3], p[2], sides);  // -Z
    quad(p[5], p[1], p[2], p[6], sides);  // +X
    quad(p[0], p[4], p[7], p[3], sides);  // -X
    quad(p[7], p[6], p[2], p[3], top);    // +Y
    quad(p[0], p[1], p[5], p[4], bottom); // -Y
}

// base is the centre of the bottom, not of the solid. A negative topRadius means the same radius
// at both ends; 0 closes the sides to a point.
void MeshBuilder::cylinder(glm::vec3 base, float radius, float height, int segments,
                           glm::vec4 color, float topRadius) {
    if (topRadius < 0.0f) {
        topRadius = radius;
    }
    const glm::vec3 top = base + glm::vec3(0, height, 0);
    for (int i = 0; i < segments; ++i) {
        const float a0 =
            glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 =
            glm::two_pi<float>() * static_cast<float>(i + 1) / static_cast<float>(segments);
        const glm::vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        // Angles run from +X towards +Z, which is clockwise seen from above. That is why the sides
        // and the top cap take d1 before d0, while the bottom cap, facing down, takes d0 first.
        quad(base + d1 * radius, base + d0 * radius, top + d0 * topRadius, top + d1 * topRadius,
             color);
        if (topRadius > 0.0f) {
            triangle(top, top + d1 * topRadius, top + d0 * topRadius, color);
        }
        triangle(base, base + d0 * radius, base + d1 * radius,
                 color * glm::vec4(0.85f, 0.85f, 0.85f, 1.0f));
    }
}

// Grows from base towards +Y; to point it elsewhere, set a rotation first, as the heart in
// models.cpp does. Sides face outwards only for a positive height.
void MeshBuilder::cone(glm::vec3 base, float radius, float height, int segments, glm::vec4 color) {
    const glm::vec3 tip = base + glm::vec3(0, height, 0);
    for (int i = 0; i < segments; ++i) {
        const float a0 =
            glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 =
            glm::two_pi<float>() * static_cast<float>(i + 1) / static_cast<float>(segments);
        const glm::vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        triangle(base + d1 * radius, base + d0 * radius, tip, color);
        triangle(base, base + d0 * radius, base + d1 * radius,
                 color * glm::vec4(0.8f, 0.8f, 0.8f, 1.0f));
    }
}

void MeshBuilder::sphere(glm::vec3 c, float r, int rings, int segments, glm::vec4 color) {
    ellipsoid(c, glm::vec3(r), rings, segments, color);
}

// Rings run from the +Y pole (v = 0) down to the -Y pole (v = pi). At least 2 rings are needed,
// since with 1 each triangle would join only the two poles and have no area.
void MeshBuilder::ellipsoid(glm::vec3 c, glm::vec3 radii, int rings, int segments,
                            glm::vec4 color) {
    auto point = [&](int ring, int seg) {
        const float v = glm::pi<float>() * static_cast<float>(ring) / static_cast<float>(rings);
        const float u =
            glm::two_pi<float>() * static_cast<float>(seg) / static_cast<float>(segments);
        return c +
               radii * glm::vec3(std::sin(v) * std::cos(u), std::cos(v), std::sin(v) * std::sin(u));
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const glm::vec3 a = point(i, j), b = point(i, j + 1), cc = point(i + 1, j + 1),
                            d = point(i + 1, j);
            // At a pole two corners of the patch fall together, a and b at the top, cc and d at
            // the bottom, so one triangle is enough.
            if (i == 0) {
                triangle(a, cc, d, color);
            } else if (i == rings - 1) {
                triangle(a, b, d, color);
            } else {
                quad(a, b, cc, d, color);
            }
        }
    }
}

// bottom is the centre of the lower cap, and length is the distance between the cap centres. The
// solid reaches from bottom.y - r to bottom.y + length + r: the upper arm, with -0.27, 0.075 and
// 0.21, spans -0.345 to 0.015.
void MeshBuilder::capsule(glm::vec3 bottom, float r, float length, int segments, glm::vec4 color) {
    const int rings = 6;
    auto point = [&](int ring, int seg) {
        // rings 0..rings/2 upper cap (at bottom.y + length), the rest lower cap.
        const float v = glm::pi<float>() * static_cast<float>(ring) / static_cast<float>(rings);
        const float u =
            glm::two_pi<float>() * static_cast<float>(seg) / static_cast<float>(segments);
        const float yOff = ring <= rings / 2 ? length : 0.0f;
        return bottom + glm::vec3(0, yOff, 0) +
               r * glm::vec3(std::sin(v) * std::cos(u), std::cos(v), std::sin(v) * std::sin(u));
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            auto a = point(i, j), b = point(i, j + 1), cc = point(i + 1, j + 1),
                 d = point(i + 1, j);
            // Ring 3 lies on the raised equator and ring 4 already on the lower cap. Joining them
            // directly would make the middle taper, so a vertical quad comes first.
            if (i == rings / 2) {
                // The straight middle: from the upper cap's equator to the lower one's.
                const glm::vec3 up(0, length, 0);
                a = point(i, j);
                b = point(i, j + 1);
                cc = b - up;
                d = a - up;
                quad(a, b, cc, d, color);
                // Moves the upper edge down to the lower equator, so that the general case below
                // adds the lower cap's first band.
                a = d;
                b = cc;
                cc = point(i + 1, j + 1);
                d = point(i + 1, j);
            }
            if (i == 0) {
                triangle(a, cc, d, color);
            } else if (i == rings - 1) {
                triangle(a, b, d, color);
            } else {
                quad(a, b, cc, d, color);
            }
        }
    }
}

// A flat, one-sided band facing +Y. With no inner radius the inner corners would meet at the
// centre, so it becomes a disc of triangles.
void MeshBuilder::ring(glm::vec3 c, float inner, float outer, int segments, glm::vec4 color) {
    for (int i = 0; i < segments; ++i) {
        const float a0 =
            glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 =
            glm::two_pi<float>() * static_cast<float>(i + 1) / static_cast<float>(segments);
        const glm::vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        if (inner <= 0.0f) {
            triangle(c, c + d1 * outer, c + d0 * outer, color);
        } else {
            quad(c + d0 * inner, c + d1 * inner, c + d1 * outer, c + d0 * outer, color);
        }
    }
}

// Stands in the XY plane with its first point straight up. The rim has no thickness; the faces
// rise to depth / 2 in front and behind at the centre.
void MeshBuilder::star(glm::vec3 c, float outer, float inner, int points, float depth,
                       glm::vec4 color) {
    const int n = points * 2;
    const glm::vec3 front = c + glm::vec3(0, 0, depth * 0.5f);
    const glm::vec3 back = c - glm::vec3(0, 0, depth * 0.5f);
    auto corner = [&](int i) {
        const float a = glm::half_pi<float>() +
                        glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(n);
        const float r = i % 2 == 0 ? outer : inner;
        return c + glm::vec3(std::cos(a) * r, std::sin(a) * r, 0.0f);
    };
    for (int i = 0; i < n; ++i) {
        // n is even, so corner(n) lands on corner(0) with the outer radius again and the outline
        // closes.
        const glm::vec3 a = corner(i), b = corner(i + 1);
        triangle(front, a, b, color);
        triangle(back, b, a, color);
    }
}

// Lies flat around the Y axis; models.cpp turns it by 90 degrees about X to stand it up. major
// runs to the middle of the tube, so 0.8 and 0.06 give radii from 0.74 to 0.86.
void MeshBuilder::torus(glm::vec3 c, float major, float minor, int segments, int sides,
                        glm::vec4 color) {
    auto point = [&](int i, int j) {
        const float u = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
        const float v = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(sides);
        const float r = major + minor * std::cos(v);
        return c + glm::vec3(std::cos(u) * r, minor * std::sin(v), std::sin(u) * r);
    };
    for (int i = 0; i < segments; ++i) {
        for (int j = 0; j < sides; ++j) {
            quad(point(i, j), point(i, j + 1), point(i + 1, j + 1), point(i + 1, j), color);
        }
    }
}

// Moves the vertices in [from, to) by delta, which is not put through the current transform. Each
// door leaf is 8 boxes of 24 vertices, so the ranges there are 0 to 192 and 192 to 384. The order
// of calls sets the index of the shape.
void MeshBuilder::addBlendShape(const std::string& name, std::size_t from, std::size_t to,
                                glm::vec3 delta) {
    engine::BlendShape s;
    s.name = name;
    s.positionDeltas.assign(mesh_->positions.size(), glm::vec3(0.0f));
    for (std::size_t i = from; i < to && i < mesh_->positions.size(); ++i) {
        s.positionDeltas[i] = delta;
    }
    mesh_->blendShapes.push_back(std::move(s));
}

std::shared_ptr<MeshData> MeshBuilder::finish() {
    // Blend shapes made before later geometry was added cover it with zero deltas.
    for (auto& s : mesh_->blendShapes) {
        s.positionDeltas.resize(mesh_->positions.size(), glm::vec3(0.0f));
        s.positionDeltas.shrink_to_fit();
        s.normalDeltas.shrink_to_fit();
    }
    // Kept for the whole run: without the room left over from growing them.
    mesh_->positions.shrink_to_fit();
    mesh_->normals.shrink_to_fit();
    mesh_->uvs.shrink_to_fit();
    mesh_->colors.shrink_to_fit();
    mesh_->indices.shrink_to_fit();
    // Hands out the builder's own mesh, not a copy, so geometry added afterwards would change the
    // mesh already returned.
    return mesh_;
}

} // namespace game::content
