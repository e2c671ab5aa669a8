// Shared by scene.vert and scene.frag, after the variant's #defines (SHADER, DISSOLVE,
// VERTEX_LIGHTING, SHADOWS, POINTS, RIM, FOG; see render_gl.cpp).
#define LIT (SHADER == 0)
#define NEED_NORMAL ((LIT && (VERTEX_LIGHTING == 0 || SHADOWS > 0 || POINTS > 0)) || RIM == 1)
#define NEED_WORLD ((LIT && POINTS > 0) || FOG == 1)
#define SUN_PER_VERTEX (LIT && VERTEX_LIGHTING == 1)
