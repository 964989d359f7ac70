# Writes the site's sw.js from web/sw.js: the list of files it keeps for
# offline play, and a build name that is the hash of those files, so a new
# build gives a new sw.js and browsers replace what they stored.
#   cmake -DSITE_DIR=... -DTEMPLATE=web/sw.js -DFILES="a;b;..." -P service_worker.cmake
set(hashes "")
set(quoted "")
foreach(name IN LISTS FILES)
  file(SHA256 "${SITE_DIR}/${name}" one)
  string(APPEND hashes "${name} ${one}\n")
  list(APPEND quoted "'${name}'")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING "${build}" 0 16 GLIMMERPATH_BUILD)
list(JOIN quoted ", " GLIMMERPATH_FILES)
configure_file("${TEMPLATE}" "${SITE_DIR}/sw.js" @ONLY)
