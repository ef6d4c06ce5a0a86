# Deployment values are settings of the build, never literals in the sources. They default to
# local services on 127.0.0.1 so that a checkout plays against its own server.
set(ZORVO_SERVER_HOST "127.0.0.1" CACHE STRING "IPv4 address of the game server")
set(ZORVO_SERVER_PORT "8080" CACHE STRING "UDP port of the game server")
set(ZORVO_AUTH_BASE_URL "http://127.0.0.1:8081" CACHE STRING "Base URL of the auth service (/auth, /names)")
set(ZORVO_CONFIG_URL "http://127.0.0.1:8081/zorvo/config" CACHE STRING "URL of the remote tuning document")
set(ZORVO_CONFIG_APP_ID "" CACHE STRING "Remote-configuration application id")
set(ZORVO_CONFIG_REST_KEY "" CACHE STRING "Remote-configuration REST key")
set(ZORVO_ANALYTICS_GAME_KEY "" CACHE STRING "Analytics game key")
set(ZORVO_ANALYTICS_SECRET_KEY "" CACHE STRING "Analytics secret key")

set(ZORVO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zorvo_deploy.h.in ${ZORVO_GENERATED_DIR}/zorvo_deploy.h @ONLY)
