# Writes the size and SHA-256 of the data package beside it, for the page to
# check the package it downloads against:
#   cmake -DDATA=glimmerpath.data -DOUT=glimmerpath-data.sum -P data_sum.cmake
file(SIZE ${DATA} size)
file(SHA256 ${DATA} sha256)
file(WRITE ${OUT} "{\"size\": ${size}, \"sha256\": \"${sha256}\"}\n")
