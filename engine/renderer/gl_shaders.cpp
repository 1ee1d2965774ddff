#include "engine/renderer/gl_shaders.h"

#include <string>

#include "engine/renderer/gl_renderer.h"

namespace engine::gfx {

// Shapes are lit per vertex: the ambient light, the sun and its highlight and the fog towards
// the horizon, in one colour the pixels only interpolate. The meshes are fine enough that the
// picture barely changes, and the pixels' cost is what a weak phone runs short of. Point lights
// (POINT_LIGHTS) are added per pixel, as their falloff would show a flat face's few triangles.
// With uUnlit the colour is uColor as it is (outlines). Both lit vertex programs call this, with
// the surface's own colour and light.
const char* const kLitVertexLighting = R"(
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uUnlit;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec3 vColor;
#ifdef POINT_LIGHTS
out vec3 vNormal;
out vec3 vWorld;
out float vFog;
out vec3 vBase;
#endif
void LightVertex(vec3 world, vec3 normal, vec3 base, vec3 emission) {
#ifdef POINT_LIGHTS
    vNormal = normal;
    vWorld = world;
    vFog = 0.0;
    vBase = base;
#endif
    if (uUnlit == 1) {
        vColor = uColor.rgb;
        return;
    }
    vec3 n = normalize(normal);
    vec3 l = -normalize(uSunDir);
    float ndl = max(dot(n, l), 0.0);
    vec3 light = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5) + uSunColor * ndl;
    vec3 h = normalize(l + normalize(uCameraPos - world));
    float highlight = pow(max(dot(n, h), 0.0), 32.0) * 0.12 * ndl;
    vec3 lit = base * light + uSunColor * highlight + emission;
    // Towards the horizon the level fades into the sky's horizon colour.
    float fog = smoothstep(uFogRange.x, uFogRange.y, length(uCameraPos - world));
    vColor = mix(lit, uFogColor, fog);
#ifdef POINT_LIGHTS
    vFog = fog;
#endif
}
)";

const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aOutline;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform float uOutlinePx;
uniform vec2 uViewport;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vec4 clip = uViewProj * world;
    if (uOutlinePx > 0.0) {
        // Push the hull outwards by a fixed number of pixels, whatever the distance.
        vec3 dir = normalize(uNormalMat * aOutline);
        vec4 moved = uViewProj * vec4(world.xyz + dir * 0.01, 1.0);
        vec2 d = moved.xy / moved.w - clip.xy / clip.w;
        float len = length(d);
        if (len > 1e-7 && moved.w > 0.0) clip.xy += d / len * uOutlinePx * 2.0 / uViewport * clip.w;
    }
    gl_Position = clip;
    LightVertex(world.xyz, uNormalMat * aNormal, uColor.rgb, uEmission);
}
)";

// The lit vertex program for skinned meshes: each vertex follows up to four joints, whose
// matrices (joint world times inverse bind) already place it in the world, and takes the colour
// of its primitive (aPart) from the lists, so a whole model is one draw.
const char* const kSkinnedVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 aJoints;
layout(location = 4) in vec4 aWeights;
layout(location = 5) in float aPart;
uniform mat4 uJoints[32];
uniform vec3 uPartColor[12];
uniform vec3 uPartEmission[12];
uniform int uFourJoints;
uniform mat4 uViewProj;
uniform float uOutlinePx;
uniform vec2 uViewport;
void main() {
    mat4 skin = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)];
    // Most models weigh each vertex to two joints at most: the same for the whole draw, so
    // the other two joints' reads are skipped for all its vertices at once.
    if (uFourJoints == 1)
        skin += aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
    vec4 world = skin * vec4(aPos, 1.0);
    vec3 normal = mat3(skin) * aNormal;
    vec4 clip = uViewProj * world;
    if (uOutlinePx > 0.0) {
        vec3 dir = normalize(normal);
        vec4 moved = uViewProj * vec4(world.xyz + dir * 0.01, 1.0);
        vec2 d = moved.xy / moved.w - clip.xy / clip.w;
        float len = length(d);
        if (len > 1e-7 && moved.w > 0.0) clip.xy += d / len * uOutlinePx * 2.0 / uViewport * clip.w;
    }
    gl_Position = clip;
    int part = int(aPart + 0.5);
    LightVertex(world.xyz, normal, uPartColor[part], uPartEmission[part]);
}
)";

const char* const kLitFragment = R"(
precision highp float;
in vec3 vColor;
uniform vec4 uColor;
#ifdef POINT_LIGHTS
in vec3 vNormal;
in vec3 vWorld;
in float vFog;
in vec3 vBase;
uniform highp int uUnlit;  // as the vertex program declares it
uniform int uPointCount;
uniform vec3 uPointPos[4];
uniform vec3 uPointColor[4];
uniform float uPointRange[4];
#endif
out vec4 fragColor;
void main() {
    vec3 color = vColor;
#ifdef POINT_LIGHTS
    if (uUnlit == 0) {
        vec3 n = normalize(vNormal);
        vec3 light = vec3(0.0);
        for (int i = 0; i < 4; ++i) {
            if (i >= uPointCount) break;
            vec3 d = uPointPos[i] - vWorld;
            float dist = max(length(d), 1e-4);
            float att = clamp(1.0 - dist / uPointRange[i], 0.0, 1.0);
            light += uPointColor[i] * max(dot(n, d / dist), 0.0) * att * att;
        }
        color += vBase * light * (1.0 - vFog);
    }
#endif
    fragColor = vec4(color, uColor.a);
}
)";

// A grid over the screen on the far plane: each vertex takes the gradient's colour for its
// view ray, and the pixels interpolate it (the gradient is smooth, so the grid does not show).
const char* const kSkyVertex = R"(
layout(location = 0) in vec2 aNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec4 uTop;
uniform vec4 uBottom;
uniform float uExponent;
out vec3 vColor;
void main() {
    vec4 far = uInvViewProj * vec4(aNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPos);
    float t = pow(clamp(dir.y * 0.5 + 0.5, 0.0, 1.0), uExponent);
    vColor = mix(uBottom.rgb, uTop.rgb, t);
    gl_Position = vec4(aNdc, 1.0, 1.0);  // on the far plane
}
)";

const char* const kSkyFragment = R"(
precision mediump float;
in vec3 vColor;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor, 1.0);
}
)";

const char* const kParticleVertex = R"(
layout(location = 0) in vec4 aPosSize;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
uniform float uPixelsPerUnit;
out vec4 vColor;
void main() {
    vec4 clip = uViewProj * vec4(aPosSize.xyz, 1.0);
    gl_Position = clip;
    gl_PointSize = clamp(aPosSize.w * uPixelsPerUnit / max(clip.w, 1e-3), 1.0, 256.0);
    vColor = aColor;
}
)";

const char* const kParticleFragment = R"(
precision mediump float;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(gl_PointCoord * 2.0 - 1.0);
    if (r > 1.0) discard;
    fragColor = vec4(vColor.rgb, vColor.a * (1.0 - r * r));
}
)";

const char* const kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
uniform mat4 uProj;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

// Solid rectangles and text in one program without branches: a solid quad's coordinates all
// point at one texel and uText is 0, so its alpha stays the colour's.
const char* const kUiFlatFragment = R"(
precision mediump float;
in vec2 vUv;
uniform vec4 uColor;
uniform float uText;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
    fragColor = vec4(uColor.rgb, uColor.a * mix(1.0, texture(uAtlas, vUv).r, uText));
}
)";

// Rings (uInner 0.68) and discs (uInner -1), filled clockwise from the top up to uFill.
const char* const kUiRoundFragment = R"(
precision highp float;
in vec2 vUv;
uniform vec4 uColor;
uniform float uInner;
uniform float uFill;
out vec4 fragColor;
void main() {
    vec2 p = vUv * 2.0 - 1.0;
    float r = length(p);
    float aa = max(fwidth(r), 1e-4);
    float cover = clamp((1.0 - r) / aa + 0.5, 0.0, 1.0) * clamp((r - uInner) / aa + 0.5, 0.0, 1.0);
    float angle = atan(p.x, p.y);
    if (angle < 0.0) angle += 6.2831853;
    if (angle / 6.2831853 > uFill) cover = 0.0;
    if (cover <= 0.0) discard;
    fragColor = vec4(uColor.rgb, uColor.a * cover);
}
)";

namespace {

GLuint Compile(GLenum type, const char* library, const char* source, const char* defines,
               const char* name) {
    GLuint s = glCreateShader(type);
    const char* parts[4] = {"#version 300 es\n", defines, library, source};
    glShaderSource(s, 4, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw RenderError(std::string("shader ") + name + " does not compile: " + log);
    }
    return s;
}

}  // namespace

GLuint LinkProgram(const char* vs, const char* fs, const char* name, const char* defines,
                   const char* vertexLibrary, bool retrievable) {
    GLuint v = Compile(GL_VERTEX_SHADER, vertexLibrary, vs, defines, name);
    GLuint f = Compile(GL_FRAGMENT_SHADER, "", fs, defines, name);
    GLuint p = glCreateProgram();
#ifndef __EMSCRIPTEN__
    if (retrievable) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
#else
    (void)retrievable;
#endif
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        glDeleteProgram(p);
        throw RenderError(std::string("shader ") + name + " does not link: " + log);
    }
    return p;
}

}  // namespace engine::gfx
