/*
 * Compiles and links GLSL programs, keeps their uniform values on the CPU side and sends the
 * changed ones when a program is made current. The sources stay in the object, so a program made
 * without a GL context, or left over from a lost one, is built inside use(). The GL name is stored
 * with the context generation it was made in and counts as valid while the two match; generation 0
 * means no context. Setters just record a value and mark it dirty, and build() marks the lot dirty
 * again because a new program starts without them.
 */
#include "engine/render/ShaderProgram.h"

#include "engine/platform/FileUtils.h"
#include "engine/render/GLContext.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

// Fetches the driver's message for a shader or program as one line: "a\nb\n" comes back as "a b".
std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in the length, so 1 means an empty log.
    if (length <= 1) return "no message";
    std::string log(static_cast<size_t>(length), '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    // One line on stderr: fold the compiler's lines together.
    for (char& c : log)
        if (c == '\n') c = ' ';
    return log;
}

// Returns a shader name the caller must delete, or 0 with the reason in error; a shader that
// failed to compile is deleted here.
GLuint compile(GLenum type, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(type);
    if (!shader) {
        error = "cannot create shader object";
        return 0;
    }
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                " shader: " + infoLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// An empty file is treated like a missing one. When neither file can be read, the message names
// the vertex file.
ShaderProgram* ShaderProgram::createWithFilenames(const std::string& vertexFile,
                                                  const std::string& fragmentFile,
                                                  std::string* error) {
    const std::string label = vertexFile + " + " + fragmentFile;
    FileUtils& files = FileUtils::shared();
    std::string vs = files.getStringFromFile(vertexFile);
    std::string fs = files.getStringFromFile(fragmentFile);
    if (vs.empty() || fs.empty()) {
        std::string message = "cannot read '" + (vs.empty() ? vertexFile : fragmentFile) + "'";
        std::fprintf(stderr, "shader: %s: %s\n", label.c_str(), message.c_str());
        if (error) *error = message;
        return nullptr;
    }
    return createWithSources(vs, fs, label, error);
}

ShaderProgram* ShaderProgram::createWithSources(const std::string& vertexSource,
                                                const std::string& fragmentSource,
                                                const std::string& label, std::string* error) {
    auto* p = new ShaderProgram();
    p->_label = label;
    p->_vertexSource = vertexSource;
    p->_fragmentSource = fragmentSource;
    // With no context the build is put off to use(), so bad sources are not noticed here and the
    // caller still gets an object.
    if (glcontext::generation() != 0 && !p->build(error)) {
        delete p;
        return nullptr;
    }
    // Reached after a good build or none; the failure path above deletes the object directly,
    // before the autorelease pool knows of it.
    p->autorelease();
    return p;
}

ShaderProgram::~ShaderProgram() {
    destroyGL();
}

// Deletes the GL program if it belongs to the live context. A name from another generation is
// merely forgotten, since the same number may now belong to something else.
void ShaderProgram::destroyGL() {
    if (_program != 0 && _generation == glcontext::generation() && _generation != 0)
        glDeleteProgram(_program);
    _program = 0;
    _generation = 0;
}

// Replaces the current program with one made from the stored sources. The old program goes first,
// so after a failure there is none to fall back on and glName() gives 0.
bool ShaderProgram::build(std::string* error) {
    destroyGL();
    std::string message;
    GLuint vs = compile(GL_VERTEX_SHADER, _vertexSource, message);
    // Skipped after a vertex failure, so message keeps the first error.
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, _fragmentSource, message) : 0;
    GLuint program = 0;
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // Attribute locations take effect at link time, so these calls must come before
        // glLinkProgram.
        glBindAttribLocation(program, ATTRIB_POSITION, "a_position");
        glBindAttribLocation(program, ATTRIB_COLOR, "a_color");
        glBindAttribLocation(program, ATTRIB_TEXCOORD, "a_texCoord");
        // Applied after the fixed three, so an extra binding that names one of them replaces its
        // location.
        for (const auto& [name, location] : _extraBindings)
            glBindAttribLocation(program, static_cast<GLuint>(location), name.c_str());
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            message = "link: " + infoLog(program, true);
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Shaders are flagged for deletion; the program keeps them alive while it lives.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!program) {
        _lastError = message;
        std::fprintf(stderr, "shader: %s: %s\n", _label.c_str(), message.c_str());
        if (error) *error = message;
        return false;
    }
    _program = program;
    _generation = glcontext::generation();
    _lastError.clear();
    // Locations and values belong to the old program. Marking -2 and dirty makes the next use()
    // look them up and send them again.
    for (auto& [name, u] : _uniforms) {
        u.location = -2;
        u.dirty = true;
    }
    return true;
}

// Records a binding for the next build; a repeated attribute overwrites its earlier location, and
// a negative location is ignored.
void ShaderProgram::bindAttribLocation(const std::string& attribute, int location) {
    if (location < 0) return;
    for (auto& binding : _extraBindings) {
        if (binding.first == attribute) {
            binding.second = location;
            return;
        }
    }
    _extraBindings.emplace_back(attribute, location);
}

bool ShaderProgram::link() {
    const uint32_t gen = glcontext::generation();
    if (gen == 0) return true; // built on first use
    if (build(nullptr)) return true;
    // Remembered so that use() does not try the same failing build again in this context.
    _failedGeneration = gen;
    return false;
}

// Creates the entry on first mention. Its count of 0 matches no setter's count, so even a first
// value of 0 is stored and sent.
ShaderProgram::Uniform& ShaderProgram::uniform(const std::string& name) {
    return _uniforms[name];
}

void ShaderProgram::setUniform1i(const std::string& name, int v) {
    Uniform& u = uniform(name);
    // An unchanged value keeps its dirty flag as it is: one already sent is not sent again, one
    // still waiting stays waiting.
    if (u.kind == Uniform::Kind::Int && u.count == 1 && u.i == v) return;
    u.kind = Uniform::Kind::Int;
    u.count = 1;
    u.i = v;
    u.dirty = true;
}

void ShaderProgram::setUniform1f(const std::string& name, float v) {
    Uniform& u = uniform(name);
    if (u.kind == Uniform::Kind::Float && u.count == 1 && u.f[0] == v) return;
    u.kind = Uniform::Kind::Float;
    u.count = 1;
    u.f[0] = v;
    u.dirty = true;
}

void ShaderProgram::setUniform2f(const std::string& name, float x, float y) {
    Uniform& u = uniform(name);
    if (u.kind == Uniform::Kind::Float && u.count == 2 && u.f[0] == x && u.f[1] == y) return;
    u.kind = Uniform::Kind::Float;
    u.count = 2;
    u.f[0] = x;
    u.f[1] = y;
    u.dirty = true;
}

void ShaderProgram::setUniform4f(const std::string& name, float x, float y, float z, float w) {
    Uniform& u = uniform(name);
    u.kind = Uniform::Kind::Float;
    u.count = 4;
    u.f[0] = x;
    u.f[1] = y;
    u.f[2] = z;
    u.f[3] = w;
    u.dirty = true;
}

void ShaderProgram::setUniformMat4(const std::string& name, const float* m) {
    if (!m) return;
    Uniform& u = uniform(name);
    // The kind is compared first, because f may hold the leftovers of a shorter float uniform.
    if (u.kind == Uniform::Kind::Mat4 && std::memcmp(u.f, m, sizeof u.f) == 0) return;
    u.kind = Uniform::Kind::Mat4;
    u.count = 16;
    std::memcpy(u.f, m, sizeof u.f);
    u.dirty = true;
}

unsigned ShaderProgram::glName() const {
    return _generation == glcontext::generation() ? _program : 0;
}

// Order matters here: build if needed, make current, then send values, because the glUniform calls
// act on the current program.
bool ShaderProgram::use() {
    const uint32_t gen = glcontext::generation();
    if (gen == 0) return false;
    // A working program skips the failure check below, so a later successful link() makes it
    // usable even though _failedGeneration still holds this context.
    if (_generation != gen || _program == 0) {
        // A program that failed in this context is reported once, not every frame.
        if (_failedGeneration == gen) return false;
        _program = 0;
        _generation = 0;
        if (!build(nullptr)) {
            _failedGeneration = gen;
            return false;
        }
    }
    glUseProgram(_program);
    for (auto& [name, u] : _uniforms) {
        if (!u.dirty) continue;
        if (u.location == -2) u.location = glGetUniformLocation(_program, name.c_str());
        // Cleared before the location test, so a uniform the program lacks (location -1) is looked
        // up once per build rather than at each use.
        u.dirty = false;
        if (u.location < 0) continue;
        if (u.kind == Uniform::Kind::Int) {
            glUniform1i(u.location, u.i);
        } else if (u.kind == Uniform::Kind::Mat4) {
            glUniformMatrix4fv(u.location, 1, GL_FALSE, u.f);
        } else if (u.count == 1) {
            glUniform1f(u.location, u.f[0]);
        } else if (u.count == 2) {
            glUniform2f(u.location, u.f[0], u.f[1]);
        } else {
            glUniform4f(u.location, u.f[0], u.f[1], u.f[2], u.f[3]);
        }
    }
    return true;
}

} // namespace engine
