# The maker's update server: scheme and host (and port) only, no path. The
# default lies in a reserved domain that never resolves, so a build that was
# not given the real server asks nobody.
set(FERNWISE_UPDATE_SERVER "http://updates.brantel.invalid" CACHE STRING
    "Scheme and host of the server that serves the update catalogue")
if(NOT FERNWISE_UPDATE_SERVER MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?$")
    message(FATAL_ERROR "FERNWISE_UPDATE_SERVER must be http(s)://host[:port], got '${FERNWISE_UPDATE_SERVER}'")
endif()
