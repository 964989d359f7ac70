// Stands in for Emscripten's header when the web seam's plain C++ is built
// natively for its tests: each function the browser would supply becomes a
// C function the test defines, standing in for the page.
#ifndef GLIMMERPATH_TESTS_WEBSEAM_EMSCRIPTEN_H
#define GLIMMERPATH_TESTS_WEBSEAM_EMSCRIPTEN_H

#define EMSCRIPTEN_KEEPALIVE
#define EM_JS(ret, name, params, ...) extern "C" ret name params

#endif
