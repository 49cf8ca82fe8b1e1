# Test build: every outside service is a loopback fake of e2e/fakes, on the
# ports of e2e/fakes/ports.json (their one source). TLS goes through a CA made
# by the test run; only this profile reads its path from MORVANE_TEST_CA.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/e2e/fakes/ports.json)
file(READ ${CMAKE_SOURCE_DIR}/e2e/fakes/ports.json FAKE_PORTS_JSON)
foreach(service site webApi media player realtime account news customAi fonts downloads update ollama)
  string(JSON FAKE_PORT_${service} GET "${FAKE_PORTS_JSON}" ${service})
endforeach()
set(L "https://127.0.0.1")
set(MORVANE_SITE              "${L}:${FAKE_PORT_site}"      CACHE STRING "")
set(MORVANE_WEB_API           "${L}:${FAKE_PORT_webApi}"      CACHE STRING "")
set(MORVANE_MEDIA             "${L}:${FAKE_PORT_media}"      CACHE STRING "")
set(MORVANE_PLAYER            "${L}:${FAKE_PORT_player}"      CACHE STRING "")
set(MORVANE_SITE_SUBDOMAINS   "${L}:${FAKE_PORT_webApi} ${L}:${FAKE_PORT_media}" CACHE STRING "")
set(MORVANE_REALTIME_HOST     "127.0.0.1"                    CACHE STRING "")
set(MORVANE_REALTIME_PORT     "${FAKE_PORT_realtime}"                        CACHE STRING "")
set(MORVANE_REALTIME_WSS      "wss://127.0.0.1:${FAKE_PORT_realtime}"        CACHE STRING "")
set(MORVANE_REALTIME_HTTPS    "${L}:${FAKE_PORT_realtime}"      CACHE STRING "")
set(MORVANE_REALTIME_KEY      "0123456789abcdef0123"         CACHE STRING "")
set(MORVANE_REALTIME_CLUSTER  "us2"                          CACHE STRING "")
set(MORVANE_SERVICE_ORIGIN    "${L}:${FAKE_PORT_account}"      CACHE STRING "")
set(MORVANE_NEWS_FEED         "${L}:${FAKE_PORT_news}"      CACHE STRING "")
set(MORVANE_CUSTOM_AI_DEFAULT "${L}:${FAKE_PORT_customAi}/v1/chat/completions" CACHE STRING "")
set(MORVANE_FONT_CSS_HOST     "${L}:${FAKE_PORT_fonts}"      CACHE STRING "")
set(MORVANE_FONT_HOST         "${L}:${FAKE_PORT_fonts}"      CACHE STRING "")
set(MORVANE_OLLAMA_ORIGIN     "http://127.0.0.1:${FAKE_PORT_ollama}"       CACHE STRING "")
set(MORVANE_OLLAMA_INSTALLER  "${L}:${FAKE_PORT_downloads}/download/OllamaSetup.exe" CACHE STRING "")
# The update key is made by the test run: the program reads it from the file
# named by MORVANE_TEST_UPDATE_KEY (test profile only).
set(MORVANE_UPDATE_ENDPOINT   "${L}:${FAKE_PORT_update}/updates/updater.json" CACHE STRING "")
set(MORVANE_UPDATE_PUBKEY     ""                             CACHE STRING "")
# "https://*" admits only the default port; the fakes listen on their own.
set(MORVANE_IMG_SOURCES       "'self' data: https://* https://127.0.0.1:*" CACHE STRING "")
set(MORVANE_TEST_PROFILE ON)
