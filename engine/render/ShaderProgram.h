#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

// A GLSL ES 1.00 program. The vertex attributes are bound by name to fixed locations before
// linking, so every program reads the renderer's one vertex layout:
//   a_position (location 0), a_color (1), a_texCoord (2).
// The renderer sets u_projection (the frame's world-to-clip matrix) and the sampler u_texture
// (unit 0) on whatever program it draws with. Other uniforms are set by name; values are kept
// and sent when the program is next used, so they may be set at any time.
class ShaderProgram : public Ref {
public:
    static constexpr int ATTRIB_POSITION = 0;
    static constexpr int ATTRIB_COLOR = 1;
    static constexpr int ATTRIB_TEXCOORD = 2;

    // Autoreleased program built from two source files found through the search paths, or null
    // (with one stderr line naming the files and the compiler's message) when a file is missing
    // or the program does not compile or link. `error`, when given, receives that message.
    // Without a live GL context the sources are only read; they are built on first use.
    static ShaderProgram* createWithFilenames(const std::string& vertexFile,
                                              const std::string& fragmentFile,
                                              std::string* error = nullptr);
    static ShaderProgram* createWithSources(const std::string& vertexSource,
                                            const std::string& fragmentSource,
                                            const std::string& label = "program",
                                            std::string* error = nullptr);

    ~ShaderProgram() override;

    // Extra bindings beyond the three fixed ones take effect at the next link().
    void bindAttribLocation(const std::string& attribute, int location);
    // Relinks with the current bindings. False when linking fails (the program is then unusable).
    bool link();
    // Uniform values are applied at use; kept for callers that expect an explicit update step.
    void updateUniforms() {}

    void setUniform1i(const std::string& name, int v);
    void setUniform1f(const std::string& name, float v);
    void setUniform2f(const std::string& name, float x, float y);
    void setUniformVec2(const std::string& name, const Vec2& v) { setUniform2f(name, v.x, v.y); }
    void setUniform4f(const std::string& name, float x, float y, float z, float w);
    void setUniformMat4(const std::string& name, const float* columnMajor16);

    // Makes the program current in the live context (building it there on first use) and sends
    // the uniform values that changed. False when it cannot be used; the caller skips drawing.
    bool use();
    // GL name in the current context, or 0 when not built there.
    unsigned glName() const;
    const std::string& getLabel() const { return _label; }
    const std::string& getLastError() const { return _lastError; }

private:
    ShaderProgram() = default;
    bool build(std::string* error);
    void destroyGL();

    struct Uniform {
        enum class Kind : uint8_t { Int, Float, Mat4 } kind = Kind::Float;
        int count = 0; // components (1, 2, 4 or 16)
        float f[16] = {};
        int i = 0;
        int location = -2; // -2: not looked up yet in this build
        bool dirty = true;
    };
    Uniform& uniform(const std::string& name);

    std::string _label;
    std::string _vertexSource;
    std::string _fragmentSource;
    std::string _lastError;
    std::vector<std::pair<std::string, int>> _extraBindings;
    std::map<std::string, Uniform> _uniforms;
    unsigned _program = 0;
    uint32_t _generation = 0;
    uint32_t _failedGeneration = 0; // context in which building failed
};

} // namespace engine
