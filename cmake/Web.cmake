# The browser build: the same engine and game sources as the desktop client, compiled with
# Emscripten into one page (zorvo.js + zorvo.wasm + zorvo.data). What differs is the platform:
# the canvas is the window, html5.h brings the input, fetch brings HTTP, IDBFS keeps the
# player's files and the page's own <video> element plays the tutorial. Only the client is
# built: no tests, no server, no benchmarks, no headless drivers.
#
# Debian's Emscripten has a frozen cache, so no ports (SDL2, ...) can be had: every unit that
# needs SDL2, EGL, curl or ffmpeg is left out here and the web back end beside it is compiled
# instead. Fonts, pictures and sounds go through stb and OpenAL on both targets alike.

set(ZORVO_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
# The fallback font goes among the resources the page preloads, as on the desktop.
include(${PROJECT_SOURCE_DIR}/cmake/FallbackFont.cmake)

# Units that only build against the desktop's libraries; the browser's counterparts sit beside
# them (Browser*.cpp, *Browser.cpp), and the desktop build leaves those out in turn.
set(ZORVO_DESKTOP_ONLY_SOURCES
    engine/director/Application.cpp
    engine/input/SdlEventPump.cpp
    engine/render/OffscreenRenderer.cpp
    engine/render/WindowRenderer.cpp
    engine/render/RendererFactory.cpp
    engine/platform/HttpClient.cpp
    engine/platform/Clipboard.cpp
    engine/platform/ExternalUrl.cpp
    engine/input/TextInputMethod.cpp
    engine/ui/VideoDecoder.cpp
    engine/ui/VideoPlayer.cpp
    # the desktop entry point and the drivers of the headless modes
    game/main.cpp
    game/app/HeadlessMatch.cpp
    game/online/OnlineHeadless.cpp
    game/online/OnlineControl.cpp)
list(TRANSFORM ZORVO_DESKTOP_ONLY_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

file(GLOB_RECURSE ZORVO_WEB_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/*.cpp
     ${PROJECT_SOURCE_DIR}/game/*.cpp)
list(REMOVE_ITEM ZORVO_WEB_SOURCES ${ZORVO_DESKTOP_ONLY_SOURCES})

add_executable(zorvo ${ZORVO_WEB_SOURCES} ${ZORVO_WEB_DIR}/WebMain.cpp)
target_include_directories(zorvo PRIVATE ${PROJECT_SOURCE_DIR} ${ZORVO_GENERATED_DIR})
target_include_directories(zorvo SYSTEM PRIVATE /usr/include/stb)
target_compile_definitions(zorvo PRIVATE RAPIDJSON_HAS_STDSTRING=1)
# The desktop build (GCC) is where warnings are held to; of Clang's own, two would fail this build
# on code that one accepts: RapidJSON's iterator comparisons read as ambiguous under C++20 (the
# library's operators, not our code), and an init() beside the base's init(...) of another
# signature (-Woverloaded-virtual is in Clang's -Wall, not GCC's).
target_compile_options(zorvo PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
                       -Wno-ambiguous-reversed-operator -Wno-overloaded-virtual)
set_target_properties(zorvo PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/page)
# Compiled in batches of units (ZORVO_UNITY, on by default here: cmake/Unity.cmake).
zorvo_unity(zorvo)
# RapidJSON's headers live in /usr/include beside the host's own; only they are wanted.
add_library(zorvo_web_rapidjson INTERFACE)
target_include_directories(zorvo_web_rapidjson SYSTEM INTERFACE ${ZORVO_GENERATED_DIR}/web-include)
file(MAKE_DIRECTORY ${ZORVO_GENERATED_DIR}/web-include)
file(CREATE_LINK /usr/include/rapidjson ${ZORVO_GENERATED_DIR}/web-include/rapidjson SYMBOLIC)
target_link_libraries(zorvo PRIVATE zorvo_web_rapidjson)

# The shipped resources, preloaded into the virtual file system at /resources (the tutorial
# video too: the page's <video> element plays it from there as a blob).
set(ZORVO_WEB_LINK_OPTIONS
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=67108864
    -sMIN_WEBGL_VERSION=1
    -sMAX_WEBGL_VERSION=1
    -sFETCH=1
    -sEXIT_RUNTIME=0
    -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free
    -lidbfs.js
    -lwebsocket.js
    -lopenal
    --preload-file ${PROJECT_SOURCE_DIR}/resources@/resources)
target_link_options(zorvo PRIVATE ${ZORVO_WEB_LINK_OPTIONS})
set_property(TARGET zorvo APPEND PROPERTY LINK_DEPENDS ${ZORVO_WEB_DIR}/index.html)

# The page goes beside zorvo.js / .wasm / .data.
add_custom_command(TARGET zorvo POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${ZORVO_WEB_DIR}/index.html $<TARGET_FILE_DIR:zorvo>/index.html
    VERBATIM)

# Compressed copies beside each file, answered to a browser that takes gzip: the data file
# and the wasm are about 40 % smaller on the wire. Made after every link, so never older
# than the files they stand for (the server answers a copy only when it is not).
find_program(ZORVO_GZIP gzip REQUIRED)
foreach(file zorvo.js zorvo.wasm zorvo.data index.html)
    add_custom_command(TARGET zorvo POST_BUILD
        COMMAND ${ZORVO_GZIP} -9 -n -k -f $<TARGET_FILE_DIR:zorvo>/${file}
        VERBATIM)
endforeach()
