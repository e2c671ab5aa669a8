in vec4 vColor;
#if NEED_WORLD
in vec3 vWorld;
#endif
#if NEED_NORMAL || SUN_PER_VERTEX
in vec3 vNormal;
#endif
#if RIM
in vec2 vUv;
uniform float uRim;
uniform vec3 uRimColor;
#endif
#if DISSOLVE
in vec3 vObj;
uniform float uDissolve;
uniform vec3 uDissolveEdge;
#endif
#if SHADOWS > 0
in vec4 vShadow;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
#endif
#if SUN_PER_VERTEX
in vec3 vLight;
in vec3 vSun;
#endif
uniform vec4 uBaseColor;
uniform vec3 uEmission;
uniform vec4 uTint;
uniform float uOpacity;
#if SHADER == 2
uniform float uPulse;
uniform float uTime;
#endif
#if LIT
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
#endif
#if LIT && POINTS > 0
uniform vec4 uPointPos[POINTS];
uniform vec3 uPointColor[POINTS];
#endif
#if FOG
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform float uFogDensity;
#endif
layout(location = 0) out vec4 fragColor;

#if DISSOLVE
float hash(vec3 p) {
    p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float noise(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x),
                   mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x),
                   mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}
#endif
#if SHADOWS > 0
float shadowFactor(vec3 n) {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float slope = 1.0 - clamp(dot(n, uLightDir), 0.0, 1.0);
    p.z -= 0.0015 + 0.003 * slope;
#if SHADOWS == 1
    return texture(uShadowMap, p);
#else
    float s = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            s += texture(uShadowMap, p + vec3(float(x) * uShadowTexel, float(y) * uShadowTexel, 0.0));
    return s / 9.0;
#endif
}
#endif
void main() {
    vec4 albedo = vColor * uBaseColor;
#if DISSOLVE
    float edge = 0.0;
    if (uDissolve > 0.0) {
        float d = noise(vObj * 5.0) * 0.65 + noise(vObj * 13.0) * 0.35;
        if (d < uDissolve * 1.05 - 0.02) discard;
        edge = 1.0 - smoothstep(0.0, 0.07, d - (uDissolve * 1.05 - 0.02));
    }
#endif
#if NEED_NORMAL
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
#endif
    float tintAmount = max(uTint.r, max(uTint.g, uTint.b)) * uTint.a;
#if SHADER == 4
    vec3 c = mix(albedo.rgb, uTint.rgb, min(tintAmount * 1.5, 1.0));
    fragColor = vec4(c * 0.85 + 0.15, 0.55);
#else
    vec3 color = albedo.rgb;
#if LIT
#if SHADOWS > 0
    float sun = shadowFactor(n);
#else
    float sun = 1.0;
#endif
#if VERTEX_LIGHTING
    vec3 light = vLight + vSun * sun;
#else
    vec3 light = mix(uGround, uSky, n.y * 0.5 + 0.5) + uLightColor * max(dot(n, uLightDir), 0.0) * sun;
#endif
#if POINTS > 0
    for (int i = 0; i < POINTS; ++i) {
        vec3 d = uPointPos[i].xyz - vWorld;
        float dist = length(d);
        float att = clamp(1.0 - dist / max(uPointPos[i].w, 0.001), 0.0, 1.0);
        att *= att;
        light += uPointColor[i] * att * (0.35 + 0.65 * max(dot(n, d / max(dist, 0.0001)), 0.0));
    }
#endif
    color = albedo.rgb * light;
#endif
    color = mix(color, uTint.rgb, 0.6 * tintAmount);
#if RIM
    float e = min(min(vUv.x, 1.0 - vUv.x), min(vUv.y, 1.0 - vUv.y));
    float r = 1.0 - smoothstep(0.0, 0.08, e);
    float top = step(0.7, n.y) * 0.3;
    color = mix(color, uRimColor, clamp(uRim, 0.0, 1.0) * max(r, top));
#endif
#if SHADER == 2
    float p = 0.7 + 0.3 * sin(uTime * 6.2831853 * uPulse);
    color = albedo.rgb * (0.55 + 0.45 * p) + uEmission * (0.6 + 0.4 * p);
#else
    color += uEmission;
#endif
#if DISSOLVE
    color = mix(color, uDissolveEdge, edge);
#endif
#if FOG
    float f = length(vWorld - uCameraPos) * uFogDensity;
    color = mix(uFogColor, color, exp(-f * f));
#endif
    float alpha = clamp(albedo.a * uOpacity, 0.0, 1.0);
#if SHADER == 3
    fragColor = vec4(color * alpha, alpha);
#else
    fragColor = vec4(color, alpha);
#endif
#endif
}
