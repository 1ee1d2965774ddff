#include "engine/renderer/gl_shaders.h"

#include <string>

#include "engine/renderer/gl_renderer.h"

namespace engine::gfx {

const char* const kLitVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aOutline;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform float uOutlinePx;
uniform vec2 uViewport;
out vec3 vNormal;
out vec3 vWorld;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMat * aNormal;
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
}
)";

// The lit vertex program for skinned meshes: each vertex follows up to four joints, whose
// matrices (joint world times inverse bind) already place it in the world.
const char* const kSkinnedVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 aJoints;
layout(location = 4) in vec4 aWeights;
uniform mat4 uJoints[32];
uniform mat4 uViewProj;
uniform float uOutlinePx;
uniform vec2 uViewport;
out vec3 vNormal;
out vec3 vWorld;
void main() {
    mat4 skin = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
                aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
    vec4 world = skin * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(skin) * aNormal;
    vec4 clip = uViewProj * world;
    if (uOutlinePx > 0.0) {
        vec3 dir = normalize(vNormal);
        vec4 moved = uViewProj * vec4(world.xyz + dir * 0.01, 1.0);
        vec2 d = moved.xy / moved.w - clip.xy / clip.w;
        float len = length(d);
        if (len > 1e-7 && moved.w > 0.0) clip.xy += d / len * uOutlinePx * 2.0 / uViewport * clip.w;
    }
    gl_Position = clip;
}
)";

const char* const kLitFragment = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec3 vWorld;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uUnlit;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform int uPointCount;
uniform vec3 uPointPos[4];
uniform vec3 uPointColor[4];
uniform float uPointRange[4];
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 fragColor;
void main() {
    if (uUnlit == 1) {
        fragColor = uColor;
        return;
    }
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -normalize(uSunDir);
    float ndl = max(dot(n, l), 0.0);
    vec3 light = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5) + uSunColor * ndl;
    for (int i = 0; i < 4; ++i) {
        if (i >= uPointCount) break;
        vec3 d = uPointPos[i] - vWorld;
        float dist = max(length(d), 1e-4);
        float att = clamp(1.0 - dist / uPointRange[i], 0.0, 1.0);
        light += uPointColor[i] * max(dot(n, d / dist), 0.0) * att * att;
    }
    vec3 v = normalize(uCameraPos - vWorld);
    vec3 h = normalize(l + v);
    float highlight = pow(max(dot(n, h), 0.0), 32.0) * 0.12 * ndl;
    vec3 lit = uColor.rgb * light + uSunColor * highlight + uEmission;
    // Towards the horizon the level fades into the sky's horizon colour.
    float fog = smoothstep(uFogRange.x, uFogRange.y, length(uCameraPos - vWorld));
    fragColor = vec4(mix(lit, uFogColor, fog), uColor.a);
}
)";

const char* const kSkyVertex = R"(#version 300 es
const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
out vec2 vNdc;
void main() {
    vNdc = corners[gl_VertexID];
    gl_Position = vec4(vNdc, 0.999, 1.0);
}
)";

const char* const kSkyFragment = R"(#version 300 es
precision highp float;
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec4 uTop;
uniform vec4 uBottom;
uniform float uExponent;
out vec4 fragColor;
void main() {
    vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(p.xyz / p.w - uCameraPos);
    float t = pow(clamp(dir.y * 0.5 + 0.5, 0.0, 1.0), uExponent);
    fragColor = vec4(mix(uBottom.rgb, uTop.rgb, t), 1.0);
}
)";

const char* const kParticleVertex = R"(#version 300 es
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

const char* const kParticleFragment = R"(#version 300 es
precision mediump float;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(gl_PointCoord * 2.0 - 1.0);
    if (r > 1.0) discard;
    fragColor = vec4(vColor.rgb, vColor.a * (1.0 - r * r));
}
)";

const char* const kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
uniform mat4 uProj;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

// Modes: 0 solid, 1 text (atlas alpha), 2 ring, 3 disc; rings and discs fill clockwise from
// the top.
const char* const kUiFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform vec4 uColor;
uniform int uMode;
uniform float uFill;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
    if (uMode == 0) {
        fragColor = uColor;
        return;
    }
    if (uMode == 1) {
        fragColor = vec4(uColor.rgb, uColor.a * texture(uAtlas, vUv).r);
        return;
    }
    vec2 p = vUv * 2.0 - 1.0;
    float r = length(p);
    float aa = max(fwidth(r), 1e-4);
    float inner = uMode == 2 ? 0.68 : -1.0;
    float cover = clamp((1.0 - r) / aa + 0.5, 0.0, 1.0) * clamp((r - inner) / aa + 0.5, 0.0, 1.0);
    float angle = atan(p.x, p.y);
    if (angle < 0.0) angle += 6.2831853;
    if (angle / 6.2831853 > uFill) cover = 0.0;
    if (cover <= 0.0) discard;
    fragColor = vec4(uColor.rgb, uColor.a * cover);
}
)";

namespace {

GLuint Compile(GLenum type, const char* source, const char* name) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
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

GLuint LinkProgram(const char* vs, const char* fs, const char* name) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, name);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, name);
    GLuint p = glCreateProgram();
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
