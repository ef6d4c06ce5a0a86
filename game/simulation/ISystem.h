#pragma once

namespace iocore {

class IOEngine;

// A rule system: the engine runs every system's execute() once per step, in registration
// order. Systems own no entities; they talk through command records and the registries.
class ISystem {
public:
    explicit ISystem(IOEngine* engine) : _engine(engine) {}
    ISystem(const ISystem&) = delete;
    ISystem& operator=(const ISystem&) = delete;
    virtual ~ISystem() = default;

    virtual void execute() = 0;

protected:
    IOEngine* _engine; // not owned
};

} // namespace iocore
