#pragma once

// Our TinyGLTF is compiled into a namespace of its own: other libraries of the program (Debian's
// libdraco) export a TinyGLTF built with other settings, and with one namespace the dynamic
// linker would let their functions run on our structures.
#define tinygltf orvanto_tinygltf
