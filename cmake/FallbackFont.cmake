# The fallback font (glyphs the game's fonts lack: CJK names, mostly) comes from Debian's
# fonts-droid-fallback, installed by scripts/setup, and is copied among the resources when the
# build is configured, so that the repository does not carry 3.4 MB of font. Its licence is
# committed beside it.
set(ZORVO_FALLBACK_FONT_SOURCE "/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf"
    CACHE FILEPATH "The TrueType font glyphs missing from the game's fonts come from")
set(ZORVO_FALLBACK_FONT ${PROJECT_SOURCE_DIR}/resources/fonts/DroidSansFallback.ttf)
if(EXISTS ${ZORVO_FALLBACK_FONT_SOURCE})
  configure_file(${ZORVO_FALLBACK_FONT_SOURCE} ${ZORVO_FALLBACK_FONT} COPYONLY)
elseif(NOT EXISTS ${ZORVO_FALLBACK_FONT})
  message(WARNING "No fallback font at ${ZORVO_FALLBACK_FONT_SOURCE} (scripts/setup installs "
                  "fonts-droid-fallback): characters the game's fonts lack will show as boxes")
endif()
