#pragma once

#include <string>

namespace engine {

// A private directory under $TMPDIR (else /tmp) that lives as long as the object: created with
// a unique name on construction and removed with everything in it on destruction, so runs that
// need a throw-away profile leave nothing behind.
class ScratchDirectory {
public:
    // `prefix` starts the directory's name (letters, digits and '-' only; anything else is
    // replaced by '-' so that the name can never leave the temporary folder).
    explicit ScratchDirectory(const std::string& prefix);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // The directory without a trailing '/'; "" when it could not be created.
    const std::string& path() const { return _path; }
    bool created() const { return !_path.empty(); }

    // The temporary folder to create in: $TMPDIR when it is an absolute path, else /tmp.
    static std::string temporaryFolder();

private:
    std::string _path;
};

} // namespace engine
