# Writes the site's sw.js from web/sw.js: the files it keeps for offline
# play, each with its SHA-256, and a build name that is the hash of them all,
# so a new build gives a new sw.js and browsers replace what they stored.
#   cmake -DSITE_DIR=... -DTEMPLATE=web/sw.js -DFILES="a;b;..." -P service_worker.cmake
set(hashes "")
set(listed "")
foreach(name IN LISTS FILES)
  file(SHA256 "${SITE_DIR}/${name}" one)
  string(APPEND hashes "${name} ${one}\n")
  list(APPEND listed "\n  '${name}': '${one}'")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING "${build}" 0 16 GLIMMERPATH_BUILD)
list(JOIN listed "," GLIMMERPATH_FILES)
string(APPEND GLIMMERPATH_FILES "\n")
configure_file("${TEMPLATE}" "${SITE_DIR}/sw.js" @ONLY)
