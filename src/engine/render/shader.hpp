#pragma once
// Building GLSL programs for the scene and the interface drawing alike. Needs a
// current OpenGL 3.3 core or OpenGL ES 3.0 context; sources are written for both and
// get the matching version header here.

#include <string>

namespace engine {

std::string glslHeader(bool gles);
// A linked program (0 with `error` set on a compile or link fault).
unsigned compileProgram(bool gles, const char* vertexSource, const char* fragmentSource,
                        const char* what, std::string& error);

} // namespace engine
