# Test build: every outside service is a loopback fake of e2e/fakes (see
# e2e/fakes/ports.json, which must agree with these ports). TLS goes through a
# CA made by the test run; only this profile reads its path from MORVANE_TEST_CA.
set(MORVANE_SITE              "https://127.0.0.1:47101"      CACHE STRING "")
set(MORVANE_WEB_API           "https://127.0.0.1:47102"      CACHE STRING "")
set(MORVANE_MEDIA             "https://127.0.0.1:47103"      CACHE STRING "")
set(MORVANE_PLAYER            "https://127.0.0.1:47104"      CACHE STRING "")
set(MORVANE_SITE_SUBDOMAINS   "https://127.0.0.1:47102 https://127.0.0.1:47103" CACHE STRING "")
set(MORVANE_REALTIME_HOST     "127.0.0.1"                    CACHE STRING "")
set(MORVANE_REALTIME_PORT     "47105"                        CACHE STRING "")
set(MORVANE_REALTIME_WSS      "wss://127.0.0.1:47105"        CACHE STRING "")
set(MORVANE_REALTIME_HTTPS    "https://127.0.0.1:47105"      CACHE STRING "")
set(MORVANE_REALTIME_KEY      "0123456789abcdef0123"         CACHE STRING "")
set(MORVANE_REALTIME_CLUSTER  "us2"                          CACHE STRING "")
set(MORVANE_SERVICE_ORIGIN    "https://127.0.0.1:47106"      CACHE STRING "")
set(MORVANE_NEWS_FEED         "https://127.0.0.1:47107"      CACHE STRING "")
set(MORVANE_CUSTOM_AI_DEFAULT "https://127.0.0.1:47108/v1/chat/completions" CACHE STRING "")
set(MORVANE_FONT_CSS_HOST     "https://127.0.0.1:47109"      CACHE STRING "")
set(MORVANE_FONT_HOST         "https://127.0.0.1:47109"      CACHE STRING "")
set(MORVANE_OLLAMA_ORIGIN     "http://127.0.0.1:11434"       CACHE STRING "")
set(MORVANE_OLLAMA_INSTALLER  "https://127.0.0.1:47110/download/OllamaSetup.exe" CACHE STRING "")
# The update key is made by the test run: the program reads it from the file
# named by MORVANE_TEST_UPDATE_KEY (test profile only).
set(MORVANE_UPDATE_ENDPOINT   "https://127.0.0.1:47111/updates/updater.json" CACHE STRING "")
set(MORVANE_UPDATE_PUBKEY     ""                             CACHE STRING "")
# "https://*" admits only the default port; the fakes listen on their own.
set(MORVANE_IMG_SOURCES       "'self' data: https://* https://127.0.0.1:*" CACHE STRING "")
set(MORVANE_TEST_PROFILE ON)
