# Every library comes from Debian's packages; scripts/setup installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(AV REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(WEBSOCKETS REQUIRED IMPORTED_TARGET libwebsockets)

# What the engine's core needs (HTTP, WebSocket) and what only a screen, a speaker or a video
# needs: programs without those (the server) link the first alone.
add_library(zorvo_deps_core INTERFACE)
target_link_libraries(zorvo_deps_core INTERFACE PkgConfig::CURL PkgConfig::WEBSOCKETS
                      Threads::Threads)
add_library(zorvo_deps_client INTERFACE)
target_link_libraries(zorvo_deps_client INTERFACE PkgConfig::SDL2 PkgConfig::EGL PkgConfig::GLESV2
                      PkgConfig::AV PkgConfig::OPENAL)
add_library(zorvo_deps INTERFACE)
target_link_libraries(zorvo_deps INTERFACE zorvo_deps_core zorvo_deps_client)
# RapidJSON and stb are header-only; their headers live under /usr/include. stb reads the fonts
# (stb_truetype), pictures (stb_image, stb_image_write) and sounds (stb_vorbis) on every target.
target_compile_definitions(zorvo_deps_core INTERFACE RAPIDJSON_HAS_STDSTRING=1)
target_include_directories(zorvo_deps_core SYSTEM INTERFACE /usr/include/stb)
