layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec3 iNormal0;
layout(location = 9) in vec3 iNormal1;
layout(location = 10) in vec3 iNormal2;
uniform mat4 uViewProj;
out vec4 vColor;
#if NEED_WORLD
out vec3 vWorld;
#endif
#if NEED_NORMAL || SUN_PER_VERTEX
out vec3 vNormal;
#endif
#if RIM
out vec2 vUv;
#endif
#if DISSOLVE
out vec3 vObj;
#endif
#if SHADOWS > 0
uniform mat4 uLightViewProj;
out vec4 vShadow;
#endif
#if SUN_PER_VERTEX
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
out vec3 vLight;
out vec3 vSun;
#endif
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 w = model * vec4(aPos, 1.0);
    vColor = aColor;
#if NEED_WORLD
    vWorld = w.xyz;
#endif
#if NEED_NORMAL || SUN_PER_VERTEX
    vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
#endif
#if RIM
    vUv = aUv;
#endif
#if DISSOLVE
    vObj = aPos;
#endif
#if SHADOWS > 0
    vShadow = uLightViewProj * w;
#endif
    gl_Position = uViewProj * w;
#if SUN_PER_VERTEX
    // The sky and the sun light each vertex: exact on the flat faces. Lamps and
    // shadows stay per pixel (a lamp's pool of light falls inside big faces).
    vec3 n = normalize(vNormal);
    vLight = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vSun = uLightColor * max(dot(n, uLightDir), 0.0);
#endif
}
