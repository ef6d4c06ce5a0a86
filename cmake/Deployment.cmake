# Deployment values are settings of the build, never literals in the sources. They default to
# local services on 127.0.0.1 so that a checkout plays against its own server.
set(ZORVO_SERVER_HOST "127.0.0.1" CACHE STRING "IPv4 address of the game server")
set(ZORVO_SERVER_PORT "8080" CACHE STRING "UDP port of the game server")
# The web service (/auth, /names, /zorvo/config) sits beside the game server, one port above
# it, unless this names it: a base URL such as https://play.example.org.
set(ZORVO_WEB_URL "" CACHE STRING "Base URL of the web service; empty: http://SERVER_HOST:SERVER_PORT+1")
set(ZORVO_CONFIG_APP_ID "" CACHE STRING "Remote-configuration application id")
set(ZORVO_CONFIG_REST_KEY "" CACHE STRING "Remote-configuration REST key")
set(ZORVO_ANALYTICS_GAME_KEY "" CACHE STRING "Analytics game key")
set(ZORVO_ANALYTICS_SECRET_KEY "" CACHE STRING "Analytics secret key")

set(ZORVO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zorvo_deploy.h.in ${ZORVO_GENERATED_DIR}/zorvo_deploy.h @ONLY)
