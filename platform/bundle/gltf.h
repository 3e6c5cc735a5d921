#pragma once

// The one configuration of TinyGLTF in this project; include this, never <tiny_gltf.h> directly,
// so that every translation unit sees the same declarations.
//
// Packages are loaded from memory and carry no images: no file system access at all (a buffer
// that names an external file is an error, so a package cannot read files of the device), and no
// image decoding or encoding.
#ifndef TINYGLTF_NO_FS
#define TINYGLTF_NO_FS
#endif
#ifndef TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE
#endif
#ifndef TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#endif
#ifndef TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#endif

#include "platform/bundle/gltf_namespace.h"

// TinyGLTF still names std::ofstream in its writers without the file-system part.
#include <fstream>

#include <tiny_gltf.h>
