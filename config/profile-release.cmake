# Outside addresses of a release build: the public hosts. Every value can be
# overridden on the cmake command line (-DMORVANE_SERVICE_ORIGIN=... etc.).
set(MORVANE_SITE              "https://kick.com"             CACHE STRING "platform site")
set(MORVANE_WEB_API           "https://web.kick.com"         CACHE STRING "platform web API")
set(MORVANE_MEDIA             "https://files.kick.com"       CACHE STRING "platform media host")
set(MORVANE_PLAYER            "https://player.kick.com"      CACHE STRING "platform embedded player")
set(MORVANE_SITE_SUBDOMAINS   "https://*.kick.com"           CACHE STRING "policy source for every site subdomain")
set(MORVANE_REALTIME_HOST     "ws-{cluster}.pusher.com"      CACHE STRING "realtime host, {cluster} replaced")
set(MORVANE_REALTIME_PORT     "443"                          CACHE STRING "realtime TLS port")
set(MORVANE_REALTIME_WSS      "wss://*.pusher.com"           CACHE STRING "policy source for the realtime sockets")
set(MORVANE_REALTIME_HTTPS    "https://*.pusher.com"         CACHE STRING "policy source for realtime https")
set(MORVANE_REALTIME_KEY      "32cbd69e4b950bf97679"         CACHE STRING "default realtime app key")
set(MORVANE_REALTIME_CLUSTER  "us2"                          CACHE STRING "default realtime cluster")
set(MORVANE_SERVICE_ORIGIN    "https://morvane.invalid"      CACHE STRING "account service origin")
set(MORVANE_NEWS_FEED         "https://news.google.com"      CACHE STRING "news feed origin")
set(MORVANE_CUSTOM_AI_DEFAULT "https://api.openai.com/v1/chat/completions" CACHE STRING "default custom AI endpoint")
set(MORVANE_FONT_CSS_HOST     "https://fonts.googleapis.com" CACHE STRING "web-font stylesheet host")
set(MORVANE_FONT_HOST         "https://fonts.gstatic.com"    CACHE STRING "web-font file host")
set(MORVANE_OLLAMA_ORIGIN     "http://127.0.0.1:11434"       CACHE STRING "local AI server")
# The local AI server's Linux release archive and the checksum list of the
# same release; the archive is installed only when its SHA-256 is listed there.
set(MORVANE_OLLAMA_ARCHIVE    "https://ollama.com/download/ollama-linux-amd64.tar.zst" CACHE STRING "local AI server archive")
set(MORVANE_OLLAMA_CHECKSUMS  "https://github.com/ollama/ollama/releases/latest/download/sha256sum.txt" CACHE STRING "checksum list of the archive's release (https)")
set(MORVANE_OLLAMA_DOWNLOAD_PAGE "https://ollama.com/download" CACHE STRING "local AI server's download page (manual set-up)")
set(MORVANE_UPDATE_ENDPOINT   "${MORVANE_SERVICE_ORIGIN}/updates/updater.json" CACHE STRING "update manifest address")
# Without a configured key every update is refused.
set(MORVANE_UPDATE_PUBKEY     ""                             CACHE STRING "minisign public key (base64 of the .pub file)")
set(MORVANE_IMG_SOURCES       "'self' data: https://*"       CACHE STRING "policy sources for images")
set(MORVANE_TEST_PROFILE OFF)
