// TinyGLTF's implementation, compiled once for the whole program.
#define TINYGLTF_IMPLEMENTATION
#include "platform/bundle/gltf.h"
